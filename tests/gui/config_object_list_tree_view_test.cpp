// The configured-object list view: captions, check boxes bound to the objects' Enabled switch,
// and changes made in another thread shown once the GUI queue delivered them.

#include "list_view_fixture.h"

#include "core/config_object.h"
#include "gui/views/config_object_list_tree_view.h"

#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>

#include <thread>

namespace kestrova::test {
namespace {

// Notes each SetEnabled call before passing it on, so a test sees how often and with which value
// the view wrote to the object, and not just the state it ended in.
class TCaptionedObject : public TConfigObject {
    KESTROVA_CLASS(TCaptionedObject)
public:
    TCaptionedObject(const TInstanceRef& instance, std::string caption)
        : TConfigObject(instance), m_caption(std::move(caption)) {}
    std::vector<bool> enabledCalls;
    void SetEnabled(bool value) override {
        enabledCalls.push_back(value);
        TConfigObject::SetEnabled(value);
    }

protected:
    std::string DoGetCaption() override { return m_caption; }

private:
    std::string m_caption;
};
KESTROVA_CLASS_IMPL(TCaptionedObject)

class TCheckView : public TConfigObjectListTreeView {
public:
    using TConfigObjectListTreeView::TConfigObjectListTreeView;
    // Asks the style where the check box of a row is painted, in viewport coordinates. The option
    // has to carry the row's rectangle and the check indicator feature, because the style works
    // out the box from these. initViewItemOption is protected in Qt, hence the subclass.
    QRect CheckRect(const QModelIndex& index) const {
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        option.rect = visualRect(index);
        option.features |= QStyleOptionViewItem::HasCheckIndicator;
        return style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, this);
    }
};

// The objects are kept in the order in which they were added to the list, so objects[1] stands in
// row 1.
class ConfigObjectListTreeView : public ListViewFixture {
protected:
    void SetUp() override {
        ListViewFixture::SetUp();
        for (const char* caption : {"First remote", "Second remote"}) {
            objects.push_back(New<TCaptionedObject>(Inst(), caption));
            list->Add(TRef<IInterface>(objects.back().get()));
        }
        checkView = std::make_unique<TCheckView>(nullptr, Inst(), true);
        checkView->resize(300, 200);
        checkView->SetList(TRef<IBaseList>(list.get()));
        checkView->show();
    }
    void TearDown() override {
        // The view goes first, while the list and the instance it was given are still there.
        checkView.reset();
        ListViewFixture::TearDown();
    }
    // Reads the state from the model, so it tells what the view would paint without looking at
    // pixels.
    Qt::CheckState CheckState(int row) {
        return checkView->model()->index(row, 0).data(Qt::CheckStateRole).value<Qt::CheckState>();
    }
    void ClickCheckBox(int row) {
        // Mouse events of an item view go to its viewport, and the rectangle is in the same
        // coordinates.
        const QPoint at = checkView->CheckRect(checkView->model()->index(row, 0)).center();
        QTest::mouseClick(checkView->viewport(), Qt::LeftButton, {}, at);
    }

    std::vector<TRef<TCaptionedObject>> objects;
    std::unique_ptr<TCheckView> checkView;
};

TEST_F(ConfigObjectListTreeView, ShowsCaptionsAndCheckBoxesWithoutHeader) {
    EXPECT_FALSE(checkView->header()->isVisible());
    EXPECT_EQ(checkView->model()->index(1, 0).data().toString(), "Second remote");
    objects[1]->SetEnabled(false);
    // Setting the list again makes the view read the states afresh, so the test need not wait for
    // the change message.
    checkView->SetList(TRef<IBaseList>(list.get()));
    EXPECT_EQ(CheckState(0), Qt::Checked);
    EXPECT_EQ(CheckState(1), Qt::Unchecked);
}

// The recorded calls must be exactly {false} after the first click and {false, true} after the
// second. A click that was handled twice, or one that reached the other row, would leave extra
// entries.
TEST_F(ConfigObjectListTreeView, ClickingACheckBoxSwitchesTheObject) {
    ClickCheckBox(0);
    EXPECT_EQ(objects[0]->enabledCalls, (std::vector<bool>{false}));
    EXPECT_FALSE(objects[0]->GetEnabled());
    EXPECT_EQ(CheckState(0), Qt::Unchecked);
    ClickCheckBox(0);
    EXPECT_EQ(objects[0]->enabledCalls, (std::vector<bool>{false, true}));
    EXPECT_TRUE(objects[0]->GetEnabled());
    EXPECT_TRUE(objects[1]->enabledCalls.empty());
}

TEST_F(ConfigObjectListTreeView, ASwitchTurnedInAWorkerThreadShowsAfterTheQueueDeliveredIt) {
    // The thread is joined before the check, so the object is already switched off. The event loop
    // has not run since, which is why the view must still show the old state.
    std::thread([&] { objects[1]->SetEnabled(false); }).join();
    EXPECT_EQ(CheckState(1), Qt::Checked) << "nothing delivered yet";
    EXPECT_TRUE(ProcessEventsUntil([&] { return CheckState(1) == Qt::Unchecked; }));
    EXPECT_EQ(CheckState(0), Qt::Checked);
}

} // namespace
} // namespace kestrova::test
