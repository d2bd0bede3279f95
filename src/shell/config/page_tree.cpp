/*
 * Builds and searches the page tree in a QTreeWidget, keeping the page index as data on column 0
 * of a node. HangPageIntoTree creates missing levels as groups and turns the last one into the
 * page, and RemoveEmptyGroupNodes can afterwards clear groups that have no children. Qt reaches
 * top-level items and children through different calls, so the helpers take a null parent to mean
 * the top level.
 */
#include "shell/config/page_tree.h"

#include "gui/config/base_config_page_form.h"
#include "gui/qt_text.h"

#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace kestrova {

namespace {

constexpr int kPageTreeIndexRole = Qt::UserRole + 1;

QTreeWidgetItem* PageTreeChildAt(QTreeWidget& tree, QTreeWidgetItem* parent, int i) {
    return parent ? parent->child(i) : tree.topLevelItem(i);
}

int PageTreeChildCount(QTreeWidget& tree, QTreeWidgetItem* parent) {
    return parent ? parent->childCount() : tree.topLevelItemCount();
}

// Removes the empty groups among parent's children, deepest first.
void RemoveEmptyGroupsBelow(QTreeWidget& tree, QTreeWidgetItem* parent) {
    // Runs backwards because deleting a child shifts those behind it. The recursion comes before
    // the test: if group A holds just the empty group B, B is deleted first and A is then empty
    // and goes too.
    for (int i = PageTreeChildCount(tree, parent) - 1; i >= 0; --i) {
        QTreeWidgetItem* child = PageTreeChildAt(tree, parent, i);
        RemoveEmptyGroupsBelow(tree, child);
        if (child->childCount() == 0 && PageIndexOf(child) == kGroupNodePage)
            delete child;
    }
}

} // namespace

int PageIndexOf(const QTreeWidgetItem* node) {
    if (!node)
        return kGroupNodePage;
    // The validity test is needed because toInt() on a missing value gives 0, which would pass for
    // the first page.
    const QVariant value = node->data(0, kPageTreeIndexRole);
    return value.isValid() ? value.toInt() : kGroupNodePage;
}

QTreeWidgetItem* AddPageNode(QTreeWidget& tree, QTreeWidgetItem* parent, const std::string& text,
                             int pageIndex) {
    // Created without an owner; the parent or the tree takes ownership when the node is added.
    auto* node = new QTreeWidgetItem();
    node->setText(0, ToQString(text));
    node->setData(0, kPageTreeIndexRole, pageIndex);
    if (parent)
        parent->addChild(node);
    else
        tree.addTopLevelItem(node);
    return node;
}

QTreeWidgetItem* HangPageIntoTree(QTreeWidget& tree, const std::string& pagePath, int pageIndex) {
    const std::vector<std::string> levels = SplitPagePath(pagePath);
    QTreeWidgetItem* parent = nullptr;
    for (size_t level = 0; level < levels.size(); ++level) {
        const bool moreFollow = level + 1 < levels.size();
        const QString text = ToQString(levels[level]);
        QTreeWidgetItem* found = nullptr;
        for (int i = 0; i < PageTreeChildCount(tree, parent) && !found; ++i) {
            QTreeWidgetItem* child = PageTreeChildAt(tree, parent, i);
            // On the last level just a group may be reused, so two pages with the same path get
            // separate nodes. If "GUI" is page 3, hanging "GUI\Colors" goes below that node, but
            // hanging "GUI" again adds a second one.
            if (child->text(0) == text &&
                (moreFollow || PageIndexOf(child) == kGroupNodePage))
                found = child;
        }
        parent = found ? found : AddPageNode(tree, parent, levels[level], kGroupNodePage);
    }
    // A reused group becomes a page here and keeps its children.
    if (parent)
        parent->setData(0, kPageTreeIndexRole, pageIndex);
    return parent;
}

void RemoveEmptyGroupNodes(QTreeWidget& tree) { RemoveEmptyGroupsBelow(tree, nullptr); }

QTreeWidgetItem* FindPageNode(QTreeWidget& tree, int pageIndex) {
    // Group nodes share kGroupNodePage, so searching for that value gives the first group.
    for (QTreeWidgetItemIterator it(&tree); *it; ++it)
        if (PageIndexOf(*it) == pageIndex)
            return *it;
    return nullptr;
}

QTreeWidgetItem* LastTreeNode(QTreeWidget& tree) {
    if (tree.topLevelItemCount() == 0)
        return nullptr;
    QTreeWidgetItem* node = tree.topLevelItem(tree.topLevelItemCount() - 1);
    while (node->childCount() > 0)
        node = node->child(node->childCount() - 1);
    return node;
}

} // namespace kestrova
