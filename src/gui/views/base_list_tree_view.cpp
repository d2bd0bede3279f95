/*
 * Keeps the rows of a tree in step with one list of the core. Change messages reach HandleMessage
 * through a queue in the GUI thread; when the list's update state has moved on, the rows are
 * rebuilt under a read bracket and, with automatic sorting, put in order again. Deleting goes the
 * other way: it changes the list and leaves the rows to a later rebuild. The popup menu's entries
 * also serve the keyboard, so their visible and enabled state decides what a key may do.
 */
#include "gui/views/base_list_tree_view.h"

#include "core/exceptions.h"
#include "core/translate.h"
#include "core/vcl_message_queue.h"
#include "gui/natural_compare.h"
#include "gui/qt_text.h"
#include "gui/views/sync_list_nodes.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>

#include <functional>

namespace kestrova {

TBaseListTreeView::TBaseListTreeView(QWidget* parent, const TInstanceRef& instance)
    : QTreeView(parent), m_instance(instance) {
    m_listQueue = new TVCLMessageQueue(instance, this);
    m_listQueue->SetOnMessage([this](const TMessageRef& message) { HandleMessage(message); });
    m_model = new TListTreeModel(*this, this);
    setModel(m_model);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setRootIsDecorated(false);
    setItemsExpandable(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setAutoScroll(true);
    header()->setVisible(true);
    header()->setSectionsClickable(true);
    header()->setSortIndicatorShown(false);
    connect(header(), &QHeaderView::sectionClicked, this,
            [this](int column) { HeaderClicked(column); });
    // A virtual call made in the constructor runs this class's version, even when a subclass
    // overrides it.
    CreatePopupMenu();
}

TBaseListTreeView::~TBaseListTreeView() {
    // The queue goes first: no message may reach a half-destroyed view.
    if (m_list)
        m_listQueue->StopObserving(m_list.get());
    m_listQueue->ReleaseFromOwner();
    m_listQueue = nullptr;
    // The model asks this view what rows show; it must not outlive the view's own part.
    setModel(nullptr);
    delete m_model;
    m_model = nullptr;
    m_list = nullptr;
}

void TBaseListTreeView::SetList(const TRef<IBaseList>& list) {
    if (m_list)
        m_listQueue->StopObserving(m_list.get());
    // The old rows go while the old list is still set, because they refer to its items.
    m_model->RemoveChildren(m_model->Root());
    // -1 means that no state has been read; UpdateState keeps returning it while the view has no
    // list.
    m_updateState = -1;
    DoSetList(list);
    if (!list)
        return;
    // Observing starts before the first read, so a change made in between is still announced. At
    // worst its message comes when the rows already show the change, and HandleMessage drops it by
    // the equal state. In the reverse order such a change could go unnoticed.
    m_listQueue->Observe(list.get());
    TReadBracket<IBaseList> read(list.get());
    RebuildNodes();
    // Read inside the bracket that covered the rebuild, so that the number belongs to the rows now
    // shown.
    m_updateState = list->GetUpdateState();
}

void TBaseListTreeView::DoSetList(const TRef<IBaseList>& list) { m_list = list; }

void TBaseListTreeView::HandleMessage(const TMessageRef& message) {
    if (!m_list || message->GetMessageType() != m_changeMessage)
        return;
    TReadBracket<IBaseList> read(m_list.get());
    const int32_t state = m_list->GetUpdateState();
    // One rebuild covers all changes made so far. If the state goes from 5 to 8 before the first
    // of three messages is handled, that message rebuilds at 8 and the other two find 8 and
    // return.
    if (state == m_updateState)
        return;
    m_updateState = state;
    RebuildNodes();
}

// Needs a list, and the callers here hold a read bracket on it. The sort follows the
// synchronisation because new rows have to find their place too.
void TBaseListTreeView::RebuildNodes() {
    SyncListNodes(*m_model, selectionModel(), m_model->Root(), *m_list, IsSorted());
    if (IsSorted())
        SortNow();
}

void TBaseListTreeView::SetNodeItem(TListNode& node, const TRef<IInterface>& item,
                                    const TRef<IInterface>& metadata) {
    node.kind = kNodeKindItem;
    node.item = item;
    node.metadata = metadata;
}

// The base view has a single list, so the node does not matter and may be null. A view whose rows
// come from several lists overrides this, and DeleteSelected then deletes from the list returned
// here.
TRef<IBaseList> TBaseListTreeView::GetNodeList(TListNode*) { return m_list; }

TListNode* TBaseListTreeView::FocusedNode() {
    const QModelIndex current = currentIndex();
    return current.isValid() ? m_model->NodeAt(current) : nullptr;
}

bool TBaseListTreeView::IsNodeSelected(const TListNode* node) {
    return selectionModel()->isSelected(m_model->IndexOf(node));
}

// Walks the tree depth first, a parent before its children, so the result is in row order whatever
// the order in which the user selected. Selected rows below a collapsed parent are included.
std::vector<TListNode*> TBaseListTreeView::SelectedNodes() {
    std::vector<TListNode*> nodes;
    std::function<void(TListNode*)> walk = [&](TListNode* parent) {
        for (auto& child : parent->children) {
            if (IsNodeSelected(child.get()))
                nodes.push_back(child.get());
            walk(child.get());
        }
    };
    walk(m_model->Root());
    return nodes;
}

void TBaseListTreeView::GetSelection(TRef<IBaseList>& selection) {
    if (!m_list)
        throw Exception(_("GetSelection: List is nil"));
    selection = m_list->CreateEmpty();
    // Rows of another kind than item may be selected too, but they have nothing to add to a list.
    for (TListNode* node : SelectedNodes())
        if (node->kind == kNodeKindItem)
            selection->AddWithMetadata(node->item, node->metadata);
}

// Without a list, deleted stays null, where GetSelection would raise. With a list it is at least
// an empty one, even when nothing was selected.
void TBaseListTreeView::DeleteSelected(TRef<IBaseList>& deleted) {
    deleted = nullptr;
    if (!m_list)
        return;
    deleted = m_list->CreateEmpty();
    TRef<IBaseList> selection;
    GetSelection(selection);
    if (selection->GetCount() == 0)
        return;
    TRef<IBaseList> target;
    // The assignment in the condition is intended: the first selected item node that yields a list
    // decides the target. One target is enough because selectionChanged keeps selections among
    // siblings.
    for (TListNode* node : SelectedNodes())
        if (node->kind == kNodeKindItem && (target = GetNodeList(node)))
            break;
    if (!target)
        return;
    TUpdateBracket<IBaseList> update(target.get());
    for (int32_t i = 0; i < selection->GetCount(); ++i) {
        const auto item = selection->GetListItem(i);
        // The index is looked up anew for each item, as every deletion moves the later ones: with
        // items 1 and 3 selected, the second is at 2 once the first is gone. Items no longer in
        // the list, or which it refuses to delete, do not get into deleted.
        const int32_t index = target->IndexOf(item);
        if (index >= 0 && target->Delete(index))
            deleted->AddWithMetadata(item, selection->GetListItemMetadata(i));
    }
}

TRef<IInterface> TBaseListTreeView::GetFocusedItem() {
    TListNode* node = FocusedNode();
    return node ? node->item : nullptr;
}

// Looks through the top level only and compares object identity, not content. Returns null when no
// row holds the item.
TListNode* TBaseListTreeView::FindNodeByItem(const TRef<IInterface>& item) {
    for (auto& child : m_model->Root()->children)
        if (child->kind == kNodeKindItem && child->item.get() == item.get())
            return child.get();
    return nullptr;
}

bool TBaseListTreeView::GetInsertPosition(TListNode* node, TDropMode mode, int32_t& index,
                                          TRef<IBaseList>& targetList) {
    targetList = m_list;
    if (!m_list)
        return false;
    TReadBracket<IBaseList> read(m_list.get());
    // The position comes from the list, not from the row, so it also holds while the view is
    // sorted. In a list of five, the item at 2 gives 2, or 3 with dmBelow; no node, or an item the
    // list does not hold, gives 5.
    index = node && node->item ? m_list->IndexOf(node->item) : -1;
    if (index < 0)
        index = m_list->GetCount();
    // Past the count is fine: an insertion there appends.
    if (mode == dmBelow)
        ++index;
    return true;
}

// Inserts before the current row, or at the end of the list when there is none.
bool TBaseListTreeView::GetFocusedInsertPosition(int32_t& index, TRef<IBaseList>& targetList) {
    return GetInsertPosition(FocusedNode(), dmAbove, index, targetList);
}

QString TBaseListTreeView::GetNodeText(const TListNode&, int) { return {}; }

// Searches the column of the current cell. Without a current cell the column is -1, which the
// maximum turns into 0.
QString TBaseListTreeView::GetSearchText(const TListNode& node) {
    return GetNodeText(node, std::max(currentIndex().column(), 0));
}

// Passes what the node already holds through SetNodeItem, so that an override which derives more
// from the item, such as a check state, is applied here as well.
void TBaseListTreeView::InitNode(TListNode& node) {
    if (node.kind == kNodeKindItem)
        SetNodeItem(node, node.item, node.metadata);
}

QVariant TBaseListTreeView::NodeData(const TListNode& node, int column, int role) {
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return GetNodeText(node, column);
    return {};
}

bool TBaseListTreeView::SetNodeData(TListNode&, int, const QVariant&, int) { return false; }

Qt::ItemFlags TBaseListTreeView::NodeFlags(const TListNode&, int) {
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

QVariant TBaseListTreeView::HeaderData(int, int) { return {}; }

void TBaseListTreeView::CreatePopupMenu() {
    m_popupMenu = new QMenu(this);
    m_deleteAction = m_popupMenu->addAction(ToQString(_("Delete")));
    // Shown in the menu; the view itself answers the key (keyPressEvent), after updating the
    // entry's state as the menu would.
    m_deleteAction->setShortcut(QKeySequence(Qt::Key_Delete));
    m_deleteAction->setShortcutContext(Qt::WidgetShortcut);
    connect(m_deleteAction, &QAction::triggered, this, [this] { DeleteTriggered(); });
    connect(m_popupMenu, &QMenu::aboutToShow, this, [this] { PopupMenuPopup(); });
}

// Hiding the entry in a read-only view also switches off its key, since keyPressEvent triggers
// only entries that are visible and enabled.
void TBaseListTreeView::PopupMenuPopup() {
    m_deleteAction->setVisible(!m_readOnly);
    m_deleteAction->setEnabled(selectionModel()->hasSelection());
}

void TBaseListTreeView::DeleteTriggered() {
    TRef<IBaseList> deleted;
    DeleteSelected(deleted);
}

void TBaseListTreeView::keyPressEvent(QKeyEvent* event) {
    // Every entry of the popup menu answers its shortcut while the view has the focus.
    const QKeySequence pressed(event->keyCombination());
    PopupMenuPopup();
    for (QAction* action : m_popupMenu->actions()) {
        if (!action->shortcut().isEmpty() && action->shortcut() == pressed) {
            if (action->isVisible() && action->isEnabled())
                action->trigger();
            // The key counts as handled even when its entry is hidden or disabled, so it does not
            // go on to QTreeView with another meaning.
            event->accept();
            return;
        }
    }
    QTreeView::keyPressEvent(event);
}

void TBaseListTreeView::contextMenuEvent(QContextMenuEvent* event) {
    m_popupMenu->popup(event->globalPos());
}

void TBaseListTreeView::selectionChanged(const QItemSelection& selected,
                                         const QItemSelection& deselected) {
    BaseSelectionChanged(selected, deselected);
    if (m_constrainingSelection)
        return;
    // Selections stay among siblings: rows added under another parent than the rows selected
    // before (or, with none, the current row) drop out again.
    QModelIndex anchor = currentIndex();
    for (const QModelIndex& index : selectionModel()->selectedIndexes()) {
        if (!selected.contains(index)) {
            anchor = index;
            break;
        }
    }
    QItemSelection foreign;
    // Without a valid anchor there is nothing to compare with, and the selection stays as it is.
    for (const QModelIndex& index : selected.indexes())
        if (anchor.isValid() && index.parent() != anchor.parent())
            foreign.select(index, index);
    if (foreign.isEmpty())
        return;
    // Deselecting calls selectionChanged again. The flag lets that inner call reach
    // BaseSelectionChanged but ends it before it constrains anything.
    m_constrainingSelection = true;
    selectionModel()->select(foreign, QItemSelectionModel::Deselect);
    m_constrainingSelection = false;
}

void TBaseListTreeView::BaseSelectionChanged(const QItemSelection& selected,
                                             const QItemSelection& deselected) {
    QTreeView::selectionChanged(selected, deselected);
}

void TBaseListTreeView::SetAutoSort(bool value) {
    m_autoSort = value;
    if (IsSorted())
        SortNow();
}

// Sorts at once even with automatic sorting off, but then later rebuilds do not repeat it. A
// column of -1 hides the indicator and leaves the rows where they are.
void TBaseListTreeView::SortByColumn(int column, Qt::SortOrder order) {
    m_sortColumn = column;
    m_sortOrder = order;
    header()->setSortIndicatorShown(column >= 0);
    header()->setSortIndicator(column, order);
    SortNow();
}

// The first click on a column sorts it ascending, and further clicks on the same one alternate
// between descending and ascending.
void TBaseListTreeView::HeaderClicked(int column) {
    if (column == m_sortColumn)
        SortByColumn(column, m_sortOrder == Qt::AscendingOrder ? Qt::DescendingOrder
                                                               : Qt::AscendingOrder);
    else
        SortByColumn(column, Qt::AscendingOrder);
}

void TBaseListTreeView::SortNow() {
    if (m_sortColumn < 0)
        return;
    const int column = m_sortColumn;
    const bool descending = m_sortOrder == Qt::DescendingOrder;
    m_model->SortNodes([this, column, descending](const TListNode& a, const TListNode& b) {
        const int order = CompareNodes(a, b, column);
        // Descending tests for above zero instead of negating the ascending test: equal rows must
        // give false both ways, or the comparison would not be a valid strict order.
        return descending ? order > 0 : order < 0;
    });
}

int TBaseListTreeView::CompareNodes(const TListNode& a, const TListNode& b, int column) {
    return CompareNatural(FromQString(GetNodeText(a, column)), FromQString(GetNodeText(b, column)));
}

void TBaseListTreeView::keyboardSearch(const QString& search) {
    if (search.isEmpty() || !m_model->Root()->children.size())
        return;
    // Keys typed within the interval add up: "a" then "b" looks for "AB", beginning with the
    // current row, which may still match. After a pause "b" starts afresh from the row below, so
    // repeating a letter slowly steps through its matches.
    const bool extends =
        m_searchTimer.isValid() && m_searchTimer.elapsed() < QApplication::keyboardInputInterval();
    m_searchText = extends ? m_searchText + search : search;
    m_searchTimer.start();
    const QString wanted = m_searchText.toUpper();
    // Visible rows only, from the current one (the next one for a fresh search) round to it.
    QModelIndex start = currentIndex().isValid() ? currentIndex().siblingAtColumn(0)
                                                 : m_model->index(0, 0, {});
    if (!extends && currentIndex().isValid()) {
        const QModelIndex below = indexBelow(start);
        start = below.isValid() ? below : m_model->index(0, 0, {});
    }
    QModelIndex index = start;
    // The body runs before the test so that the start row is examined too. The walk wraps from the
    // last row to the first and ends back at the start when nothing matches.
    do {
        TListNode* node = m_model->NodeAt(index);
        if (GetSearchText(*node).toUpper().startsWith(wanted)) {
            setCurrentIndex(index);
            return;
        }
        index = indexBelow(index);
        if (!index.isValid())
            index = m_model->index(0, 0, {});
    } while (index != start);
}

} // namespace kestrova
