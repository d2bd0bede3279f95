/*
 * Records from one BASS input and hands its blocks to the base class. The constructor reads the
 * settings, checks that the input exists and sets up the level stream. StartRecording opens the
 * input with the settings held at that moment, after which BASS calls RecordProc on its own thread
 * for each block. StopRecording closes the input again.
 */
#include "audio/bass_native_record_device.h"

#include "audio/audio_config_category.h"
#include "core/contracts/configuration.h"
#include "core/contracts/instance_data.h"
#include "core/enum_names.h"
#include "core/format.h"
#include "core/persistent_list_item.h"
#include "sound/bass_errors.h"
#include "sound/sound.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TBassNativeRecordDevice)

namespace {

constexpr int32_t kErrorAlready = 14;

} // namespace

TBassNativeRecordDevice::TBassNativeRecordDevice(const TInstanceRef& iInstance, int32_t iDevice)
    : TBaseBassRecordDevice(iInstance), m_device(iDevice) {
    if (TRef<IConfiguration> config = iInstance->GetConfig()) {
        m_sampleRate = config->ReadInteger(kAudioConfigCategory, Section(), "Samplerate", 44100);
        m_channels = config->ReadInteger(kAudioConfigCategory, Section(), "Channels", 2);
        // The setting's name is the option's enum name without its prefix, and float is on unless
        // the configuration turns it off.
        if (config->ReadOnOff(kAudioConfigCategory, Section(), GetEnumNameWithoutPrefix(bnrdoSampleFloat), true))
            m_options.Include(bnrdoSampleFloat);
    } else {
        m_options.Include(bnrdoSampleFloat);
    }
    // SetOptions derives the format the same way, so m_sampleFormat and the options agree.
    m_sampleFormat = m_options.Contains(bnrdoSampleFloat) ? sfFloat : sf16bit;
    sound::TDeviceInfo info;
    // The sign is tested first because the cast would turn -1 into 4294967295.
    CheckBass(Format("BASS_RecordDeviceInfo(%d)", m_device),
              m_device >= 0 && sound::RecordGetDeviceInfo(static_cast<uint32_t>(m_device), info));
    m_deviceName = info.name;
    SetupLevelStream();
}

TBassNativeRecordDevice::~TBassNativeRecordDevice() {
    // A device dropped while recording stops its input before the streams it feeds go.
    if (m_recordHandle) StopRecording();
}

std::string TBassNativeRecordDevice::Section() const { return Format("Record Device %d", m_device); }

std::string TBassNativeRecordDevice::GetID() { return Format("BASS:%d", m_device); }

std::string TBassNativeRecordDevice::GetDisplayName() { return Format("%s: %s", "PulseAudio", m_deviceName); }

void TBassNativeRecordDevice::SetSampleRate(int32_t iValue) { LockedSetInteger(m_sampleRate, iValue, cdAll); }

void TBassNativeRecordDevice::SetChannels(int32_t iValue) { LockedSetInteger(m_channels, iValue, cdAll); }

// The new format reaches BASS at the next StartRecording, which builds the flags from it; setting
// equal options flags no change.
void TBassNativeRecordDevice::SetOptions(TBassNativeRecordDeviceOptions iValue) {
    TUpdateBracket bracket(this);
    if (m_options == iValue) return;
    m_options = iValue;
    m_sampleFormat = m_options.Contains(bnrdoSampleFloat) ? sfFloat : sf16bit;
    AddChangeFlags(cdAll);
}

bool TBassNativeRecordDevice::RecordProc(sound::HRECORD, const void* iBuffer, uint32_t iLength, void* iUser) {
    // The level stream runs the block through in place, so it gets a copy of its own; only the
    // one delivery thread uses it.
    auto* self = static_cast<TBassNativeRecordDevice*>(iUser);
    const auto* bytes = static_cast<const uint8_t*>(iBuffer);
    self->m_block.assign(bytes, bytes + iLength);
    self->ProcessRecordedData(self->m_block.data(), iLength);
    // True tells BASS to go on recording.
    return true;
}

void TBassNativeRecordDevice::StartRecording() {
    UpdateLevelStream();
    // An input that is already initialised is as good as one initialised here.
    if (!sound::RecordInit(m_device) && sound::ErrorGetCode() != kErrorAlready)
        RaiseBassError(Format("BASS_RecordInit(%d)", m_device));
    CheckBass(Format("BASS_RecordSetDevice(%d)", m_device), sound::RecordSetDevice(static_cast<uint32_t>(m_device)));
    // The low word holds the format flag (16 bit has none), the high word the period: 10 << 16 is
    // 0xA0000.
    const uint32_t flags = (m_sampleFormat == sf16bit ? 0u : sound::SAMPLE_FLOAT) | (kNativeRecordPeriodMs << 16);
    m_recordHandle = sound::RecordStart(static_cast<uint32_t>(m_sampleRate), static_cast<uint32_t>(m_channels),
                                        flags, &RecordProc, this);
    CheckBass("BASS_RecordStart", m_recordHandle != 0);
}

void TBassNativeRecordDevice::StopRecording() {
    if (m_recordHandle) sound::RecordStop(m_recordHandle);
    m_recordHandle = 0;
    // RecordFree acts on the selected input, so it runs only when the selection worked; otherwise
    // it could free another one.
    if (sound::RecordSetDevice(static_cast<uint32_t>(m_device))) sound::RecordFree();
}

} // namespace kestrova
