#pragma once
// TTextPlaylistTreeView: a playlist as a table of position, start time, title, artist and
// duration. It can show the gaps before items that wait for a fixed time as red "Underrun" rows,
// show containers and region containers as subtrees, and takes playlists and files by drag and
// drop and from the clipboard.

#include "core/contracts/playlist.h"
#include "core/contracts/playlist_item.h"
#include "core/contracts/playlist_item_metadata.h"
#include "gui/views/persistent_list_tree_view.h"
#include "gui/views/playlist_rows.h"

#include <functional>

namespace kestrova {

class TTextPlaylistTreeView : public TPersistentListTreeView {
public:
    enum TColumn { colNumber, colTime, colTitle, colArtist, colDuration, kColumnCount };

    static constexpr uint8_t kOptionDrag = 0x01;
    static constexpr uint8_t kOptionOutsideDrops = 0x02;
    static constexpr uint8_t kOptionSortGlyphs = 0x04;
    static constexpr uint8_t kOptionProperties = 0x08;
    static constexpr uint8_t kOptionUnderruns = 0x10;
    static constexpr uint8_t kOptionSubtrees = 0x20;
    static constexpr uint8_t kDefaultOptions = 7;

    // Answers the start time of a top-level item (preset to -1, "unknown").
    using TGetStartTime = std::function<void(const TRef<IPlaylistItem>& item, TDateTime& time)>;

    TTextPlaylistTreeView(QWidget* parent, const TInstanceRef& instance);
    TTextPlaylistTreeView(QWidget* parent, const TInstanceRef& instance,
                          const TRef<IPlaylist>& playlist);

    const TRef<IPlaylist>& Playlist() const { return m_playlist; }
    uint8_t Options() const { return m_options; }
    virtual void SetOptions(uint8_t value);
    const std::string& ClockFormat() const { return m_clockFormat; }
    // Column i is shown exactly when bit i of columns is set.
    void SetVisibleColumns(uint8_t columns);
    void SetOnGetStartTime(TGetStartTime handler) { m_onGetStartTime = std::move(handler); }
    QAction* PropertiesAction() const { return m_propertiesAction; }

    // The title, with " - " and the artists when the "Artist" column is hidden.
    std::string GetTitleText(const TRef<IPlaylistItem>& item);
    TRef<IPlaylist> GetFirstSelectedList();
    // Raises "Invalid parent." for an item below a row that stands for no list.
    TRef<IBaseList> GetNodeList(TListNode* node) override;
    bool GetInsertPosition(TListNode* node, TDropMode mode, int32_t& index,
                           TRef<IBaseList>& targetList) override;
    // time is preset by the caller (-1: unknown); -2 means the item overflows.
    virtual void GetStartTime(const TListNode& node, TDateTime& time);
    virtual void EditFocusedItem();

    void PopupMenuPopup() override;
    QVariant NodeData(const TListNode& node, int column, int role) override;
    QVariant HeaderData(int column, int role) override;

protected:
    virtual void BeforeEditItem(const TRef<IPlaylistItem>&) {}
    virtual void AfterEditItem(const TRef<IPlaylistItem>&, int /*modalResult*/) {}

    QString GetNodeText(const TListNode& node, int column) override;
    QString GetSearchText(const TListNode& node) override;
    // Item rows by their values (position, start, natural text, duration); other rows are
    // equal to every row.
    int CompareNodes(const TListNode& a, const TListNode& b, int column) override;
    void DoSetList(const TRef<IBaseList>& list) override;
    void HandleMessage(const TMessageRef& message) override;
    void RebuildNodes() override;
    void ItemChanged(const TRef<IInterface>& item, TListNode& node) override;

    void CopyToClipboard(const TRef<IPersistentList>& list) override;
    void GetClipboardList(TRef<IPersistentList>& list) override;
    bool CanPaste() override;
    void InsertList(const TRef<IPersistentList>& target, int32_t index,
                    Qt::KeyboardModifiers shift, const TRef<IPersistentList>& source) override;
    bool AcceptsForeignDrop(const QMimeData& data) override;
    void ForeignDrop(const QMimeData& data, const TRef<IBaseList>& target, int32_t index,
                     Qt::KeyboardModifiers shift) override;

    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void UpdateUnderrunNodes();
    void RemoveSubtrees();
    static TRef<IPlaylistItem> NodeItem(const TListNode& node);
    static TRef<IPlaylistItemMetadata> NodeMetadata(const TListNode& node);

    TRef<IPlaylist> m_playlist;
    TRef<IStrings> m_regions;
    uint8_t m_options = 0;
    std::string m_clockFormat = "tt";
    TGetStartTime m_onGetStartTime;
    QAction* m_propertiesAction = nullptr;
};

// The columns of a view showing a container's content inside an item page: no "Time", the
// title taking the spare width, "#" 30 pixels wide.
void SetContentViewColumns(TTextPlaylistTreeView& view);

} // namespace kestrova
