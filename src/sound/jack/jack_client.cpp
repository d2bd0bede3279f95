/*
 * Moves audio between JACK's process callback and the procedures of the channel groups. Open has
 * to succeed first; then Enable creates a group, Join and SetFormat change it, and Publish builds
 * the live set from what is staged. The staging, port and connection maps belong to the control
 * calls, while the callback reaches only what the set behind m_live points to. Output is pulled
 * from a procedure or mixer inside the callback; input is pushed into a feed whose own thread
 * calls the procedure. Teardown runs the other way: the callback is stopped first, then the
 * watcher, then the feeds.
 */
#include "sound/jack/jack_client.h"

#include "core/format.h"
#include "core/simple_thread.h"
#include "sound/internal/channel.h"
#include "sound/internal/handle_table.h"
#include "sound/output/output.h"
#include "sound/realtime_thread.h"
#include "sound/sound_constants.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace kestrova::sound::jack {

namespace {

// Returned when the server refuses the client, a port, the activation or a connection.
constexpr int32_t kJackErrorDriver = 3;

std::vector<std::string> JackPhysicalPorts(jack_client_t* client, unsigned long flags) {
    std::vector<std::string> names;
    // The result is null when no port matches, which leaves the list empty. Otherwise it is a
    // null-terminated array that must be released with jack_free.
    if (const char** ports = jack_get_ports(client, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsPhysical | flags)) {
        for (const char** p = ports; *p; ++p) names.emplace_back(*p);
        jack_free(ports);
    }
    return names;
}

// Clamped before scaling, because a sample beyond full scale would not fit in 16 bits. 2.0 becomes
// 32767, -1.0 becomes -32767 and 0.5 becomes 16384.
int16_t JackToInt16(float value) {
    return static_cast<int16_t>(std::lrint(std::clamp(static_cast<double>(value), -1.0, 1.0) * 32767.0));
}

} // namespace

// The input feed.

TJackInputFeed::TJackInputFeed(uint32_t master, uint32_t channels, uint32_t rate)
    : m_master(master), m_channels(channels),
      m_ring(static_cast<size_t>(rate) * channels * kJackRingMs / 1000) {
    sem_init(&m_wake, 0, 0);
    // Started last, when the semaphore and ring it uses are ready. At 48000 Hz and two channels
    // the ring holds 48000 * 2 * 2000 / 1000 = 192000 samples.
    m_delivery = std::thread([this] { Deliver(); });
}

TJackInputFeed::~TJackInputFeed() {
    // The flag is set before the wake-up so that the thread sees it when it wakes. The thread
    // still delivers what is in the ring before it ends, so the procedure can run during this
    // destructor.
    m_stopping.store(true, std::memory_order_release);
    sem_post(&m_wake);
    if (m_delivery.joinable()) m_delivery.join();
    sem_destroy(&m_wake);
}

// Deliver holds the same lock while it calls the procedure. When this returns, the old procedure
// has finished and won't be called again with its old user pointer.
void TJackInputFeed::SetProcedure(ASIOPROC proc, void* user, bool format16) {
    std::lock_guard guard(m_procLock);
    m_proc = proc;
    m_user = user;
    m_format16 = format16;
}

void TJackInputFeed::Push(const float* samples, size_t count) {
    // The ring's size and every read are whole frames, so what fits is too.
    const size_t written = m_ring.Write(samples, count - count % m_channels);
    // Counts samples, not frames. When the ring is full the newest samples are lost and the
    // callback never waits for room.
    if (written < count) m_dropped.fetch_add(count - written, std::memory_order_relaxed);
    sem_post(&m_wake);
}

void TJackInputFeed::Deliver() {
    SetCurrentThreadName(Format("JACK input %d", static_cast<int32_t>(m_master)));
    RequestFeederScheduling();
    // Both blocks can hold the whole ring, so the delivery loop never has to allocate.
    std::vector<float> block(m_ring.Capacity());
    std::vector<int16_t> block16(m_ring.Capacity());
    for (;;) {
        while (sem_wait(&m_wake) != 0 && errno == EINTR) {
        }
        // Read before the ring is emptied, so everything pushed before the stop request is still
        // taken out in this last pass.
        const bool stopping = m_stopping.load(std::memory_order_acquire);
        for (;;) {
            const size_t available = m_ring.Available();
            // Rounded down to whole frames: 7 samples available on two channels give 6. One pass
            // may use up data from several pushes, and the wake-ups left over then find nothing
            // and go back to waiting.
            const size_t take = std::min(available - available % m_channels, block.size());
            if (take == 0) break;
            m_ring.Read(block.data(), take);
            std::lock_guard guard(m_procLock);
            // With no procedure the block has already been read and is dropped. The ring keeps
            // emptying, so a group that returns doesn't begin with old sound.
            if (!m_proc) continue;
            if (m_format16) {
                for (size_t i = 0; i < take; ++i) block16[i] = JackToInt16(block[i]);
                // The length is in bytes: 960 samples are 1920 bytes here and 3840 as float.
                m_proc(true, m_master, block16.data(), static_cast<uint32_t>(take * sizeof(int16_t)), m_user);
            } else {
                m_proc(true, m_master, block.data(), static_cast<uint32_t>(take * sizeof(float)), m_user);
            }
        }
        if (stopping) return;
    }
}

