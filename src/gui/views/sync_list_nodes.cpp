/*
 * Turns the item rows under one parent into the current entries of a list by removing, inserting
 * and refreshing single rows. The sorted path matches rows to entries by item and ignores their
 * order. The unsorted path finds the rows that can stay, deletes the others, fills the gaps in
 * list order and carries selection and focus over to recreated rows. Its steps cannot be
 * reordered, since each relies on the rows the one before left behind.
 */
#include "gui/views/sync_list_nodes.h"

#include "core/list_diff.h"

#include <QItemSelectionModel>

#include <algorithm>

#include <unordered_map>
#include <unordered_set>

namespace kestrova {
namespace {

// Three parallel arrays, one entry per list index. items holds bare pointers for comparing and
// hashing; itemRefs keeps the same objects alive while the rows change.
struct TListEntries {
    std::vector<IInterface*> items;
    std::vector<TRef<IInterface>> itemRefs;
    std::vector<TRef<IInterface>> metadata;
};

TListEntries ReadEntries(IBaseList& list) {
    TListEntries entries;
    const int32_t count = list.GetCount();
    entries.items.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        entries.itemRefs.push_back(list.GetListItem(i));
        entries.metadata.push_back(list.GetListItemMetadata(i));
        entries.items.push_back(entries.itemRefs.back().get());
    }
    return entries;
}

void SyncSorted(TListTreeModel& model, TListNode* parent, TListEntries entries) {
    // Several entries may hold one item; each row takes one of them.
    std::unordered_multimap<IInterface*, size_t> remaining;
    for (size_t i = 0; i < entries.items.size(); ++i)
        remaining.emplace(entries.items[i], i);
    for (size_t row = 0; row < parent->children.size();) {
        TListNode* node = parent->children[row].get();
        if (node->kind != kNodeKindItem) {
            ++row;
            continue;
        }
        auto found = remaining.find(node->item.get());
        if (found == remaining.end()) {
            model.RemoveNode(node);
            continue;
        }
        node->metadata = entries.metadata[found->second];
        // Erasing only the entry taken leaves duplicates for other rows: with one row for an item
        // the list holds twice, one entry remains and is appended below.
        remaining.erase(found);
        ++row;
    }
    // Walking the entries by index appends new rows in list order, which the hash map alone would
    // not give.
    for (size_t i = 0; i < entries.items.size(); ++i) {
        auto range = remaining.equal_range(entries.items[i]);
        for (auto it = range.first; it != range.second; ++it) {
            if (it->second != i)
                continue;
            model.InsertNode(parent, static_cast<int>(parent->children.size()), kNodeKindItem,
                             entries.itemRefs[i], entries.metadata[i]);
            break;
        }
    }
}

// When the list is the rows with one item moved elsewhere, the rows without that item are the
// longest common subsequence. Found in one pass: a single move (a drag inside a view, the
// playout moving an item on) is the commonest change, and the full table would cost the square
// of the rows between the two places.
bool CommonAfterOneMove(const std::vector<IInterface*>& rows, const std::vector<IInterface*>& items,
                        std::vector<IInterface*>& common) {
    if (rows.size() != items.size())
        return false;
    size_t first = 0;
    while (first < rows.size() && rows[first] == items[first])
        ++first;
    if (first == rows.size())
        return false;
    // The loop stops at first at the latest, because the two sequences differ there, so last
    // cannot run below zero.
    size_t last = rows.size() - 1;
    while (rows[last] == items[last])
        --last;
    // Example: rows A B C D E and items A C D B E give first 1, last 3 and span 2. rows[1] equals
    // items[3], and C D stand one place earlier in items, so B moved down; dropping index 1 leaves
    // A C D E.
    const auto span = static_cast<std::ptrdiff_t>(last - first);
    const auto row = [&](size_t i) { return rows.begin() + static_cast<std::ptrdiff_t>(i); };
    const auto item = [&](size_t i) { return items.begin() + static_cast<std::ptrdiff_t>(i); };
    size_t moved;
    if (rows[first] == items[last] && std::equal(row(first + 1), row(first + 1) + span, item(first)))
        moved = first; // moved down
    else if (items[first] == rows[last] && std::equal(row(first), row(first) + span, item(first + 1)))
        moved = last; // moved up
    else
        return false;
    common = rows;
    common.erase(common.begin() + static_cast<std::ptrdiff_t>(moved));
    return true;
}

class TUnsortedSync {
public:
    TUnsortedSync(TListTreeModel& model, QItemSelectionModel* selection, TListNode* parent)
        : m_model(model), m_selection(selection), m_parent(parent) {}

