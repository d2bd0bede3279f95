/*
 * Gives a connection its own stereo copy of the encoder's mix and keeps that copy flowing.
 * SetEncoderStream builds a split and a mixer under the update bracket and publishes both handles
 * as atomics; the pull thread reads them without the lock and draws the mixer in small slices. A
 * generation counter, raised at every swap, tells the thread to restart its timing. Activate and
 * Deactivate only move the state and call the kind's hooks, so audio is drawn whether or not the
 * connection is active.
 */
#include "audio/streaming/base_encoder_connection.h"

#include "core/byte_set.h"
#include "core/clock.h"
#include "core/contracts/logger.h"
#include "core/format.h"
#include "core/translate.h"
#include "sound/mixer.h"

#include <algorithm>
#include <vector>

namespace kestrova {

KESTROVA_CLASS_IMPL(TBaseEncoderConnection)

namespace {

constexpr uint32_t kEncoderConnectionFailed = 0xFFFFFFFFu;

TRegions EncoderConnectionDefaultRegions() {
    TRegions regions;
    regions.set(0);
    return regions;
}

// Milliseconds of audio a channel holds in bytes (0 for a failed query).
int64_t EncoderConnectionMs(sound::HSTREAM iChannel, int64_t iBytes) {
    if (iBytes <= 0) return 0;
    return static_cast<int64_t>(sound::ChannelBytes2Seconds(iChannel, static_cast<sound::QWORD>(iBytes)) * 1000.0);
}

} // namespace

TBaseEncoderConnection::TBaseEncoderConnection(const TInstanceRef& iInstance)
    : TConfigObject(iInstance), m_regions(EncoderConnectionDefaultRegions()) {}

std::string TBaseEncoderConnection::GetClassTypeDescription() { return _("Encoder connection"); }

void TBaseEncoderConnection::AfterConstruction() {
    TConfigObject::AfterConstruction();
    // The list shares the connection's mutex and must exist before a stream or configuration
    // arrives, because SetEncoderStream and DoLoadConfig use it directly.
    m_dspPlugins = NewWithSharedLock<TBassDSPPluginList>(TRef<IMutex>(Mutex()), Instance());
    m_pullThread = std::make_unique<TSimpleThread>(
        "EncoderConnectionPullThread", [this](TSimpleThread& t) { PullThreadExecute(t); }, true);
    m_pullThread->Start();
}

void TBaseEncoderConnection::BeforeDestruction() {
    // Stopped first, while the kind's target can still let go of the mixer it reads.
    SetActive(false);
    // Joined before the streams are freed, so no pass is left to meet a dead handle.
    if (m_pullThread) m_pullThread->WaitFor();
    m_pullThread.reset();
    {
        TUpdateBracket bracket(this);
        FreeStreams();
    }
    m_dspPlugins = nullptr;
    TConfigObject::BeforeDestruction();
}

// Needs the caller's update bracket. The split handle stands for the pair, since SetEncoderStream
// leaves either both streams or none.
void TBaseEncoderConnection::FreeStreams() {
    const sound::HSTREAM split = m_splitStream.load();
    if (split == 0) return;
    if (m_dspPlugins) m_dspPlugins->Detach();
    const sound::HSTREAM mixer = m_connectionMixer.load();
    // Taken away from the pull thread before they go: a pass still holding the old handles
    // gets error 5 from the layer, and the new generation tells it not to log that.
    m_connectionMixer.store(0, std::memory_order_release);
    m_splitStream.store(0, std::memory_order_release);
    m_generation.fetch_add(1, std::memory_order_acq_rel);
    sound::StreamFree(mixer);
    sound::StreamFree(split);
}

// Setting the same stream again does nothing; 0 only tears the old pair down. If the split or the
// mixer cannot be made, the connection stays without streams.
void TBaseEncoderConnection::SetEncoderStream(sound::HSTREAM iValue) {
    TUpdateBracket bracket(this);
    if (iValue == m_encoderStream) return;
    FreeStreams();
    m_encoderStream = iValue;
    if (iValue == 0) return;
    const sound::HSTREAM split = sound::Split_StreamCreate(iValue, sound::STREAM_DECODE, nullptr);
    if (split == 0) return;
    sound::ChannelGetInfo(split, m_streamInfo);
    const sound::HSTREAM mixer =
        sound::Mixer_StreamCreate(m_streamInfo.freq, 2, sound::STREAM_DECODE | sound::SAMPLE_FLOAT);
    if (mixer == 0) {
        sound::StreamFree(split);
        return;
    }
    sound::Mixer_StreamAddChannel(mixer, split, sound::MIXER_MATRIX);
    // Stored before UpdateMatrix, which takes the split from this field and would return at once
    // on 0.
    m_splitStream.store(split, std::memory_order_release);
    UpdateMatrix();
    m_dspPlugins->Attach(mixer);
    sound::ChannelPlay(split, false);
    // Stored ahead of the generation, so a pass that sees the new number also reads the new start
    // time.
    m_startTick.store(TickCount64(), std::memory_order_release);
    m_connectionMixer.store(mixer, std::memory_order_release);
    m_generation.fetch_add(1, std::memory_order_acq_rel);
}

void TBaseEncoderConnection::UpdateMatrix() {
    const sound::HSTREAM split = m_splitStream.load();
    if (split == 0) return;
    const uint32_t chans = m_streamInfo.chans;
    // Two rows (left, right) of chans columns: the chosen pairs' left channels into the left
    // output, their right channels into the right one.
    std::vector<float> matrix(2 * static_cast<size_t>(chans), 0.0f);
    // With four channels and only region 1 chosen, entries 2 and 4 + 2 + 1 = 7 become 1: channel 2
    // goes left, channel 3 right. Several chosen pairs add up at full level, and an odd last
    // channel stays silent.
    for (uint32_t pair = 0; pair < chans / 2 && pair < m_regions.size(); ++pair)
        if (m_regions.test(pair)) {
            matrix[2 * pair] = 1.0f;
            matrix[chans + 2 * pair + 1] = 1.0f;
        }
    sound::Mixer_ChannelSetMatrix(split, matrix.data());
}

void TBaseEncoderConnection::SetRegions(const TRegions& iValue) {
    TUpdateBracket bracket(this);
    if (iValue == m_regions) return;
    m_regions = iValue;
    if (m_encoderStream != 0) UpdateMatrix();
    AddChangeFlags(cdECSettings);
}

// Takes no lock itself, unlike ItemStarted, so a kind's DoSetStreamTitle must open its own
// bracket.
void TBaseEncoderConnection::SetStreamTitle(const std::string& iTitle, bool iImmediately) {
    DoSetStreamTitle(iTitle, iImmediately);
}

void TBaseEncoderConnection::ItemStarted(const TRef<IPlaylistItem>& iItem, TRegion iRegion) {
    TUpdateBracket bracket(this);
    if (m_regions.test(iRegion)) DoItemStarted(iItem, iRegion);
}

std::string TBaseEncoderConnection::GetCaption() {
    TReadBracket bracket(this);
    return m_customCaption.empty() ? DoGetCaption() : m_customCaption;
}

void TBaseEncoderConnection::DoLoadConfig(S iCategory, S iSection) {
    TConfigObject::DoLoadConfig(iCategory, iSection);
    TRef<IConfiguration> config = Config();
    SetCustomCaption(config->ReadString(iCategory, iSection, "CustomCaption", m_customCaption));
    TRegions regions;
    try {
        regions = StrToByteSet(config->ReadString(iCategory, iSection, "Regions", "0"));
    } catch (const std::exception&) {
        regions = EncoderConnectionDefaultRegions();
    }
    SetRegions(regions);
    m_dspPlugins->LoadConfig(iCategory, iSection);
}

void TBaseEncoderConnection::DoSaveConfig(S iCategory, S iSection) {
    TConfigObject::DoSaveConfig(iCategory, iSection);
    TRef<IConfiguration> config = Config();
    config->WriteString(iCategory, iSection, "CustomCaption", m_customCaption);
    // Region 0 alone is left unwritten, because DoLoadConfig reads a missing key as "0".
    if (m_regions != EncoderConnectionDefaultRegions())
        config->WriteString(iCategory, iSection, "Regions", ByteSetToStr(m_regions));
    m_dspPlugins->SaveConfig(iCategory, iSection);
}

void TBaseEncoderConnection::Activate() {
    TUpdateBracket bracket(this);
    if (m_state != ecsDisconnected) return;
    // Set before DoConnect, so the kind's hook already finds the connecting state.
    SetState(ecsConnecting);
    DoConnect();
}

void TBaseEncoderConnection::Deactivate() {
    TUpdateBracket bracket(this);
    if (m_state == ecsDisconnected) return;
    DoDisconnect();
    SetState(ecsDisconnected);
    SetListeners(0);
}

void TBaseEncoderConnection::SetState(TEncoderConnectionState iValue) {
    TUpdateBracket bracket(this);
    m_state = iValue;
    AddChangeFlags(cdECState);
}

void TBaseEncoderConnection::SetListeners(int32_t iValue) { LockedSet(m_listeners, iValue, cdECListeners); }

// The level itself is of no interest: asking a decoding channel for it makes the mixer render the
// slice.
uint32_t TBaseEncoderConnection::PullSlice(sound::HSTREAM iMixer) { return sound::ChannelGetLevel(iMixer); }

void TBaseEncoderConnection::PullThreadExecute(TSimpleThread& iThread) {
    TPullState state;
    while (!iThread.Terminated()) {
        PullPass(state);
        iThread.Sleep(kPullPassMs);
    }
}

// Decides between three outcomes: take a slice the output has already brought into the ring, wait,
// or pull the mix itself after a stall.
void TBaseEncoderConnection::PullPass(TPullState& ioState) {
    // Read before the handles, so a swap at any later point shows up as a changed number after a
    // failed pull.
    const uint64_t generation = m_generation.load(std::memory_order_acquire);
    const sound::HSTREAM mixer = m_connectionMixer.load(std::memory_order_acquire);
    const sound::HSTREAM split = m_splitStream.load(std::memory_order_acquire);
    if (mixer == 0 || split == 0) return;
    const int64_t now = TickCount64();
    if (generation != ioState.generation) {
        ioState.generation = generation;
        // Below any real amount, so the first reading of a new stream counts as an arrival.
        ioState.lastAvailable = -1;
        ioState.lastArrival = now;
        ioState.clockBase = m_startTick.load(std::memory_order_acquire);
    }
    const sound::QWORD bytes = sound::ChannelGetPosition(mixer, sound::POS_BYTE);
    const int64_t position =
        bytes == static_cast<sound::QWORD>(-1) ? 0 : EncoderConnectionMs(mixer, static_cast<int64_t>(bytes));
    const int64_t available = sound::ChannelGetData(split, nullptr, sound::DATA_AVAILABLE);
    if (available > ioState.lastAvailable) ioState.lastArrival = now;
    const auto slice = static_cast<int64_t>(sound::ChannelSeconds2Bytes(split, kSliceMs / 1000.0));

    // Clock time up to which audio has been drawn. With base 1000 and 500 ms decoded it is 1500;
    // if nothing arrived since 1450, the pass waits through 1770 and pulls at 1771, then needs 20
    // ms more for each further slice.
    const int64_t due = ioState.clockBase + position;
    bool followed = false;
    if (available >= slice) {
        followed = true; // what the output left for this connection
    } else if (due >= now || now - std::max(ioState.lastArrival, due) <= kSliceMs + kStallMs) {
        ioState.lastAvailable = available;
        return; // not due, or the output may still deliver
    }
    const uint32_t result = PullSlice(mixer);
    if (result == kEncoderConnectionFailed) {
        const auto code = static_cast<uint32_t>(sound::ErrorGetCode());
        // A pass that raced with a swap of the streams met the freed handles: nothing to report.
        if (m_generation.load(std::memory_order_acquire) != generation) return;
        // The same code in a row is logged once, or a lasting failure would fill the log pass
        // after pass.
        if (code != ioState.lastLoggedCode) {
            ioState.lastLoggedCode = code;
            if (TRef<ILogger> logger = Instance()->GetLogger())
                logger->SystemLog(lcError, Format("Downmix pullthread: Error %d", static_cast<int32_t>(code)));
        }
        return;
    }
    // The position was read before the slice was drawn, hence the extra 20 ms in the new base: at
    // clock 5000 with 3000 ms decoded it becomes 1980, and the next pass finds 1980 + 3020 = 5000
    // due.
    if (followed) {
        m_followed.fetch_add(1, std::memory_order_relaxed);
        // The output's clock leads: should it stop, the connection goes on from here.
        ioState.clockBase = now - (position + kSliceMs);
    } else {
        m_pulled.fetch_add(1, std::memory_order_relaxed);
    }
    // Read again after the draw, which emptied part of the ring; comparing with the older, larger
    // amount would hide new arrivals.
    ioState.lastAvailable = sound::ChannelGetData(split, nullptr, sound::DATA_AVAILABLE);
}

} // namespace kestrova
