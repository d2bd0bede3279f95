// The playing calls: a channel joins the current output's graph on play and leaves it on stop
// or free. State and volume cross to the render path as atomics.
#include "sound/graph/playback.h"

#include "sound/device.h"
#include "sound/graph/mixer_channel.h"
#include "sound/graph/output_graph.h"
#include "sound/internal/handle_table.h"
#include "sound/internal/last_error.h"
#include "sound/pulse/playback_devices.h"
#include "sound/pulse/sink_stream_output.h"
#include "sound/sound.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kestrova::sound {

using namespace internal;

namespace {

struct TPlaybackRegistry {
    std::mutex lock;
    std::shared_ptr<TOutputGraph> current;
    // One graph per output, so that a channel moved onto an output joins the one it renders.
    std::unordered_map<const IOutput*, std::weak_ptr<TOutputGraph>> graphOf;
    std::unordered_map<const TChannel*, std::shared_ptr<TOutputGraph>> playingOn;
};

TPlaybackRegistry& Registry() {
    static TPlaybackRegistry registry;
    return registry;
}

// The test switch of RefuseSinkStreams.
struct TSinkStreamRefusal {
    std::mutex lock;
    uint32_t device = 0;
    uint32_t count = 0;
};

TSinkStreamRefusal& SinkStreamRefusal() {
    static TSinkStreamRefusal refusal;
    return refusal;
}

bool RefusesSinkStream(uint32_t device) {
    TSinkStreamRefusal& refusal = SinkStreamRefusal();
    std::lock_guard guard(refusal.lock);
    if (refusal.count == 0 || refusal.device != device) return false;
    --refusal.count;
    return true;
}

// The channel of handle for a playing call: null with ERROR_HANDLE or ERROR_DECODE set.
std::shared_ptr<TChannel> FindPlayable(HSTREAM handle) {
    std::shared_ptr<TChannel> channel = FindHandle(handle);
    if (!channel) return Fail(ERROR_HANDLE, std::shared_ptr<TChannel>());
    if (channel->IsDecoding()) return Fail(ERROR_DECODE, std::shared_ptr<TChannel>());
    return channel;
}

} // namespace

namespace {

// The graph that renders output, made on first use (registry lock held).
std::shared_ptr<TOutputGraph> GraphOf(const std::shared_ptr<IOutput>& output) {
    std::erase_if(Registry().graphOf, [](const auto& entry) { return entry.second.expired(); });
    std::weak_ptr<TOutputGraph>& entry = Registry().graphOf[output.get()];
    std::shared_ptr<TOutputGraph> graph = entry.lock();
    if (!graph) {
        graph = std::make_shared<TOutputGraph>(output);
        entry = graph;
    }
    return graph;
}

} // namespace

void SetCurrentOutput(std::shared_ptr<IOutput> output) {
    std::shared_ptr<TOutputGraph> old;
    std::lock_guard guard(Registry().lock);
    old = std::move(Registry().current);
    Registry().current = output ? GraphOf(output) : nullptr;
}

