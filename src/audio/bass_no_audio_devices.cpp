/*
 * Drains a decoding mixer at the pace of the clock and serves input streams of zeros. The mixer's
 * pull thread compares the time since the start with what has been decoded and decodes a slice
 * whenever it is behind. The playback device keeps one such mixer, while the record device makes a
 * new stream for each client.
 */
#include "audio/bass_no_audio_devices.h"

#include "core/clock.h"
#include "core/translate.h"
#include "sound/bass_errors.h"
#include "sound/mixer.h"

#include <cstring>

namespace kestrova {

KESTROVA_CLASS_IMPL(TBassNoPlaybackDevice)
KESTROVA_CLASS_IMPL(TBassNoRecordDevice)

namespace {

constexpr int kPullPauseMs = 2;

// Zero bytes are 0.0 as float samples, and returning the full length without an end flag keeps the
// stream going.
uint32_t ZeroStreamProc(sound::HSTREAM, void* iBuffer, uint32_t iLength, void*) {
    std::memset(iBuffer, 0, iLength);
    return iLength;
}

} // namespace

TBassNoAudioMixer::TBassNoAudioMixer() {
    // Without MIXER_NONSTOP the position would stand still while no source plays, and Pull
    // measures its progress by it.
    m_mixer = sound::Mixer_StreamCreate(44100, 2, sound::STREAM_DECODE | sound::MIXER_NONSTOP | sound::SAMPLE_FLOAT);
    CheckBass("BASS_Mixer_StreamCreate", m_mixer != 0);
    // Set before the thread starts, since Pull reads it without a lock.
    m_startTime = TickCount64();
    sound::ChannelPlay(m_mixer, false); // a decoding mixer: nothing to start, the thread pulls it
    m_pullThread = std::make_unique<TSimpleThread>("NoAudioPullThread", [this](TSimpleThread& t) { Pull(t); }, true);
    m_pullThread->Start();
}

TBassNoAudioMixer::~TBassNoAudioMixer() {
    // The thread pulls from the mixer, so it goes first.
    m_pullThread.reset();
    sound::StreamFree(m_mixer);
}

int64_t TBassNoAudioMixer::DecodedMs() const {
    const sound::QWORD bytes = sound::ChannelGetPosition(m_mixer, sound::POS_BYTE);
    // BASS reports a failed query as -1, which counts as nothing decoded.
    if (bytes == static_cast<sound::QWORD>(-1)) return 0;
    return static_cast<int64_t>(sound::ChannelBytes2Seconds(m_mixer, bytes) * 1000.0);
}

void TBassNoAudioMixer::Pull(TSimpleThread& iThread) {
    while (!iThread.Terminated()) {
        // Compared with the whole time since the start, so missed time is caught up, never dropped.
        if (TickCount64() > m_startTime + DecodedMs()) {
            sound::ChannelGetLevel(m_mixer);
            m_pulls.fetch_add(1);
        }
        iThread.Sleep(kPullPauseMs);
    }
}

TBassNoPlaybackDevice::TBassNoPlaybackDevice(const TInstanceRef& iInstance)
    : TBaseBassMixPlaybackDevice(iInstance), m_mixer(new TBassNoAudioMixer()) {}

std::string TBassNoPlaybackDevice::GetDisplayName() { return _("No audio output"); }

std::string TBassNoRecordDevice::GetDisplayName() { return _("No audio input"); }

uint32_t TBassNoRecordDevice::CreateClientStream(uint32_t iExtraFlags) {
    return sound::StreamCreate(44100, 2, iExtraFlags | sound::SAMPLE_FLOAT, &ZeroStreamProc, nullptr);
}

void TBassNoRecordDevice::FreeClientStream(uint32_t iStream) { sound::StreamFree(iStream); }

} // namespace kestrova
