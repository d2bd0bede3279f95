/*
 * Answers Qt's accessibility queries from the view's node model, keeping no copy of rows or texts.
 * A query enters at the view object, which turns an index, a screen point or the current index
 * into a node and passes it to GetItemAccessible, supplied by a subclass. The row object then
 * reads its text, rectangle and state from the tree at the time of the call. Both kinds of object
 * hold plain references, so neither may be queried once its tree or node is gone.
 */
#include "gui/views/tree_accessible.h"

#include "gui/views/base_list_tree_view.h"

#include <QHeaderView>
#include <QScrollBar>

namespace kestrova {
namespace {

QAccessibleInterface* TreeAccessibleFactory(const QString&, QObject* object) {
    // Null hands the object on to the factories installed earlier; the cast also gives null for a
    // null object.
    if (auto* source = dynamic_cast<ITreeAccessibleSource*>(object))
        return source->CreateAccessible();
    return nullptr;
}

} // namespace

void InstallTreeAccessibleFactory() {
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(&TreeAccessibleFactory);
}

// --- The view

TBaseTreeAccessible::TBaseTreeAccessible(TBaseListTreeView& tree)
    : QAccessibleWidget(&tree, QAccessible::List), m_tree(tree) {}

QAccessible::State TBaseTreeAccessible::state() const {
    QAccessible::State result = QAccessibleWidget::state();
    result.focusable = true;
    result.readOnly = true;
    result.focused = m_tree.hasFocus();
    return result;
}

int TBaseTreeAccessible::childCount() const {
    return static_cast<int>(m_tree.Model().Root()->children.size());
}

QAccessibleInterface* TBaseTreeAccessible::child(int index) const {
    auto& rows = m_tree.Model().Root()->children;
    if (index < 0 || index >= static_cast<int>(rows.size()))
        return nullptr;
    return GetItemAccessible(rows[static_cast<size_t>(index)].get());
}

int TBaseTreeAccessible::indexOfChild(const QAccessibleInterface* child) const {
    // A row knows its place: no search through the rows.
    const auto* row = dynamic_cast<const TBaseTreeItemAccessible*>(child);
    // Besides foreign objects and rows of other views this turns away nested rows, whose row
    // number counts within their own parent and would name the wrong child here.
    if (!row || &row->Tree() != &m_tree || row->Node().parent != m_tree.Model().Root())
        return -1;
    return row->Node().row;
}

QAccessibleInterface* TBaseTreeAccessible::childAt(int x, int y) const {
    // indexAt expects viewport coordinates, and the test against the viewport's rectangle keeps
    // the header and scroll bars from matching a row.
    const QPoint local = m_tree.viewport()->mapFromGlobal(QPoint(x, y));
    if (!m_tree.viewport()->rect().contains(local))
        return nullptr;
    const QModelIndex index = m_tree.indexAt(local);
    return index.isValid() ? GetItemAccessible(m_tree.Model().NodeAt(index)) : nullptr;
}

QAccessibleInterface* TBaseTreeAccessible::focusChild() const { return GetFocusedAccessible(); }

QAccessibleInterface* TBaseTreeAccessible::GetFocusedAccessible() const {
    // The current index outlives the loss of keyboard focus, so it proves nothing without this
    // test.
    if (!m_tree.hasFocus())
        return nullptr;
    const QModelIndex current = m_tree.currentIndex();
    return current.isValid() ? GetItemAccessible(m_tree.Model().NodeAt(current)) : nullptr;
}

// --- One row

TBaseTreeItemAccessible::TBaseTreeItemAccessible(TBaseListTreeView& tree, TListNode& node)
    : m_tree(tree), m_node(node) {}

QWindow* TBaseTreeItemAccessible::window() const {
    QWidget* top = m_tree.window();
    return top ? top->windowHandle() : nullptr;
}

QAccessibleInterface* TBaseTreeItemAccessible::parent() const {
    return QAccessible::queryAccessibleInterface(&m_tree);
}

QString TBaseTreeItemAccessible::text(QAccessible::Text t) const {
    if (t != QAccessible::Name)
        return {};
    return m_tree.Model().data(m_tree.Model().IndexOf(&m_node, 0), Qt::DisplayRole).toString();
}

QRect TBaseTreeItemAccessible::rect() const {
    const QModelIndex first = m_tree.Model().IndexOf(&m_node, 0);
    QRect row = m_tree.visualRect(first);
    if (row.isEmpty())
        return {};
    // The row across every column the viewport shows.
    row.setLeft(0);
    // Left edge and width come from the viewport, only top and height from the first column's
    // cell.
    row.setWidth(m_tree.viewport()->width());
    return QRect(m_tree.viewport()->mapToGlobal(row.topLeft()), row.size());
}

QAccessible::State TBaseTreeItemAccessible::state() const {
    QAccessible::State result;
    result.selectable = true;
    result.focusable = true;
    const auto mode = m_tree.selectionMode();
    result.multiSelectable =
        mode == QAbstractItemView::ExtendedSelection || mode == QAbstractItemView::MultiSelection;
    const QModelIndex index = m_tree.Model().IndexOf(&m_node, 0);
    const QModelIndex current = m_tree.currentIndex();
    // Here "focused" means the view's current row, whether or not the view has the keyboard focus;
    // GetFocusedAccessible adds that condition.
    result.focused = current.isValid() && m_tree.Model().NodeAt(current) == &m_node;
    result.selected = m_tree.selectionModel()->isSelected(index);
    if (m_tree.visualRect(index).isEmpty())
        result.invisible = true;
    return result;
}

} // namespace kestrova
