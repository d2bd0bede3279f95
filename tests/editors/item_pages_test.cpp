// The "General", "Playback" and "Container Content" pages inside a real item properties
// dialog: what they show of an item, what they write back on OK and what they change at once.

#include "item_dialog_fixture.h"

#include "editors/container_item_page.h"
#include "editors/edit_action_list_form.h"
#include "editors/general_item_page.h"
#include "editors/playback_item_page.h"
#include "core/enum_names.h"
#include "core/strings_adapter.h"
#include "gui/qt_colors.h"
#include "gui/views/text_playlist_tree_view.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>

#include <cmath>

namespace kestrova::test {
namespace {

// Adds helpers that imitate the operator. The two dialog helpers only queue an answer, so they
// must be called before the click that opens the dialog: that click does not return until the
// dialog is closed.
class ItemPages : public ItemDialogFixture {
protected:
    // setText() does not emit editingFinished, so the signal is sent by hand, as if the operator
    // had left the field. A page that reads its input on that signal would otherwise miss the new
    // text.
    static void Leave(QLineEdit* edit, const QString& text) {
        edit->setText(text);
        Q_EMIT edit->editingFinished();
    }
    // Maps the first column to the second. The map sorts by name, so a comparison ignores the
    // order of the rows, and of two rows with the same name only the later one remains. Both cells
    // of each row must have an item.
    static std::map<std::string, std::string> Rows(QTableWidget* grid) {
        std::map<std::string, std::string> rows;
        for (int row = 0; row < grid->rowCount(); ++row)
            rows[FromQString(grid->item(row, 0)->text())] = FromQString(grid->item(row, 1)->text());
        return rows;
    }
    static std::vector<std::string> Lines(const TRef<IStrings>& list) {
        std::vector<std::string> lines;
        for (int32_t i = 0; i < list->GetCount(); ++i)
            lines.push_back(list->GetItem(i));
        return lines;
    }
    // Answers the next colour dialog with color (or cancels it with an invalid one).
    static void AnswerColorDialog(const QColor& color) {
        // The colour is captured by value because the answer runs after this function has
        // returned.
        WhenIdle([color] {
            auto* dialog = dynamic_cast<QColorDialog*>(WaitForModal());
            ASSERT_TRUE(dialog) << "no colour dialog showed";
            if (!color.isValid()) {
                dialog->reject();
                return;
            }
            dialog->setCurrentColor(color);
            dialog->accept();
        });
    }
    static void AnswerPictureDialog(const std::string& file) {
        WhenIdle([file] {
            auto* dialog = dynamic_cast<QFileDialog*>(WaitForModal());
            ASSERT_TRUE(dialog) << "no picture dialog showed";
            // Makes sure the answer goes to the icon's dialog and not to some other file dialog.
            EXPECT_EQ(dialog->objectName(), "opdIcon");
            dialog->selectFile(ToQString(file));
            // QFileDialog declares accept() protected while QDialog has it public. Calling through
            // the base class compiles, and being virtual it still runs the file dialog's own
            // version.
            static_cast<QDialog*>(dialog)->accept();
        });
    }
};

TEST_F(ItemPages, GeneralShowsTheLocationOfEachKind) {
    const std::string file = folder.File("x.wav");
    struct TCase {
        const char* name;
        TRef<IPlaylistItem> item;
        const char* label;
        std::string text;
        // Says whether the location can be edited, and thereby picks the branch below: a change
        // that must be written back, or an OK that must leave the item alone.
        bool enabled;
    };
    const TCase cases[] = {
        {"file", FileItem(file, 3), "File Name/URL:", file, true},
        {"stream", StreamItem("http://127.0.0.1:1/s"), "URL:", "http://127.0.0.1:1/s", true},
        {"command", CommandItem("PLAYLIST 1 START"), "Command:", "PLAYLIST 1 START", true},
        {"break", BreakItem(), "URL:", "", false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TEditPlaylistItemForm* form = Open(c.item);
        auto* page = PageOf<TGeneralEditPlaylistItemPageForm>(*form);
        EXPECT_EQ(FromQString(page->lblURL->text()), c.label);
        EXPECT_EQ(FromQString(page->edURL->text()), c.text);
        EXPECT_EQ(page->edURL->isEnabled(), c.enabled);
        if (c.enabled) {
            page->edURL->setText("/changed/location");
            form->OkClick();
            Settle();
            std::string written;
            // Each kind keeps its location behind a different interface, so they are asked in
            // turn. If none fits, written stays empty and the check below fails.
            if (auto f = Supports<IFilePlaylistItem>(c.item)) written = f->GetFilename();
            else if (auto u = Supports<IURLPlaylistItem>(c.item)) written = u->GetURL();
            else if (auto m = Supports<ICommandPlaylistItem>(c.item)) written = m->GetCommand();
            EXPECT_EQ(written, "/changed/location");
        } else {
            // The item's XML covers more than the location, so the comparison also notices other
            // properties written by mistake.
            const std::string before = c.item->GetFilteredXML({});
            form->OkClick();
            Settle();
            EXPECT_EQ(c.item->GetFilteredXML({}), before) << "nothing written back";
        }
    }
}

TEST_F(ItemPages, GeneralDurationIsRoundedAndWrittenOnlyWhenEdited) {
    TRef<IPlaylistItem> item = SilenceItem(200.7);
    ASSERT_TRUE(item->GetCapabilities().Contains(picEditDuration));
    TEditPlaylistItemForm* form = Open(item);
    auto* page = PageOf<TGeneralEditPlaylistItemPageForm>(*form);
    // 200.7 s is shown rounded to 201 s, which is 3 minutes and 21 seconds.
    EXPECT_EQ(page->edDuration->text(), "00:03:21");
    EXPECT_TRUE(page->edDuration->isEnabled());
    form->OkClick();
    Settle();
    // Pressing OK without an edit must not write the rounded 201 back, or opening the dialog would
    // be enough to change an item's length.
    EXPECT_DOUBLE_EQ(item->GetDuration(), 200.7);

    form = Open(item);
    page = PageOf<TGeneralEditPlaylistItemPageForm>(*form);
    // Two parts are read as minutes and seconds: 3:25 is 205 s, and the field rewrites it in full
    // form.
    Leave(page->edDuration, "3:25");
    EXPECT_EQ(page->edDuration->text(), "00:03:25");
    form->WorkingItem()->SetDuration(100);
    // The field follows the working item through events, hence the wait; 100 s shows as 00:01:40.
    EXPECT_TRUE(ProcessEventsUntil([&] { return page->edDuration->text() == "00:01:40"; }))
        << "a change of the duration shows";
    Leave(page->edDuration, "3:25");
    Leave(page->edDuration, "nonsense");
    // Text that cannot be read counts as zero, and the field shows that zero instead of keeping
    // the text.
    EXPECT_EQ(page->edDuration->text(), "00:00:00") << "what was read shows";
    // Puts a valid value back, so that OK writes 205 s and not the zero.
    Leave(page->edDuration, "3:25");
    form->OkClick();
    Settle();
    EXPECT_DOUBLE_EQ(item->GetDuration(), 205.0);

    TRef<IPlaylistItem> stream = StreamItem("http://127.0.0.1:1/s");
    ASSERT_FALSE(stream->GetCapabilities().Contains(picEditDuration));
    form = Open(stream);
    EXPECT_FALSE(PageOf<TGeneralEditPlaylistItemPageForm>(*form)->edDuration->isEnabled());
    // Closes the dialog with neither OK nor Cancel.
    delete form;
}

TEST_F(ItemPages, GeneralAttributesOfferTheConfiguredValues) {
    TRef<IStrings> configured = TStringsAdapter::Create();
    // Values are separated by semicolons, and the blank before Jazz is dropped, as the pick list
    // below shows.
    configured->Add("Genre=Pop;Rock; Jazz");
    configured->Add("Mood=Calm");
    instance->GetConfig()->WriteSectionValues("gui", "Attributes", configured);
    TRef<IPlaylistItem> item = SilenceItem(30);
    item->GetAttributes()->Add("Genre=Soul");
    item->GetAttributes()->Add("Label=Indie");
    TEditPlaylistItemForm* form = Open(item);
    auto* page = PageOf<TGeneralEditPlaylistItemPageForm>(*form);
    // The grid joins the item's attributes with the configured names. Label exists only on the
    // item, and Mood only in the configuration, so its value is empty.
    EXPECT_EQ(Rows(page->vleAttributes),
              (std::map<std::string, std::string>{{"Genre", "Soul"}, {"Label", "Indie"}, {"Mood", ""}}));
    // The current value leads the list although Soul is not configured; the three configured ones
    // follow in their order.
    EXPECT_EQ(page->AttributePickList("Genre", "Soul"),
              (std::vector<std::string>{"Soul", "Pop", "Rock", "Jazz"}));
    // The grid's own editor offers the same list.
    page->vleAttributes->setCurrentCell(0, 1);
    page->vleAttributes->editItem(page->vleAttributes->item(0, 1));
    // The combo box is created when the cell goes into editing, so it can be found by name only
    // after editItem().
    auto* editor = page->vleAttributes->findChild<QComboBox*>("AttributeValueEditor");
    ASSERT_TRUE(editor);
    ASSERT_EQ(editor->count(), 4);
    EXPECT_EQ(editor->itemText(3), "Jazz");
    page->vleAttributes->closePersistentEditor(page->vleAttributes->item(0, 1));

    page->vleAttributes->item(1, 1)->setText(""); // Label emptied
    form->OkClick();
    Settle();
    // Attributes without a value are not stored: Label was emptied and Mood never filled, so only
    // Genre is left.
    EXPECT_EQ(Lines(item->GetAttributes()), (std::vector<std::string>{"Genre=Soul"}));
}

TEST_F(ItemPages, GeneralColourIsChosenClearedAndItsCustomColoursKept) {
    TRef<IPlaylistItem> item = SilenceItem(30);
    TEditPlaylistItemForm* form = Open(item);
    auto* page = PageOf<TGeneralEditPlaylistItemPageForm>(*form);
    EXPECT_EQ(page->pnlColor->text(), "(not set)");
    EXPECT_FALSE(page->btnColorClear->isEnabled());
    // Has to be queued first, because the click on the next line blocks inside the colour dialog.
    AnswerColorDialog(QColor(0x12, 0x34, 0x56));
    page->btnColorSelect->click();
    EXPECT_TRUE(page->btnColorClear->isEnabled());
    QColorDialog::setCustomColor(3, QColor(0xff, 0x00, 0x00));
    form->OkClick();
    Settle();
    EXPECT_TRUE(item->GetColored());
    EXPECT_EQ(ColorToQColor(item->GetColor()), QColor(0x12, 0x34, 0x56));
    // Custom colours are stored under letters counted from A, so index 3 is found as ColorD.
    EXPECT_EQ(instance->GetConfig()->ReadString("preferences", "CustomColors", "ColorD", ""),
              "#ff0000");

    // Qt keeps custom colours for the whole process. Overwriting the red with white proves that
    // the next dialog reads it back from the configuration and does not just find it still there.
    QColorDialog::setCustomColor(3, QColor(Qt::white));
    form = Open(item);
    page = PageOf<TGeneralEditPlaylistItemPageForm>(*form);
    EXPECT_EQ(QColorDialog::customColor(3), QColor(0xff, 0x00, 0x00)) << "offered again";
    page->btnColorClear->click();
    EXPECT_EQ(page->pnlColor->text(), "(not set)");
    form->OkClick();
    Settle();
    EXPECT_FALSE(item->GetColored());
}

TEST_F(ItemPages, GeneralIconIsEmbeddedWithShiftAndLinkedWithout) {
    const std::string png = folder.File("icons/star.png");
    // QImage::save() does not create folders, so the directory must exist before the picture is
    // written.
    std::filesystem::create_directories(folder.File("icons"));
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(ToQString(png)));
    const std::string notPicture = folder.File("icons/bad.png");
    // The name ends in .png but the content is text, so the dialog accepts the choice and loading
    // it fails.
    WriteFileBytes(notPicture, "this is no picture");

    TRef<IPlaylistItem> item = SilenceItem(30);
    TEditPlaylistItemForm* form = Open(item);
    auto* page = PageOf<TGeneralEditPlaylistItemPageForm>(*form);
    TRef<IPlaylistItem> working = form->WorkingItem();
    EXPECT_EQ(page->imgIcon->text(), "(not set)");

    // click() carries no modifiers, so a key event sent to the button is what tells the page that
    // Shift is held.
    QTest::keyPress(page->btnIconSelect, Qt::Key_Shift, Qt::ShiftModifier);
    AnswerPictureDialog(png);
    page->btnIconSelect->click();
    // An embedded icon keeps the bare file name along with its data; the linked one below keeps
    // the full path and no data.
    EXPECT_EQ(working->GetIconFilename(), "star.png");
    EXPECT_TRUE(working->GetIconData()->HasData());
    EXPECT_TRUE(page->btnIconClear->isEnabled());

    // A key event without Shift ends the held state; otherwise the next choice would be embedded
    // too.
    QTest::keyPress(page->btnIconSelect, Qt::Key_A, Qt::NoModifier);
    AnswerPictureDialog(png);
    page->btnIconSelect->click();
    EXPECT_EQ(working->GetIconFilename(), png);
    EXPECT_FALSE(working->GetIconData()->HasData());

    std::string error;
    AnswerPictureDialog(notPicture);
    // The error box appears only after the picture dialog has been answered. Queuing its answer
    // one idle round deeper keeps it from taking the picture dialog for the box. Both are answered
    // before click() returns, so error is filled when it is read.
    WhenIdle([&error] { WhenIdle([&error] { error = AnswerBox(WaitForModal(), 0).text; }); });
    page->btnIconSelect->click();
    EXPECT_NE(error.find("bad.png"), std::string::npos) << error;
    EXPECT_EQ(working->GetIconFilename(), png) << "the item keeps its icon";

    form->OkClick();
    Settle();
    EXPECT_EQ(item->GetIconFilename(), png);
    form = Open(item);
    page = PageOf<TGeneralEditPlaylistItemPageForm>(*form);
    // Clearing removes both the name and the data, whichever way the icon was stored. This dialog
    // is left open for the fixture to free.
    page->btnIconClear->click();
    EXPECT_EQ(form->WorkingItem()->GetIconFilename(), "");
    EXPECT_FALSE(form->WorkingItem()->GetIconData()->HasData());
    EXPECT_EQ(page->imgIcon->text(), "(not set)");
}

TEST_F(ItemPages, PlaybackListsTheOptionsAndWritesTimingAndFixedTime) {
    TRef<IPlaylistItem> item = SilenceItem(30);
    TEditPlaylistItemForm* form = Open(item);
    auto* page = PageOf<TPlaybackEditPlaylistItemPageForm>(*form);
    // The order matters as well as the content: row 6 is pioLinked, and the test ticks that row by
    // its number further down.
    const std::vector<TPlaylistItemOption> expected = {
        pioNoLogging, pioSkipInAutomation, pioFadeOutAll,        pioNoOverlap,
        pioAdjustTime, pioFadeOnStop,      pioLinked,            pioDontMoveToHistory,
        pioNoPrebuffering, pioNoFileManager, pioVBR,             pioExpandVariables,
        pioCustomized};
    EXPECT_EQ(page->ListedOptions(), expected);
    ASSERT_EQ(page->clbOptions->count(), 13);
    EXPECT_EQ(FromQString(page->clbOptions->item(0)->text()),
              PlaylistItemOptionCaption(pioNoLogging));
    for (int timing = 0; timing < page->cbTiming->count(); ++timing) {
        page->cbTiming->setCurrentIndex(timing);
        // The box's index is compared with the timing constants directly, so its entries must stay
        // in the order of the enumeration.
        const bool fixed = timing == timHard || timing == timSoft;
        EXPECT_EQ(page->dtpFixTime->isEnabled(), fixed) << timing;
        EXPECT_EQ(page->cbHourlyFixedTime->isEnabled(), fixed) << timing;
    }
    page->cbTiming->setCurrentIndex(timHard);
    page->dtpFixTime->setDateTime(QDateTime(QDate(2026, 3, 5), QTime(14, 30, 0)));
    page->cbHourlyFixedTime->setChecked(true);
    page->clbOptions->item(6)->setCheckState(Qt::Checked); // linked
    form->OkClick();
    Settle();
    EXPECT_EQ(item->GetTiming(), timHard);
    // Only the time of day is kept and the date is dropped. The value counts in days: 14:30 is
    // 14.5 × 3600 = 52200 s, about 0.604 of a day.
    EXPECT_NEAR(item->GetFixTime().Value * 86400.0, 14.5 * 3600.0, 0.001);
    // The hourly option comes from its own check box and is not among the listed ones, yet both
    // end up in the same set.
    EXPECT_EQ(item->GetOptions(), (TPlaylistItemOptions{pioLinked, pioHourlyFixTime}));
}

TEST_F(ItemPages, PlaybackSettingsApplyLiveOrOnOK) {
    TRef<IPlaylistItem> item = SilenceItem(30);
    item->SetFadeDuration(1.5);
    TEditPlaylistItemForm* form = Open(item);
    auto* page = PageOf<TPlaybackEditPlaylistItemPageForm>(*form);
    // The field shows milliseconds while the item stores seconds, so 1.5 reads as 1500 and the
    // 2500 set below becomes 2.5 on OK.
    EXPECT_EQ(page->edFadeDuration->text(), "1500");
    page->udFadeDuration->setValue(2500);
    EXPECT_DOUBLE_EQ(form->WorkingItem()->GetFadeDuration(), 1.5) << "taken on OK only";
    // One step takes the amplification from 0 to 1. It reaches the working item without OK, while
    // the caller's item still has 0.
    page->udAmplification->stepUp();
    EXPECT_FLOAT_EQ(form->WorkingItem()->GetAmplification(), 1.0f) << "at once";
    EXPECT_FLOAT_EQ(item->GetAmplification(), 0.0f);
    Leave(page->edAmplification, "12a");
    // Unlike the duration field, an unreadable entry here brings back the last valid value.
    EXPECT_EQ(page->edAmplification->text(), "1");
    Leave(page->edTempo, "7");
    EXPECT_FLOAT_EQ(form->WorkingItem()->GetTempo(), 7.0f);
    form->OkClick();
    Settle();
    EXPECT_DOUBLE_EQ(item->GetFadeDuration(), 2.5);
    EXPECT_FLOAT_EQ(item->GetAmplification(), 1.0f);
    EXPECT_FLOAT_EQ(item->GetTempo(), 7.0f);

    struct TCase {
        const char* name;
        TRef<IPlaylistItem> item;
        bool settings, tempo;
    };
    const TCase cases[] = {
        {"stream", StreamItem("http://127.0.0.1:1/s"), true, false},
        {"break", BreakItem(), false, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        form = Open(c.item);
        page = PageOf<TPlaybackEditPlaylistItemPageForm>(*form);
        // A stream allows the settings but not the tempo; a break allows neither.
        EXPECT_EQ(page->gbSettings->isEnabled(), c.settings);
        EXPECT_EQ(page->edTempo->isEnabled() && page->gbSettings->isEnabled(), c.tempo);
        EXPECT_EQ(page->edTempo->text(), c.settings ? "0" : page->edTempo->text());
        delete form;
    }
}

TEST_F(ItemPages, PlaybackStartActionsReachTheCallerByOKOnly) {
    TRef<IPlaylistItem> item = SilenceItem(30);
    // Cancel has to come first: both passes share one item, and an action added by OK would still
    // be counted after a later Cancel.
    for (bool ok : {false, true}) {
        TEditPlaylistItemForm* form = Open(item);
        auto* page = PageOf<TPlaybackEditPlaylistItemPageForm>(*form);
        TRef<IActionList> list = page->StartActionsEditor()->ActionList();
        ASSERT_TRUE(list);
        // The editor holds the working item's own list and not a copy, so the action added below
        // is already in the working item before OK.
        EXPECT_EQ(list.get(), form->WorkingItem()->GetStartActions().get());
        // Any kind of action will do, so the first registered class is taken; at least one must be
        // registered.
        list->Add(IBaseList::TItem(
            MakeKind(factory->GetClasses(IAction::IID).front()->GetClassID()).get()));
        if (ok)
            form->OkClick();
        else
            form->CancelClick();
        Settle();
        EXPECT_EQ(item->GetStartActions()->GetCount(), ok ? 1 : 0);
    }
}

TEST_F(ItemPages, ContainerContentEditsTheWorkingContainer) {
    TRef<IPlaylistItem> item = ContainerItem(3);
    TEditPlaylistItemForm* form = Open(item);
    auto* page = PageOf<TContainerEditPlaylistItemPageForm>(*form);
    TTextPlaylistTreeView* view = page->View();
    EXPECT_EQ(view->model()->rowCount(), 3);
    EXPECT_TRUE(view->header()->isSectionHidden(TTextPlaylistTreeView::colTime));
    EXPECT_EQ(view->header()->sectionSize(TTextPlaylistTreeView::colNumber), 30);
    // Deletes through the view's playlist, as an edit in the page would, and not through the item.
    view->Playlist()->Delete(0);
    Settle();
    // The rows follow the playlist through events, so the count may lag behind the deletion for a
    // moment.
    EXPECT_TRUE(ProcessEventsUntil([&] { return view->model()->rowCount() == 2; }));
    EXPECT_EQ(Supports<IContainerPlaylistItem>(form->WorkingItem())->GetPlaylist()->GetCount(), 2);
    form->CancelClick();
    Settle();
    // The working container had its own copy of the content: it went down to 2 entries, while
    // after Cancel the caller's container still has all 3.
    EXPECT_EQ(Supports<IContainerPlaylistItem>(item)->GetPlaylist()->GetCount(), 3);
}

} // namespace
} // namespace kestrova::test