// The client.

TJackClient::TJackClient(std::string server, TJackLostHandler lost) : m_server(std::move(server)), m_lost(std::move(lost)) {
    sem_init(&m_watch, 0, 0);
}

TJackClient::~TJackClient() {
    if (m_client) {
        // Deactivated first: the callback has returned for good before anything it reads goes.
        if (m_active) jack_deactivate(m_client);
        jack_client_close(m_client);
        m_client = nullptr;
    }
    // Set only after the JACK client is closed, so no shutdown notice can post to the semaphore
    // once it is destroyed. The watcher checks this flag first and then leaves without telling the
    // handler.
    m_closing.store(true, std::memory_order_release);
    sem_post(&m_watch);
    if (m_watcher.joinable()) m_watcher.join();
    sem_destroy(&m_watch);
    // The callback pushes into these feeds through raw pointers, so they may go only now that it
    // has stopped. Each one joins its delivery thread.
    m_feeds.clear();
    m_retiredFeeds.clear();
}

int32_t TJackClient::Open() {
    jack_status_t status{};
    m_client = jack_client_open("kestrova", static_cast<jack_options_t>(JackNoStartServer | JackServerName), &status,
                                m_server.c_str());
    if (!m_client) return kJackErrorDriver;
    // JACK names a direction from the port's own side: a physical port that takes input is a
    // playback port. The lists are read once, and channel numbers are positions in them.
    m_playbacks = JackPhysicalPorts(m_client, JackPortIsInput);
    m_captures = JackPhysicalPorts(m_client, JackPortIsOutput);
    // Both callbacks must be set before jack_activate, which waits until the first Publish.
    jack_set_process_callback(m_client, &OnProcess, this);
    jack_on_info_shutdown(m_client, &OnShutdown, this);
    m_watcher = std::thread([this] { Watch(); });
    return 0;
}

uint32_t TJackClient::Rate() const { return m_client ? jack_get_sample_rate(m_client) : 0; }

uint32_t TJackClient::Period() const { return m_client ? jack_get_buffer_size(m_client) : 0; }

// Ports are kept when their group is removed, so enabling the channel again reuses the port and
// its connection. Names count from 1: output channel 0 is "out_1".
jack_port_t* TJackClient::PortFor(bool input, uint32_t channel) {
    const auto key = std::make_pair(input, channel);
    if (const auto it = m_ports.find(key); it != m_ports.end()) return it->second;
    const std::string name = Format(input ? "in_%d" : "out_%d", static_cast<int32_t>(channel + 1));
    jack_port_t* port = jack_port_register(m_client, name.c_str(), JACK_DEFAULT_AUDIO_TYPE,
                                           input ? JackPortIsInput : JackPortIsOutput, 0);
    if (port) m_ports[key] = port;
    return port;
}

int32_t TJackClient::Enable(bool input, uint32_t channel, ASIOPROC proc, void* user) {
    if (channel >= Physical(input).size()) return ERROR_ILLPARAM;
    TStaged& staged = Staged(input);
    if (!proc) {
        staged.erase(channel);
        return 0;
    }
    if (!PortFor(input, channel)) return kJackErrorDriver;
    TStagedGroup group;
    group.channels.push_back(channel);
    group.proc = proc;
    group.user = user;
    // Enabling a channel again starts the group afresh with only its master, so joined channels
    // must be joined again. Just the chosen format is carried over.
    if (const auto it = staged.find(channel); it != staged.end()) group.format = it->second.format;
    staged[channel] = std::move(group);
    return 0;
}

int32_t TJackClient::Join(bool input, uint32_t channel, uint32_t master) {
    if (channel >= Physical(input).size()) return ERROR_ILLPARAM;
    TStaged& staged = Staged(input);
    const auto it = staged.find(master);
    // The master must have been enabled first, and a channel can't join itself.
    if (it == staged.end() || channel == master) return ERROR_ILLPARAM;
    if (!PortFor(input, channel)) return kJackErrorDriver;
    std::vector<uint32_t>& channels = it->second.channels;
    // Joining twice changes nothing. The order of joining is the order of the samples within each
    // interleaved frame.
    if (std::find(channels.begin(), channels.end(), channel) == channels.end()) channels.push_back(channel);
    return 0;
}

