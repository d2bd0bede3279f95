// The page tree of the configuration program: pages hung in by their paths over a designed tree,
// groups shared, page nodes never reused as groups of a same-named page, empty groups removed.

#include "shell/config/page_tree.h"

#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>

#include <string>
#include <vector>

namespace kestrova::test {
namespace {

// The tree as indented lines "text=page".
std::string PageTreeOutline(QTreeWidget& tree) {
    std::string text;
    // A std::function, because a lambda with a deduced type could not call itself. A node is
    // written before its children, two spaces deeper per level, so page 10 under a top-level group
    // becomes "  Passwords=10".
    std::function<void(QTreeWidgetItem*, int)> add = [&](QTreeWidgetItem* node, int depth) {
        text += std::string(depth * 2, ' ') + node->text(0).toStdString() + "=" +
                std::to_string(PageIndexOf(node)) + "\n";
        for (int i = 0; i < node->childCount(); ++i)
            add(node->child(i), depth + 1);
    };
    for (int i = 0; i < tree.topLevelItemCount(); ++i)
        add(tree.topLevelItem(i), 0);
    return text;
}

// One row of the table: the pages to hang in, in this order, and the whole tree expected once the
// empty groups are gone.
struct TPageTreeCase {
    const char* name;
    std::vector<std::string> paths; // page i gets index 10 + i
    // Groups show up as "=-1" and pages with their index, so the text also tells whether a group
    // was turned into a page.
    const char* outline;
};

class PageTreeTest : public ::testing::TestWithParam<TPageTreeCase> {};

// Each case starts from the same four nodes, two pages and two groups. The added pages count from
// 10, so they cannot be confused with the designed pages 0 and 1.
TEST_P(PageTreeTest, HangsPagesIntoTheDesignedTree) {
    QTreeWidget tree;
    AddPageNode(tree, nullptr, "Welcome", 0);
    AddPageNode(tree, nullptr, "Playlists", 1);
    AddPageNode(tree, nullptr, "Audio Devices", kGroupNodePage);
    AddPageNode(tree, nullptr, "Custom Screen Objects", kGroupNodePage);
    for (size_t i = 0; i < GetParam().paths.size(); ++i)
        HangPageIntoTree(tree, GetParam().paths[i], static_cast<int>(10 + i));
    // Runs after the pages are hung in, so that they can still find the designed groups. "Audio
    // Devices" takes its page on the group itself and stays as 10, while an unused group
    // disappears.
    RemoveEmptyGroupNodes(tree);
    EXPECT_EQ(PageTreeOutline(tree), GetParam().outline);
}

// A last level that matches a group takes it over, but one that matches a page gets a new node
// beside it. An earlier level that matches a page is simply descended into, as with
// "Playlists\Extra". The case names become test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Paths, PageTreeTest,
    ::testing::Values(
        TPageTreeCase{"SharedFirstLevel",
                      {"Miscellaneous\\Passwords", "Miscellaneous\\Serial Ports"},
                      "Welcome=0\nPlaylists=1\nMiscellaneous=-1\n  Passwords=10\n"
                      "  Serial Ports=11\n"},
        TPageTreeCase{"OnTheDesignedGroup",
                      {"Audio Devices"},
                      "Welcome=0\nPlaylists=1\nAudio Devices=10\n"},
        TPageTreeCase{"BesideAPageOfTheSameTitle",
                      {"Playlists", "Welcome"},
                      "Welcome=0\nPlaylists=1\nPlaylists=10\nWelcome=11\n"},
        TPageTreeCase{"BelowAPageNodeWhenMoreLevelsFollow",
                      {"Playlists\\Extra"},
                      "Welcome=0\nPlaylists=1\n  Extra=10\n"},
        TPageTreeCase{"DesignedGroupsWithoutPagesGo",
                      {},
                      "Welcome=0\nPlaylists=1\n"},
        TPageTreeCase{"ADeeperLevelOfTheSameTextIsItsOwnNode",
                      {"GUI\\Custom Screen Objects"},
                      "Welcome=0\nPlaylists=1\nGUI=-1\n  Custom Screen Objects=10\n"}),
    [](const ::testing::TestParamInfo<TPageTreeCase>& param) { return param.param.name; });

TEST(PageTreeNodes, EmptyPathsHangNothingAndTheLastNodeIsTheDeepestLast) {
    QTreeWidget tree;
    // The empty path also leaves no node behind, which the null last node on the next line
    // confirms.
    EXPECT_EQ(HangPageIntoTree(tree, "", 3), nullptr);
    EXPECT_EQ(LastTreeNode(tree), nullptr);
    QTreeWidgetItem* group = AddPageNode(tree, nullptr, "Configuration", kGroupNodePage);
    QTreeWidgetItem* page = AddPageNode(tree, group, "Import", 4);
    EXPECT_EQ(LastTreeNode(tree), page);
    EXPECT_EQ(FindPageNode(tree, 4), page);
    EXPECT_EQ(FindPageNode(tree, 5), nullptr);
    // A group whose only child is an empty group goes with it.
    QTreeWidgetItem* outer = AddPageNode(tree, nullptr, "Outer", kGroupNodePage);
    AddPageNode(tree, outer, "Inner", kGroupNodePage);
    // "Inner" has to go before "Outer" counts as empty, so one call must handle both levels.
    // "Configuration" stays because it holds a page.
    RemoveEmptyGroupNodes(tree);
    EXPECT_EQ(tree.topLevelItemCount(), 1);
    EXPECT_EQ(LastTreeNode(tree), page);
}

} // namespace
} // namespace kestrova::test
