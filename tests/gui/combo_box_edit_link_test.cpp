// The combo-box cell editor on a real view: choices, the preset text, a wide drop-down, Enter
// and Esc.

#include "list_view_fixture.h"

#include "gui/views/combo_box_edit_link.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QTest>

namespace kestrova::test {
namespace {

class ComboBoxEditLink : public ListViewFixture {
protected:
    void SetUp() override {
        ListViewFixture::SetUp();
        Fill({"Pop", "Jazz"});
        // Setting a delegate doesn't hand it over to the view, so the view is passed as its parent
        // to delete it.
        View().setItemDelegateForColumn(0, new TComboBoxEditLink({"Blues", "Rock", "Soul"}, &View()));
    }
    // Answers null if no combo box opened, so callers check it. Closing the editor ends the
    // pointer's use, and a second edit needs a new call.
    QComboBox* OpenEditor() {
        const QModelIndex index = RowIndex(0);
        View().setCurrentIndex(index);
        View().edit(index);
        auto* combo = qobject_cast<QComboBox*>(View().indexWidget(index));
        if (combo)
            combo->setFocus();
        return combo;
    }
};

TEST_F(ComboBoxEditLink, OffersTheChoicesWithTheCellTextAndAWideDropDown) {
    QComboBox* combo = OpenEditor();
    ASSERT_NE(combo, nullptr);
    // "Pop" is none of the three choices, yet the editor shows it.
    EXPECT_EQ(combo->currentText(), "Pop");
    ASSERT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->itemText(1), "Rock");
    EXPECT_EQ(combo->maxVisibleItems(), 20);
    combo->showPopup();
    // Measured on the popup's own window, which may be wider than the cell.
    EXPECT_GE(combo->view()->window()->width(), 300);
    combo->hidePopup();
}

TEST_F(ComboBoxEditLink, EnterWritesTheChosenTextAndEscLeavesTheCell) {
    QComboBox* combo = OpenEditor();
    ASSERT_NE(combo, nullptr);
    combo->setCurrentIndex(1);
    QTest::keyClick(combo, Qt::Key_Escape);
    // Lets the pending work of closing the editor finish before the cell is read and edited again.
    QApplication::processEvents();
    EXPECT_EQ(NameOf(list->GetListItem(0)), "Pop");

    combo = OpenEditor();
    ASSERT_NE(combo, nullptr);
    combo->setCurrentIndex(2);
    QTest::keyClick(combo, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(NameOf(list->GetListItem(0)), "Soul");
    // The new text must be in the list item and also in what the model shows.
    EXPECT_EQ(RowIndex(0).data().toString(), "Soul");
}

} // namespace
} // namespace kestrova::test
