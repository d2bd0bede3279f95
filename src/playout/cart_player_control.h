#pragma once
// TCartPlayerControl: one pad of the cart wall. It holds a small stack of items instead of
// taking them from a playlist and carries out its own player commands: at the end of an item,
// or when stopped, it moves on to the next item of its stack. In PFL mode starting and stopping
// pre-listen instead of playing on air. Its triggers name the pads the wall starts, stops or
// fades when this pad starts. "CartSlot" is its stored form inside the "CartWall" element.
//
// Owned by the cart wall (not reference counted), on the wall's lock; messages are handled in
// the dispatcher thread.

#include "core/xml.h"
#include "playout/cart_player_interface.h"
#include "playout/player_control.h"

#include <vector>

namespace kestrova {

class TCartPlayerControlPlaylist;

class TCartPlayerControl : public TPlayerControl, public virtual ICartPlayerControl {
    KESTROVA_CLASS(TCartPlayerControl)
public:
    static constexpr TPlayerControlOptions kRuntimeOptions{poLoopAudio, poHookMode, poResetLoop,
                                                           poResetHook};

    // iPlayerCount: the number of pads of the wall, which sizes the triggers.
    TCartPlayerControl(const TInstanceRef& iInstance, int32_t iIndex, TRef<IMutex> iSharedLock,
                       int32_t iPlayerCount);

    void AfterConstruction() override;
    void BeforeDestruction() override;

    int32_t GetPlaybackControlIndex() override { return -1; }

    // ICartPlayerControl
    bool GetPFLMode() override { return LockedGet(m_pflMode); }
    void SetPFLMode(bool iValue) override;
    bool GetStartTrigger(int32_t iIndex) override { return GetTrigger(m_startTriggers, iIndex); }
    bool GetStopTrigger(int32_t iIndex) override { return GetTrigger(m_stopTriggers, iIndex); }
    bool GetFadeTrigger(int32_t iIndex) override { return GetTrigger(m_fadeTriggers, iIndex); }
    void SetStartTrigger(int32_t iIndex, bool iValue) override { SetTrigger(m_startTriggers, iIndex, iValue); }
    void SetStopTrigger(int32_t iIndex, bool iValue) override { SetTrigger(m_stopTriggers, iIndex, iValue); }
    void SetFadeTrigger(int32_t iIndex, bool iValue) override { SetTrigger(m_fadeTriggers, iIndex, iValue); }
    TRef<IPlaylist> GetStack() override;
    int32_t GetStackIndex() override;
    void SetStackIndex(int32_t iValue) override;

    // IPlayerControl, as a pad does them.
    void SetOptions(TPlayerControlOptions iValue) override;
    void Open(const TRef<IPlaylistItem>& iItem, const TRef<ISourceControl>& iSourceControl) override;
    void Close() override;
    // Stops (or ends the pre-listen) and moves on to the next stack item.
    void Stop() override;
    void CanOpen(const TRef<IPlaylistItem>& iItem, bool& ioAccept) override;
    void ExecutePlayerCommand(TPlayerCommand iCommand) override;

    // The stored form: "CartSlot" with the stack and the set triggers.
    virtual XmlElement SaveAsXML(const TRef<XmlDocument>& iDocument);
    // "CartSlot", the older "EmptySlot" and bare item forms; nothing happens while the pad plays
    // or fades. Raises for an item that cannot play and for a trigger player that is no number.
    virtual void LoadFromXML(const XmlNode& iXML);

    // What the stack calls (under the wall's lock).
    // The stack's item iIndex is about to go: the loaded one goes only while it is off air, and
    // clearing the whole stack then also clears the triggers.
    void CanDeleteStackItem(int32_t iIndex, bool iClearing, bool& ioAccept);
    void StackChanged() { AddFlags(kAllChanged); }

protected:
    std::string GetConfigSection() override;
    void RegisterAudioDevices() override;
    void HandleMessage(const TMessageRef& iMessage) override;
    void IncUpdateState() override;

private:
    bool GetTrigger(const std::vector<bool>& iTriggers, int32_t iIndex);
    void SetTrigger(std::vector<bool>& ioTriggers, int32_t iIndex, bool iValue);
    void CheckTriggerIndex(int32_t iIndex) const;
    void ReadTrigger(int32_t iPlayer, const std::string& iType);
    // Loads the first stack item into an empty pad.
    void LoadFirst();
    // Unloads and loads the stack item iStep after (1) or before (-1) the loaded one, wrapping
    // around; from nothing loaded, the first or the last.
    void MoveInStack(int32_t iStep, bool iAsync);
    // A start; with poAutoPFLOff a running pre-listen ends first, so the pad can start.
    void StartPad();
    void StopOrFadeOut();
    void TogglePFL() { SwitchPFL(!GetPFL()); }
    bool FadesOnStop();

    TRef<IMutex> m_sharedLock;
    const size_t m_playerCount;
    TRef<TCartPlayerControlPlaylist> m_stack;
    std::vector<bool> m_startTriggers;
    std::vector<bool> m_stopTriggers;
    std::vector<bool> m_fadeTriggers;
    bool m_pflMode = false;
};

} // namespace kestrova