namespace internal {

bool IsCurrentOutput(const IOutput& output) {
    std::lock_guard guard(Registry().lock);
    return Registry().current && &Registry().current->Output() == &output;
}

void DetachFromOutput(TChannel& channel) {
    channel.SetPlayState(ACTIVE_STOPPED);
    std::shared_ptr<TOutputGraph> graph;
    {
        std::lock_guard guard(Registry().lock);
        auto at = Registry().playingOn.find(&channel);
        if (at == Registry().playingOn.end()) return;
        graph = std::move(at->second);
        Registry().playingOn.erase(at);
    }
    graph->Remove(channel);
}

int32_t MoveToOutput(const std::shared_ptr<TChannel>& channel, const std::shared_ptr<IOutput>& output) {
    std::shared_ptr<TOutputGraph> from;
    std::shared_ptr<TOutputGraph> to;
    {
        std::lock_guard guard(Registry().lock);
        to = GraphOf(output);
        std::shared_ptr<TOutputGraph>& on = Registry().playingOn[channel.get()];
        if (on == to) return ERROR_ALREADY;
        if (!to->Add(channel)) {
            if (!on) Registry().playingOn.erase(channel.get());
            return ERROR_MEM;
        }
        from = std::exchange(on, to);
    }
    // The channel keeps its position, state and syncs; only the old output lets go of it.
    if (from) from->Remove(*channel);
    return 0;
}

void HeardPeaks(const TChannel& channel, float peaks[2]) {
    peaks[0] = peaks[1] = 0.0f;
    std::shared_ptr<TOutputGraph> graph;
    {
        std::lock_guard guard(Registry().lock);
        auto at = Registry().playingOn.find(&channel);
        if (at == Registry().playingOn.end() || !at->second) return;
        graph = at->second;
    }
    // The frame at the ear now: the last one rendered, less what the output still holds.
    const int64_t heard = graph->Rendered() - 1 - graph->Output().LatencyFrames();
    if (heard >= 0) channel.HeardLevels().At(heard, peaks);
}

std::shared_ptr<IOutput> OutputOf(const TChannel& channel) {
    std::lock_guard guard(Registry().lock);
    auto at = Registry().playingOn.find(&channel);
    if (at == Registry().playingOn.end() || !at->second) return nullptr;
    return at->second->SharedOutput();
}

int64_t OutputLatencyFrames(const TChannel& channel) {
    std::lock_guard guard(Registry().lock);
    auto at = Registry().playingOn.find(&channel);
    return at == Registry().playingOn.end() ? 0 : at->second->Output().LatencyFrames();
}

// The server's choice of a stream's buffer when none is set.
constexpr uint32_t kDefaultBufferMs = 500;

int32_t OpenOwnSinkOutput(const TChannel& channel, uint32_t device, std::shared_ptr<IOutput>& output) {
    const TChannel::TSinkHome& home = channel.SinkHome();
    return home.device != 0
               ? pulse::OpenChannelOutput(device, channel.Info().freq, home.bufferMs, home.periodMs, output)
               : pulse::OpenChannelOutput(device, channel.Info().freq, output);
}

void RefuseSinkStreams(uint32_t device, uint32_t count) {
    TSinkStreamRefusal& refusal = SinkStreamRefusal();
    std::lock_guard guard(refusal.lock);
    refusal.device = device;
    refusal.count = count;
}

bool OutputLost(const TChannel& channel) {
    auto stream = std::dynamic_pointer_cast<pulse::TSinkStreamOutput>(OutputOf(channel));
    return stream && stream->IsLost();
}

void PrefillForOwnStream(TChannel& channel) {
    const TChannel::TSinkHome& home = channel.SinkHome();
    const uint32_t bufferMs = home.device != 0 ? home.bufferMs : GetConfig(CONFIG_BUFFER);
    channel.Prefill(static_cast<int64_t>(bufferMs != 0 ? bufferMs : kDefaultBufferMs) * channel.Info().freq / 1000);
}

} // namespace internal

