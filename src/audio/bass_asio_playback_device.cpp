/*
 * Presents one channel group of the physical device as a playback or a record device. On the
 * playback side, each mixer object owns one use of the group's shared mixer, from Create until its
 * destructor. On the record side, StartRecording registers a static procedure with this object as
 * its context, and arriving blocks go from there to ProcessRecordedData until StopRecording. Both
 * kinds hold a reference to the physical device, which keeps the driver's owner alive.
 */
#include "audio/bass_asio_playback_device.h"

#include "core/format.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TBassASIOPlaybackDevice)
KESTROVA_CLASS_IMPL(TBassASIOPlaybackMixer)
KESTROVA_CLASS_IMPL(TBassASIORecordDevice)

// Playback.

TBassASIOPlaybackDevice::TBassASIOPlaybackDevice(const TInstanceRef& iInstance,
                                                 const TRef<IBassASIOPhysicalDevice>& iPhysical, int32_t iChannel,
                                                 std::string iName)
    : TBaseBassMixPlaybackDevice(iInstance), m_physical(iPhysical), m_channel(iChannel), m_name(std::move(iName)) {}

// Built from the device index and master channel, so the group at channel 2 of device 0 is
// "BASSASIO:0:2". The record device uses the same pattern.
std::string TBassASIOPlaybackDevice::GetID() { return Format("BASSASIO:%d:%d", m_physical->GetIndex(), m_channel); }

std::string TBassASIOPlaybackDevice::GetDisplayName() { return Format("JACK: %s", m_name); }

TRef<IBassMixer> TBassASIOPlaybackDevice::DoGetMixer() {
    return TBassASIOPlaybackMixer::Create(Instance(), TRef<TBassASIOPlaybackDevice>(this));
}

TRef<IBassMixer> TBassASIOPlaybackMixer::Create(const TInstanceRef& iInstance,
                                                const TRef<TBassASIOPlaybackDevice>& iDevice) {
    const TRef<IBassASIOPhysicalDevice> physical = iDevice->GetPhysicalDevice();
    // The use is taken before the object that will own it exists. If construction fails, no
    // destructor would return it, so the catch block does.
    const uint32_t mixer = physical->AcquireOutputMixer(iDevice->GetChannel());
    try {
        return TRef<IBassMixer>(New<TBassASIOPlaybackMixer>(iInstance, iDevice, mixer).get());
    } catch (...) {
        physical->ReleaseOutputMixer(iDevice->GetChannel());
        throw;
    }
}

TBassASIOPlaybackMixer::TBassASIOPlaybackMixer(const TInstanceRef& iInstance,
                                               const TRef<TBassASIOPlaybackDevice>& iDevice, uint32_t iMixer)
    : TBaseBassMixer(iInstance, iMixer), m_device(iDevice), m_acquired(true) {}

TBassASIOPlaybackMixer::~TBassASIOPlaybackMixer() {
    if (m_acquired) m_device->GetPhysicalDevice()->ReleaseOutputMixer(m_device->GetChannel());
}

// Record.

TBassASIORecordDevice::TBassASIORecordDevice(const TInstanceRef& iInstance,
                                             const TRef<TBassASIOPhysicalDevice>& iPhysical, int32_t iChannel,
                                             std::string iName)
    : TBaseBassRecordDevice(iInstance), m_physical(iPhysical), m_channel(iChannel), m_name(std::move(iName)) {
    TakeFormat();
    SetupLevelStream();
}

TBassASIORecordDevice::~TBassASIORecordDevice() {
    // A device dropped while recording stops its input before the streams it feeds go.
    if (m_recording) StopRecording();
}

void TBassASIORecordDevice::TakeFormat() {
    m_sampleRate = m_physical->GetServerRate();
    m_channels = m_physical->GetInputGroupSize(m_channel);
    m_sampleFormat = m_physical->GetOptions().Contains(badoSampleFloat) ? sfFloat : sf16bit;
}

std::string TBassASIORecordDevice::GetID() { return Format("BASSASIO:%d:%d", m_physical->GetIndex(), m_channel); }

std::string TBassASIORecordDevice::GetDisplayName() { return Format("JACK: %s", m_name); }

uint32_t TBassASIORecordDevice::InputProc(bool, uint32_t, void* iBuffer, uint32_t iLength, void* iContext) {
    // The context is the pointer StartRecording passed in. The full length is returned whatever is
    // done with the data, so no part of a block is offered again.
    static_cast<TBassASIORecordDevice*>(iContext)->ProcessRecordedData(iBuffer, iLength);
    return iLength;
}

void TBassASIORecordDevice::StartRecording() {
    // The options (and a restarted server's rate) count from this start on.
    TakeFormat();
    UpdateLevelStream();
    m_physical->StartInput(m_channel, TBassASIOInputCallback{&InputProc, this});
    // Set only after StartInput returned: if it throws, no use is held and a later StopRecording
    // must not give one back.
    m_recording = true;
}

void TBassASIORecordDevice::StopRecording() {
    // A second stop, such as the destructor's after a normal one, ends here, so each start is
    // matched by one StopInput.
    if (!m_recording) return;
    m_recording = false;
    m_physical->StopInput(m_channel);
}

} // namespace kestrova
