// The mass edit form on a real window over a file "A" (Music, 0 dB), a file "B" (Jingle) and a
// break, all three of end type "CF": what it shows, what each apply button changes, and that
// only OK reaches the caller's items.

#include "item_dialog_fixture.h"

#include "editors/mass_edit_item_form.h"
#include "gui/qt_colors.h"
#include "gui/views/text_playlist_tree_view.h"

#include <QColorDialog>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>

namespace kestrova::test {
namespace {

// Holds the caller's list and at most one form over it. Tests edit through the form and read the
// caller's items through Item, so a change shows there only once the form has passed it on.
class MassEditTest : public ItemDialogFixture {
protected:
    void SetUp() override {
        ItemDialogFixture::SetUp();
        items = factory->CreatePlaylist();
        TRef<IPlaylistItem> a = FileItem(folder.File("a.wav"), 10);
        a->SetTitle("A");
        a->SetItemType(pitMusic);
        a->GetAttributes()->Add("Mood=Calm");
        TRef<IPlaylistItem> b = FileItem(folder.File("b.wav"), 10);
        b->SetTitle("B");
        b->SetItemType(pitJingle);
        b->GetAttributes()->Add("Genre=Pop");
        TRef<IPlaylistItem> pause = BreakItem();
        for (const TRef<IPlaylistItem>& item : {a, b, pause}) {
            // The shared end type is what lets the opening test see a filled field next to the
            // empty title, since the titles differ.
            item->SetEndType("CF");
            items->Add(IBaseList::TItem(item.get()));
        }
    }
    // The form goes first because it was built on the list and the instance; the list follows, and
    // the base fixture is taken down last.
    void TearDown() override {
        form.reset();
        items = nullptr;
        ItemDialogFixture::TearDown();
    }
    // Opens a new form and drops the previous one, so a reference from an earlier call is no
    // longer valid. The new form is created before the old one is destroyed.
    TMassEditItemForm& Form() {
        form.reset(RunFormCreate(new TMassEditItemForm(nullptr, items, Inst())));
        form->show();
        Settle();
        return *form;
    }
    TRef<IPlaylistItem> Item(int32_t index) { return items->GetItem(index); }

