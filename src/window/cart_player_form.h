#pragma once
// TCartPlayerForm: the panel of one cart wall pad. Beyond the base panel it shows the pad's
// stack position and triggers in its state text, takes the PFL-mode colour while the wall
// pre-listens, enables Previous and Next over a stack of several items, offers the stack
// editor, an open-files entry and the start, stop and fade trigger menus, and lets dropped
// items replace the pad's stack.

#include "playout/cart_player_interface.h"
#include "window/base_player_form.h"

namespace kestrova {

class TEditCartStackForm;

class TCartPlayerForm : public TBasePlayerForm {
    KESTROVA_FORM(TCartPlayerForm)
public:
    static constexpr TColor kDefaultPFLModeColor = 0x00FFFF; // yellow

    // playerCount: the pads of the wall, for the trigger menus; below 0 the engine's count.
    TCartPlayerForm(QWidget* owner, const TInstanceRef& instance, ICartPlayerControl& player,
                    int32_t playerCount = -1);
    ~TCartPlayerForm() override;

    void FormCreate() override;
    TColor GetStateColor() override;
    std::string GetStateText() override;
    void DropItems(const TRef<IPlaylist>& items, Qt::KeyboardModifiers modifiers) override;
    void PopupMenuPopup() override;

    ICartPlayerControl& CartPlayer() const { return m_cartPlayer; }
    int32_t PlayerCount() const { return m_playerCount; }
    TColor PFLModeColor() const { return m_pflModeColor; }

    // The context menu's entries, for hosts and tests.
    QAction* CloseAction() const { return m_closeAction; }
    QAction* EditStackAction() const { return m_editStackAction; }
    QAction* OpenFilesAction() const { return m_openFilesAction; }
    QMenu* TriggersMenu() const { return m_triggersMenu; }
    QMenu* StartTriggerMenu() const { return m_startTriggerMenu; }
    QMenu* StopTriggerMenu() const { return m_stopTriggerMenu; }
    QMenu* FadeTriggerMenu() const { return m_fadeTriggerMenu; }
    // The stack editor; none before it was first shown.
    TEditCartStackForm* StackEditor() const { return m_stackEditor; }
    void ToggleStackEditor();
    // Asks for a file and loads it into the closed pad.
    void OpenFiles();
    // The editor tells when it was hidden.
    void StackEditorHidden();

protected:
    void LoadAppearance() override;
    void UpdateButtonsEnabled() override;

private:
    void ReplaceStack(const TRef<IBaseList>& content);
    QMenu* AddTriggerMenu(const char* format, bool (ICartPlayerControl::*get)(int32_t),
                          void (ICartPlayerControl::*set)(int32_t, bool));
    bool CheckTriggerMenu(QMenu* menu, bool (ICartPlayerControl::*get)(int32_t));

    ICartPlayerControl& m_cartPlayer;
    int32_t m_playerCount = 0;
    TColor m_pflModeColor = kDefaultPFLModeColor;
    QAction* m_closeAction = nullptr;
    QAction* m_editStackAction = nullptr;
    QAction* m_openFilesAction = nullptr;
    QMenu* m_triggersMenu = nullptr;
    QMenu* m_startTriggerMenu = nullptr;
    QMenu* m_stopTriggerMenu = nullptr;
    QMenu* m_fadeTriggerMenu = nullptr;
    TEditCartStackForm* m_stackEditor = nullptr; // a child of the panel

};

} // namespace kestrova
