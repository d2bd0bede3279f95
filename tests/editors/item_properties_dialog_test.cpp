// The item properties dialog on real windows: its pages and their order, the working copy,
// remembered settings, pre-listening on the test device, the open dialogs and the hooks the
// player panels call, exports to tag, sidecar and database, and the remote commands.

#include "item_dialog_fixture.h"

#include "editors/general_item_page.h"
#include "gui/itempages/region_container_page.h"
#include "gui/views/edit_playlist_item_hook.h"
#include "gui/views/extra_pfl_hook.h"

#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrova::test {
namespace {

// Test pages of order 5: X for every item, Y a cue editor page for file items only.
class TItemDialogPageX : public TBaseEditPlaylistItemPageForm {
    KESTROVA_FORM(TItemDialogPageX)
public:
    using TBaseEditPlaylistItemPageForm::TBaseEditPlaylistItemPageForm;
    static std::string GetClassDescription() { return "X"; }
    // Both test pages return 5, so this number alone does not settle which of them comes first.
    // The mp3 case expects Y before X although X is registered first.
    static int32_t GetPageOrder() { return 5; }
    // Accepts whatever item is not null and ignores the second argument, so X turns up in each
    // case of the page order test.
    static bool SupportsItem(const TRef<IInterface>& item, const TRef<IInterface>&) {
        return static_cast<bool>(item);
    }
};

// Deriving from ICueEditorPage as well is what sets Y apart from X: the extra PFL test expects the
// dialog to open with this page in front.
class TItemDialogPageY : public TBaseEditPlaylistItemPageForm, public ICueEditorPage {
    KESTROVA_FORM(TItemDialogPageY)
public:
    using TBaseEditPlaylistItemPageForm::TBaseEditPlaylistItemPageForm;
    static std::string GetClassDescription() { return "Y"; }
    static int32_t GetPageOrder() { return 5; }
    // Silence items count here as well as file items. The extra PFL test relies on that, because
    // it opens a silence item and looks for Y, while containers and streams get no Y tab.
    static bool SupportsItem(const TRef<IInterface>& item, const TRef<IInterface>&) {
        return SupportsIntf<IFilePlaylistItem>(item) || SupportsIntf<ISilencePlaylistItem>(item);
    }
};

class ItemPropertiesDialog : public ItemDialogFixture {
protected:
    // Has to run before Open in a test that expects X or Y among the tabs.
    void RegisterTestPages() {
        factory->RegisterClass(IEditPlaylistItemPageClass::IID,
                               GetItemPageFactoryClass<TItemDialogPageX>(), 0);
        factory->RegisterClass(IEditPlaylistItemPageClass::IID,
                               GetItemPageFactoryClass<TItemDialogPageY>(), 0);
    }
    // Sends real key events instead of calling setText, so the form sees an edit as an operator
    // would make it. Selecting everything first lets the first key replace the old title; an empty
    // text would send no keys and leave the title as it was.
    static void TypeTitle(TEditPlaylistItemForm& form, const QString& text) {
        auto* title = form.findChild<QLineEdit*>("edTitle");
        title->selectAll();
        QTest::keyClicks(title, text);
    }
    // Rewinds first, so the same descriptor can be read in full more than once. The tag export
    // test depends on this when it compares the contents before and after.
    static std::string ReadAll(int fd) {
        std::string bytes;
        char buffer[4096];
        ::lseek(fd, 0, SEEK_SET);
        // Stops at end of file (0) or on an error (-1), returning what was read up to that point.
        for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;)
            bytes.append(buffer, static_cast<size_t>(got));
        return bytes;
    }
};

using TItemDialogTexts = std::vector<std::string>;