    TRef<IPlaylist> items;
    std::unique_ptr<TMassEditItemForm> form;
};

TEST_F(MassEditTest, OpensWithTheValuesTheItemsShare) {
    TMassEditItemForm& edit = Form();
    EXPECT_EQ(edit.edTitle->text(), "") << "the titles differ";
    EXPECT_EQ(edit.edEndType->text(), "CF");
    // The types differ, so the box falls back to the unknown type. Its index is the value of the
    // enumeration, which the cancel test also uses to choose a type.
    EXPECT_EQ(edit.cbItemType->currentIndex(), static_cast<int>(pitUnknown));
    EXPECT_EQ(edit.View()->model()->rowCount(), 3);
    EXPECT_TRUE(edit.View()->ReadOnly());
    EXPECT_EQ(edit.View()->Options(),
              TTextPlaylistTreeView::kOptionSortGlyphs | TTextPlaylistTreeView::kOptionProperties);
    std::vector<std::string> names;
    for (int i = 0; i < edit.cbAttributeName->count(); ++i)
        names.push_back(FromQString(edit.cbAttributeName->itemText(i)));
    // The names are gathered from all the items and sorted: "Mood" comes from the first file and
    // "Genre" from the second, yet "Genre" is listed first.
    EXPECT_EQ(names, (std::vector<std::string>{"Genre", "Mood"}));
    EXPECT_FALSE(edit.btnApplyAttribute->isEnabled());
    // OK stays disabled until something has been applied; the cases below expect it enabled after
    // their apply.
    EXPECT_FALSE(edit.btnOK->isEnabled());
    edit.resize(640, 600);
    SaveGrab(edit, "mass_edit.png");
}

TEST_F(MassEditTest, EachApplyChangesEveryItemItConcerns) {
    struct TCase {
        const char* name;
        // The first function works the form and the second looks at the caller's items, after OK
        // has been clicked.
        std::function<void(TMassEditItemForm&)> act;
        std::function<void()> check;
    };
    const TCase cases[] = {
        {"empty title",
         [](TMassEditItemForm& e) {
             // An empty title is a value like any other here: applying it must clear all three
             // titles and not be taken for "no change".
             e.edTitle->clear();
             e.btnApplyTitle->click();
         },
         [this] {
             for (int32_t i = 0; i < 3; ++i)
                 EXPECT_EQ(Item(i)->GetTitle(), "") << i;
         }},
        {"+3 dB",
         [](TMassEditItemForm& e) {
             e.udAmplification->setValue(3);
             e.btnApplyAmplfication->click();
         },
         [this] {
             EXPECT_FLOAT_EQ(Item(0)->GetAmplification(), 3.0f);
             EXPECT_FLOAT_EQ(Item(1)->GetAmplification(), 3.0f);
             EXPECT_FALSE(Item(2)->IsPlayable()) << "the break is left alone";
         }},
        {"a colour",
         [](TMassEditItemForm& e) {
             // Queued before the click on the colour field, because the colour dialog is modal and
             // the click returns only after it has been accepted.
             WhenIdle([] {
                 auto* dialog = dynamic_cast<QColorDialog*>(WaitForModal());
                 ASSERT_TRUE(dialog);
                 dialog->setCurrentColor(QColor(0x20, 0x40, 0x60));
                 dialog->accept();
             });
             e.shColor->click();
             e.btnApplyColor->click();
         },
         [this] {
             for (int32_t i = 0; i < 3; ++i) {
                 EXPECT_TRUE(Item(i)->GetColored()) << i;
                 EXPECT_EQ(ColorToQColor(Item(i)->GetColor()), QColor(0x20, 0x40, 0x60)) << i;
             }
         }},
        {"no colour after Reset",
         [](TMassEditItemForm& e) {
             e.btnResetColor->click();
             e.btnApplyColor->click();
         },
         [this] {
             for (int32_t i = 0; i < 3; ++i)
                 EXPECT_FALSE(Item(i)->GetColored()) << i;
         }},
        {"attribute",
         [](TMassEditItemForm& e) {
             // Choosing the name must enable the button and offer the values in use for it. Only
             // the second file has a genre, so "Pop" is the single entry.
             e.cbAttributeName->setCurrentText("Genre");
             EXPECT_TRUE(e.btnApplyAttribute->isEnabled());
             ASSERT_EQ(e.cbAttributeValue->count(), 1);
             EXPECT_EQ(e.cbAttributeValue->itemText(0), "Pop");
             // "Rock" is not in the list, so this also covers a freely typed value. Applying it
             // replaces "Pop" in the second file and adds the attribute to the other two items.
             e.cbAttributeValue->setCurrentText("Rock");
             e.btnApplyAttribute->click();
         },
         [this] {
             for (int32_t i = 0; i < 3; ++i)
                 EXPECT_EQ(Item(i)->GetAttributes()->GetValue("Genre"), "Rock") << i;
         }},
    };
    // The items are not rebuilt between cases, so what one case confirms is still there for the
    // next: after the first, the titles stay empty. Only the colour is set again each time.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from a coloured list, so the Reset case has something to undo.
        for (int32_t i = 0; i < 3; ++i) {
            Item(i)->SetColored(true);
            Item(i)->SetColor(QColorToColor(QColor(Qt::green)));
        }
        TMassEditItemForm& edit = Form();
        c.act(edit);
        EXPECT_TRUE(edit.btnOK->isEnabled());
        edit.btnOK->click();
        // The form can still be asked for its result after OK because the fixture owns it until
        // the next Form call or TearDown.
        EXPECT_EQ(edit.result(), QDialog::Accepted);
        c.check();
    }
}

TEST_F(MassEditTest, CancelAfterSeveralAppliesChangesNothing) {
    // Snapshots each item as XML, so a change in any field written there is noticed, not only in
    // the four edited below.
    const std::vector<std::string> before = {Item(0)->GetFilteredXML({}),
                                             Item(1)->GetFilteredXML({}),
                                             Item(2)->GetFilteredXML({})};
    TMassEditItemForm& edit = Form();
    edit.edTitle->setText("Same");
    edit.btnApplyTitle->click();
    edit.edEndType->setText("FD");
    edit.btnApplyEndType->click();
    edit.memComment->setPlainText("note");
    edit.btnApplyComment->click();
    edit.cbItemType->setCurrentIndex(static_cast<int>(pitNews));
    edit.btnApplyType->click();
    // Shows that the applies did reach the working list, even its third item. Without this,
    // buttons that did nothing would pass the comparison after Cancel as well.
    EXPECT_EQ(edit.WorkingList()->GetItem(2)->GetTitle(), "Same");
    edit.btnCancel->click();
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(Item(i)->GetFilteredXML({}), before[static_cast<size_t>(i)]) << i;
}

} // namespace
} // namespace kestrova::test
