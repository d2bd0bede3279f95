/*
 * Runs the open and save dialogs for playlists and the turning of file lists into playlists. The
 * dialog calls block until the dialog closes, so a test first queues its reply with Answer and
 * then makes the call; the reply runs while the dialog is up, notes the filters and accepts or
 * rejects. Results are checked through the playlists, the written files, the remembered filter
 * index and a progress object that records its calls and can cancel the job.
 */
#include "core/enum_names.h"
#include "core/strings_adapter.h"
#include "gui/dialogs/playlist_dialogs.h"
#include "gui_test_support.h"
#include "playlist_gui_fixture.h"

#include <QFileDialog>

#include <functional>

namespace kestrova::test {
namespace {

// Records what a long job reports; cancels after a number of steps when asked to.
class TCancellingProgress final : public TRefCounted, public IProgressIndicator {
public:
    void StartProgress() override { started = true; }
    void StopProgress() override { stopped = true; }
    void SetMax(int32_t v) override { max = v; }
    void SetPosition(int32_t) override {}
    // With cancelAfter at 1 the first step sets the flag. The default of -1 is not reached,
    // because steps counts up from 0.
    void StepIt() override {
        if (++steps == cancelAfter)
            canceled = true;
    }
    void SetTitle(const std::string&) override {}
    void SetCurrentItem(const std::string& item) override { items.push_back(item); }
    // Answers at once, so an error in a file cannot leave a test waiting for a user.
    TSkipRetryAbort SkipRetryAbort(const std::string&) override { return srtSkip; }
    void Cancel() override { canceled = true; }
    bool WasCanceled() override { return canceled; }
    // Steps and items reported to a sub-indicator go to a dummy and are not counted here.
    TRef<IProgressIndicator> CreateSubIndicator() override {
        return TRef<IProgressIndicator>(new TDummyProgressIndicator());
    }
    bool started = false, stopped = false, canceled = false;
    // Starts at -1 so that a missing SetMax call differs from a maximum of 0.
    int32_t max = -1;
    int steps = 0, cancelAfter = -1;
    std::vector<std::string> items;
};

// The entries of the open dialog: all supported, KVP, KVD, KVT, M3U, all files.
constexpr int kKVDEntry = 3;
// Entries count from 1, as the remembered FilterIndex does, so this one is offered[4].
constexpr int kM3UEntry = 5;
constexpr int kAllFilesEntry = 6;

class PlaylistDialogsTest : public PlaylistGuiFixture {
protected:
    // The files differ in length and titles, so a result shows which of them were loaded: "Intro"
    // and "News" from one, "Jingle" from the other.
    void SetUp() override {
        PlaylistGuiFixture::SetUp();
        WriteBytes(folder.File("morning.m3u"), "/music/Intro.mp3\n/music/News.mp3\n");
        WriteBytes(folder.File("evening.m3u"), "/music/Jingle.mp3\n");
    }

    // Once the dialog shows: picks the name filter of entry (1-based), selects the files and
    // accepts; or rejects when files is empty. Records the filters the dialog offered.
    void Answer(int entry, std::vector<std::string> files) {
        // The step runs after Answer has returned, so entry and files are captured by value. The
        // members it fills are valid once the dialog call is back.
        WhenIdle([this, entry, files] {
            auto* dialog = qobject_cast<QFileDialog*>(WaitForModal());
            if (!dialog) {
                ADD_FAILURE() << "no file dialog showed";
                return;
            }
            // Noted before a choice is made, so initialFilter is the entry the dialog itself
            // opened with. This happens for rejected dialogs too.
            offered = dialog->nameFilters();
            initialFilter = dialog->selectedNameFilter();
            if (files.empty()) {
                dialog->reject();
                return;
            }
            // Entry 0 leaves the filter as the dialog opened it.
            if (entry > 0) {
                dialog->selectNameFilter(offered[entry - 1]);
                // Setting the filter from code does not send the signal a user's choice would, so
                // it is sent by hand for code that listens to it.
                Q_EMIT dialog->filterSelected(offered[entry - 1]);
            }
            QStringList names;
            // Several names go into the dialog as one string of quoted names separated by spaces;
            // a single name is passed as it is.
            for (const std::string& file : files)
                names << QString::fromStdString("\"" + file + "\"");
            dialog->selectFile(files.size() == 1 ? QString::fromStdString(files[0])
                                                 : names.join(' '));
            // accept is protected in QFileDialog but public in QDialog, hence the cast. The call
            // is virtual and still runs the file dialog's own accept.
            static_cast<QDialog*>(dialog)->accept(); // QFileDialog hides it
        });
    }
    // True when every item is a file item the factory's file import made.
    static bool MadeByFileImport(IPlaylist& playlist) {
        for (int32_t i = 0; i < playlist.GetCount(); ++i) {
            TRef<IPlaylistItem> item = playlist.GetItem(i);
            // TGuiFileItem is a file item as well, so the first test alone would let it through;
            // the second rules out items created from the stored class "File".
            if (!Supports<IFilePlaylistItem>(item) || Supports<TGuiFileItem>(item))
                return false;
        }
        // An empty playlist passes the loop without a check and must not count as imported.
        return playlist.GetCount() > 0;
    }
    // Gives -1 when nothing is stored, which cannot be mistaken for an entry counted from 1.
    int Remembered(const char* section) {
        return config->ReadInteger(ccPreferences, section, "FilterIndex", -1);
    }