namespace {

// The stream a channel has to itself on a sink; null while it plays on a shared output or nowhere.
std::shared_ptr<pulse::TSinkStreamOutput> OwnSinkStream(const TChannel& channel) {
    return std::dynamic_pointer_cast<pulse::TSinkStreamOutput>(OutputOf(channel));
}

// What a lost sound server does to the channels playing on streams of their own: they stall at
// once (SYNC_STALL 0), and end (stopped, SYNC_END) when the server is not back within the grace,
// so their sources end and automation goes on. A mixer of a device plays on when the server is
// back; its sources stall and end in its place. Channels still playing then, and those started
// meanwhile (which wait for the server), play on new streams of the new connection; the stalled
// ones tell SYNC_STALL 1.
struct TPlaybackServerLoss {
    std::mutex lock;
    std::vector<HSTREAM> stalled; // to end when the grace is over
};

TPlaybackServerLoss& PlaybackServerLoss() {
    static TPlaybackServerLoss loss;
    return loss;
}

struct TPlayingOnSink {
    std::shared_ptr<TChannel> channel;
    std::shared_ptr<pulse::TSinkStreamOutput> stream;
};

std::vector<TPlayingOnSink> ChannelsPlayingOnSinks() {
    std::vector<std::pair<HSTREAM, std::shared_ptr<pulse::TSinkStreamOutput>>> found;
    {
        std::lock_guard guard(Registry().lock);
        for (const auto& [channel, graph] : Registry().playingOn) {
            auto stream = graph ? std::dynamic_pointer_cast<pulse::TSinkStreamOutput>(graph->SharedOutput()) : nullptr;
            if (stream && channel->PlayState() == ACTIVE_PLAYING) found.emplace_back(channel->Handle(), stream);
        }
    }
    // Looked up outside the registry's lock: freeing a handle takes the table's lock first.
    std::vector<TPlayingOnSink> playing;
    for (auto& [handle, stream] : found)
        if (std::shared_ptr<TChannel> channel = FindHandle(handle)) playing.push_back({channel, std::move(stream)});
    return playing;
}

// The channel's sources that hear what happens to it: a mixer's plugged-in sources, else itself.
std::vector<std::shared_ptr<TChannel>> ServerLossListeners(const std::shared_ptr<TChannel>& channel) {
    auto* mixer = dynamic_cast<TMixerChannel*>(channel.get());
    if (!mixer) return {channel};
    std::vector<std::shared_ptr<TChannel>> sources;
    for (const auto& input : mixer->Inputs()) sources.push_back(input->Source());
    return sources;
}

bool WasStalled(const std::vector<HSTREAM>& stalled, const TChannel& channel) {
    return std::find(stalled.begin(), stalled.end(), channel.Handle()) != stalled.end();
}

void OnPlaybackServerLost() {
    std::vector<HSTREAM> stalled;
    for (const TPlayingOnSink& playing : ChannelsPlayingOnSinks()) {
        playing.stream->MarkLost();
        for (const auto& source : ServerLossListeners(playing.channel)) {
            source->Syncs().Raise(SYNC_STALL, 0, 0, nullptr);
            stalled.push_back(source->Handle());
        }
    }
    std::lock_guard guard(PlaybackServerLoss().lock);
    PlaybackServerLoss().stalled.insert(PlaybackServerLoss().stalled.end(), stalled.begin(), stalled.end());
}

// Stops a played channel that can play no more and tells its end.
void EndOnLostServer(TChannel& channel, pulse::TSinkStreamOutput& stream) {
    channel.SetPlayState(ACTIVE_STOPPED);
    stream.Stop();
    channel.Syncs().Raise(SYNC_END, 0, 0, nullptr);
}

// The channels the loss stalled, and none from now on.
std::vector<HSTREAM> TakeStalledOnLoss() {
    std::lock_guard guard(PlaybackServerLoss().lock);
    return std::exchange(PlaybackServerLoss().stalled, {});
}

void OnPlaybackServerGraceOver() {
    const std::vector<HSTREAM> stalled = TakeStalledOnLoss();
    for (const TPlayingOnSink& playing : ChannelsPlayingOnSinks()) {
        if (!playing.stream->IsLost()) continue;
        if (!dynamic_cast<TMixerChannel*>(playing.channel.get())) {
            if (WasStalled(stalled, *playing.channel)) EndOnLostServer(*playing.channel, *playing.stream);
            continue;
        }
        // The mixer waits for the server; what it mixed ends, and its sources' owners take it out.
        for (const auto& source : ServerLossListeners(playing.channel))
            if (WasStalled(stalled, *source)) source->Syncs().Raise(SYNC_END, 0, 0, nullptr);
    }
}

void OnPlaybackServerBack() {
    const std::vector<HSTREAM> stalled = TakeStalledOnLoss();
    for (const TPlayingOnSink& playing : ChannelsPlayingOnSinks()) {
        if (!playing.stream->IsLost()) continue;
        PrefillForOwnStream(*playing.channel);
        if (!playing.stream->Resume()) {
            EndOnLostServer(*playing.channel, *playing.stream);
            continue;
        }
        for (const auto& source : ServerLossListeners(playing.channel))
            if (WasStalled(stalled, *source)) source->Syncs().Raise(SYNC_STALL, 1, 0, nullptr);
    }
}

void ListenToSoundServer() {
    static std::once_flag listening;
    std::call_once(listening, [] {
        pulse::TPulseConnection::Instance().AddListener([](pulse::TServerEvent event, const std::string&) {
            switch (event) {
            case pulse::TServerEvent::seLost: OnPlaybackServerLost(); break;
            case pulse::TServerEvent::seGraceOver: OnPlaybackServerGraceOver(); break;
            case pulse::TServerEvent::seBack: OnPlaybackServerBack(); break;
            }
        });
    });
}

// A channel played on a sink device gets a stream of its own there (started by the caller).
int32_t OpenOnSinkDevice(const std::shared_ptr<TChannel>& channel, uint32_t device,
                         std::shared_ptr<pulse::TSinkStreamOutput>& stream) {
    ListenToSoundServer();
    // The code a stream that cannot connect gives below.
    if (RefusesSinkStream(device)) return ERROR_INIT;
    std::shared_ptr<IOutput> output;
    if (const int32_t opened = OpenOwnSinkOutput(*channel, device, output); opened != 0) return opened;
    if (const int32_t error = MoveToOutput(channel, output); error != 0 && error != ERROR_ALREADY) return error;
    stream = std::dynamic_pointer_cast<pulse::TSinkStreamOutput>(output);
    return 0;
}

} // namespace

