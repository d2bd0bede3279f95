#pragma once
// TAutoMainForm: the main window of the mode "playout", which arranges its parts itself: the
// toolbar across the top (pnlMain); in the left column the playlist windows stacked with
// splitters between them (pnlPlaylists), the player panels in one row of equal columns (gpPlayers)
// with the status bar right below, the progress strip and the embedded cart wall at the bottom;
// in the right column the browser host and the tool windows. GUI thread only.

#include "shell/main_form.h"

class QGridLayout;
class QSplitter;
class QVBoxLayout;

namespace kestrova {

class TAutoMainForm : public TMainForm {
public:
    static constexpr int kPlaylistSplitterHeight = 2;
    static constexpr int kMargin = 3;
    static constexpr int kRightColumnWidth = 260;

    // The panels first, then the creation of the main window, which places the parts in them.
    void FormCreate() override;

    // The height of the player row becomes the tallest panel's, the status bar right below it.
    void UpdatePlayerRow();

    QWidget* MainPanel() const { return pnlMain; }
    QWidget* LeftPanel() const { return pnlLeft; }
    QWidget* RightPanel() const { return pnlRight; }
    QWidget* PlaylistsPanel() const { return pnlPlaylists; }
    QWidget* PlayersPanel() const { return gpPlayers; }
    QWidget* StatusBar() const { return m_statusBarWidget; }

protected:
    void PlacePlaylistWindow(int playlist) override;
    void PlacePlayerPanel(int playlist, int player) override;
    void PlaceCartWall() override;
    void PlaceProgressPanel() override;
    void PlaceBrowserHost() override;
    void PlaceToolWindow(TBaseToolWindowForm& form) override;
    void FormResize() override;

private:
    void ArrangeLeftColumn();

    QWidget* pnlMain = nullptr;
    QWidget* pnlLeft = nullptr;
    QWidget* pnlRight = nullptr;
    QWidget* pnlPlaylists = nullptr;
    QWidget* gpPlayers = nullptr;
    QSplitter* m_playlistSplitter = nullptr;
    QGridLayout* m_playerGrid = nullptr;
    QVBoxLayout* m_leftLayout = nullptr;
    QVBoxLayout* m_rightLayout = nullptr;
    int m_playerColumns = 0;
};

// A new automatic main window, created; what the mode "playout" shows.
QWidget* CreateAutoMainForm();

} // namespace kestrova
