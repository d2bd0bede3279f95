/*
 * Takes each recorded block through a level stream whose DSP measures it, then into the clients'
 * push streams and on to the stream targets of the base class. One mutex guards the client list;
 * another guards the level data and the format it was made for. Block delivery takes no update
 * bracket, so a thread that holds the bracket while it waits for the first data does not hold
 * delivery up.
 */
#include "audio/base_bass_record_device.h"

#include "sound/bass_errors.h"
#include "sound/sound.h"
#include "sound/sound_graph.h"

#include <algorithm>

namespace kestrova {

KESTROVA_CLASS_IMPL(TBaseBassRecordDevice)

TBaseBassRecordDevice::~TBaseBassRecordDevice() {
    {
        std::lock_guard guard(m_clientsLock);
        for (uint32_t client : m_clients) sound::StreamFree(client);
        m_clients.clear();
    }
    FreeLevelStream();
}

void TBaseBassRecordDevice::FreeLevelStream() {
    std::lock_guard guard(m_levelLock);
    if (const uint32_t stream = m_levelStream.exchange(0)) sound::StreamFree(stream);
}

// The new stream is created and checked before the lock is taken, so a failed creation leaves the
// old stream and its levels in use. The old stream is freed before its level data is replaced,
// because its DSP writes into that data.
void TBaseBassRecordDevice::SetupLevelStream() {
    auto levels = std::make_unique<TBassStreamingLevelData>();
    const sound::HSTREAM stream = sound::StreamCreate(static_cast<uint32_t>(m_sampleRate),
                                                      static_cast<uint32_t>(m_channels),
                                                      sound::STREAM_DECODE | StreamFlags(),
                                                      sound::STREAMPROC_DUMMY, nullptr);
    CheckBass("BASS_StreamCreate", stream != 0);
    AttachLevelDSP(stream, *levels, 0);
    std::lock_guard guard(m_levelLock);
    if (const uint32_t old = m_levelStream.exchange(stream)) sound::StreamFree(old);
    m_levels = std::move(levels);
    m_levelRate = m_sampleRate;
    m_levelChannels = m_channels;
    m_levelFormat = m_sampleFormat;
}

void TBaseBassRecordDevice::UpdateLevelStream() {
    bool same;
    {
        // The scope ends before SetupLevelStream, which takes the same mutex; std::mutex must not
        // be locked twice by one thread.
        std::lock_guard guard(m_levelLock);
        same = m_levelStream.load() != 0 && m_levelRate == m_sampleRate &&
               m_levelChannels == m_channels && m_levelFormat == m_sampleFormat;
    }
    if (!same) SetupLevelStream();
}

int32_t TBaseBassRecordDevice::GetLevelChannelCount() {
    std::lock_guard guard(m_levelLock);
    return m_levels ? m_levels->ChannelCount : 0;
}

bool TBaseBassRecordDevice::GetLevels(TLevelArray& oLevels) {
    std::lock_guard guard(m_levelLock);
    if (!m_levels) return false;
    oLevels.resize(static_cast<size_t>(m_levels->ChannelCount));
    for (int32_t c = 0; c < m_levels->ChannelCount; ++c) oLevels[static_cast<size_t>(c)] = m_levels->Level(c);
    return true;
}

void TBaseBassRecordDevice::ProcessRecordedData(void* iBuffer, uint32_t iLength) {
    // Pulling from the dummy decode stream runs its DSP over the samples already in iBuffer.
    if (const uint32_t levelStream = m_levelStream.load()) sound::ChannelGetData(levelStream, iBuffer, iLength);
    {
        std::lock_guard guard(m_clientsLock);
        for (uint32_t client : m_clients) sound::StreamPutData(client, iBuffer, iLength);
    }
    AppendToTargets(iBuffer, iLength);
    SetDataArrived();
}

// The bracket covers only the reading of the format, which keeps rate, channels and flags
// consistent. With sf16bit and no extra flags the result is 0; another format adds SAMPLE_FLOAT.
uint32_t TBaseBassRecordDevice::CreateClientStream(uint32_t iExtraFlags) {
    int32_t rate, channels;
    uint32_t flags;
    {
        TUpdateBracket bracket(this);
        rate = m_sampleRate;
        channels = m_channels;
        flags = iExtraFlags | StreamFlags();
    }
    const sound::HSTREAM stream = sound::StreamCreate(static_cast<uint32_t>(rate), static_cast<uint32_t>(channels),
                                                      flags, sound::STREAMPROC_PUSH, nullptr);
    CheckBass("BASS_StreamCreate for client stream failed", stream != 0);
    std::lock_guard guard(m_clientsLock);
    m_clients.push_back(stream);
    return stream;
}

void TBaseBassRecordDevice::FreeClientStream(uint32_t iStream) {
    {
        std::lock_guard guard(m_clientsLock);
        auto it = std::find(m_clients.begin(), m_clients.end(), iStream);
        if (it == m_clients.end()) return;
        // Off the list first, so the delivery thread cannot push into a freed stream. An unknown
        // handle, or a second call with the same one, returns above.
        m_clients.erase(it);
    }
    sound::StreamFree(iStream);
}

} // namespace kestrova
