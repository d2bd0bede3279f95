#pragma once
// TBaseListTreeView: a tree view bound to one list of the core. It follows the list's change
// messages in the GUI thread, keeps the user's selection and focus across changes, sorts by a
// clicked column in natural order and deletes the selected items. Rows are TListNodes of a
// TListTreeModel; subclasses say what a row shows.

#include "core/base_list.h"
#include "core/base_message.h"
#include "gui/views/list_tree_model.h"

#include <QAbstractItemView>
#include <QElapsedTimer>
#include <QTreeView>

#include <memory>
#include <string>

class QAction;
class QMenu;

namespace kestrova {

class TVCLMessageQueue;

// Where a drop or an insertion lands relative to a row.
enum TDropMode { dmNowhere, dmAbove, dmOnNode, dmBelow };

class TBaseListTreeView : public QTreeView, public IListNodeDisplay {
public:
    TBaseListTreeView(QWidget* parent, const TInstanceRef& instance);
    ~TBaseListTreeView() override;

    const TInstanceRef& Instance() const { return m_instance; }
    TListTreeModel& Model() { return *m_model; }
    const TRef<IBaseList>& List() const { return m_list; }

    void SetList(const TRef<IBaseList>& list);
    // A new list of the shown list's class holding the selected items with their metadata, in
    // row order; raises "GetSelection: List is nil" without a list.
    void GetSelection(TRef<IBaseList>& selection);
    // Deletes the selected items from the list that holds them; deleted receives those the list
    // let go, with their metadata.
    void DeleteSelected(TRef<IBaseList>& deleted);
    TRef<IInterface> GetFocusedItem();
    TListNode* FindNodeByItem(const TRef<IInterface>& item);
    virtual bool GetInsertPosition(TListNode* node, TDropMode mode, int32_t& index,
                                   TRef<IBaseList>& targetList);
    virtual bool GetFocusedInsertPosition(int32_t& index, TRef<IBaseList>& targetList);
    // The list holding the node's item.
    virtual TRef<IBaseList> GetNodeList(TListNode* node);

    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool value) { m_readOnly = value; }
    const std::string& ChangeMessage() const { return m_changeMessage; }
    void SetChangeMessage(std::string value) { m_changeMessage = std::move(value); }
    int32_t UpdateState() const { return m_updateState; }

    // Sorting: with automatic sorting on and a sort column, every change keeps the order.
    void SetAutoSort(bool value);
    bool IsSorted() const { return m_autoSort && m_sortColumn >= 0; }
    void SortByColumn(int column, Qt::SortOrder order);

    QMenu* PopupMenu() const { return m_popupMenu; }
    QAction* DeleteAction() const { return m_deleteAction; }
    // Sets the entries' visibility and enabled state as the menu shows them now.
    virtual void PopupMenuPopup();

    void keyboardSearch(const QString& search) override;

    // IListNodeDisplay: the base shows GetNodeText in every column.
    void InitNode(TListNode& node) override;
    QVariant NodeData(const TListNode& node, int column, int role) override;
    bool SetNodeData(TListNode& node, int column, const QVariant& value, int role) override;
    Qt::ItemFlags NodeFlags(const TListNode& node, int column) override;
    QVariant HeaderData(int column, int role) override;

protected:
    // GUI thread: every message the view's queue delivers.
    virtual void HandleMessage(const TMessageRef& message);
    virtual QString GetNodeText(const TListNode& node, int column);
    virtual QString GetSearchText(const TListNode& node);
    // Orders two rows by a column, below zero when a comes first: the base compares the texts
    // in natural order without case.
    virtual int CompareNodes(const TListNode& a, const TListNode& b, int column);
    virtual void DoSetList(const TRef<IBaseList>& list);
    virtual void SetNodeItem(TListNode& node, const TRef<IInterface>& item,
                             const TRef<IInterface>& metadata);
    virtual void CreatePopupMenu();
    virtual void RebuildNodes();

    TVCLMessageQueue& ListQueue() { return *m_listQueue; }
    TListNode* FocusedNode();
    bool IsNodeSelected(const TListNode* node);
    // The selected rows in row order.
    std::vector<TListNode*> SelectedNodes();

    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
    // QTreeView's own handling of a selection change; a view that sends its own accessibility
    // events replaces it.
    virtual void BaseSelectionChanged(const QItemSelection& selected,
                                      const QItemSelection& deselected);

private:
    void HeaderClicked(int column);
    void SortNow();
    void DeleteTriggered();

    TInstanceRef m_instance;
    TVCLMessageQueue* m_listQueue = nullptr; // owned; freed through ReleaseFromOwner
    std::string m_changeMessage = "LIST_CHANGE";
    TRef<IBaseList> m_list;
    QMenu* m_popupMenu = nullptr;
    QAction* m_deleteAction = nullptr;
    bool m_readOnly = false;
    int32_t m_updateState = -1;
    TListTreeModel* m_model = nullptr;
    bool m_autoSort = false;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    QString m_searchText;
    QElapsedTimer m_searchTimer;
    bool m_constrainingSelection = false;
};

} // namespace kestrova
