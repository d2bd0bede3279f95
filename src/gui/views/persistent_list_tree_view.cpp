/*
 * Adds clipboard and drag and drop to the list view, using the list's XML form as the exchange
 * format. Copy, cut and drag start from the selection as a list of its own; paste and drop first
 * work out a target list and index, then insert there. A drop takes one of three paths: a move
 * within this view, a clone of another view's selection, or the foreign-data handlers. A clipboard
 * format of 0 means that the list has none, and the methods test for it before using the format.
 */
#include "gui/views/persistent_list_tree_view.h"

#include "core/exceptions.h"
#include "core/format.h"
#include "core/translate.h"
#include "gui/message_dialog.h"
#include "gui/qt_text.h"

#include <QAction>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>

#include <cerrno>

namespace kestrova {

TPersistentListTreeView::TPersistentListTreeView(QWidget* parent, const TInstanceRef& instance)
    : TObservableListTreeView(parent, instance) {
    setDragEnabled(true);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDropIndicatorShown(true);
    // The clipboard entries come first, "Delete" after them.
    QMenu* menu = PopupMenu();
    // Null when the menu is still empty; insertAction and insertSeparator then append. Each entry
    // goes in before this same action, which gives the order Copy, Cut, Paste, separator.
    QAction* first = menu->actions().value(0);
    auto add = [&](const char* caption, const QKeySequence& key, void (TPersistentListTreeView::*run)()) {
        auto* action = new QAction(ToQString(_(caption)), menu);
        action->setShortcut(key);
        action->setShortcutContext(Qt::WidgetShortcut);
        connect(action, &QAction::triggered, this, [this, run] { (this->*run)(); });
        menu->insertAction(first, action);
        return action;
    };
    m_copyAction = add("Copy", QKeySequence(Qt::CTRL | Qt::Key_C), &TPersistentListTreeView::Copy);
    m_cutAction = add("Cut", QKeySequence(Qt::CTRL | Qt::Key_X), &TPersistentListTreeView::Cut);
    m_pasteAction =
        add("Paste", QKeySequence(Qt::CTRL | Qt::Key_V), &TPersistentListTreeView::Paste);
    menu->insertSeparator(first);
}

void TPersistentListTreeView::DoSetList(const TRef<IBaseList>& list) {
    TObservableListTreeView::DoSetList(list);
    // Both fields are replaced with each list, so a list that is not persistent leaves no format
    // of its predecessor behind.
    m_persistentList = Supports<IPersistentList>(list);
    m_clipboardFormat =
        m_persistentList ? RegisterClipboardFormatName(m_persistentList->GetClipboardFormatName())
                         : 0;
}

void TPersistentListTreeView::PopupMenuPopup() {
    TObservableListTreeView::PopupMenuPopup();
    // Copy remains available in a read-only view, while the two entries that change the list are
    // hidden.
    const bool canCopy = selectionModel()->hasSelection() && m_clipboardFormat != 0;
    m_copyAction->setEnabled(canCopy);
    m_cutAction->setVisible(!ReadOnly());
    m_cutAction->setEnabled(canCopy);
    m_pasteAction->setVisible(!ReadOnly());
    m_pasteAction->setEnabled(!ReadOnly() && m_clipboardFormat != 0 && CanPaste());
}

Qt::ItemFlags TPersistentListTreeView::NodeFlags(const TListNode& node, int column) {
    // Qt starts a drag only from rows that say they can be dragged.
    return TObservableListTreeView::NodeFlags(node, column) | Qt::ItemIsDragEnabled |
           Qt::ItemIsDropEnabled;
}

bool TPersistentListTreeView::CanPaste() { return ClipboardHasFormat(m_clipboardFormat); }

// After true the clipboard is open and the caller must have it closed, which the callers leave to
// a TClipboardCloser. After false there is nothing to close.
bool TPersistentListTreeView::OpenClipboardOrTell() {
    if (OpenAppClipboard())
        return true;
    // The clipboard is held open elsewhere in the program.
    MessageDlgEx(Format(_("Cannot open clipboard: error %d"), EBUSY), mtError, _("Error"),
                 {_("OK")}, 0, 0);
    return false;
}

bool TPersistentListTreeView::CopySelection() {
    TRef<IBaseList> selection;
    GetSelection(selection);
    // An empty selection is turned away before ClearClipboard, so copying nothing keeps the
    // earlier content.
    if (selection->GetCount() == 0 || !OpenClipboardOrTell())
        return false;
    TClipboardCloser closer;
    ClearClipboard();
    CopyToClipboard(Supports<IPersistentList>(selection));
    return true;
}

void TPersistentListTreeView::Copy() {
    CopySelection();
}

void TPersistentListTreeView::Cut() {
    if (ReadOnly() || !List())
        return;
    // Only what reached the clipboard leaves the list.
    if (!CopySelection())
        return;
    TRef<IBaseList> deleted;
    DeleteSelected(deleted);
}

void TPersistentListTreeView::Paste() {
    if (ReadOnly() || !List() || !OpenClipboardOrTell())
        return;
    TRef<IPersistentList> pasted;
    {
        // The inner scope lets go of the clipboard before the list is changed, so whatever reacts
        // to the insertion does not find it still open.
        TClipboardCloser closer;
        GetClipboardList(pasted);
    }
    int32_t index = 0;
    TRef<IBaseList> target;
    if (pasted && pasted->GetCount() > 0 && GetFocusedInsertPosition(index, target) && target)
        target->InsertList(index, TRef<IBaseList>(pasted.get()), true);
}

void TPersistentListTreeView::CopyToClipboard(const TRef<IPersistentList>& list) {
    const std::string xml = list->GetXMLUTF8(ofIndent, false);
    // Written twice: under the list's own format, the one GetClipboardList reads, and as plain
    // text for other programs.
    if (m_clipboardFormat != 0)
        SetClipboardText(m_clipboardFormat, xml);
    SetClipboardText(cfText, xml);
}

void TPersistentListTreeView::GetClipboardList(TRef<IPersistentList>& list) {
    // Null means this view's list cannot take a paste; an empty list means the clipboard held
    // nothing suitable. Paste inserts in neither case.
    list = m_persistentList ? Supports<IPersistentList>(m_persistentList->CreateEmpty()) : nullptr;
    if (!list || m_clipboardFormat == 0 || !ClipboardHasFormat(m_clipboardFormat))
        return;
    TRef<XmlDocument> document = GetClipboardXML(m_clipboardFormat);
    list->LoadFromXML(document->DocumentElement());
}

void TPersistentListTreeView::InsertList(const TRef<IPersistentList>& target, int32_t index,
                                         Qt::KeyboardModifiers, const TRef<IPersistentList>& source) {
    if (!target || !source)
        return;
    // A clone goes in, because source belongs to the caller and may come from another view.
    target->InsertList(index, TRef<IBaseList>(source->Clone(true).get()), true);
}

bool TPersistentListTreeView::SupportsDragData(const TGUID& iid) {
    // The whole list answers for the selection here, so an empty selection does not make this
    // false.
    return List() && SupportsGUID(List().get(), iid);
}

TRef<IInterface> TPersistentListTreeView::GetDragData(const TGUID& iid) {
    if (!SupportsDragData(iid))
        throw Exception(_("Invalid drag data requested"));
    TRef<IBaseList> selection;
    GetSelection(selection);
    return TRef<IInterface>(Supports<IPersistentList>(selection).get());
}

int32_t TPersistentListTreeView::GetDragDataLevel(const TRef<IInterface>& list) {
    const std::vector<TListNode*> selected = SelectedNodes();
    if (selected.empty())
        return -1;
    int32_t level = 0;
    // Climbs from the first selected row only. If that row lies directly in list the answer is 0;
    // if its parent row does, the answer is 1.
    for (TListNode* node = selected.front(); node && node != Model().Root();
         node = node->parent, ++level) {
        // One object, whichever of its interfaces the pointers name.
        const TRef<IBaseList> nodeList = GetNodeList(node);
        if (nodeList && dynamic_cast<void*>(nodeList.get()) == dynamic_cast<void*>(list.get()))
            return level;
    }
    return -1;
}

QMimeData* TPersistentListTreeView::CreateDragMimeData() {
    TRef<IBaseList> selection;
    if (!List())
        return nullptr;
    GetSelection(selection);
    auto persistent = Supports<IPersistentList>(selection);
    // Null tells startDrag not to begin a drag at all.
    if (!persistent || persistent->GetCount() == 0)
        return nullptr;
    auto* data = new QMimeData;
    const QByteArray xml = QByteArray::fromStdString(persistent->GetXMLUTF8(ofIndent, false));
    if (m_clipboardFormat != 0)
        data->setData(ToQString(ClipboardFormatMime(m_clipboardFormat)), xml);
    data->setText(QString::fromUtf8(xml));
    // The mark lets a drop in this process reach the view itself; other programs use the XML.
    MarkDragData(*data);
    return data;
}

// Replaces Qt's version, which removes the dragged rows after a move. QDrag takes ownership of the
// data.
void TPersistentListTreeView::startDrag(Qt::DropActions supportedActions) {
    QMimeData* data = CreateDragMimeData();
    if (!data)
        return;
    // The drop makes every change itself: the drag reports no action back to this view.
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    drag->exec(supportedActions | Qt::CopyAction, Qt::CopyAction);
}

TDropMode TPersistentListTreeView::DropModeAt(const QPoint& pos, TListNode*& node) {
    const QModelIndex index = indexAt(pos);
    if (!index.isValid()) {
        node = nullptr;
        return dmNowhere;
    }
    node = Model().NodeAt(index);
    const QRect rect = visualRect(index);
    // A quarter of the row, at least 2 pixels, counts as its edge. For a row 20 high with top 100
    // the margin is 5: y up to 104 is above, 115 and more is below, and 105 to 114 is on the node.
    const int margin = std::max(2, rect.height() / 4);
    if (pos.y() < rect.top() + margin)
        return dmAbove;
    if (pos.y() > rect.bottom() - margin)
        return dmBelow;
    return dmOnNode;
}

bool TPersistentListTreeView::AcceptsDrag(QDropEvent* event) {
    const QMimeData* data = event->mimeData();
    if (ReadOnly() || !data)
        return false;
    IDragDataProvider* provider = IDragDataProvider::FromDragData(*data);
    if (provider == this) {
        // Nothing can be dropped into itself.
        TListNode* node = nullptr;
        DropModeAt(event->position().toPoint(), node);
        // Checks the row under the pointer and its ancestors, so a selected group cannot land
        // among its own children. Over empty space node is null and the drop is allowed.
        for (; node && node != Model().Root(); node = node->parent)
            if (IsNodeSelected(node))
                return false;
        return true;
    }
    if (provider && m_persistentList)
        return provider->SupportsDragData(m_persistentList->GetGUID());
    return AcceptsForeignDrop(*data);
}

// QDragEnterEvent derives from QDragMoveEvent, so entering and moving share one test.
void TPersistentListTreeView::dragEnterEvent(QDragEnterEvent* event) { dragMoveEvent(event); }

void TPersistentListTreeView::dragMoveEvent(QDragMoveEvent* event) {
    if (!AcceptsDrag(event)) {
        event->ignore();
        return;
    }
    const bool inside = IDragDataProvider::FromDragData(*event->mimeData()) == this;
    event->setDropAction(inside ? Qt::MoveAction : Qt::CopyAction);
    event->accept();
}

void TPersistentListTreeView::dropEvent(QDropEvent* event) {
    const QMimeData* data = event->mimeData();
    // Tested again at the drop, since the list, its read-only state or the selection may have
    // changed since the last move event.
    if (ReadOnly() || !List() || !data || !AcceptsDrag(event)) {
        event->ignore();
        return;
    }
    TListNode* node = nullptr;
    const TDropMode mode = DropModeAt(event->position().toPoint(), node);
    int32_t index = 0;
    TRef<IBaseList> target;
    // Must precede any change: the position is worked out against the list as it stands with the
    // dragged rows still in it.
    if (!GetInsertPosition(node, mode, index, target) || !target) {
        event->ignore();
        return;
    }
    IDragDataProvider* provider = IDragDataProvider::FromDragData(*data);
    if (provider == this) {
        MoveSelection(target, index);
    } else if (provider) {
        auto dragged = Supports<IPersistentList>(provider->GetDragData(m_persistentList->GetGUID()));
        InsertList(Supports<IPersistentList>(target), index, event->modifiers(), dragged);
    } else {
        ForeignDrop(*data, target, index, event->modifiers());
    }
    // Reporting no action keeps a drag source from deleting its data as if it had been moved out.
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
}

void TPersistentListTreeView::MoveSelection(const TRef<IBaseList>& target, int32_t index) {
    // One bracket spans removal and insertion, so the move is a single update of the target.
    TUpdateBracket<IBaseList> update(target.get());
    // The moved items go back next to an item that stays: the one at the drop position, else
    // the one before it.
    const int32_t count = target->GetCount();
    // An item is remembered rather than the index, because removing rows shifts indexes. Moving B
    // in A, B, C, D to index 3 remembers D; after the removal D is at 2, and inserting there gives
    // A, C, B, D.
    TRef<IInterface> at = index < count ? target->GetListItem(index) : nullptr;
    // Not needed at the last index: if that item is itself moved, appending puts it in the right
    // place.
    TRef<IInterface> before = index > 0 && index < count - 1 ? target->GetListItem(index - 1)
                                                             : nullptr;
    TRef<IBaseList> moved;
    DeleteSelected(moved);
    if (!moved || moved->GetCount() == 0)
        return;
    int32_t newIndex = at ? target->IndexOf(at) : -1;
    // The item at the drop position was itself moved. Dropping B of A, B, C, D at index 1 finds B
    // gone and A at 0, so B returns to index 1.
    if (newIndex < 0 && before) {
        newIndex = target->IndexOf(before);
        if (newIndex >= 0)
            ++newIndex;
    }
    // Reached for a drop at the end of the list, or when neither remembered item is left: the
    // items are appended.
    if (newIndex < 0)
        newIndex = target->GetCount();
    target->InsertList(newIndex, moved, true);
}

} // namespace kestrova