    QStringList offered;
    QString initialFilter;
};

TEST_F(PlaylistDialogsTest, OffersTheImportersAsQtNameFilters) {
    // A description that already shows its pattern is kept; otherwise the pattern is added in
    // brackets, with spaces in place of semicolons.
    EXPECT_EQ(QtNameFilter("M3U playlist (*.m3u)", "*.m3u"), "M3U playlist (*.m3u)");
    EXPECT_EQ(QtNameFilter("All supported files", "*.kvp;*.m3u"),
              "All supported files (*.kvp *.m3u)");
    std::vector<TRef<IPlaylist>> playlists;
    Answer(0, {});
    EXPECT_FALSE(OpenPlaylistFiles(Inst(), playlists, "Open", true, nullptr, nullptr, nullptr));
    // The entries follow the order in which the fixture registers the importers: KVP, KVD, then
    // M3U.
    EXPECT_EQ(offered, (QStringList{"All supported files (*.kvp *.kvd *.kvt *.m3u)",
                                    "Kestrova single playlist (*.kvp)",
                                    "Kestrova desktop (*.kvd)",
                                    "Kestrova desktop template (*.kvt)", "M3U playlist (*.m3u)",
                                    "All files (*.*)"}));
    EXPECT_EQ(initialFilter, offered[0]); // "FilterIndex" 1 by default
}

TEST_F(PlaylistDialogsTest, TheM3UEntryImportsWithTheM3UImporterAndIsRemembered) {
    std::vector<TRef<IPlaylist>> playlists;
    TRef<IStrings> names = TStringsAdapter::Create();
    auto progress = MakeRef<TCancellingProgress>();
    Answer(kM3UEntry, {folder.File("morning.m3u")});
    // The names list receives one name per loaded file, and the progress gets one step per file,
    // as the counts of 1 below show.
    ASSERT_TRUE(OpenPlaylistFiles(Inst(), playlists, "Open", false,
                                  TRef<IProgressIndicator>(progress.get()), nullptr, names));
    ASSERT_EQ(playlists.size(), 1u);
    EXPECT_EQ(Titles(*playlists[0]), (std::vector<std::string>{"Intro", "News"}));
    // Made by the M3U import through the factory's file import, not as stored "File" items.
    EXPECT_TRUE(MadeByFileImport(*playlists[0]));
    EXPECT_EQ(progress->items, (std::vector<std::string>{folder.File("morning.m3u")}));
    EXPECT_EQ(Remembered("OpenPlaylist"), kM3UEntry);
    EXPECT_EQ(names->GetCount(), 1);
    EXPECT_EQ(progress->max, 1);
    EXPECT_TRUE(progress->started && progress->stopped);
    EXPECT_EQ(progress->steps, 1);

    playlists.clear();
    // The second dialog is rejected at once; only the filter it opens with matters.
    Answer(0, {});
    EXPECT_FALSE(OpenPlaylistFiles(Inst(), playlists, "Open", false, nullptr, nullptr, nullptr));
    EXPECT_EQ(initialFilter, offered[kM3UEntry - 1]); // the remembered entry shows again
}

TEST_F(PlaylistDialogsTest, AllFilesLoadsByExtension) {
    // Saved from the fixture's own items, so their stored class is "File" and loading creates that
    // kind again.
    Playlist({"Saved one", "Saved two"})->SaveToFile(folder.File("show.kvp"));
    std::vector<TRef<IPlaylist>> playlists;
    Answer(kAllFilesEntry, {folder.File("show.kvp")});
    ASSERT_TRUE(OpenPlaylistFiles(Inst(), playlists, "Open", false, nullptr, nullptr, nullptr));
    ASSERT_EQ(playlists.size(), 1u);
    EXPECT_EQ(Titles(*playlists[0]), (std::vector<std::string>{"Saved one", "Saved two"}));
    // The stored "File" items of the KVP import, not the M3U import's.
    EXPECT_FALSE(MadeByFileImport(*playlists[0]));
    EXPECT_EQ(Remembered("OpenPlaylist"), kAllFilesEntry);
}

TEST_F(PlaylistDialogsTest, CancellingEndsWithoutPlaylists) {
    // Starts with an old playlist to show that the vector is emptied even when the dialog is
    // rejected.
    std::vector<TRef<IPlaylist>> playlists{Playlist({"old"})};
    Answer(kM3UEntry, {});
    EXPECT_FALSE(OpenPlaylistFiles(Inst(), playlists, "Open", true, nullptr, nullptr, nullptr));
    EXPECT_TRUE(playlists.empty());
    // A rejected dialog must not store a filter index.
    EXPECT_EQ(Remembered("OpenPlaylist"), -1);

    auto progress = MakeRef<TCancellingProgress>();
    // The cancel comes with the step for the first file. That file is already loaded by then, yet
    // the result must be empty and the second file must not be reported.
    progress->cancelAfter = 1;
    Answer(kM3UEntry, {folder.File("morning.m3u"), folder.File("evening.m3u")});
    EXPECT_FALSE(OpenPlaylistFiles(Inst(), playlists, "Open", true,
                                   TRef<IProgressIndicator>(progress.get()), nullptr, nullptr));
    EXPECT_TRUE(playlists.empty());
    EXPECT_EQ(progress->items, (std::vector<std::string>{folder.File("morning.m3u")}))
        << "the second file was loaded after the cancel";
    EXPECT_TRUE(progress->stopped);
}

TEST_F(PlaylistDialogsTest, OpenIntoReplacesWithTheFirstAndAppendsTheRest) {
    // Desktops keep the entries' states, so the metadata can be followed.
    for (const auto& [name, titles] :
         std::vector<std::pair<std::string, std::vector<std::string>>>{
             {"evening.kvd", {"Jingle"}}, {"morning.kvd", {"Intro", "News"}}}) {
        // Written by hand, with the history state on every entry, so that a state lost while the
        // entries move to the target would show.
        std::string desktop = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                              "<Kestrova><PlaybackControl><Playlist>";
        for (const std::string& title : titles)
            desktop += "<PlaylistItem Class=\"File\" State=\"" +
                       PlaylistItemStateToStr(pisHistory) + "\"><Title>" + title +
                       "</Title></PlaylistItem>";
        WriteBytes(folder.File(name), desktop + "</Playlist></PlaybackControl></Kestrova>\n");
    }
    TRef<IPlaylist> target = Playlist({"Old"});
    // The first file replaces "Old" and the second is appended, which puts "Jingle" before "Intro"
    // and "News".
    Answer(kKVDEntry, {folder.File("evening.kvd"), folder.File("morning.kvd")});
    ASSERT_TRUE(OpenPlaylistInto(Inst(), target, "Open", true, nullptr, nullptr, nullptr));
    EXPECT_EQ(Titles(*target), (std::vector<std::string>{"Jingle", "Intro", "News"}));
    for (int32_t i = 0; i < target->GetCount(); ++i)
        EXPECT_EQ(target->GetMetadata(i)->GetState(), pisHistory) << i; // metadata came along
}

TEST_F(PlaylistDialogsTest, SavesWithTheChosenExporterAndClampsTheRememberedIndex) {
    // There are only two export entries, so 99 is brought down to 2, the M3U entry, and 2 is what
    // gets stored after saving.
    config->WriteInteger(ccPreferences, "SavePlaylist", "FilterIndex", 99);
    TRef<IPlaylist> playlist = Playlist({"One", "Two"});
    // Carries the suggested name into the call and the chosen path out of it.
    std::string fileName = folder.File("suggested");
    Answer(0, {folder.File("today")}); // keeps the entry the dialog opened with
    ASSERT_TRUE(SavePlaylistAs(Inst(), playlist, "Save", fileName,
                               TRef<IProgressIndicator>(new TDummyProgressIndicator())));
    EXPECT_EQ(offered, (QStringList{"Kestrova single playlist (*.kvp)", "M3U playlist (*.m3u)"}));
    EXPECT_EQ(initialFilter, offered.last());
    // "today" was entered without an extension; the one of the chosen exporter is added.
    EXPECT_EQ(fileName, folder.File("today.m3u"));
    EXPECT_EQ(ReadBytes(fileName), "/music/One.mp3\r\n/music/Two.mp3\r\n");
    EXPECT_EQ(Remembered("SavePlaylist"), 2);

    Answer(1, {folder.File("today.kvp")});
    ASSERT_TRUE(SavePlaylistAs(Inst(), playlist, "Save", fileName,
                               TRef<IProgressIndicator>(new TDummyProgressIndicator())));
    EXPECT_NE(ReadBytes(folder.File("today.kvp")).find("<Playlist"), std::string::npos);
    EXPECT_EQ(Remembered("SavePlaylist"), 1);

    Answer(0, {});
    // After a rejected dialog the caller's file name must be untouched.
    std::string unchanged = "kept";
    EXPECT_FALSE(SavePlaylistAs(Inst(), playlist, "Save", unchanged, nullptr));
    EXPECT_EQ(unchanged, "kept");
}

TEST_F(PlaylistDialogsTest, FilesBecomeANewTemporaryPlaylist) {
    // The first text names its title in a #TITLE line. The second has only a duration, so its
    // title falls back to the file name without the extension.
    WriteBytes(folder.File("Weather.txt"), "#TITLE Weather at six\r\nSunny.\r\n");
    WriteBytes(folder.File("Traffic.txt"), "#DURATION 30\r\n");
    TRef<IStrings> files = TStringsAdapter::Create();
    files->Add(folder.File("Weather.txt"));
    files->Add(folder.File("Traffic.txt"));
    TRef<IPlaylist> playlist;
    // The empty set asks for no import tasks.
    FilesToPlaylist(Inst(), files, {}, playlist);
    ASSERT_TRUE(playlist);
    EXPECT_EQ(Titles(*playlist), (std::vector<std::string>{"Weather at six", "Traffic"}));
}

// Dropped audio files become file items on the files themselves, titled after their names
// or by what the import tasks read.
TEST_F(PlaylistDialogsTest, AudioFilesBecomeFileItems) {
    KESTROVA_REQUIRE_TOOL("sox");
    TRef<IStrings> files = TStringsAdapter::Create();
    // sox picks the format from the extension, so one command makes a WAV and a FLAC file, each a
    // one-second tone. The space in the first name is why the path is quoted.
    for (const char* name : {"Morning tone.wav", "Late.flac"}) {
        const std::string path = folder.File(name);
        ASSERT_EQ(RunTool("sox -n -r 8000 -c 1 -b 16 " + ShellQuote(path) + " synth 1 sine 440")
                      .exitCode,
                  0)
            << name;
        files->Add(path);
    }
    // A metadata sidecar is read when the tasks ask for it.
    TRef<IFilePlaylistItem> described = factory->CreateFilePlaylistItem(files->GetItem(1), {});
    // Only the FLAC file gets a sidecar. With fitKMD among the tasks its title becomes "Late show"
    // instead of "Late", while the WAV file keeps its file name as title.
    described->SetTitle("Late show");
    described->SaveKMD();
    TRef<IPlaylist> playlist;
    FilesToPlaylist(Inst(), files, {fitKMD, fitTags, fitTilde}, playlist);
    ASSERT_TRUE(playlist);
    ASSERT_EQ(playlist->GetCount(), 2);
    EXPECT_EQ(Titles(*playlist), (std::vector<std::string>{"Morning tone", "Late show"}));
    for (int32_t i = 0; i < 2; ++i) {
        auto item = Supports<IFilePlaylistItem>(playlist->GetItem(i));
        ASSERT_TRUE(item) << i;
        EXPECT_FALSE(Supports<TGuiFileItem>(item)) << "not made by the file import";
        // The items must come in the order of the file list and point at the given files.
        EXPECT_EQ(item->GetFilename(), files->GetItem(i));
    }
}

} // namespace
} // namespace kestrova::test
