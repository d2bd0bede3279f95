/*
 * Each automation action looks up its playlist through GetPlaybackControl and makes a single call
 * on it. A missing engine or an index out of range raises before any playlist is touched. The time
 * offset is ignored, because no text is expanded here.
 */
#include "playout/automation_actions.h"

#include "core/translate.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TBaseAutomationAction)
KESTROVA_CLASS_IMPL(TAutomationOnAction)
KESTROVA_CLASS_IMPL(TAutomationOffAction)
KESTROVA_CLASS_IMPL(TAutomationPlayAction)
KESTROVA_CLASS_IMPL(TAutomationNextAction)
KESTROVA_CLASS_IMPL(TAutomationStopAction)

std::string TBaseAutomationAction::GetClassCategory() {
    return _("Automation");
}

std::string TAutomationOnAction::GetClassDescription() {
    return _("Enable automation");
}
// With Playlist left at -1 and iPlaylist 2, playlist 2 is switched on; with Playlist set to 0,
// playlist 0 is, whatever the caller passed.
void TAutomationOnAction::DoExecute(int32_t iPlaylist, int32_t) {
    GetPlaybackControl(iPlaylist)->SetAutomation(true);
}

std::string TAutomationOffAction::GetClassDescription() {
    return _("Disable automation");
}
void TAutomationOffAction::DoExecute(int32_t iPlaylist, int32_t) {
    GetPlaybackControl(iPlaylist)->SetAutomation(false);
}

std::string TAutomationPlayAction::GetClassDescription() {
    return _("Start automation playback");
}
void TAutomationPlayAction::DoExecute(int32_t iPlaylist, int32_t) {
    GetPlaybackControl(iPlaylist)->AutomationPlay();
}

std::string TAutomationNextAction::GetClassDescription() {
    return _("Fade to next item");
}
void TAutomationNextAction::DoExecute(int32_t iPlaylist, int32_t) {
    GetPlaybackControl(iPlaylist)->AutomationNext();
}

std::string TAutomationStopAction::GetClassDescription() {
    return _("Stop automation playback");
}
void TAutomationStopAction::DoExecute(int32_t iPlaylist, int32_t) {
    GetPlaybackControl(iPlaylist)->AutomationStop();
}

} // namespace kestrova
