/*
 * Turns log entries into rows of a two-column tree and hides the rows whose category is not shown.
 * SetNodeItem keeps two words per row: the entry's serial, which the time column sorts by, and a
 * mark that ApplyFilter sets once it has decided the row. After a rebuild only the unmarked rows
 * are filtered, while a new category set goes over every row again. Copying reads the entries
 * behind the selected rows and formats them afresh.
 */
#include "shell/system_log_tree_view.h"

#include "core/contracts/logger.h"
#include "core/enum_names.h"
#include "core/format.h"
#include "core/format_date_time.h"
#include "core/translate.h"
#include "gui/clipboard.h"
#include "gui/icons/png_image_list.h"
#include "gui/icons/png_store.h"
#include "gui/qt_text.h"

#include <QAction>
#include <QHeaderView>
#include <QMenu>

#include <algorithm>
#include <cctype>

namespace kestrova {

namespace {

constexpr int kSystemLogTimeWidth = 136;
constexpr int kSystemLogMessageWidth = 200;
// TListNode::word1: whether the row's visibility was decided; word2: the entry's serial.
constexpr uint32_t kSystemLogRowFiltered = 1;

std::string SystemLogTimeText(TDateTime time) { return FormatDateTimeEx("ddddd tt", time); }

const TPNGImageList& SystemLogIcons() {
    static const TPNGImageList icons = [] {
        TPNGImageList list(16);
        // The icons go in by enum order, because CategoryIcon uses the category's number as the
        // index into this list.
        for (size_t i = 0; i < EnumCount<TLogCategory>(); ++i) {
            std::string name = "logicon_" + LogCategoryToStr(static_cast<TLogCategory>(i));
            // tolower is undefined for negative values, so each character passes through unsigned
            // char first.
            std::transform(name.begin(), name.end(), name.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            list.Add(GetImage(name, 16, false, false));
        }
        return list;
    }();
    return icons;
}

} // namespace

TSystemLogTreeView::TSystemLogTreeView(QWidget* parent, const TInstanceRef& instance)
    : TBaseListTreeView(parent, instance) {
    Model().SetColumnCount(2);
    AddCopyEntry();
    setDragEnabled(true);
    header()->setStretchLastSection(true);
    setColumnWidth(0, kSystemLogTimeWidth);
    setColumnWidth(1, kSystemLogMessageWidth);
    setUniformRowHeights(true);
    // Column 0 compares serials, so descending order puts the highest serial on top.
    SortByColumn(0, Qt::DescendingOrder);
    SetAutoSort(true);
    // Handed over last, when the columns and the sorting are set. Without a logger the view gets
    // no list.
    if (TRef<ILogger> logger = instance->GetLogger())
        SetList(TRef<IBaseList>(logger->GetEntries().get()));
}

QIcon TSystemLogTreeView::CategoryIcon(TLogCategory category) {
    return SystemLogIcons().Icon(static_cast<int>(category));
}

ILogEntry* TSystemLogTreeView::EntryOf(const TListNode& node) {
    // Null for a node without an item or with one of another kind; callers must check. The pointer
    // is borrowed, and the node's reference keeps the entry alive.
    return dynamic_cast<ILogEntry*>(node.item.get());
}

void TSystemLogTreeView::SetNodeItem(TListNode& node, const TRef<IInterface>& item,
                                     const TRef<IInterface>& metadata) {
    TBaseListTreeView::SetNodeItem(node, item, metadata);
    ILogEntry* entry = EntryOf(node);
    // The old decision belonged to the former item's category, so a node given another item counts
    // as undecided again.
    node.word1 = 0;
    node.word2 = entry ? entry->GetSerial() : 0;
}

QString TSystemLogTreeView::GetNodeText(const TListNode& node, int column) {
    ILogEntry* entry = EntryOf(node);
    if (!entry)
        return {};
    if (column == 0)
        return ToQString(SystemLogTimeText(entry->GetTime()));
    return ToQString(entry->GetMessage());
}

QVariant TSystemLogTreeView::NodeData(const TListNode& node, int column, int role) {
    if (role == Qt::DecorationRole && column == 0) {
        if (ILogEntry* entry = EntryOf(node))
            return CategoryIcon(entry->GetCategory());
        return {};
    }
    return TBaseListTreeView::NodeData(node, column, role);
}

int TSystemLogTreeView::CompareNodes(const TListNode& a, const TListNode& b, int column) {
    // Serials decide, not times, so entries logged at the same moment still have a fixed order.
    // Comparing avoids the wrap a subtraction could bring: serials 3 and 5 give -1.
    if (column == 0)
        return a.word2 < b.word2 ? -1 : (a.word2 > b.word2 ? 1 : 0);
    return TBaseListTreeView::CompareNodes(a, b, column);
}

void TSystemLogTreeView::RebuildNodes() {
    // The base goes first, since the filter needs the rows in place.
    TBaseListTreeView::RebuildNodes();
    ApplyFilter(false);
}

void TSystemLogTreeView::ApplyFilter(bool all) {
    TListNode* root = Model().Root();
    const QModelIndex none;
    for (auto& child : root->children) {
        if (!all && child->word1 == kSystemLogRowFiltered)
            continue;
        child->word1 = kSystemLogRowFiltered;
        ILogEntry* entry = EntryOf(*child);
        // A row without a log entry is never hidden. With only lcError in the set, an lcInfo entry
        // gives true and an lcError entry false.
        const bool hidden = entry && !m_shownCategories.Contains(entry->GetCategory());
        if (isRowHidden(child->row, none) != hidden)
            setRowHidden(child->row, none, hidden);
    }
}

void TSystemLogTreeView::SetShownCategories(TLogCategories categories) {
    if (categories == m_shownCategories)
        return;
    m_shownCategories = categories;
    ApplyFilter(true);
}

// At the top of the base menu, above a separator.
void TSystemLogTreeView::AddCopyEntry() {
    QMenu* menu = PopupMenu();
    // With an empty menu first is null, and Qt then appends instead of inserting.
    QAction* first = menu->actions().isEmpty() ? nullptr : menu->actions().first();
    m_copyAction = new QAction(ToQString(_("Copy")), menu);
    m_copyAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Insert));
    m_copyAction->setShortcutContext(Qt::WidgetShortcut);
    connect(m_copyAction, &QAction::triggered, this, [this] { CopyToClipboard(); });
    menu->insertAction(first, m_copyAction);
    menu->insertSeparator(first);
}

void TSystemLogTreeView::PopupMenuPopup() {
    TBaseListTreeView::PopupMenuPopup();
    m_copyAction->setEnabled(selectionModel()->hasSelection());
}

std::string TSystemLogTreeView::SelectionText() {
    const std::vector<TListNode*> nodes = SelectedNodes();
    std::string text;
    // Walked backwards: with the newest entry on top, the copied lines read from oldest to newest,
    // as in a log file.
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
        ILogEntry* entry = EntryOf(**it);
        if (!entry)
            continue;
        if (!text.empty())
            text += "\n";
        // The caption is padded to 12 characters, so a caption of 5 gets 7 spaces and the messages
        // line up.
        text += Format("%s %-12s %s", SystemLogTimeText(entry->GetTime()),
                       LogCategoryCaption(entry->GetCategory()), entry->GetMessage());
    }
    return text;
}

void TSystemLogTreeView::CopyToClipboard() {
    const std::string text = SelectionText();
    // The text is checked before the clipboard is opened, so a copy without a selection leaves its
    // content as it was.
    if (text.empty() || !OpenAppClipboard())
        return;
    TClipboardCloser closer;
    ClearClipboard();
    SetClipboardText(cfText, text);
}

} // namespace kestrova