int32_t TJackClient::SetFormat(bool input, uint32_t channel, uint32_t format) {
    if (format != ASIO_FORMAT_16BIT && format != ASIO_FORMAT_FLOAT) return ERROR_FORMAT;
    TStaged& staged = Staged(input);
    // The format belongs to the group, so only a master's number is accepted, and only after
    // Enable.
    const auto it = staged.find(channel);
    if (it == staged.end()) return ERROR_ILLPARAM;
    it->second.format = format;
    return 0;
}

bool TJackClient::HasGroup(bool input, uint32_t master) const { return Staged(input).count(master) != 0; }

// With channel 1 joined to 0, channel 1 gives 0, while a channel in no group gives its own number.
uint32_t TJackClient::GroupOf(bool input, uint32_t channel) const {
    for (const auto& [master, group] : Staged(input))
        if (std::find(group.channels.begin(), group.channels.end(), channel) != group.channels.end()) return master;
    return channel;
}

uint32_t TJackClient::FormatOf(bool input, uint32_t channel) const {
    const auto it = Staged(input).find(GroupOf(input, channel));
    return it == Staged(input).end() ? ASIO_FORMAT_FLOAT : it->second.format;
}

int32_t TJackClient::Publish() {
    if (!m_client) return ERROR_INIT;
    auto set = std::make_unique<TJackLiveSet>();
    const uint32_t rate = Rate();
    for (const bool input : {false, true}) {
        for (const auto& [master, staged] : Staged(input)) {
            TJackLiveGroup live;
            live.input = input;
            live.master = master;
            live.proc = staged.proc;
            live.user = staged.user;
            live.format16 = staged.format == ASIO_FORMAT_16BIT;
            // The handle is looked up here so that the callback needn't do it. If nothing is
            // found, the mixer stays null and the callback calls ASIO_MixerProc like any other
            // procedure.
            if (!input && staged.proc == &ASIO_MixerProc)
                live.mixer = internal::FindHandle(static_cast<HSTREAM>(reinterpret_cast<uintptr_t>(staged.user)));
            // Can't miss: Enable and Join register a channel's port before they stage it.
            for (const uint32_t channel : staged.channels) live.ports.push_back(m_ports.at({input, channel}));
            const auto chans = static_cast<uint32_t>(live.ports.size());
            // Sized once per master for the most channels a group there can have, and touched
            // now: the callback only reuses it.
            auto& buffer = m_buffers[{input, master}];
            if (!buffer) {
                const size_t most = std::max<size_t>(Physical(input).size() - master, chans);
                buffer = std::make_unique<std::vector<float>>(static_cast<size_t>(kJackPieceFrames) * most, 0.0f);
            }
            live.buffer = reinterpret_cast<uint8_t*>(buffer->data());
            if (input) {
                auto& feed = m_feeds[master];
                // A feed's channel count is fixed, so a changed group needs a new one. The old
                // feed is set aside, not destroyed, because the callback may still be pushing into
                // it through the previous set. The move leaves the map entry null, which makes the
                // next line create the replacement.
                if (feed && feed->Channels() != chans) m_retiredFeeds.push_back(std::move(feed));
                if (!feed) feed = std::make_unique<TJackInputFeed>(master, chans, rate);
                feed->SetProcedure(staged.proc, staged.user, live.format16);
                live.feed = feed.get();
            }
            set->groups.push_back(std::move(live));
        }
    }
    // Feeds whose group went out stop delivering.
    for (auto& [master, feed] : m_feeds)
        if (feed && !m_stagedInputs.count(master)) feed->SetProcedure(nullptr, nullptr, false);
    // The release store pairs with the acquire load in Process, so a callback that sees the
    // pointer also sees the finished groups. Nothing in the set may change after this.
    m_live.store(set.get(), std::memory_order_release);
    m_sets.push_back(std::move(set));
    // Activated after the set is in place, so the first period already has its groups, and before
    // the connecting below, since JACK connects only the ports of an active client.
    if (!m_active) {
        if (jack_activate(m_client) != 0) return kJackErrorDriver;
        m_active = true;
    }
    for (const TJackLiveGroup& group : m_sets.back()->groups) {
        const std::vector<std::string>& physical = Physical(group.input);
        for (size_t k = 0; k < group.ports.size(); ++k) {
            const uint32_t channel = Staged(group.input).at(group.master).channels[k];
            // A new entry starts as false. Once a link is made it is not tried again, so a later
            // Publish leaves alone any rewiring done from outside.
            bool& connected = m_connected[{group.input, channel}];
            if (connected) continue;
            const char* ours = jack_port_name(group.ports[k]);
            // jack_connect takes the source first: the physical port for input, ours for output.
            const int result = group.input ? jack_connect(m_client, physical[channel].c_str(), ours)
                                           : jack_connect(m_client, ours, physical[channel].c_str());
            // EEXIST means the link is already there, which is as good as having made it.
            if (result != 0 && result != EEXIST) return kJackErrorDriver;
            connected = true;
        }
    }
    return 0;
}

