#pragma once
// TBasePlaylistBrowserForm: a pane showing a playlist of its own in a text playlist view (items
// can be dragged out, not dropped in); a double click or Enter hands over a clone of the
// selection with its metadata. The subclass sets the playlist before the create handler.
// TRecycleBinBrowserForm shows the instance's recycle bin with the time each item started;
// TPlaylistFileBrowserForm shows a playlist file read through the import filters.

#include "core/contracts/playlist.h"
#include "window/browsers/base_vt_browser.h"

namespace kestrova {

class TTextPlaylistTreeView;

class TBasePlaylistBrowserForm : public TBaseVTBrowserForm {
    KESTROVA_FORM(TBasePlaylistBrowserForm)
public:
    using TBaseVTBrowserForm::TBaseVTBrowserForm;

    TRef<IPlaylist> GetItems() override;
    const TRef<IPlaylist>& Playlist() const { return m_playlist; }
    TTextPlaylistTreeView* View() const { return m_view; }

protected:
    QTreeView* CreateTree(QWidget* parent) override;

    TRef<IPlaylist> m_playlist;

private:
    TTextPlaylistTreeView* m_view = nullptr;
};

class TRecycleBinBrowserForm : public TBasePlaylistBrowserForm, public IRecycleBinBrowser {
    KESTROVA_FORM(TRecycleBinBrowserForm)
public:
    TRecycleBinBrowserForm(QWidget* owner, const std::string& caption, const TInstanceRef& instance);
    static std::string GetClassID() { return "RecycleBinBrowser"; }
    static std::string GetClassDescription() { return _("Recycle Bin"); }
    static uint8_t GetImageIndex() { return biRecycleBin; }

    void FormCreate() override;
};

class TPlaylistFileBrowserForm : public TBasePlaylistBrowserForm {
    KESTROVA_FORM(TPlaylistFileBrowserForm)
public:
    TPlaylistFileBrowserForm(QWidget* owner, const std::string& caption,
                             const TInstanceRef& instance);
    static std::string GetClassID() { return "PlaylistFileBrowser"; }
    static std::string GetClassDescription() { return _("Playlist"); }
    static uint8_t GetImageIndex() { return biDocument; }
    static constexpr bool kAsksForTarget = true;
    // An open dialog over the playlist import filters; null when cancelled.
    static TBaseBrowserForm* AskNewBrowser(QWidget* owner, const TInstanceRef& instance);
    static TPlaylistFileBrowserForm* CreateForFile(QWidget* owner, const std::string& fileName,
                                                   const std::string& caption,
                                                   const TInstanceRef& instance);

    const std::string& Filename() const { return m_filename; }
    void SetFilename(const std::string& value) { m_filename = value; }

    // Reads the file at creation; a failure is logged as a warning and leaves the list empty.
    void FormCreate() override;
    // Reads the file again; a failure empties the list and is raised.
    void Refresh() override;

private:
    std::string m_filename;
};

} // namespace kestrova
