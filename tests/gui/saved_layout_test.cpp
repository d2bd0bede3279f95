/*
 * Saves and restores column layouts and window positions through an INI configuration in a
 * temporary folder. Some tests write the stored keys by hand and load them into a fresh widget,
 * others arrange a widget, save it and read the keys back. The shared rule is that a missing or
 * unusable value leaves the widget's current setting alone, so the tests give their widgets
 * recognisable starting values before loading.
 */
#include "core/ini_file_configuration.h"
#include "gui/options/form_position.h"
#include "gui/options/header_layout.h"
#include "gui_test_support.h"
#include "support/test_files.h"
#include "support/test_instance.h"

#include <QHeaderView>
#include <QStandardItemModel>
#include <QTreeView>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace kestrova::test {
namespace {

class SavedLayoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        config = TIniFileConfiguration::Create(folder.Path());
        instance = TRef<TTestInstance>(new TTestInstance());
        instance->SetConfig(config);
    }
    // The instance gives up its parts, among them the configuration, before the wait for the
    // remaining references. The folder is declared first and so is destroyed last.
    void TearDown() override {
        instance->ReleaseParts();
        instance->WaitUntilSoleReference();
    }
    // A tree view over a model with the given number of columns.
    std::unique_ptr<QTreeView> View(int columns) {
        auto view = std::make_unique<QTreeView>();
        // The view is the parent of the model and deletes it, so the caller has just one object to
        // keep.
        auto* model = new QStandardItemModel(1, columns, view.get());
        view->setModel(model);
        // A stretched last column would take its width from the window, and the widths set by the
        // tests would not hold.
        view->header()->setStretchLastSection(false);
        return view;
    }
    // The default "?" marks a key that was not written.
    std::string Read(const std::string& key) { return config->ReadString(ccGUI, "List", key, "?"); }

    TTempFolder folder;
    TRef<IConfiguration> config;
    TRef<TTestInstance> instance;
};

TEST_F(SavedLayoutTest, SavesWidthsWithHiddenColumnsAsZeroAndTheVisualOrder) {
    auto view = View(4);
    QHeaderView& header = *view->header();
    const int widths[] = {100, 80, 70, 60};
    for (int i = 0; i < 4; ++i)
        header.resizeSection(i, widths[i]);
    // Column 2 has a width of 70, but hidden columns are stored as 0.
    header.hideSection(2);
    header.moveSection(3, 0); // visual order 3, 0, 1, 2
    SaveHeaderLayout(*config, ccGUI, "List", "", header);
    EXPECT_EQ(Read("ColumnWidths"), "100,80,0,60");
    EXPECT_EQ(Read("ColumnOrder"), "3,0,1,2");
    EXPECT_EQ(Read("SortColumn"), "?"); // no sort glyphs shown
}

TEST_F(SavedLayoutTest, LoadsIntoFewerColumnsAndSkipsWhatNamesNoColumn) {
    // Four stored values meet three columns. 100 is applied, x is skipped, 0 hides column 2, and
    // 60 has no column to go to.
    config->WriteString(ccGUI, "List", "ColumnWidths", "100,x,0,60");
    // Column 2 moves to the front. 7 names no column and a is no number, so the resulting order is
    // 2, 0, 1.
    config->WriteString(ccGUI, "List", "ColumnOrder", "2,7,a,0");
    auto view = View(3);
    QHeaderView& header = *view->header();
    header.resizeSection(1, 55);
    LoadHeaderLayout(*config, ccGUI, "List", "", header);
    EXPECT_EQ(header.sectionSize(0), 100);
    EXPECT_EQ(header.sectionSize(1), 55); // not a number: kept
    EXPECT_TRUE(header.isSectionHidden(2));
    EXPECT_FALSE(header.isSectionHidden(0));
    EXPECT_EQ(header.logicalIndex(0), 2);
    EXPECT_EQ(header.visualIndex(0), 1); // "0" stands at position 3, beyond the columns
}

