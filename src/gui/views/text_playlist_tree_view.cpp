#include "gui/views/text_playlist_tree_view.h"

#include "core/container_items.h"
#include "core/contracts/configuration.h"
#include "core/contracts/factory.h"
#include "core/contracts/playlist_item_kinds.h"
#include "core/exceptions.h"
#include "core/format_date_time.h"
#include "core/strings_adapter.h"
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
const TFileImportTasks kAllImportTasks{fitKMD,     fitTags,    fitNativeTags,    fitDuration,
                                       fitTilde,   fitAutoCue, fitDatabaseLookup};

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
    SetOptions(kDefaultOptions);
}

TTextPlaylistTreeView::TTextPlaylistTreeView(QWidget* parent, const TInstanceRef& instance,
                                             const TRef<IPlaylist>& playlist)
    : TTextPlaylistTreeView(parent, instance) {
    SetList(TRef<IBaseList>(playlist.get()));
}

void TTextPlaylistTreeView::DoSetList(const TRef<IBaseList>& list) {
    TPersistentListTreeView::DoSetList(list);
    m_playlist = Supports<IPlaylist>(list);
}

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
    if (changed & value & kOptionUnderruns)
        UpdateUnderrunNodes();
}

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

std::string TTextPlaylistTreeView::GetTitleText(const TRef<IPlaylistItem>& item) {
    std::string title = item->GetTitle();
    const std::string artists = item->GetArtistsString();
    if (!artists.empty() && isColumnHidden(colArtist))
        title += " - " + artists;
    return title;
}

TRef<IPlaylist> TTextPlaylistTreeView::GetFirstSelectedList() {
    const std::vector<TListNode*> selected = SelectedNodes();
    return selected.empty() ? nullptr : Supports<IPlaylist>(GetNodeList(selected.front()));
}

