/*
 * Presents a tree of heap-allocated nodes to Qt's views and asks the display for what each cell
 * shows. Every index carries its node's address, so going from index to node or to parent needs no
 * search. That rests on two rules: a node stays at its address while it is in the tree, and its
 * row number matches its place among its siblings. Changes to the tree therefore go through the
 * methods here, which renumber the rows and send Qt's notifications in the required order.
 */
#include "gui/views/list_tree_model.h"

#include <algorithm>

namespace kestrova {

TListTreeModel::TListTreeModel(IListNodeDisplay& display, QObject* parent)
    : QAbstractItemModel(parent), m_display(display) {}

TListTreeModel::~TListTreeModel() = default;

TListNode* TListTreeModel::NodeAt(const QModelIndex& index) const {
    // The invalid index stands for the hidden root, which lets the callers treat top-level rows
    // like others; IndexOf is the inverse.
    if (!index.isValid())
        return const_cast<TListNode*>(&m_root);
    return static_cast<TListNode*>(index.internalPointer());
}

QModelIndex TListTreeModel::IndexOf(const TListNode* node, int column) const {
    if (!node || node == &m_root)
        return {};
    return createIndex(node->row, column, const_cast<TListNode*>(node));
}

void TListTreeModel::SetColumnCount(int count) {
    // A reset costs the views their selection and persistent indexes, so an unchanged count must
    // not cause one.
    if (count == m_columnCount)
        return;
    beginResetModel();
    m_columnCount = count;
    endResetModel();
}

void TListTreeModel::Renumber(TListNode* parent, int from) {
    // Rows before from keep their numbers, since an insertion or removal shifts only what follows.
    for (size_t i = static_cast<size_t>(from); i < parent->children.size(); ++i)
        parent->children[i]->row = static_cast<int>(i);
}

TListNode* TListTreeModel::InsertNode(TListNode* parent, int row, int kind, TRef<IInterface> item,
                                      TRef<IInterface> metadata) {
    // A row out of range is moved to the nearest end: with 3 children, -1 becomes 0 and 10 becomes
    // 3.
    row = std::clamp(row, 0, static_cast<int>(parent->children.size()));
    auto node = std::make_unique<TListNode>();
    node->kind = kind;
    node->item = std::move(item);
    node->metadata = std::move(metadata);
    node->parent = parent;
    // The parent is set by now but row is still 0, so InitNode cannot rely on the node's position.
    m_display.InitNode(*node);
    TListNode* result = node.get();
    beginInsertRows(IndexOf(parent), row, row);
    parent->children.insert(parent->children.begin() + row, std::move(node));
    // Must come before endInsertRows, as views ask for indexes during that signal and IndexOf
    // reads the stored row.
    Renumber(parent, row);
    endInsertRows();
    return result;
}

// The node must not be the root, which has no parent. The caller's pointer is dangling once this
// returns.
void TListTreeModel::RemoveNode(TListNode* node) {
    TListNode* parent = node->parent;
    const int row = node->row;
    beginRemoveRows(IndexOf(parent), row, row);
    // The node (with its references) goes only after the views let go of it.
    std::unique_ptr<TListNode> removed = std::move(parent->children[static_cast<size_t>(row)]);
    parent->children.erase(parent->children.begin() + row);
    Renumber(parent, row);
    endRemoveRows();
}

void TListTreeModel::RemoveChildren(TListNode* parent) {
    if (parent->children.empty())
        return;
    beginRemoveRows(IndexOf(parent), 0, static_cast<int>(parent->children.size()) - 1);
    // Swapping the children out empties the parent before endRemoveRows, while the nodes
    // themselves live until the function returns.
    std::vector<std::unique_ptr<TListNode>> removed;
    removed.swap(parent->children);
    endRemoveRows();
}

void TListTreeModel::NodeChanged(const TListNode* node, bool andBelow) {
    const TListNode* parent = node->parent;
    // The range covers siblings, not children of the rows: for row 2 of 5 with 3 columns, andBelow
    // reports cells (2,0) to (4,2).
    const int last = andBelow ? static_cast<int>(parent->children.size()) - 1 : node->row;
    Q_EMIT dataChanged(createIndex(node->row, 0, const_cast<TListNode*>(node)),
                       IndexOf(parent->children[static_cast<size_t>(last)].get(),
                               m_columnCount - 1));
}

void TListTreeModel::SortChildren(
    TListNode* parent, const std::function<bool(const TListNode&, const TListNode&)>& less) {
    // Rows that compare equal keep their order. Only the owning pointers move, so node addresses
    // stay valid.
    std::stable_sort(parent->children.begin(), parent->children.end(),
                     [&](const auto& a, const auto& b) { return less(*a, *b); });
    Renumber(parent, 0);
    for (auto& child : parent->children)
        SortChildren(child.get(), less);
}

void TListTreeModel::SortNodes(const std::function<bool(const TListNode&, const TListNode&)>& less) {
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList persistent = persistentIndexList();
    // Nodes are noted before sorting because the old indexes hold old rows. Afterwards IndexOf
    // reads the new ones: an index on row 0 whose node lands in row 3 becomes row 3, same column.
    std::vector<std::pair<TListNode*, int>> targets;
    targets.reserve(static_cast<size_t>(persistent.size()));
    for (const QModelIndex& index : persistent)
        targets.emplace_back(NodeAt(index), index.column());
    SortChildren(&m_root, less);
    QModelIndexList newIndexes;
    for (size_t i = 0; i < targets.size(); ++i)
        newIndexes.append(IndexOf(targets[i].first, targets[i].second));
    changePersistentIndexList(persistent, newIndexes);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

QModelIndex TListTreeModel::index(int row, int column, const QModelIndex& parent) const {
    const TListNode* node = NodeAt(parent);
    if (row < 0 || column < 0 || column >= m_columnCount ||
        row >= static_cast<int>(node->children.size()))
        return {};
    return createIndex(row, column, node->children[static_cast<size_t>(row)].get());
}

QModelIndex TListTreeModel::parent(const QModelIndex& child) const {
    if (!child.isValid())
        return {};
    // For a top-level row the parent is the root, which IndexOf turns into the invalid index Qt
    // expects.
    return IndexOf(NodeAt(child)->parent);
}

int TListTreeModel::rowCount(const QModelIndex& parent) const {
    // By Qt's convention only column 0 has children; without this check a tree would repeat them
    // under each column.
    if (parent.isValid() && parent.column() != 0)
        return 0;
    return static_cast<int>(NodeAt(parent)->children.size());
}

int TListTreeModel::columnCount(const QModelIndex&) const { return m_columnCount; }

QVariant TListTreeModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    return m_display.NodeData(*NodeAt(index), index.column(), role);
}

bool TListTreeModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    // The display makes the change; dataChanged goes out only if it answers true.
    if (!index.isValid() || !m_display.SetNodeData(*NodeAt(index), index.column(), value, role))
        return false;
    Q_EMIT dataChanged(index, index);
    return true;
}

Qt::ItemFlags TListTreeModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    return m_display.NodeFlags(*NodeAt(index), index.column());
}

QVariant TListTreeModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal)
        return {};
    return m_display.HeaderData(section, role);
}

} // namespace kestrova
