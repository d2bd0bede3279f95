/*
 * Shows a playlist as a tree with number, time, title, artist and duration columns, and feeds
 * pastes, drops and edits into it. The base view maintains the top-level rows; RebuildNodes then
 * adds subtrees and underrun rows through the shared row passes, as far as m_options switches them
 * on. Texts and sort keys are computed on request from a row's item and metadata, with
 * GetStartTime serving both. Pasted or dropped files become playlists first and then go through
 * InsertList. m_playlist is the current list seen as a playlist and has to follow it.
 */
#include "gui/views/text_playlist_tree_view.h"

#include "core/contracts/configuration.h"
#include "core/contracts/factory.h"
#include "core/contracts/playlist_item_kinds.h"
#include "core/exceptions.h"
#include "core/format_date_time.h"
#include "core/time_text.h"
#include "core/translate.h"
#include "gui/clipboard.h"
#include "gui/dialogs/playlist_clipboard.h"
#include "gui/dialogs/playlist_dialogs.h"
#include "gui/natural_compare.h"
#include "gui/qt_colors.h"
#include "gui/qt_text.h"
#include "gui/views/edit_playlist_item_hook.h"
#include "gui/views/sync_list_nodes.h"

#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>

namespace kestrova {
namespace {

constexpr const char* kDurationFormat = "hh:n!n:ss";
constexpr TColor kUnderrunColor = 255; // red

QString DurationText(TTimeValue seconds) {
    return ToQString(FormatTimeValue(kDurationFormat, true, seconds));
}

} // namespace

TTextPlaylistTreeView::TTextPlaylistTreeView(QWidget* parent, const TInstanceRef& instance)
    : TPersistentListTreeView(parent, instance) {
    SetChangeMessage("PLAYLIST_CHANGE");
    SetListItemChangeMessage("PLAYLIST_ITEMCHANGE");
    SetListMetadataChangeMessage("PLAYLIST_METADATACHANGE");
    m_regions = instance->GetRegions();
    Model().SetColumnCount(kColumnCount);
    const int widths[kColumnCount] = {24, 64, 100, 100, 54};
    header()->setStretchLastSection(false);
    for (int column = 0; column < kColumnCount; ++column)
        header()->resizeSection(column, widths[column]);
    header()->setSectionResizeMode(colTitle, QHeaderView::Stretch);
    if (TRef<IConfiguration> config = instance->GetConfig())
        m_clockFormat = config->ReadString("gui", "General", "ClockFormat", "tt");
    PopupMenu()->addSeparator();
    m_propertiesAction = PopupMenu()->addAction(ToQString(_("Properties")));
    PopupMenu()->setDefaultAction(m_propertiesAction);
    connect(m_propertiesAction, &QAction::triggered, this, [this] { EditFocusedItem(); });
    // Comes after the model and header are set up, because SetOptions works on both.
    SetOptions(kDefaultOptions);
}

TTextPlaylistTreeView::TTextPlaylistTreeView(QWidget* parent, const TInstanceRef& instance,
                                             const TRef<IPlaylist>& playlist)
    : TTextPlaylistTreeView(parent, instance) {
    SetList(TRef<IBaseList>(playlist.get()));
}

// m_playlist becomes null for a list that is no playlist.
void TTextPlaylistTreeView::DoSetList(const TRef<IBaseList>& list) {
    TPersistentListTreeView::DoSetList(list);
    m_playlist = Supports<IPlaylist>(list);
}

// changed holds the bits that differ, for example 3 to 6 gives 5, so subtrees are rebuilt or
// removed only when their bit flips. The drag setting is simply applied on every call.
void TTextPlaylistTreeView::SetOptions(uint8_t value) {
    const uint8_t changed = m_options ^ value;
    m_options = value;
    setDragEnabled((value & kOptionDrag) != 0);
    if (!(value & kOptionSortGlyphs))
        header()->setSortIndicatorShown(false);
    if (changed & kOptionSubtrees) {
        const bool subtrees = (value & kOptionSubtrees) != 0;
        setRootIsDecorated(subtrees);
        if (subtrees && List())
            RebuildNodes();
        else if (!subtrees)
            RemoveSubtrees();
    }
    // changed & value leaves only the bits just switched on: in the example 5 & 6 is 4.
    if (changed & value & kOptionUnderruns)
        UpdateUnderrunNodes();
}

// Bit n stands for column n: 21 (binary 10101) shows columns 0, 2 and 4 and hides 1 and 3.
void TTextPlaylistTreeView::SetVisibleColumns(uint8_t columns) {
    for (int column = 0; column < kColumnCount; ++column)
        setColumnHidden(column, (columns & (1u << column)) == 0);
}

TRef<IPlaylistItem> TTextPlaylistTreeView::NodeItem(const TListNode& node) {
    return Supports<IPlaylistItem>(node.item);
}

TRef<IPlaylistItemMetadata> TTextPlaylistTreeView::NodeMetadata(const TListNode& node) {
    return Supports<IPlaylistItemMetadata>(node.metadata);
}

// The artists join the title when their own column is hidden, as in "Song - Band". Sorting by
// title uses this text too, so the order matches what is shown.
std::string TTextPlaylistTreeView::GetTitleText(const TRef<IPlaylistItem>& item) {
    std::string title = item->GetTitle();
    const std::string artists = item->GetArtistsString();
    if (!artists.empty() && isColumnHidden(colArtist))
        title += " - " + artists;
    return title;
}

// Null without selection, and also when the first selected row is an underrun or region row, which
// belongs to no list.
TRef<IPlaylist> TTextPlaylistTreeView::GetFirstSelectedList() {
    const std::vector<TListNode*> selected = SelectedNodes();
    return selected.empty() ? nullptr : Supports<IPlaylist>(GetNodeList(selected.front()));
}

// time is in and out: the caller presets a fallback, which stays where nothing better is known. -1
// means unknown and -2 overflow. Below the top level an item's calculated start counts from its
// parent's start: a parent at 100.5 and an item at 0.25 give 100.75.
void TTextPlaylistTreeView::GetStartTime(const TListNode& node, TDateTime& time) {
    if (node.parent && node.parent != Model().Root()) {
        GetStartTime(*node.parent, time);
        const auto metadata = NodeMetadata(node);
        // A negative parent time passes down unchanged, so items in a container of unknown start
        // are unknown too. Region rows add nothing and hand on the container's time.
        if (time.Value >= 0 && node.kind == kNodeKindItem && metadata)
            time = time + metadata->GetStartTime(sttCalculated);
        return;
    }
    if (node.kind != kNodeKindItem)
        return;
    // The handler replaces the metadata for top-level items; items below build on its answer
    // through the recursion.
    if (m_onGetStartTime) {
        m_onGetStartTime(NodeItem(node), time);
        return;
    }
    const auto metadata = NodeMetadata(node);
    if (!metadata)
        return;
    if (metadata->GetStatusFlags().Contains(pisfOverflow))
        time = TDateTime(-2);
    else if (const TDateTime start = metadata->GetStartTime(sttCalculated); start.Value >= 0)
        time = start;
    else
        time = TDateTime(-1);
}

QString TTextPlaylistTreeView::GetNodeText(const TListNode& node, int column) {
    const auto item = NodeItem(node);
    if (!item)
        return {};
    if (node.kind == kNodeKindUnderrun) {
        const auto metadata = NodeMetadata(node);
        if (!metadata)
            return {};
        const TTimeValue gap = metadata->GetCalculatedDuration(cdtUnderrun);
        if (column == colTime) {
            TDateTime start = metadata->GetStartTime(sttCalculated);
            // With this flag the gap is taken off the item's start: an item at 12:00:00 after a
            // gap of 30 seconds gives 11:59:30. Otherwise the item's calculated start is shown as
            // it is.
            if (metadata->GetStatusFlags().Contains(pisfFixedStartWait))
                start = start - TimeValueToDateTime(gap);
            return ToQString(FormatDateTimeEx("tt", start));
        }
        if (column == colTitle)
            return ToQString(_("Underrun"));
        if (column == colDuration)
            return DurationText(gap);
        return {};
    }
    if (node.kind == kNodeKindRegion) {
        if (node.word2 > 255)
            throw ERangeError("Range check error");
        const auto region = static_cast<TRegion>(node.word2);
        if (column == colTitle)
            return m_regions && static_cast<int32_t>(region) < m_regions->GetCount()
                       ? ToQString(m_regions->GetItem(region))
                       : QString();
        auto container = Supports<IRegionContainerPlaylistItem>(node.item);
        if (column == colDuration && container && container->HasContent(region))
            return DurationText(container->GetContent(region)->GetDuration());
        return {};
    }
    switch (column) {
    case colNumber:
        // Only top-level rows are numbered. The number comes from the playlist and not from the
        // row, so underrun rows and sorting do not shift it.
        if (node.parent != Model().Root() || !m_playlist)
            return {};
        return QString::number(m_playlist->IndexOf(node.item) + 1);
    case colTime: {
        // The preset -1 shows as a question mark if GetStartTime finds nothing; -2 shows as a
        // dash.
        TDateTime time(-1);
        GetStartTime(node, time);
        if (time.Value == -2)
            return QStringLiteral("-");
        if (time.Value == -1)
            return QStringLiteral("?");
        return time.Value >= 0 ? ToQString(FormatDateTimeEx(m_clockFormat, time)) : QString();
    }
    case colTitle: return ToQString(GetTitleText(item));
    case colArtist: return ToQString(item->GetArtistsString());
    case colDuration: return DurationText(item->GetEffectiveDisplayDuration());
    default: return QStringLiteral("?");
    }
}

QString TTextPlaylistTreeView::GetSearchText(const TListNode& node) {
    const auto item = NodeItem(node);
    return node.kind == kNodeKindItem && item ? ToQString(item->GetTitle()) : QString();
}

int TTextPlaylistTreeView::CompareNodes(const TListNode& a, const TListNode& b, int column) {
    const auto first = NodeItem(a);
    const auto second = NodeItem(b);
    // Pairs with a row that is no item compare as equal.
    if (a.kind != kNodeKindItem || b.kind != kNodeKindItem || !first || !second)
        return 0;
    auto compare = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
    switch (column) {
    case colNumber:
        return m_playlist ? compare(m_playlist->IndexOf(a.item), m_playlist->IndexOf(b.item)) : 0;
    case colTime: {
        // Unknown starts (-1) come before every known time.
        TDateTime x(-1), y(-1);
        // An overflowing start (-2) sorts before the unknown ones.
        GetStartTime(a, x);
        GetStartTime(b, y);
        return compare(x.Value, y.Value);
    }
    case colTitle: return CompareNatural(GetTitleText(first), GetTitleText(second));
    case colArtist: return CompareNatural(first->GetArtistsString(), second->GetArtistsString());
    case colDuration: return compare(first->GetDuration(), second->GetDuration());
    default: return 0;
    }
}

QVariant TTextPlaylistTreeView::NodeData(const TListNode& node, int column, int role) {
    if (role == Qt::TextAlignmentRole && (column == colNumber || column == colDuration))
        return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
    // This role is answered here for each row and does not reach the base; an empty value means
    // the row has no colour of its own.
    if (role == Qt::BackgroundRole) {
        if (node.kind == kNodeKindUnderrun)
            return QColor(ColorToQColor(kUnderrunColor));
        const auto item = NodeItem(node);
        if (node.kind == kNodeKindItem && item && item->GetColored())
            return QColor(ColorToQColor(item->GetColor()));
        return {};
    }
    return TPersistentListTreeView::NodeData(node, column, role);
}

QVariant TTextPlaylistTreeView::HeaderData(int column, int role) {
    static const char* const kTitles[kColumnCount] = {"#", "Time", "Title", "Artist", "Duration"};
    if (column < 0 || column >= kColumnCount)
        return {};
    if (role == Qt::DisplayRole)
        return ToQString(_(kTitles[column]));
    if (role == Qt::TextAlignmentRole && (column == colNumber || column == colDuration))
        return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
    return {};
}

void TTextPlaylistTreeView::HandleMessage(const TMessageRef& message) {
    TPersistentListTreeView::HandleMessage(message);
    // Runs after the base has handled the message, since a change of items or metadata can open,
    // close or resize a gap.
    UpdateUnderrunNodes();
}

void TTextPlaylistTreeView::RebuildNodes() {
    TPersistentListTreeView::RebuildNodes();
    // The order matters: subtrees hang below the item rows the base has just synced, and underrun
    // rows are placed from those rows' metadata.
    if (m_options & kOptionSubtrees)
        SyncPlaylistSubtrees(Model(), selectionModel(), Model().Root(), m_regions.get());
    UpdateUnderrunNodes();
}

void TTextPlaylistTreeView::ItemChanged(const TRef<IInterface>& item, TListNode& node) {
    TPersistentListTreeView::ItemChanged(item, node);
    // What a container holds decides which rows lie below it, so refreshing its own row would not
    // be enough.
    if (Supports<IContainerPlaylistItem>(item) || Supports<IRegionContainerPlaylistItem>(item))
        RebuildNodes();
}

void TTextPlaylistTreeView::UpdateUnderrunNodes() {
    if (m_options & kOptionUnderruns)
        UpdatePlaylistUnderrunRows(Model(), [this](TListNode* row) { Model().NodeChanged(row); });
}

void TTextPlaylistTreeView::RemoveSubtrees() {
    for (auto& row : Model().Root()->children)
        Model().RemoveChildren(row.get());
}

TRef<IBaseList> TTextPlaylistTreeView::GetNodeList(TListNode* node) {
    return PlaylistRowList(Model(), m_playlist, node);
}

bool TTextPlaylistTreeView::GetInsertPosition(TListNode* node, TDropMode mode, int32_t& index,
                                              TRef<IBaseList>& targetList) {
    // isExpanded stays unset, so a drop below a container lands after it, expanded or not.
    TPlaylistInsertRules rules;
    rules.subtrees = (m_options & kOptionSubtrees) != 0;
    return PlaylistInsertPosition(Model(), m_playlist, node, mode, rules, index, targetList);
}

void TTextPlaylistTreeView::CopyToClipboard(const TRef<IPersistentList>& list) {
    if (auto playlist = Supports<IPlaylist>(list))
        PutPlaylistOnClipboard(playlist);
}

void TTextPlaylistTreeView::GetClipboardList(TRef<IPersistentList>& list) {
    TPersistentListTreeView::GetClipboardList(list);
    // Items in the list's own format win; files are read only when the base found none. If the
    // files give no playlist, list stays as the base left it.
    if ((list && list->GetCount() > 0) || !ClipboardHasFiles())
        return;
    TRef<IPlaylist> playlist;
    FilesToPlaylist(Instance(), GetClipboardFiles(), AllFileImportTasks(), playlist);
    if (playlist)
        list = Supports<IPersistentList>(playlist);
}

bool TTextPlaylistTreeView::CanPaste() {
    // Mirrors GetClipboardList: files count as pasteable too, but only into a list that may be
    // changed.
    return TPersistentListTreeView::CanPaste() || (List() && !ReadOnly() && ClipboardHasFiles());
}

void TTextPlaylistTreeView::InsertList(const TRef<IPersistentList>& target, int32_t index,
                                       Qt::KeyboardModifiers shift,
                                       const TRef<IPersistentList>& source) {
    // Held Shift: the items arrive wrapped in one container.
    InsertPlaylistCopy(Instance(), TRef<IBaseList>(target.get()), index,
                       (shift & Qt::ShiftModifier) != 0, TRef<IBaseList>(source.get()));
}

bool TTextPlaylistTreeView::AcceptsForeignDrop(const QMimeData& data) {
    return (m_options & kOptionOutsideDrops) && List() && data.hasUrls() && HasLocalFile(data.urls());
}

void TTextPlaylistTreeView::ForeignDrop(const QMimeData& data, const TRef<IBaseList>& target,
                                        int32_t index, Qt::KeyboardModifiers shift) {
    if (!data.hasUrls())
        return;
    // Going through InsertList lets Shift wrap dropped files in a container just as it does pasted
    // items. Without a local file nothing is inserted.
    if (TRef<IPlaylist> playlist = LocalFilesPlaylist(Instance(), data.urls()))
        InsertList(Supports<IPersistentList>(target), index, shift,
                   Supports<IPersistentList>(playlist));
}

void TTextPlaylistTreeView::PopupMenuPopup() {
    TPersistentListTreeView::PopupMenuPopup();
    // Read-only views keep the entry: EditFocusedItem passes ReadOnly() on to the dialog.
    m_propertiesAction->setEnabled(List() && FocusedNode() && (m_options & kOptionProperties));
}

// The early returns all lie before BeforeEditItem, so a started edit also reaches AfterEditItem,
// whatever the dialog's result.
void TTextPlaylistTreeView::EditFocusedItem() {
    TListNode* node = FocusedNode();
    if (!node || node->kind != kNodeKindItem)
        return;
    const auto item = NodeItem(*node);
    if (!item)
        return;
    BeforeEditItem(item);
    TRef<IPlaylistItemMetadata> metadata;
    // The metadata comes from the list that holds the row, so an item inside a container gets its
    // entry there; it stays null when that list is no playlist.
    if (auto playlist = Supports<IPlaylist>(GetNodeList(node)))
        metadata = playlist->GetMetadataOfItem(item);
    const int result = ShowEditPlaylistItemDialog(this, Instance(), item, metadata, ReadOnly());
    AfterEditItem(item, result);
}

void TTextPlaylistTreeView::mouseDoubleClickEvent(QMouseEvent* event) {
    TPersistentListTreeView::mouseDoubleClickEvent(event);
    TListNode* node = FocusedNode();
    if (!ReadOnly() && (m_options & kOptionProperties) && node && IsNodeSelected(node))
        EditFocusedItem();
}

// Expects a constructed view, whose column set-up it adjusts: the time column goes, and the title
// keeps taking the spare width.
void SetContentViewColumns(TTextPlaylistTreeView& view) {
    QHeaderView* header = view.header();
    header->setSectionHidden(TTextPlaylistTreeView::colTime, true);
    header->setStretchLastSection(false);
    header->setSectionResizeMode(TTextPlaylistTreeView::colTitle, QHeaderView::Stretch);
    header->resizeSection(TTextPlaylistTreeView::colNumber, 30);
}

} // namespace kestrova
