/*
 * Plays one playlist item at a click and stops it at the next. Play creates a source control,
 * observes it and starts it; LetGo undoes this, called by a click, by a failed start or by the
 * control's end message. The lock guards m_control and m_item, which are copied or moved out under
 * it so that the control is observed, started and stopped outside it.
 */
#include "playout/liquid_cartwall/liquid_cartwall_player.h"

#include "core/contracts/audio_device_config.h"
#include "core/contracts/logger.h"
#include "core/format.h"
#include "core/message_queue.h"
#include "core/translate.h"
#include "playout/on_air_source_control.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TLiquidCartwallPlayer)

TLiquidCartwallPlayer::TLiquidCartwallPlayer(const TInstanceRef& iInstance)
    : TUpdateObject(iInstance) {
    SetChangeMessage(kChangeMessage);
}

std::unique_ptr<TMessageQueue> TLiquidCartwallPlayer::CreateMessageQueue() {
    return std::make_unique<TDefaultMessageQueue>(Instance(), this);
}

void TLiquidCartwallPlayer::BeforeDestruction() {
    TRef<ISourceControl> control;
    {
        TUpdateBracket bracket(this);
        control = std::move(m_control);
    }
    if (control) {
        // Observing ends before Stop, so that stopping sends this player no further messages.
        control->RemoveObserver(GetMessageHandle());
        control->Stop();
    }
    TUpdateObject::BeforeDestruction();
}

void TLiquidCartwallPlayer::SetItem(const TRef<IPlaylistItem>& iItem) {
    TUpdateBracket bracket(this);
    // A control already playing goes on with the old item; the new one is heard from the next
    // start.
    m_item = iItem;
}

bool TLiquidCartwallPlayer::GetIsPlaying() {
    TRef<ISourceControl> control = LockedGet(m_control);
    return control && control->IsPlaying();
}

void TLiquidCartwallPlayer::Click() {
    TRef<ISourceControl> control;
    TRef<IPlaylistItem> item;
    {
        TReadBracket lock(this);
        control = m_control;
        item = m_item;
    }
    // A click on a playing tile just stops it; it takes another click to start again.
    if (control && control->IsPlaying()) {
        LetGo(control);
        return;
    }
    if (control)
        LetGo(control); // ended or stopped, not yet let go of
    if (item)
        Play(item);
}

void TLiquidCartwallPlayer::Play(const TRef<IPlaylistItem>& item) {
    TRef<ISourceControl> control;
    try {
        TRef<IAudioDeviceConfig> config = Instance()->GetDeviceConfig();
        if (!config)
            throw EMessage(_("No audio device configuration"));
        control = TOnAirSourceControl::Create(Instance(), item, config->GetPlaybackDevice(kDeviceNode),
                                              config->GetRegionDevices(kDeviceNode));
        // Observed and stored before Play, so that even an end message that follows at once is
        // received and finds its control in m_control.
        control->AddObserver(GetMessageHandle());
        {
            TUpdateBracket bracket(this);
            m_control = control;
            AddChangeFlags(1);
        }
        control->Play();
    } catch (const std::exception& e) {
        if (TRef<ILogger> logger = Instance()->GetLogger())
            logger->SystemLog(lcError, Format(_("Error playing %s: %s"), item->GetTitle(), e.what()));
        // There is no control when the configuration was missing or Create threw. Otherwise LetGo
        // clears m_control, so a failed start leaves no control behind.
        if (control)
            LetGo(control);
    }
}

void TLiquidCartwallPlayer::LetGo(const TRef<ISourceControl>& iControl) {
    TRef<ISourceControl> released;
    {
        TUpdateBracket bracket(this);
        // Click and the end message may both try to let go of the same control. Whoever comes
        // first moves it out; the other finds m_control empty or holding a newer control and
        // returns without touching it.
        if (m_control.get() == iControl.get()) {
            released = std::move(m_control);
            AddChangeFlags(1);
        }
    }
    if (!released)
        return;
    released->RemoveObserver(GetMessageHandle());
    released->Stop();
}

void TLiquidCartwallPlayer::HandleMessage(const TMessageRef& iMessage) {
    TUpdateObject::HandleMessage(iMessage);
    if (iMessage->GetMessageType() != "SOURCECONTROL_EOF")
        return;
    TRef<ISourceControl> control = LockedGet(m_control);
    // A late end message of an earlier control does not match the sender and leaves the current
    // one playing.
    if (control && control->GetObjectID() == iMessage->GetSender())
        LetGo(control);
}

} // namespace kestrova
