#pragma once
// TTagFilesForm: the main window of the mode "tag", for editing the tags and cue points of audio
// files without the playout. On the left a browser host finds the files; on the right the item
// properties dialog of the first item the host hands over (or a playlist dropped there) stands
// embedded, pre-listening. The host's panes persist from one run to the next in
// "KestrovaTag.kvb" in the root folder; a missing or broken file starts with one folder tree of
// the desktop. GUI thread only.

#include "core/contracts/instance_data.h"
#include "core/contracts/playlist.h"

#include <QWidget>

#include <string>

namespace kestrova {

class TBaseBrowserHostForm;
class TEditPlaylistItemForm;

class TTagFilesForm : public QWidget {
public:
    static constexpr const char* kStateFileName = "KestrovaTag.kvb";

    // The instance comes from the tag mode's reference.
    TTagFilesForm();
    // Writes the state file (a failure is logged and the tear-down goes on), the window's
    // position, frees the item dialogs and the host.
    ~TTagFilesForm() override;

    // The host, its panes from the state file (else a tree of the desktop).
    void FormCreate();
    // Frees every open item dialog, then shows the first item of items in the right panel.
    void ShowItem(const TRef<IPlaylist>& items);

    TBaseBrowserHostForm* BrowserHost() const { return m_browserHost; }
    QWidget* BrowserPanel() const { return pnlBrowser; }
    QWidget* RightPanel() const { return pnlRight; }
    // The item dialog shown now, or null.
    TEditPlaylistItemForm* ItemDialog() const;
    const TInstanceRef& Instance() const { return m_instance; }

    // The state file of the root folder.
    static std::string StateFile(const TInstanceRef& instance);
    // The user's desktop folder; the home folder when there is none.
    static std::string DesktopFolder();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void LoadState();
    void SaveState();
    void AddDesktopPane();
    void AnnounceStartupErrors();

    TInstanceRef m_instance;
    TBaseBrowserHostForm* m_browserHost = nullptr;
    QWidget* pnlBrowser = nullptr;
    QWidget* pnlRight = nullptr;
    bool m_firstShowDone = false;
};

// A new tag editor window, created; what the mode "tag" shows.
QWidget* CreateTagFilesForm();

} // namespace kestrova