void TTextPlaylistTreeView::GetStartTime(const TListNode& node, TDateTime& time) {
    if (node.parent && node.parent != Model().Root()) {
        GetStartTime(*node.parent, time);
        const auto metadata = NodeMetadata(node);
        if (time.Value >= 0 && node.kind == kNodeKindItem && metadata)
            time = time + metadata->GetStartTime(sttCalculated);
        return;
    }
    if (node.kind != kNodeKindItem)
        return;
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
        if (node.parent != Model().Root() || !m_playlist)
            return {};
        return QString::number(m_playlist->IndexOf(node.item) + 1);
    case colTime: {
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
    if (a.kind != kNodeKindItem || b.kind != kNodeKindItem || !first || !second)
        return 0;
    auto compare = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
    switch (column) {
    case colNumber:
        return m_playlist ? compare(m_playlist->IndexOf(a.item), m_playlist->IndexOf(b.item)) : 0;
    case colTime: {
        // Unknown starts (-1) come before every known time.
        TDateTime x(-1), y(-1);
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
    UpdateUnderrunNodes();
}

void TTextPlaylistTreeView::RebuildNodes() {
    TPersistentListTreeView::RebuildNodes();
    if (m_options & kOptionSubtrees)
        SyncContainerNodes(Model().Root());
    UpdateUnderrunNodes();
}

void TTextPlaylistTreeView::ItemChanged(const TRef<IInterface>& item, TListNode& node) {
    TPersistentListTreeView::ItemChanged(item, node);
    if (Supports<IContainerPlaylistItem>(item) || Supports<IRegionContainerPlaylistItem>(item))
        RebuildNodes();
}

void TTextPlaylistTreeView::UpdateUnderrunNodes() {
    if (!(m_options & kOptionUnderruns))
        return;
    auto& rows = Model().Root()->children;
    for (auto& row : rows)
        if (row->kind == kNodeKindUnderrun)
            row->word1 = 1; // stale until an item claims it
    for (size_t i = 0; i < rows.size(); ++i) {
        TListNode* node = rows[i].get();
        const auto metadata = NodeMetadata(*node);
        if (node->kind != kNodeKindItem || !metadata ||
            metadata->GetCalculatedDuration(cdtUnderrun) <= 0)
            continue;
        if (i == 0 || rows[i - 1]->kind != kNodeKindUnderrun) {
            Model().InsertNode(Model().Root(), static_cast<int>(i), kNodeKindUnderrun, node->item,
                               node->metadata);
            ++i;
        }
        TListNode* underrun = rows[i - 1].get();
        underrun->item = node->item;
        underrun->metadata = node->metadata;
        underrun->word1 = 0;
        Model().NodeChanged(underrun);
    }
    for (size_t i = rows.size(); i-- > 0;)
        if (rows[i]->kind == kNodeKindUnderrun && rows[i]->word1 != 0)
            Model().RemoveNode(rows[i].get());
}

void TTextPlaylistTreeView::SyncContainerNodes(TListNode* parent) {
    for (size_t i = 0; i < parent->children.size(); ++i) {
        TListNode* node = parent->children[i].get();
        if (node->kind != kNodeKindItem)
            continue;
        if (auto container = Supports<IContainerPlaylistItem>(node->item)) {
            if (TRef<IPlaylist> inner = container->GetPlaylist()) {
                SyncListNodes(Model(), selectionModel(), node, *inner, false);
                SyncContainerNodes(node);
            }
            continue;
        }
        auto regions = Supports<IRegionContainerPlaylistItem>(node->item);
        if (!regions)
            continue;
        const int32_t regionCount = m_regions ? m_regions->GetCount() : 0;
        if (node->children.empty()) {
            for (int32_t region = 1; region < regionCount && region <= 255; ++region) {
                TListNode* row = Model().InsertNode(node, static_cast<int>(node->children.size()),
                                                    kNodeKindRegion, node->item, nullptr);
                row->word2 = static_cast<uint32_t>(region);
            }
        }
        for (auto& row : node->children) {
            if (row->kind != kNodeKindRegion || row->word2 > 255)
                continue;
            const auto region = static_cast<TRegion>(row->word2);
            if (regions->HasContent(region))
                SyncListNodes(Model(), selectionModel(), row.get(), *regions->GetContent(region),
                              false);
            else
                Model().RemoveChildren(row.get());
        }
    }
}

void TTextPlaylistTreeView::RemoveSubtrees() {
    for (auto& row : Model().Root()->children)
        Model().RemoveChildren(row.get());
}

TRef<IBaseList> TTextPlaylistTreeView::GetNodeList(TListNode* node) {
    if (!node || node == Model().Root() || node->kind != kNodeKindItem)
        return nullptr;
    TListNode* parent = node->parent;
    if (parent == Model().Root())
        return TRef<IBaseList>(m_playlist.get());
    if (parent->kind == kNodeKindItem) {
        if (auto container = Supports<IContainerPlaylistItem>(parent->item))
            return TRef<IBaseList>(container->GetPlaylist().get());
    } else if (parent->kind == kNodeKindRegion) {
        if (parent->word2 > 255)
            throw ERangeError("Range check error");
        if (auto regions = Supports<IRegionContainerPlaylistItem>(parent->item))
            return TRef<IBaseList>(regions->GetContent(static_cast<TRegion>(parent->word2)).get());
    }
    throw Exception(_("Invalid parent."));
}

bool TTextPlaylistTreeView::GetInsertPosition(TListNode* node, TDropMode mode, int32_t& index,
                                              TRef<IBaseList>& targetList) {
    targetList = nullptr;
    if (!m_playlist)
        return false;
    auto endOf = [&](const TRef<IPlaylist>& playlist) {
        targetList = TRef<IBaseList>(playlist.get());
        index = playlist ? playlist->GetCount() : 0;
        return static_cast<bool>(playlist);
    };
    if (!node)
        return endOf(m_playlist);
    if (node->kind == kNodeKindItem) {
        auto container = Supports<IContainerPlaylistItem>(node->item);
        if (mode == dmOnNode && (m_options & kOptionSubtrees) && container)
            return endOf(container->GetPlaylist());
        const int parentKind = node->parent ? node->parent->kind : 0;
        if (node->parent != Model().Root() && parentKind != kNodeKindItem &&
            parentKind != kNodeKindRegion)
            return false;
        targetList = GetNodeList(node);
        if (!targetList)
            return false;
        TReadBracket<IBaseList> read(targetList.get());
        index = targetList->IndexOf(node->item);
        if (index < 0)
            index = targetList->GetCount();
        else if (mode == dmBelow)
            ++index;
        return true;
    }
    if (node->kind == kNodeKindRegion && (mode == dmOnNode || mode == dmBelow)) {
        auto regions = Supports<IRegionContainerPlaylistItem>(node->item);
        if (!regions || node->word2 > 255)
            return false;
        return endOf(regions->GetContent(static_cast<TRegion>(node->word2)));
    }
    if (node->kind == kNodeKindUnderrun) {
        targetList = TRef<IBaseList>(m_playlist.get());
        index = m_playlist->IndexOf(node->item);
        if (index < 0)
            index = m_playlist->GetCount();
        return true;
    }
    return false;
}

void TTextPlaylistTreeView::CopyToClipboard(const TRef<IPersistentList>& list) {
    if (auto playlist = Supports<IPlaylist>(list))
        PutPlaylistOnClipboard(playlist);
}

void TTextPlaylistTreeView::GetClipboardList(TRef<IPersistentList>& list) {
    TPersistentListTreeView::GetClipboardList(list);
    if ((list && list->GetCount() > 0) || !ClipboardHasFiles())
        return;
    TRef<IPlaylist> playlist;
    FilesToPlaylist(Instance(), GetClipboardFiles(), kAllImportTasks, playlist);
    if (playlist)
        list = Supports<IPersistentList>(playlist);
}

bool TTextPlaylistTreeView::CanPaste() {
    return TPersistentListTreeView::CanPaste() || (List() && !ReadOnly() && ClipboardHasFiles());
}

void TTextPlaylistTreeView::InsertList(const TRef<IPersistentList>& target, int32_t index,
                                       Qt::KeyboardModifiers shift,
                                       const TRef<IPersistentList>& source) {
    if (!(shift & Qt::ShiftModifier)) {
        TPersistentListTreeView::InsertList(target, index, shift, source);
        return;
    }
    if (!target || !source)
        return;
    // Held Shift: the items arrive wrapped in one container.
    TRef<IPlaylist> wrapper = Instance()->GetFactory()->CreateTemporaryPlaylist();
    auto container = CreateContainerItem(Instance(), TRef<IInterface>(source->Clone(true).get()),
                                         true);
    wrapper->Add(IBaseList::TItem(static_cast<IPlaylistItem*>(container.get())));
    target->InsertList(index, TRef<IBaseList>(wrapper.get()), true);
}

TRef<IPlaylist> TTextPlaylistTreeView::FilesPlaylist(const QList<QUrl>& urls) {
    // Local files only, each name whole however long it is.
    TRef<IStrings> files = TStringsAdapter::Create();
    for (const QUrl& url : urls)
        if (url.isLocalFile())
            files->Add(FromQString(url.toLocalFile()));
    TRef<IPlaylist> playlist;
    if (files->GetCount() > 0)
        FilesToPlaylist(Instance(), files, kAllImportTasks, playlist);
    return playlist;
}

bool TTextPlaylistTreeView::AcceptsForeignDrop(const QMimeData& data) {
    if (!(m_options & kOptionOutsideDrops) || !List() || !data.hasUrls())
        return false;
    for (const QUrl& url : data.urls())
        if (url.isLocalFile())
            return true;
    return false;
}

void TTextPlaylistTreeView::ForeignDrop(const QMimeData& data, const TRef<IBaseList>& target,
                                        int32_t index, Qt::KeyboardModifiers shift) {
    if (!data.hasUrls())
        return;
    if (TRef<IPlaylist> playlist = FilesPlaylist(data.urls()))
        InsertList(Supports<IPersistentList>(target), index, shift,
                   Supports<IPersistentList>(playlist));
}

void TTextPlaylistTreeView::PopupMenuPopup() {
    TPersistentListTreeView::PopupMenuPopup();
    m_propertiesAction->setEnabled(List() && FocusedNode() && (m_options & kOptionProperties));
}

void TTextPlaylistTreeView::EditFocusedItem() {
    TListNode* node = FocusedNode();
    if (!node || node->kind != kNodeKindItem)
        return;
    const auto item = NodeItem(*node);
    if (!item)
        return;
    BeforeEditItem(item);
    TRef<IPlaylistItemMetadata> metadata;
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

} // namespace kestrova