    void Run(const TListEntries& entries) {
        // Must come before the deletions, which take selection and current row away with the rows.
        RememberRows();
        std::vector<IInterface*> common;
        if (!CommonAfterOneMove(m_nodeItems, entries.items, common))
            LongestCommonSubsequence(m_nodeItems, entries.items, common);
        DeleteRowsOutside(common);
        InsertMissingRows(entries);
        AssignMetadata(entries);
        // The flag is still set only if the deleted current item did not come back; the sibling
        // that took over the focus is then selected as well.
        if (m_focusLost && m_selection && m_selection->currentIndex().isValid())
            Select(m_model.NodeAt(m_selection->currentIndex()));
    }

private:
    void RememberRows() {
        if (m_selection && m_selection->currentIndex().isValid())
            m_focusedItem = m_model.NodeAt(m_selection->currentIndex())->item.get();
        for (const auto& child : m_parent->children) {
            if (child->kind != kNodeKindItem)
                continue;
            m_nodeItems.push_back(child->item.get());
            if (m_selection && m_selection->isRowSelected(child->row, m_model.IndexOf(m_parent)))
                m_selectedItems.insert(child->item.get());
        }
    }

    // common is a subsequence of the item rows, so one forward pass that keeps each match finds
    // all of it. Rows of other kinds stay and use up no entry of common.
    void DeleteRowsOutside(const std::vector<IInterface*>& common) {
        size_t next = 0;
        for (size_t row = 0; row < m_parent->children.size();) {
            TListNode* node = m_parent->children[row].get();
            if (node->kind != kNodeKindItem ||
                (next < common.size() && node->item.get() == common[next])) {
                next += node->kind == kNodeKindItem ? 1 : 0;
                ++row;
                continue;
            }
            // Done while node still has its row, because the sibling is found from node->row.
            MoveFocusOffIfCurrent(node);
            m_model.RemoveNode(node);
        }
    }

    void MoveFocusOffIfCurrent(TListNode* node) {
        if (!m_selection || m_model.NodeAt(m_selection->currentIndex()) != node)
            return;
        const auto& siblings = m_parent->children;
        QModelIndex target;
        if (static_cast<size_t>(node->row) + 1 < siblings.size())
            target = m_model.IndexOf(siblings[static_cast<size_t>(node->row) + 1].get());
        else if (node->row > 0)
            target = m_model.IndexOf(siblings[static_cast<size_t>(node->row) - 1].get());
        m_selection->setCurrentIndex(target, QItemSelectionModel::NoUpdate);
        m_focusLost = true;
    }

    // The item rows left are a subsequence of the entries, so the row at the cursor either matches
    // entry i or entry i belongs in front of it. With rows A C and entries A B C, A matches, B is
    // inserted at 1 and C matches at 2.
    void InsertMissingRows(const TListEntries& entries) {
        size_t cursor = SkipOtherKinds(0);
        for (size_t i = 0; i < entries.items.size(); ++i) {
            if (cursor < m_parent->children.size() &&
                m_parent->children[cursor]->item.get() == entries.items[i]) {
                cursor = SkipOtherKinds(cursor + 1);
                continue;
            }
            TListNode* node = m_model.InsertNode(m_parent, static_cast<int>(cursor), kNodeKindItem,
                                                 entries.itemRefs[i], entries.metadata[i]);
            cursor = SkipOtherKinds(cursor + 1);
            if (!m_selection)
                continue;
            // The current item has come back at another place and gets the focus again; clearing
            // the flag stops Run from selecting the substitute row.
            if (entries.items[i] == m_focusedItem && m_focusedItem) {
                m_selection->setCurrentIndex(m_model.IndexOf(node), QItemSelectionModel::NoUpdate);
                Select(node);
                m_focusLost = false;
            } else if (m_selectedItems.count(entries.items[i]) != 0) {
                Select(node);
            }
        }
    }

    size_t SkipOtherKinds(size_t row) const {
        while (row < m_parent->children.size() && m_parent->children[row]->kind != kNodeKindItem)
            ++row;
        return row;
    }

    // Item rows and entries now match one to one, so counting item rows gives the entry's index.
    // Kept rows need this because their metadata may have changed.
    void AssignMetadata(const TListEntries& entries) {
        size_t i = 0;
        for (auto& child : m_parent->children)
            if (child->kind == kNodeKindItem && i < entries.metadata.size())
                child->metadata = entries.metadata[i++];
    }

    void Select(TListNode* node) {
        m_selection->select(m_model.IndexOf(node),
                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    TListTreeModel& m_model;
    QItemSelectionModel* m_selection;
    TListNode* m_parent;
    std::vector<IInterface*> m_nodeItems;
    // Bare pointers, like m_focusedItem: they are only compared, never followed, since their rows
    // may be gone by then.
    std::unordered_set<IInterface*> m_selectedItems;
    IInterface* m_focusedItem = nullptr;
    bool m_focusLost = false;
};

} // namespace

void SyncListNodes(TListTreeModel& model, QItemSelectionModel* selection, TListNode* parent,
                   IBaseList& list, bool sorted) {
    // The rows are changed from a copy, so no list lock is held while the views repaint.
    TListEntries entries;
    {
        TReadBracket<IBaseList> read(&list);
        entries = ReadEntries(list);
    }
    if (sorted)
        SyncSorted(model, parent, std::move(entries));
    else
        TUnsortedSync(model, selection, parent).Run(entries);
}

} // namespace kestrova
