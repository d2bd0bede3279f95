#pragma once
// TOrdinaryPlayerForm: the panel of one player of a playout playlist. Beyond the base panel it
// follows its playlist (no button works while the playlist runs in automation), refuses rows
// dragged from inside a container of its own playlist, loads dropped items (several as one
// container, with Shift as a hook container), offers the run-time option menus, and obeys the
// "EXTRAPFL", "GUIOPTION" and "PROGRESSBAR" commands addressed to its player.

#include "playout/playback_control.h"
#include "window/base_player_form.h"

namespace kestrova {

class TOrdinaryPlayerForm : public TBasePlayerForm {
    KESTROVA_FORM(TOrdinaryPlayerForm)
public:
    TOrdinaryPlayerForm(QWidget* owner, const TInstanceRef& instance,
                        TOrdinaryPlayerControl& player, const TRef<TPlaybackControl>& control);
    ~TOrdinaryPlayerForm() override;

    void FormCreate() override;
    void HandleMessage(const TMessageRef& message) override;
    void DropItems(const TRef<IPlaylist>& items, Qt::KeyboardModifiers modifiers) override;
    void PopupMenuPopup() override;

    TPlaybackControl& Control() { return *m_control; }
    TOrdinaryPlayerControl& PlaylistPlayer() { return m_playlistPlayer; }

    // The run-time option menus.
    QMenu* PlayerControlOptionsMenu() const { return m_controlOptionsMenu; }
    QMenu* PlayerOptionsMenu() const { return m_playerOptionsMenu; }
    QMenu* ProgressBarOptionsMenu() const { return m_progressBarMenu; }
    QMenu* WaveformOptionsMenu() const { return m_waveformMenu; }
    QMenu* PeakmeterOptionsMenu() const { return m_peakmeterMenu; }
    QMenu* ItemTypesMenu() const { return m_itemTypesMenu; }

    // One remote command text; others' commands are ignored.
    void ExecuteCommand(const std::string& command);

protected:
    void LoadAppearance() override;
    void UpdateButtonsEnabled() override;
    bool AcceptsProviderDrag(IDragDataProvider& provider) override;

private:
    void CreateOptionMenus();
    void ExecuteExtraPFL(const std::string& word);

    TOrdinaryPlayerControl& m_playlistPlayer;
    TRef<TPlaybackControl> m_control;
    QMenu* m_controlOptionsMenu = nullptr;
    QMenu* m_playerOptionsMenu = nullptr;
    QMenu* m_progressBarMenu = nullptr;
    QMenu* m_waveformMenu = nullptr;
    QMenu* m_peakmeterMenu = nullptr;
    QMenu* m_itemTypesMenu = nullptr;
};

} // namespace kestrova