TEST_F(ItemPropertiesDialog, PagesFollowTheirOrderAndTheItemsTheySupport) {
    RegisterTestPages();
    factory->RegisterClass(IEditPlaylistItemPageClass::IID,
                           GetItemPageFactoryClass<TRegionContainerEditPlaylistItemPageForm>(), 0);
    struct TCase {
        const char* name;
        TRef<IPlaylistItem> item;
        TItemDialogTexts tabs;
    };
    // Tabs are compared as a whole list, so a missing page, an extra page and a wrong order all
    // fail. The two container cases differ only in their content page, which sits between General
    // and Playback.
    const TCase cases[] = {
        {"mp3 file", FileItem(folder.File("a.mp3"), 30), {"General", "Playback", "Y", "X", "Cue Editor"}},
        {"container", ContainerItem(2), {"General", "Container Content", "Playback", "X", "Cue Editor"}},
        {"region container", RegionContainerItem(), {"General", "Region Content", "Playback", "X", "Cue Editor"}},
        {"stream", StreamItem("http://127.0.0.1:1/stream"), {"General", "Playback", "X"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TEditPlaylistItemForm* form = Open(c.item);
        EXPECT_EQ(VisibleTabs(*form), c.tabs);
        delete form;
    }
}

// Leaves the dialog by Cancel, by the close box, by the remote command and by OK in turn. The
// caller's title must still be "Old" after the first three and "Kept" after the last.
TEST_F(ItemPropertiesDialog, TheWorkingCopyReachesTheCallerOnlyByOK) {
    TRef<IPlaylistItem> item = SilenceItem(200.7, "Old");
    item->GetArtists()->Add("Artist");
    TEditPlaylistItemForm* form = Open(item);
    TypeTitle(*form, "New");
    // The caption is built from the edited title and the artist, so typing "New" over "Old" must
    // give "New - Artist". It is polled because the caption may change only after further events.
    EXPECT_TRUE(ProcessEventsUntil([&] { return form->windowTitle() == "New - Artist"; }))
        << FromQString(form->windowTitle());
    form->btnCancel->click();
    Settle();
    EXPECT_FALSE(IsOpen(form));
    EXPECT_EQ(item->GetTitle(), "Old");

    form = Open(item);
    TypeTitle(*form, "Closed");
    form->close();
    Settle();
    EXPECT_FALSE(IsOpen(form));
    form = Open(item);
    TypeTitle(*form, "Remote");
    Execute("EXTRAPFL CLOSE");
    EXPECT_FALSE(IsOpen(form));
    EXPECT_EQ(item->GetTitle(), "Old") << "neither the close box nor the close command saves";

    form = Open(item);
    TypeTitle(*form, "Kept");
    std::vector<std::string> calls;
    // The flag arrives as true, which is why the log reads "confirm release". Setting it to false
    // keeps the dialog open after OK, although the item has already been written.
    form->OnConfirm = [&](TEditPlaylistItemForm*, bool& release) {
        calls.push_back("confirm " + std::string(release ? "release" : "keep"));
        release = false;
    };
    // Records whether the form can still be found among the open dialogs when its destruction is
    // announced; the expected answer is yes.
    form->OnDestroy = [&](TEditPlaylistItemForm* sender) {
        calls.push_back(std::string("destroy ") + (IsOpen(sender) ? "while listed" : "unlisted"));
    };
    form->btnOk->click();
    Settle();
    EXPECT_TRUE(IsOpen(form)) << "the confirm handler kept it";
    EXPECT_EQ(item->GetTitle(), "Kept");
    // The handler refused the release, so the test has to delete the form itself. Both handlers
    // write to the local log, which therefore has to outlive the form.
    delete form;
    EXPECT_EQ(calls, (TItemDialogTexts{"confirm release", "destroy while listed"}));
}

TEST_F(ItemPropertiesDialog, ActivePageIsRememberedByPropertiesDialogsOnly) {
    TRef<IPlaylistItem> item = SilenceItem(60);
    TRef<IConfiguration> config = instance->GetConfig();
    TEditPlaylistItemForm* form = Open(item);
    // The tab is found by its caption because its index depends on which pages are registered and
    // support the item.
    for (int tab = 0; tab < form->pcMain->count(); ++tab)
        if (form->pcMain->tabText(tab) == "Playback")
            form->pcMain->setCurrentIndex(tab);
    form->resize(form->width(), 612);
    delete form;
    // The page is stored under its class name, not its caption or index. The empty default makes a
    // missing entry fail the comparison.
    EXPECT_EQ(config->ReadString("preferences", "EditPlaylistItemDialog", "ActivePage", ""),
              "TPlaybackEditPlaylistItemPageForm");
    EXPECT_EQ(config->ReadInteger("preferences", "EditPlaylistItemDialog", "Height", 0), 612);
    form = Open(item);
    EXPECT_EQ(FromQString(form->pcMain->tabText(form->pcMain->currentIndex())), "Playback");
    EXPECT_EQ(form->height(), 612);
    delete form;

    for (uint8_t mode : {uint8_t(1), uint8_t(2)}) {
        form = Open(item, mode);
        // Moves to the first tab before closing. If these modes stored their page, the entry would
        // no longer name the playback page left by the properties dialog above.
        form->pcMain->setCurrentIndex(0);
        delete form;
        EXPECT_EQ(config->ReadString("preferences", "EditPlaylistItemDialog", "ActivePage", ""),
                  "TPlaybackEditPlaylistItemPageForm")
            << "mode " << int(mode);
    }
}

TEST_F(ItemPropertiesDialog, ExtraPFLModePlaysOnTheCueEditorOutput) {
    RegisterTestPages();
    struct TCase {
        bool endMonitor;
        double position;
    };
    // The item lasts 200.7 seconds. End monitoring must start ten seconds before its end, 200.7 -
    // 10 = 190.7, and the plain case at 0.
    for (const TCase c : {TCase{false, 0.0}, TCase{true, 190.7}}) {
        SCOPED_TRACE(c.endMonitor ? "end monitor" : "from the start");
        device->Calls.clear();
        TRef<IPlaylistItem> item = SilenceItem(200.7);
        TEditPlaylistItemForm* form = Open(item, TEditPlaylistItemForm::emExtraPFL, c.endMonitor);
        ASSERT_TRUE(form->SourceControl());
        // Exactly one call is expected on the test device and none on the other, so playback that
        // also touched the wrong output would be noticed.
        EXPECT_EQ(device->Calls.size(), 1u);
        EXPECT_TRUE(otherDevice->Calls.empty()) << "built on the node's device";
        EXPECT_EQ(form->SourceControl()->GetState(), scsPlaying);
        EXPECT_NEAR(form->SourceControl()->GetPosition(), c.position, 0.01);
        EXPECT_EQ(FromQString(form->pcMain->tabText(form->pcMain->currentIndex())), "Y");
        EXPECT_EQ(form->btnPlayback->text(), "Pause");
        delete form;
    }
    // A mode-1 dialog of a new item plays nothing.
    device->Calls.clear();
    delete Open(SilenceItem(30), TEditPlaylistItemForm::emNewItem);
    EXPECT_TRUE(device->Calls.empty());

    // The failure is keyed by title: only an item called "Broken" gets this error text from the
    // test device.
    device->FailingTitles["Broken"] = "no such output";
    std::string text;
    // Queued before Open because the message box is modal and holds up Open until it is answered.
    // The text is captured by reference and read once Open has returned.
    WhenIdle([&text] { text = AnswerBox(WaitForModal(), 0).text; });
    TEditPlaylistItemForm* form = Open(SilenceItem(30, "Broken"), TEditPlaylistItemForm::emExtraPFL);
    EXPECT_EQ(text, "Error starting playback: no such output");
    EXPECT_TRUE(IsOpen(form));
    EXPECT_TRUE(form->btnOk->isEnabled()) << "the dialog stays usable";
}

TEST_F(ItemPropertiesDialog, ThePlaybackStripSeeksFollowsAndShowsTheState) {
    TEditPlaylistItemForm* form = Open(SilenceItem(200.7));
    EXPECT_FALSE(form->SourceControl()) << "made on demand";
    EXPECT_EQ(form->btnPlayback->text(), "Play");
    // With no source control yet, moving the slider must not create one.
    form->tbPlaybackPosition->setValue(1000);
    Settle();
    EXPECT_FALSE(form->SourceControl()) << "no control, no seek";
    form->btnPlayback->click();
    ASSERT_TRUE(form->SourceControl());
    EXPECT_EQ(form->btnPlayback->text(), "Pause");
    // The slider may still stand at 1000 from the earlier step, and setting a Qt slider to the
    // value it already has emits no change signal. Going through 0 first makes sure that the
    // second call seeks.
    form->tbPlaybackPosition->setValue(0);
    form->tbPlaybackPosition->setValue(1000);
    // The slider counts five steps to the second, so 1000 means 200 seconds. The tick below uses
    // the same scale the other way round: 50 seconds become 250.
    EXPECT_NEAR(form->SourceControl()->GetPosition(), 200.0, 0.01);
    EXPECT_EQ(form->SourceControl()->GetState(), scsPlaying);
    form->btnPlayback->click();
    EXPECT_EQ(form->SourceControl()->GetState(), scsPaused);
    EXPECT_EQ(form->btnPlayback->text(), "Play");

    form->SourceControl()->SetPosition(50);
    const size_t callsBefore = device->Calls.size();
    // Called directly, so the test need not wait for a timer. The tick moves the slider, which
    // normally seeks, so position, paused state and the number of device calls must all come
    // through unchanged.
    form->TimerTick();
    EXPECT_EQ(form->tbPlaybackPosition->value(), 250);
    EXPECT_NEAR(form->SourceControl()->GetPosition(), 50.0, 0.01) << "the tick does not seek";
    EXPECT_EQ(form->SourceControl()->GetState(), scsPaused);
    EXPECT_EQ(device->Calls.size(), callsBefore);
    delete form;

    form = Open(StreamItem("http://127.0.0.1:1/live"));
    EXPECT_FALSE(form->btnEndMon->isEnabled());
}

// ShowEditPlaylistItemForm works as a toggle: the first call for an item opens its window and a
// second call for the same item closes it.
TEST_F(ItemPropertiesDialog, TheToggleAndCloseActOnExtraPFLWindowsOnly) {
    TRef<IPlaylistItem> item = SilenceItem(60);
    TEditPlaylistItemForm::ShowEditPlaylistItemForm(nullptr, Inst(), item, nullptr, false);
    Settle();
    TEditPlaylistItemForm* first = TEditPlaylistItemForm::FindExtraPFL(item);
    ASSERT_TRUE(first);
    // The clone has equal contents but is a separate object, so asking for it must open a second
    // window instead of closing the first.
    TRef<IPlaylistItem> clone = Supports<IPlaylistItem>(item->Clone());
    TEditPlaylistItemForm::ShowEditPlaylistItemForm(nullptr, Inst(), clone, nullptr, false);
    Settle();
    EXPECT_EQ(TEditPlaylistItemForm::OpenDialogs().size(), 2u) << "a clone is another item";
    TEditPlaylistItemForm::ShowEditPlaylistItemForm(nullptr, Inst(), item, nullptr, false);
    Settle();
    EXPECT_FALSE(IsOpen(first));
    // The window left over is the clone's; toggling one item off does not touch another's.
    EXPECT_EQ(TEditPlaylistItemForm::OpenDialogs().size(), 1u);

    // Through the hooks the player panels call.
    RegisterEditorsLibrary();
    TRef<IPlaylistItem> onAir = SilenceItem(60, "On air");
    ShowExtraPFL(nullptr, Inst(), onAir, nullptr, true);
    Settle();
    EXPECT_TRUE(IsExtraPFLOpen(onAir));
    // Opens a properties dialog for the item that already has an extra PFL window, so the close
    // hook has two windows of one item to tell apart.
    TEditPlaylistItemForm* properties =
        TEditPlaylistItemForm::ShowPlaylistItemProperties(nullptr, Inst(), onAir, nullptr);
    Settle();
    CloseExtraPFL(onAir);
    Settle();
    EXPECT_FALSE(IsExtraPFLOpen(onAir));
    EXPECT_TRUE(IsOpen(properties)) << "a properties dialog keeps the operator's edits";
    // By now the item has only its properties dialog. A repeated close must do nothing instead of
    // falling back to that one.
    CloseExtraPFL(onAir);
    Settle();
    EXPECT_TRUE(IsOpen(properties));
    // Empties the hooks, so that those in use here do not carry over into later tests in the same
    // process.
    SetExtraPFLHooks({});
}

TEST_F(ItemPropertiesDialog, ExportEntriesFollowTheItemAndTheFeatures) {
    const std::string mp3 = MakeMP3("song", 3);
    const std::string wav = MakeWav("plain", 3);
    AddDatabase("DB1", true);
    AddDatabase("DB2", false);
    // Builds an item that names its database but has no file behind it, which is why the database
    // cases expect neither tag nor sidecar export.
    auto inDatabase = [&](const std::string& id) {
        TRef<IPlaylistItem> item = SilenceItem(30, "From " + id);
        item->SetDatabase(id);
        return item;
    };
    struct TCase {
        const char* name;
        TRef<IPlaylistItem> item;
        TKestrovaFeatures features;
        // Expected enabled states. In each row the button is enabled exactly when at least one of
        // the three entries is: the wav row has only the sidecar entry and still expects the
        // button.
        bool tag, kmd, database, button;
        // Every case grants either all three features or none, so one flag covers the three
        // entries and the button.
        bool visible;
    };
    const TKestrovaFeatures all{kfSaveToTag, kfSaveToKMD, kfSaveToDatabase};
    const TCase cases[] = {
        {"local mp3", FileItem(mp3, 3), all, true, true, false, true, true},
        {"local wav", FileItem(wav, 3), all, false, true, false, true, true},
        {"stream", StreamItem("http://127.0.0.1:1/s"), all, false, false, false, false, true},
        {"database that updates", inDatabase("DB1"), all, false, false, true, true, true},
        {"database that does not", inDatabase("DB2"), all, false, false, false, false, true},
        {"no export features", FileItem(mp3, 3), {}, true, true, false, true, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before Open, so that the dialog is built with the features of this case.
        instance->SetFeatures(c.features);
        TEditPlaylistItemForm* form = Open(c.item);
        if (c.visible) { // hidden entries cannot be triggered at all
            EXPECT_EQ(form->miExportTag->isEnabled(), c.tag);
            EXPECT_EQ(form->miExportKMD->isEnabled(), c.kmd);
            EXPECT_EQ(form->miExportDatabase->isEnabled(), c.database);
            EXPECT_EQ(form->btnExport->isEnabled(), c.button);
        }
        for (QAction* entry : {form->miExportTag, form->miExportKMD, form->miExportDatabase})
            EXPECT_EQ(entry->isVisible(), c.visible);
        EXPECT_EQ(form->btnExport->isVisible(), c.visible);
        delete form;
    }
}

TEST_F(ItemPropertiesDialog, ExportsWriteTheEditedWorkingItem) {
    const std::string mp3 = MakeMP3("song", 3);
    const std::string wav = MakeWav("plain", 3);
    TRef<IPlaylistItem> item = FileItem(mp3, 3);
    TEditPlaylistItemForm* form = Open(item);
    TypeTitle(*form, "Edited title");
    // "Done" is only a passing caption: it must be there as soon as the trigger returns, and the
    // button must then go back to "Export..." by itself.
    form->miExportTag->trigger();
    EXPECT_EQ(form->btnExport->text(), "Done");
    EXPECT_TRUE(ProcessEventsUntil([&] { return form->btnExport->text() == "Export..."; }));
    const std::string listing = RunTool("mid3v2 -l '" + mp3 + "'").output;
    EXPECT_NE(listing.find("TIT2=Edited title"), std::string::npos) << listing;
    // Counts the program's own frames in the tag. Searching on from one past each hit keeps a
    // frame from being counted twice; more than one would mean that an export added a frame
    // instead of replacing it.
    size_t ours = 0;
    for (size_t at = listing.find("TXXX=Kestrova="); at != std::string::npos;
         at = listing.find("TXXX=Kestrova=", at + 1))
        ++ours;
    EXPECT_EQ(ours, 1u) << listing;
    form->btnCancel->click();
    Settle();
    // The file's tag now carries the edited title while the caller's item keeps "File", because
    // the export works from the dialog's copy.
    EXPECT_EQ(item->GetTitle(), "File") << "Cancel leaves the caller's item";

    form = Open(FileItem(wav, 3));
    TypeTitle(*form, "Sidecar");
    form->miExportKMD->trigger();
    // The sidecar's suffix is added to the full file name, extension included, and does not
    // replace ".wav".
    EXPECT_TRUE(std::filesystem::exists(wav + ".kmd"));
    EXPECT_TRUE(XmlLintAccepts(wav + ".kmd"));
    delete form;

    form = Open(StreamItem("http://127.0.0.1:1/s"));
    Execute("EXTRAPFL SAVE TAG"); // disabled: nothing happens, nothing raises
    EXPECT_TRUE(IsOpen(form));
    delete form;

    TRef<TItemDialogDatabase> database = AddDatabase("DB1", true);
    TRef<IPlaylistItem> stored = SilenceItem(30, "Stored");
    stored->SetDatabase("DB1");
    form = Open(stored);
    TypeTitle(*form, "Stored again");
    form->miExportDatabase->trigger();
    // Must be an assertion that ends the test, since the next line reads the first saved entry.
    ASSERT_EQ(database->saved.size(), 1u);
    EXPECT_EQ(database->saved[0]->GetTitle(), "Stored again");
    EXPECT_EQ(stored->GetTitle(), "Stored");
}

TEST_F(ItemPropertiesDialog, TagExportReplacesTheFileAndResumesPreListening) {
    const std::string mp3 = MakeMP3("long", 60);
    ::chmod(mp3.c_str(), 0640);
    TRef<IPlaylistItem> item = FileItem(mp3, 60);
    TEditPlaylistItemForm* form = Open(item);
    form->btnPlayback->click();
    ASSERT_TRUE(form->SourceControl());
    form->SourceControl()->SetPosition(42);
    // Opened before the export, so this descriptor stays on the old file if a new one takes over
    // the name. Writing in place would change the bytes it reads and fail the comparison below.
    const int reader = ::open(mp3.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    const std::string before = ReadAll(reader);
    TypeTitle(*form, "A much longer title that makes the tag grow beyond its padding");
    form->miExportTag->trigger();
    ASSERT_TRUE(form->SourceControl());
    // The export must bring pre-listening back at the same place and still playing, not merely
    // leave a control behind.
    EXPECT_NEAR(form->SourceControl()->GetPosition(), 42.0, 0.01);
    EXPECT_EQ(form->SourceControl()->GetState(), scsPlaying);
    EXPECT_EQ(ReadAll(reader), before) << "a reader of the old file is undisturbed";
    ::close(reader);
    struct stat status {};
    ASSERT_EQ(::stat(mp3.c_str(), &status), 0);
    // The mask drops the file type bits and keeps the permission bits. The 0640 set at the start
    // must survive the replacement, which a freshly created file would not ensure by itself.
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    EXPECT_NE(RunTool("mid3v2 -l '" + mp3 + "'").output.find("much longer title"),
              std::string::npos);

    // With the file gone the next export cannot succeed. This drives the failure path, whose
    // message has to name the path.
    std::filesystem::remove(mp3);
    std::string text;
    WhenIdle([&text] { text = AnswerBox(WaitForModal(), 0).text; });
    form->miExportTag->trigger();
    EXPECT_NE(text.find(mp3), std::string::npos) << text;
    ASSERT_TRUE(form->SourceControl()) << "pre-listening comes back after a failed write";
    EXPECT_NEAR(form->SourceControl()->GetPosition(), 42.0, 0.01);
    EXPECT_EQ(form->SourceControl()->GetState(), scsPlaying);
    // Gathers entries whose names start with a dot and the song's name, the form a temporary copy
    // would take. The song itself would not match, having no leading dot.
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        if (entry.path().filename().string().starts_with(".long"))
            left.push_back(entry.path().string());
    EXPECT_TRUE(left.empty()) << "no copy is left behind";
}

TEST_F(ItemPropertiesDialog, RemoteCommandsActOnEveryOpenDialog) {
    const std::string wavA = MakeWav("a", 2);
    const std::string wavB = MakeWav("b", 2);
    TRef<IPlaylistItem> writable = FileItem(wavA, 2);
    TRef<IPlaylistItem> readOnly = FileItem(wavB, 2);
    TEditPlaylistItemForm* first = Open(writable);
    // The last argument opens this dialog read-only, which shows in the disabled OK button on the
    // next line.
    TEditPlaylistItemForm* second = Open(readOnly, 0, false, true);
    EXPECT_FALSE(second->btnOk->isEnabled());
    TypeTitle(*first, "Saved");
    TypeTitle(*second, "Refused");
    // The sidecar is written for both dialogs, since this export changes a file beside the item
    // and not the item itself.
    Execute("EXTRAPFL SAVE KMD");
    EXPECT_TRUE(std::filesystem::exists(wavA + ".kmd"));
    EXPECT_TRUE(std::filesystem::exists(wavB + ".kmd"));
    // Plain SAVE acts like OK, so it stores and closes the writable dialog. The read-only one
    // stays open and its item keeps "File".
    Execute("EXTRAPFL SAVE");
    EXPECT_FALSE(IsOpen(first));
    EXPECT_TRUE(IsOpen(second));
    EXPECT_EQ(writable->GetTitle(), "Saved");
    EXPECT_EQ(readOnly->GetTitle(), "File");
    TEditPlaylistItemForm* third = Open(writable);
    // Unlike SAVE, CLOSE also takes the read-only dialog, along with the one just opened.
    Execute("EXTRAPFL CLOSE");
    EXPECT_FALSE(IsOpen(second));
    EXPECT_FALSE(IsOpen(third));
}

TEST_F(ItemPropertiesDialog, TheListViewsModalDialogHonoursReadOnly) {
    RegisterEditorsLibrary();
    TRef<IPlaylistItem> item = SilenceItem(30, "Modal");
    for (bool readOnly : {true, false}) {
        SCOPED_TRACE(readOnly ? "read-only" : "writable");
        bool okEnabled = false;
        // Queued before the call below, which does not return until the modal dialog is closed.
        // The button state is copied out here because the form is not used once that call has
        // returned.
        WhenIdle([&] {
            auto* form = dynamic_cast<TEditPlaylistItemForm*>(WaitForModal());
            ASSERT_TRUE(form);
            okEnabled = form->btnOk->isEnabled();
            // Either branch ends the modal dialog; otherwise the call below would wait on. The
            // branch taken also decides the result, Accepted for a writable item and Rejected for
            // a read-only one.
            if (okEnabled)
                form->OkClick();
            else
                form->CancelClick();
        });
        const int result = ShowEditPlaylistItemDialog(nullptr, Inst(), item, nullptr, readOnly);
        EXPECT_EQ(okEnabled, !readOnly);
        EXPECT_EQ(result, readOnly ? QDialog::Rejected : QDialog::Accepted);
    }
    SetExtraPFLHooks({});
}

// Makes no expectations of its own: it saves a picture of the page to be looked at. The fixed size
// keeps pictures from different runs comparable.
TEST_F(ItemPropertiesDialog, LooksOfTheGeneralPage) {
    const std::string mp3 = MakeMP3("look", 3);
    TRef<IPlaylistItem> item = FileItem(mp3, 3);
    item->GetArtists()->Add("Artist");
    item->GetAttributes()->Add("Genre=Pop");
    TEditPlaylistItemForm* form = Open(item);
    form->resize(560, 640);
    Settle();
    SaveGrab(*form, "item_properties.png");
}

} // namespace
} // namespace kestrova::test
