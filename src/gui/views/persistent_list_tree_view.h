#pragma once
// TPersistentListTreeView: the view of a list that can be stored as XML. It copies, cuts and
// pastes the selected items as the list's XML under the list's own clipboard format, moves
// items inside the view by drag and drop, takes the selection of other views that provide drag
// data of its list's kind, and provides its own selection to them.

#include "core/persistent_list.h"
#include "gui/clipboard.h"
#include "gui/views/drag_data_provider.h"
#include "gui/views/observable_list_tree_view.h"

class QDragMoveEvent;
class QDropEvent;
class QMimeData;

namespace kestrova {

class TPersistentListTreeView : public TObservableListTreeView, public IDragDataProvider {
public:
    TPersistentListTreeView(QWidget* parent, const TInstanceRef& instance);

    const TRef<IPersistentList>& PersistentList() const { return m_persistentList; }
    // The registered format of the list's kind; 0 without list.
    TClipboardFormat ClipboardFormat() const { return m_clipboardFormat; }

    QAction* CopyAction() const { return m_copyAction; }
    QAction* CutAction() const { return m_cutAction; }
    QAction* PasteAction() const { return m_pasteAction; }

    virtual void Copy();
    // The selection goes to the clipboard first; only then are the items deleted, so a busy
    // clipboard costs no items.
    virtual void Cut();
    virtual void Paste();

    void PopupMenuPopup() override;
    // Rows can be dragged and dropped onto; whether a drop is taken is decided per drag.
    Qt::ItemFlags NodeFlags(const TListNode& node, int column) override;

    bool SupportsDragData(const TGUID& iid) override;
    TRef<IInterface> GetDragData(const TGUID& iid) override;
    int32_t GetDragDataLevel(const TRef<IInterface>& list) override;

    // What a drag of the selection carries (the caller owns it): the selection's XML as on the
    // clipboard and this view's mark; null without selection.
    QMimeData* CreateDragMimeData();
    // Where a drop at pos (viewport coordinates) lands: the row there (null below the rows)
    // and the side of it.
    TDropMode DropModeAt(const QPoint& pos, TListNode*& node);

protected:
    // Puts list on the opened and emptied clipboard.
    virtual void CopyToClipboard(const TRef<IPersistentList>& list);
    // A new list of the view's kind holding what the clipboard offers of it (the clipboard is
    // open).
    virtual void GetClipboardList(TRef<IPersistentList>& list);
    // Inserts a copy of source (with metadata) into target at index.
    virtual void InsertList(const TRef<IPersistentList>& target, int32_t index,
                            Qt::KeyboardModifiers shift, const TRef<IPersistentList>& source);
    // Drops neither from this view nor from a provider of the list's kind (files, data of other
    // programs); the base takes none of them.
    virtual bool AcceptsForeignDrop(const QMimeData&) { return false; }
    virtual void ForeignDrop(const QMimeData&, const TRef<IBaseList>& /*target*/,
                             int32_t /*index*/, Qt::KeyboardModifiers) {}
    // Whether Paste has anything to offer on the clipboard now.
    virtual bool CanPaste();

    void DoSetList(const TRef<IBaseList>& list) override;

    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool AcceptsDrag(QDropEvent* event);
    void MoveSelection(const TRef<IBaseList>& target, int32_t index);
    // Opens the clipboard or tells the user that it cannot be opened.
    static bool OpenClipboardOrTell();
    // Puts the selection on the clipboard; false when there is none or the clipboard is busy.
    bool CopySelection();

    TRef<IPersistentList> m_persistentList;
    TClipboardFormat m_clipboardFormat = 0;
    QAction* m_copyAction = nullptr;
    QAction* m_cutAction = nullptr;
    QAction* m_pasteAction = nullptr;
};

} // namespace kestrova
