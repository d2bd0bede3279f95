#pragma once
// TListTreeModel: the rows of a list view. Each row is a node standing for one list item (or,
// in subclasses, a row of another kind: an underrun line, a region); the model holds counted
// references to the item and its metadata, never a copy of them. What a row shows is asked of
// the view through IListNodeDisplay, so one model serves every kind of list view.

#include "core/interface.h"

#include <QAbstractItemModel>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace kestrova {

inline constexpr int kNodeKindItem = 1;

// What a view keeps per row beyond the two free words (caches, drawing state); freed with the row.
struct TListNodeData {
    virtual ~TListNodeData() = default;
};

struct TListNode {
    int kind = kNodeKindItem;
    TRef<IInterface> item;
    TRef<IInterface> metadata;
    uint32_t word1 = 0; // free for subclasses
    uint32_t word2 = 0; // free for subclasses
    std::unique_ptr<TListNodeData> data; // free for subclasses
    TListNode* parent = nullptr;
    int row = 0; // position among the parent's children, kept current by the model
    std::vector<std::unique_ptr<TListNode>> children;
};

class IListNodeDisplay {
public:
    virtual ~IListNodeDisplay() = default;
    // A new node, before its row appears: the view fills in what it keeps per row.
    virtual void InitNode(TListNode& node) = 0;
    virtual QVariant NodeData(const TListNode& node, int column, int role) = 0;
    virtual bool SetNodeData(TListNode& node, int column, const QVariant& value, int role) = 0;
    virtual Qt::ItemFlags NodeFlags(const TListNode& node, int column) = 0;
    virtual QVariant HeaderData(int column, int role) = 0;
};

class TListTreeModel final : public QAbstractItemModel {
public:
    TListTreeModel(IListNodeDisplay& display, QObject* parent);
    ~TListTreeModel() override;

    TListNode* Root() { return &m_root; }
    TListNode* NodeAt(const QModelIndex& index) const;
    QModelIndex IndexOf(const TListNode* node, int column = 0) const;

    void SetColumnCount(int count);
    TListNode* InsertNode(TListNode* parent, int row, int kind, TRef<IInterface> item,
                          TRef<IInterface> metadata);
    void RemoveNode(TListNode* node);
    void RemoveChildren(TListNode* parent);
    // Tells the views that the node's cells (and, with andBelow, every row after it) changed.
    void NodeChanged(const TListNode* node, bool andBelow = false);
    // Orders the children of every node by less, keeping persistent indexes on their rows.
    void SortNodes(const std::function<bool(const TListNode&, const TListNode&)>& less);

    QModelIndex index(int row, int column, const QModelIndex& parent) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent) const override;
    int columnCount(const QModelIndex& parent) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    static void Renumber(TListNode* parent, int from);
    static void SortChildren(TListNode* parent,
                             const std::function<bool(const TListNode&, const TListNode&)>& less);

    IListNodeDisplay& m_display;
    TListNode m_root;
    int m_columnCount = 1;
};

} // namespace kestrova