bool ChannelPlay(HSTREAM handle, bool restart) {
    auto channel = FindPlayable(handle);
    if (!channel) return false;
    // A channel on a stream of its own stays there, wherever the current device is.
    std::shared_ptr<pulse::TSinkStreamOutput> stream = OwnSinkStream(*channel);
    if (stream && restart) {
        // What is buffered belongs to the old position; the fresh start renders nothing of it.
        stream->Stop();
        channel->SetPlayState(ACTIVE_STOPPED);
    }
    // A channel made for a sink device plays there, whichever thread starts it.
    const uint32_t home = channel->SinkHome().device;
    if (const uint32_t device = home != 0 ? home : pulse::CurrentSinkDevice();
        !stream && device != 0 && (restart || channel->PlayState() == ACTIVE_STOPPED)) {
        if (const int32_t error = OpenOnSinkDevice(channel, device, stream); error != 0) return Fail(error, false);
    } else if (!stream && (restart || channel->PlayState() == ACTIVE_STOPPED)) {
        std::lock_guard guard(Registry().lock);
        std::shared_ptr<TOutputGraph>& on = Registry().playingOn[channel.get()];
        if (!on) {
            if (!Registry().current) {
                Registry().playingOn.erase(channel.get());
                return Fail(ERROR_INIT, false);
            }
            if (!Registry().current->Add(channel)) {
                Registry().playingOn.erase(channel.get());
                return Fail(ERROR_MEM, false);
            }
            on = Registry().current;
        }
    }
    if (stream && !restart && channel->PlayState() == ACTIVE_PAUSED) {
        // Back from a pause: the stream still holds the channel's sound and goes on with it.
        channel->SetPlayState(ACTIVE_PLAYING);
        if (!stream->Start()) {
            DetachFromOutput(*channel);
            return Fail(ERROR_INIT, false);
        }
        return Succeed(true);
    }
    // Sources that cannot seek (procedures) simply go on.
    if (restart && channel->SetPosition(0) == 0) channel->SetHeardFloor(0);
    channel->SetEndFrame(-1);
    if (stream) {
        // A new or emptied stream is filled while corked with the channel already playing, its
        // decoder buffered ahead, so the sound starts whole with the uncork.
        PrefillForOwnStream(*channel);
        channel->SetPlayState(ACTIVE_PLAYING);
        if (!stream->Start()) {
            DetachFromOutput(*channel);
            return Fail(ERROR_INIT, false);
        }
        return Succeed(true);
    }
    channel->SetPlayState(ACTIVE_PLAYING);
    return Succeed(true);
}

bool ChannelPause(HSTREAM handle) {
    auto channel = FindPlayable(handle);
    if (!channel) return false;
    if (channel->PlayState() != ACTIVE_PLAYING) return Fail(ERROR_NOPLAY, false);
    // Corked before the state changes, so no silence is rendered into what stays buffered.
    if (auto stream = OwnSinkStream(*channel)) stream->Pause();
    channel->SetPlayState(ACTIVE_PAUSED);
    return Succeed(true);
}

bool ChannelStop(HSTREAM handle) {
    auto channel = FindPlayable(handle);
    if (!channel) return false;
    // A stream of its own stays open for the next play, corked and emptied.
    if (auto stream = OwnSinkStream(*channel)) {
        // A channel stopped at its end (its owner's answer to the end sync) still has its last
        // frames in the stream: they are heard out, not dropped.
        if (channel->PlayState() == ACTIVE_STOPPED && channel->EndFrame() >= 0) stream->StopAfterEnd();
        else stream->Stop();
        channel->SetPlayState(ACTIVE_STOPPED);
    } else {
        DetachFromOutput(*channel);
    }
    return Succeed(true);
}

bool ChannelSetAttribute(HSTREAM handle, uint32_t attribute, float value) {
    auto channel = FindHandle(handle);
    if (!channel) return Fail(ERROR_HANDLE, false);
    if (!std::isfinite(value)) return Fail(ERROR_ILLPARAM, false);
    if (attribute != ATTRIB_VOL) {
        const int32_t error = channel->SetExtraAttribute(attribute, value);
        return error ? Fail(error, false) : Succeed(true);
    }
    if (value < 0.0f) return Fail(ERROR_ILLPARAM, false);
    channel->SetVolume(value);
    return Succeed(true);
}

bool ChannelGetAttribute(HSTREAM handle, uint32_t attribute, float& value) {
    auto channel = FindHandle(handle);
    if (!channel) return Fail(ERROR_HANDLE, false);
    if (attribute != ATTRIB_VOL) {
        const int32_t error = channel->GetExtraAttribute(attribute, value);
        return error ? Fail(error, false) : Succeed(true);
    }
    value = channel->Volume();
    return Succeed(true);
}

} // namespace kestrova::sound
