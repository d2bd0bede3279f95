/*
 * Gives a card's speaker pairs their IDs and captions in the mixing modes, and hands out mixer
 * objects that each stand for one counted hold. DoGetMixer chooses whose mixer is held: the
 * logical device's own in the separate mode, the card's in the shared mode. The hold is taken
 * before the mixer object reads the channel and returned by its destructor. The separate device
 * creates its stream on the card's current settings, so changed options or sizes count from the
 * next creation on.
 */
#include "audio/bass_native_mix_playback_device.h"

#include "audio/mixer_holds.h"
#include "core/format.h"
#include "sound/bass_errors.h"
#include "sound/bass_options.h"
#include "sound/mixer.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TBaseBassNativeMixPlaybackDevice)
KESTROVA_CLASS_IMPL(TBassNativeSeparateMixPlaybackDevice)
KESTROVA_CLASS_IMPL(TBassNativeSharedMixPlaybackDevice)

namespace {

// One hold on a mixer: Acquire before the channel is read, Release when the object goes. The
// owner is the separate-mix device or the card.
template <class TOwner> class TNativeMixPlaybackDeviceMixer final : public TBaseBassMixer {
public:
    static TRef<IBassMixer> Create(const TInstanceRef& iInstance, const TRef<TOwner>& iOwner) {
        iOwner->AcquireMixer();
        try {
            return TRef<IBassMixer>(New<TNativeMixPlaybackDeviceMixer>(iInstance, iOwner).get());
        } catch (...) {
            // If the constructor throws, its destructor doesn't run, so the hold taken above has
            // to be returned here.
            iOwner->ReleaseMixer();
            throw;
        }
    }
    TNativeMixPlaybackDeviceMixer(const TInstanceRef& iInstance, const TRef<TOwner>& iOwner)
        : TBaseBassMixer(iInstance, iOwner->GetMixerChannel()), m_owner(iOwner), m_acquired(true) {}
    ~TNativeMixPlaybackDeviceMixer() override {
        if (m_acquired) m_owner->ReleaseMixer();
    }

private:
    const TRef<TOwner> m_owner;
    const bool m_acquired;
};

} // namespace

TBaseBassNativeMixPlaybackDevice::TBaseBassNativeMixPlaybackDevice(
    const TInstanceRef& iInstance, int32_t iSpeakers, const TRef<IBassNativePhysicalPlaybackDevice>& iPhysical)
    : TBaseBassMixPlaybackDevice(iInstance), m_physical(iPhysical), m_speakers(iSpeakers) {}

std::string TBaseBassNativeMixPlaybackDevice::GetID() {
    // Card 2 with pair 1 gives "BASS:2:1".
    return Format("BASS:%d:%d", m_physical->GetDeviceIndex(), m_speakers);
}

std::string TBaseBassNativeMixPlaybackDevice::GetDisplayName() {
    return Format("%s: %s - %s", "PulseAudio", m_physical->GetDeviceName(), SpeakerPairCaption(m_speakers));
}

TBassNativeSeparateMixPlaybackDevice::~TBassNativeSeparateMixPlaybackDevice() {
    if (m_mixer) sound::StreamFree(m_mixer);
}

void TBassNativeSeparateMixPlaybackDevice::AcquireMixer() {
    TUpdateBracket bracket(this);
    // HoldMixer gets the user count and three steps: open the card, close it again, and build the
    // mixer. The card calls take the card's own bracket while this device's bracket is open, so
    // the order is device first, then card.
    HoldMixer(
        m_mixerUserCount, [this] { m_physical->AcquireDevice(0); }, [this] { m_physical->ReleaseDevice(); },
        [this] {
            // Stream creation goes to the thread's current device, so the card is selected first;
            // the buffer size must also be set before the stream is made.
            sound::SetDevice(static_cast<uint32_t>(m_physical->GetDeviceIndex()));
            m_physical->UseBufferSize(static_cast<uint32_t>(m_physical->GetMixerBufferSize()));
            const uint32_t flags = PlaybackDeviceOptionsToStreamFlags(m_physical->GetOptions()) |
                                   sound::MIXER_NONSTOP | SpeakerFlags(m_speakers);
            // Two channels are enough here, as the speaker flags place the whole mixer on its
            // pair.
            m_mixer = sound::Mixer_StreamCreate(static_cast<uint32_t>(m_physical->GetSampleRate()), 2, flags);
            CheckBass("BASS_Mixer_StreamCreate", m_mixer != 0);
            StartDeviceMixer(m_mixer);
        });
}

void TBassNativeSeparateMixPlaybackDevice::ReleaseMixer() {
    TUpdateBracket bracket(this);
    LetGoOfMixer(m_mixerUserCount, m_mixer, [this] { m_physical->ReleaseDevice(); });
}

sound::HSTREAM TBassNativeSeparateMixPlaybackDevice::GetMixerChannel() {
    const sound::HSTREAM mixer = LockedGet(m_mixer);
    // The channel is 0 until a hold has been taken, so callers must go through AcquireMixer first.
    if (!mixer) throw ELogicError("Assertion failure");
    return mixer;
}

TRef<IBassMixer> TBassNativeSeparateMixPlaybackDevice::DoGetMixer() {
    return TNativeMixPlaybackDeviceMixer<TBassNativeSeparateMixPlaybackDevice>::Create(
        Instance(), TRef<TBassNativeSeparateMixPlaybackDevice>(this));
}

TRef<IBassMixer> TBassNativeSharedMixPlaybackDevice::DoGetMixer() {
    // The owner is the card, not this device, so the holds from all its pairs add up in one count
    // on one stream.
    return TNativeMixPlaybackDeviceMixer<IBassNativePhysicalPlaybackDevice>::Create(Instance(), m_physical);
}

} // namespace kestrova
