/*
 * Presents physical endpoints as logical playback and record devices, each identified by a pair
 * index where 0 means the whole endpoint. A playback device makes its mixer by acquiring the
 * physical output's stream and wrapping it in a mixer object, whose destructor gives the hold
 * back. A record device registers a static callback with the physical input and receives each
 * buffer through the instance pointer passed as context. Both kinds build their ID and name with
 * the same two functions and read the channel count once, at construction.
 */
#include "audio/bass_wasapi_playback_device.h"

#include "core/format.h"
#include "sound/bass_errors.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TBassWASAPIPlaybackDevice)
KESTROVA_CLASS_IMPL(TBassWASAPIPlaybackDeviceMixer)
KESTROVA_CLASS_IMPL(TBassWASAPIRecordDevice)

std::string WASAPIDeviceID(const std::string& iDeviceID, int32_t iPairIndex) {
    // Pair 0 adds no suffix. Pair 2 of a device "x" gives "WASAPI:x:3/4", since 2 * 2 - 1 = 3 and
    // 2 * 2 = 4.
    if (iPairIndex == 0) return Format("WASAPI:%s", iDeviceID);
    return Format("WASAPI:%s:%d/%d", iDeviceID, 2 * iPairIndex - 1, 2 * iPairIndex);
}

std::string WASAPIDeviceDisplayName(const std::string& iName, int32_t iPairIndex, int32_t iChannelCount) {
    // The channel count is tested before the pair, so a mono or stereo endpoint shows its plain
    // name even for pair 1, while its ID still ends in ":1/2". With 8 channels, pair 3 shows
    // "(5/6)" and pair 0 "(multichannel)".
    if (iChannelCount <= 2) return Format("ALSA: %s", iName);
    if (iPairIndex != 0) return Format("ALSA: %s (%d/%d)", iName, 2 * iPairIndex - 1, 2 * iPairIndex);
    return Format("ALSA: %s (multichannel)", iName);
}

// Playback.

TBassWASAPIPlaybackDevice::TBassWASAPIPlaybackDevice(const TInstanceRef& iInstance,
                                                     const TRef<TBassWASAPIPhysicalPlaybackDevice>& iPhysical,
                                                     int32_t iPairIndex)
    : TBaseBassMixPlaybackDevice(iInstance), m_physical(iPhysical), m_pairIndex(iPairIndex),
      m_channelCount(iPhysical->EffectiveChannels()) {}

std::string TBassWASAPIPlaybackDevice::GetID() { return WASAPIDeviceID(m_physical->GetDeviceID(), m_pairIndex); }

std::string TBassWASAPIPlaybackDevice::GetDisplayName() {
    return WASAPIDeviceDisplayName(m_physical->GetName(), m_pairIndex, m_channelCount);
}

TRef<IBassWASAPIPhysicalPlaybackDevice> TBassWASAPIPlaybackDevice::GetPhysicalDevice() {
    return TRef<IBassWASAPIPhysicalPlaybackDevice>(m_physical.get());
}

TRef<IBassMixer> TBassWASAPIPlaybackDevice::DoGetMixer() {
    // The mixer stores references to this device and to its physical output, so both stay alive
    // while it is in use.
    return TBassWASAPIPlaybackDeviceMixer::Create(Instance(), TRef<TBassWASAPIPlaybackDevice>(this),
                                                  GetPhysicalDevice());
}

TRef<IBassMixer> TBassWASAPIPlaybackDeviceMixer::Create(const TInstanceRef& iInstance,
                                                        const TRef<TBassWASAPIPlaybackDevice>& iDevice,
                                                        const TRef<IBassWASAPIPhysicalPlaybackDevice>& iPhysical) {
    // The constructor needs the stream handle, so the hold is taken before the object exists.
    const sound::HSTREAM mixer = iPhysical->AcquireMixer();
    try {
        return TRef<IBassMixer>(New<TBassWASAPIPlaybackDeviceMixer>(iInstance, iDevice, iPhysical, mixer).get());
    } catch (...) {
        // A constructor that throws leaves no object whose destructor could return the hold, so it
        // is returned here.
        iPhysical->ReleaseMixer();
        throw;
    }
}

TBassWASAPIPlaybackDeviceMixer::TBassWASAPIPlaybackDeviceMixer(const TInstanceRef& iInstance,
                                                               const TRef<TBassWASAPIPlaybackDevice>& iDevice,
                                                               const TRef<IBassWASAPIPhysicalPlaybackDevice>& iPhysical,
                                                               sound::HSTREAM iMixer)
    : TBaseBassMixer(iInstance, iMixer), m_device(iDevice), m_physical(iPhysical), m_acquired(true) {}

TBassWASAPIPlaybackDeviceMixer::~TBassWASAPIPlaybackDeviceMixer() {
    // The member m_physical is destroyed only after this body, so the output is still there to
    // take its hold back.
    if (m_acquired) m_physical->ReleaseMixer();
}

// Record.

TBassWASAPIRecordDevice::TBassWASAPIRecordDevice(const TInstanceRef& iInstance,
                                                 const TRef<TBassWASAPIPhysicalRecordDevice>& iPhysical,
                                                 int32_t iPairIndex)
    : TBaseBassRecordDevice(iInstance), m_physical(iPhysical), m_pairIndex(iPairIndex),
      m_channelCount(iPhysical->EffectiveChannels()) {
    m_sampleRate = iPhysical->EffectiveSampleRate();
    m_channels = iPhysical->EffectiveChannels();
    m_sampleFormat = sfFloat;
    // A device that can never record (exclusive without a channel count) has no meters either.
    if (m_sampleRate > 0 && m_channels > 0) SetupLevelStream();
}

TBassWASAPIRecordDevice::~TBassWASAPIRecordDevice() {
    // A device dropped while recording stops its input before the streams it feeds go.
    if (m_recording) StopRecording();
}

std::string TBassWASAPIRecordDevice::GetID() { return WASAPIDeviceID(m_physical->GetDeviceID(), m_pairIndex); }

std::string TBassWASAPIRecordDevice::GetDisplayName() {
    return WASAPIDeviceDisplayName(m_physical->GetName(), m_pairIndex, m_channelCount);
}

// The context must be the device that StartRecording passed, and it has to live until the input is
// stopped. The answer is the full length, whatever ProcessRecordedData did with the buffer.
uint32_t TBassWASAPIRecordDevice::InputProc(void* iBuffer, uint32_t iLength, void* iContext) {
    static_cast<TBassWASAPIRecordDevice*>(iContext)->ProcessRecordedData(iBuffer, iLength);
    return iLength;
}

void TBassWASAPIRecordDevice::StartRecording() {
    m_physical->StartInput(m_pairIndex, &InputProc, this);
    // Set only after StartInput has returned, so a start that throws is not followed by a stop.
    m_recording = true;
}

void TBassWASAPIRecordDevice::StopRecording() {
    if (!m_recording) return;
    // Cleared before the input is stopped, so a later call, such as the destructor's, returns at
    // once even if StopInput throws.
    m_recording = false;
    m_physical->StopInput(&InputProc);
}

} // namespace kestrova