TEST_F(SavedLayoutTest, TheSortDirectionChangesOnlyForItsTwoWords) {
    auto view = View(3);
    QHeaderView& header = *view->header();
    header.setSortIndicatorShown(true);
    header.setSortIndicator(0, Qt::AscendingOrder);
    struct TCase {
        const char* stored;
        Qt::SortOrder expected;
    };
    // The rounds share one header, so each starts with the direction left by the one before.
    // "sideways" keeps Descending, and "descending" in lower case keeps Ascending, which shows
    // that case matters.
    const TCase cases[] = {{"Descending", Qt::DescendingOrder},
                           {"sideways", Qt::DescendingOrder},
                           {"Ascending", Qt::AscendingOrder},
                           {"descending", Qt::AscendingOrder}};
    for (const TCase& c : cases) {
        config->WriteInteger(ccGUI, "List", "SortColumn", 1);
        config->WriteString(ccGUI, "List", "SortDirection", c.stored);
        LoadHeaderLayout(*config, ccGUI, "List", "", header);
        EXPECT_EQ(header.sortIndicatorOrder(), c.expected) << c.stored;
        EXPECT_EQ(header.sortIndicatorSection(), 1);
    }
    header.setSortIndicator(2, Qt::DescendingOrder);
    // The fifth argument is put in front of the key names, so that one section can hold several
    // layouts.
    SaveHeaderLayout(*config, ccGUI, "List", "Tree", header);
    EXPECT_EQ(Read("TreeSortColumn"), "2");
    EXPECT_EQ(Read("TreeSortDirection"), "Descending");
}

TEST_F(SavedLayoutTest, AMaximizedWindowKeepsItsNormalRectangle) {
    QWidget window;
    window.setGeometry(40, 50, 320, 240);
    window.showMaximized();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The window system reports the maximized state through events, so it is waited for before the
    // normal geometry is read.
    ASSERT_TRUE(ProcessEventsUntil([&] { return window.isMaximized(); }));
    const QRect normal = window.normalGeometry();
    SaveFormPosition(*instance, "MainWindow", window);
    EXPECT_EQ(config->ReadString(ccPosition, "MainWindow", "Maximized", ""), "on");
    // The stored size is that of the normal rectangle. Storing the maximized size would leave
    // nothing to return to.
    EXPECT_EQ(config->ReadInteger(ccPosition, "MainWindow", "Width", 0), normal.width());
    EXPECT_EQ(config->ReadInteger(ccPosition, "MainWindow", "Left", -1), normal.left());

    QWidget restored;
    // The starting size differs from the stored one, so a match at the end can come only from the
    // configuration.
    restored.setGeometry(0, 0, 100, 100);
    LoadFormPosition(*instance, "MainWindow", restored, false);
    restored.show();
    ASSERT_TRUE(ProcessEventsUntil([&] { return restored.isMaximized(); }));
    EXPECT_EQ(restored.normalGeometry().size(), normal.size());
}

TEST_F(SavedLayoutTest, AWindowWithoutSectionStillMaximizesByDefault) {
    QWidget window;
    window.setGeometry(10, 20, 200, 150);
    // The last argument decides when nothing is stored about maximizing. The window is not shown
    // here, so the requested state can be read at once.
    LoadFormPosition(*instance, "Unknown", window, true);
    EXPECT_TRUE(window.windowState() & Qt::WindowMaximized);
    EXPECT_EQ(window.geometry().size(), QSize(200, 150));
    QWidget plain;
    LoadFormPosition(*instance, "Unknown", plain, false);
    EXPECT_FALSE(plain.windowState() & Qt::WindowMaximized);
}

TEST_F(SavedLayoutTest, ANormalWindowRestoresItsRectangle) {
    // Height and Maximized are left out on purpose: each value is looked up by itself, and the
    // height of 90 survives.
    config->WriteInteger(ccPosition, "Cartwall", "Left", 30);
    config->WriteInteger(ccPosition, "Cartwall", "Top", 40);
    config->WriteInteger(ccPosition, "Cartwall", "Width", 250);
    QWidget window;
    window.setGeometry(0, 0, 100, 90);
    LoadFormPosition(*instance, "Cartwall", window, false);
    EXPECT_EQ(window.geometry(), QRect(30, 40, 250, 90)); // Height missing: kept
}

} // namespace
} // namespace kestrova::test