int TJackClient::OnProcess(jack_nframes_t frames, void* arg) {
    static_cast<TJackClient*>(arg)->Process(frames);
    return 0;
}

void TJackClient::Process(jack_nframes_t frames) {
    TRealTimeScope realTime;
    // Loaded once, so the whole period is played from one set even if Publish swaps in another
    // meanwhile.
    const TJackLiveSet* set = m_live.load(std::memory_order_acquire);
    if (!set) return;
    for (const TJackLiveGroup& group : set->groups) {
        const size_t chans = group.ports.size();
        // A period of 20000 frames is handled as 8192, 8192 and 3616. The port buffers cover the
        // whole period, hence the offset by done below.
        for (jack_nframes_t done = 0; done < frames;) {
            const jack_nframes_t piece = std::min<jack_nframes_t>(frames - done, kJackPieceFrames);
            const size_t samples = static_cast<size_t>(piece) * chans;
            if (group.input) {
                auto* interleaved = reinterpret_cast<float*>(group.buffer);
                for (size_t k = 0; k < chans; ++k) {
                    const auto* port = static_cast<const float*>(jack_port_get_buffer(group.ports[k], frames)) + done;
                    // Sample i of port k goes to i * chans + k, so with two ports frame 3 fills
                    // places 6 and 7.
                    for (jack_nframes_t i = 0; i < piece; ++i) interleaved[i * chans + k] = port[i];
                }
                group.feed->Push(interleaved, samples);
            } else {
                const size_t sampleBytes = group.format16 ? sizeof(int16_t) : sizeof(float);
                const auto length = static_cast<uint32_t>(samples * sampleBytes);
                uint32_t filled = 0;
                if (group.mixer) {
                    int32_t bytes = 0;
                    // Nothing this period while the mixer is being changed (its read lock is only tried here).
                    if (group.mixer->GetData(group.buffer, length, bytes) == 0 && bytes > 0)
                        filled = std::min(static_cast<uint32_t>(bytes), length);
                } else if (group.proc) {
                    // Capped, because an answer larger than length would make the unsigned length
                    // - filled below wrap to a huge count.
                    filled = std::min(group.proc(false, group.master, group.buffer, length, group.user), length);
                }
                std::memset(group.buffer + filled, 0, length - filled);
                for (size_t k = 0; k < chans; ++k) {
                    auto* port = static_cast<float*>(jack_port_get_buffer(group.ports[k], frames)) + done;
                    if (group.format16) {
                        const auto* in = reinterpret_cast<const int16_t*>(group.buffer);
                        // Divided by 32768 so that -32768 becomes exactly -1.0 and 16384 becomes
                        // 0.5.
                        for (jack_nframes_t i = 0; i < piece; ++i) port[i] = static_cast<float>(in[i * chans + k]) / 32768.0f;
                    } else {
                        const auto* in = reinterpret_cast<const float*>(group.buffer);
                        for (jack_nframes_t i = 0; i < piece; ++i) port[i] = in[i * chans + k];
                    }
                }
            }
            done += piece;
        }
    }
    CountRealTimeBlock();
}

void TJackClient::OnShutdown(jack_status_t, const char* reason, void* arg) {
    auto* self = static_cast<TJackClient*>(arg);
    // No allocation here: JACK may call it from its own real-time thread.
    std::strncpy(self->m_reason.data(), reason ? reason : "", self->m_reason.size() - 1);
    // Stored after the text is written, so the watcher that sees the flag can read the whole
    // reason. The copy stops one byte short of the zero-filled array, which keeps the text
    // terminated.
    self->m_gone.store(true, std::memory_order_release);
    sem_post(&self->m_watch);
}

void TJackClient::Watch() {
    SetCurrentThreadName("JACK watch");
    for (;;) {
        while (sem_wait(&m_watch) != 0 && errno == EINTR) {
        }
        if (m_closing.load(std::memory_order_acquire)) return;
        if (m_gone.load(std::memory_order_acquire)) {
            // Called on this thread with none of the client's locks held. The thread then ends,
            // but the client itself stays until its owner destroys it.
            if (m_lost) m_lost(std::string(m_reason.data()));
            return;
        }
    }
}

} // namespace kestrova::sound::jack
