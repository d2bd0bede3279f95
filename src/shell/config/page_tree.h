#pragma once
// The page tree of the configuration program and the control panel: every node carries the index
// of its page in the page stack, or kGroupNodePage for a node that only groups others. Pages are
// hung in by their page paths (levels separated by "\"), so pages of later libraries find their
// place without changes here.

#include <string>

class QTreeWidget;
class QTreeWidgetItem;

namespace kestrova {

inline constexpr int kGroupNodePage = -1;

// The page index a node carries (kGroupNodePage for a group or a null node).
int PageIndexOf(const QTreeWidgetItem* node);
// A new node with that text and page index, appended below parent (or at the top without one).
QTreeWidgetItem* AddPageNode(QTreeWidget& tree, QTreeWidgetItem* parent, const std::string& text,
                             int pageIndex);

// Hangs a page into the tree by its path: from the top, a level reuses a child with exactly its
// text when that child is a group or when more levels follow; otherwise it adds a new child. The
// node of the last level gets pageIndex. Answers that node, or null for an empty path.
QTreeWidgetItem* HangPageIntoTree(QTreeWidget& tree, const std::string& pagePath, int pageIndex);

// Removes every group node without children, also groups left empty by that.
void RemoveEmptyGroupNodes(QTreeWidget& tree);

// The first node in tree order that carries pageIndex, or null.
QTreeWidgetItem* FindPageNode(QTreeWidget& tree, int pageIndex);
// The last node of the tree in tree order (the deepest last child), or null for an empty tree.
QTreeWidgetItem* LastTreeNode(QTreeWidget& tree);

} // namespace kestrova
