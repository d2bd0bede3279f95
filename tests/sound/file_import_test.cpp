// The factory's import of audio files into file items, on real files: which steps run for which
// tasks, and what each step leaves on the item.

#include "core/config_object.h"
#include "core/contracts/auto_cue_engine.h"
#include "core/database_list.h"
#include "playlist/dummy_playlist_item.h"
#include "sound/sound_file_probe.h"
#include "support/database_stub.h"
#include "support/file_item_fixture.h"

namespace kestrova::test {
namespace {

// The engine a test registers: remembers the positions it was asked for.
class TRecordingAutoCueEngine : public TInstanceObject, public virtual IAutoCueEngine {
    KESTROVA_CLASS(TRecordingAutoCueEngine)
public:
    using TInstanceObject::TInstanceObject;
    // Only notes the call and puts no cue position on the item, so any position a test finds there
    // came from another import step.
    void PerformAutoCueSelective(const TRef<IFilePlaylistItem>&, TCuePositionTypes iTypes) override {
        lastTypes = iTypes;
        ++calls;
    }
    // Static because the factory creates the engine from its class and the test holds no instance
    // to ask. It keeps only the latest request and SetUp does not clear it, so it means something
    // only once calls is above zero.
    static inline TCuePositionTypes lastTypes;
    static inline int calls = 0;
};
KESTROVA_CLASS_IMPL(TRecordingAutoCueEngine)

// A music database that knows one file, or none; it remembers the names it was asked for.
class TLookupDatabase : public TConfigObject, public TDatabaseStubOps {
    KESTROVA_CLASS(TLookupDatabase)
public:
    using TConfigObject::TConfigObject;
    static std::string GetClassID() { return "LookupDatabase"; }
    void SetActiveSync() override {}
    std::string GetUniqueID() override { return "music"; }
    TRef<IPlaylistItem> CreatePlaylistItem(const std::string&) override { return nullptr; }
    TRef<IPlaylist> GetPlaylist(TDateTime, int32_t) override { return nullptr; }
    TDatabaseCapabilities GetCapabilities() override { return capabilities; }
    // The name is noted before the answer is given, so askedFor also shows lookups that found
    // nothing.
    TRef<IPlaylistItem> ReverseLookup(const std::string& iFilename) override {
        askedFor.push_back(iFilename);
        return answer;
    }

    // Reverse lookup is on by default; a test clears the set to get a database that must not be
    // asked.
    TDatabaseCapabilities capabilities{dcReverseLookup};
    // Null stands for a database that does not know the file.
    TRef<IPlaylistItem> answer;
    std::vector<std::string> askedFor;
};
KESTROVA_CLASS_IMPL(TLookupDatabase)

const TFileImportTasks kAllTasks{fitKMD, fitTags, fitNativeTags, fitDuration, fitTilde, fitAutoCue};

class TFileImportTest : public TFileItemFixture {
protected:
    void SetUp() override {
        TFileItemFixture::SetUp();
        RegisterSoundLibrary();
        // Registered under the interface's IID, so an import that asks the factory for an auto cue
        // engine gets the recording one.
        factory->RegisterClass(IAutoCueEngine::IID, GetFactoryClass(TRecordingAutoCueEngine::Class()), 0);
        // The counter is static and would otherwise carry calls over from the test before.
        TRecordingAutoCueEngine::calls = 0;
    }
    // Makes a mono 8 kHz tone; ffmpeg picks the format from the extension of the name. The extra
    // options come after the defaults, and ffmpeg uses the last of a repeated option, so "-ar
    // 44100 -ac 2" overrides them.
    std::string Make(const std::string& name, double seconds, const std::string& extra = "") {
        const std::string path = File(name);
        Run("ffmpeg -y -loglevel error -f lavfi -i sine=frequency=440:duration=" + std::to_string(seconds) +
            " -ac 1 -ar 8000 " + extra + " " + ShellQuote(path));
        return path;
    }
    // The default tasks do not include fitDatabaseLookup, in spite of the name kAllTasks; a test
    // that wants the lookup adds it.
    TRef<IFilePlaylistItem> Import(const std::string& path, TFileImportTasks tasks = kAllTasks) {
        return factory->CreateFilePlaylistItem(path, tasks);
    }
};

TEST_F(TFileImportTest, TaggedFlacGivesTitleArtistsAndDuration) {
    KESTROVA_REQUIRE_TOOLS("ffmpeg", "metaflac");
    const std::string path = Make("tagged.flac", 2);
    Run("metaflac --set-tag=TITLE=Tune --set-tag=ARTIST=Anna " + ShellQuote(path));
    // Must be set before the import, since the new item takes its type from the factory's default.
    factory->SetDefaultItemType(pitJingle);
    TRef<IFilePlaylistItem> item = Import(path);
    EXPECT_EQ(item->GetTitle(), "Tune");
    EXPECT_EQ(item->GetArtistsString(), "Anna");
    EXPECT_NEAR(item->GetDuration(), 2, 0.05);
    EXPECT_EQ(item->GetItemType(), pitJingle);
    EXPECT_EQ(item->GetFilename(), path);
}

TEST_F(TFileImportTest, ItemFrameWinsOverTheFilesOtherTags) {
    KESTROVA_REQUIRE_TOOLS("ffmpeg", "mid3v2");
    const std::string path = Make("framed.mp3", 2, "-c:a libmp3lame -b:a 32k");
    // mid3v2 splits the TXXX argument at the first colon into description and value, so the item's
    // XML is stored under "Kestrova". The plain title "Other" is there to compete with it.
    Run("mid3v2 -t Other --TXXX " + ShellQuote("Kestrova:<Item Class=\"File\"><Title>Stored</Title></Item>") +
        " " + ShellQuote(path));
    TRef<IFilePlaylistItem> item = Import(path);
    EXPECT_EQ(item->GetTitle(), "Stored");
    // The stored XML names no duration, so 0 shows that the two-second file was not measured.
    EXPECT_DOUBLE_EQ(item->GetDuration(), 0) << "the duration step is skipped";
}

TEST_F(TFileImportTest, SidecarMakesTheItemComplete) {
    KESTROVA_REQUIRE_TOOLS("ffmpeg", "metaflac");
    // With this option "~1" in the name would put the fade out at 3 - 1 = 2 s. The 0 expected
    // below therefore proves that the tilde step did not run after the sidecar was read.
    SetImportOptions({fioTildeAsFadeOut});
    const std::string path = Make("Song~1.flac", 3);
    Run("metaflac --set-tag=TITLE=FromTags " + ShellQuote(path));
    // The sidecar's name is the full audio name plus ".kmd", with the audio extension kept.
    WriteBytes(path + ".kmd", "<Item Class=\"File\"><Title>FromSidecar</Title></Item>");
    TRef<IFilePlaylistItem> item = Import(path);
    EXPECT_EQ(item->GetTitle(), "FromSidecar");
    EXPECT_DOUBLE_EQ(item->GetDuration(), 0);
    EXPECT_DOUBLE_EQ(item->GetCuePosition(ptFadeOut), 0);
}

TEST_F(TFileImportTest, CueNumbersOfTheNameReplaceAutoCue) {
    KESTROVA_REQUIRE_TOOLS("ffmpeg");
    // The numbers are tenths of a second: 100 gives a cue in of 10 s, 20 a ramp of 2 s, and 50 a
    // start-next 5 s before the end, so 200 - 5 = 195. The bracket is cut from the title together
    // with the space before it.
    const std::string path = Make("Song [100-20-50-0].wav", 200);
    TRef<IFilePlaylistItem> item = Import(path);
    EXPECT_EQ(item->GetTitle(), "Song");
    EXPECT_DOUBLE_EQ(item->GetCuePosition(ptCueIn), 10);
    EXPECT_DOUBLE_EQ(item->GetCuePosition(ptRamp1), 2);
    EXPECT_NEAR(item->GetCuePosition(ptStartNext), 195, 1e-6);
    // fitAutoCue was among the tasks, yet the engine is left alone once the name has supplied the
    // positions.
    EXPECT_EQ(TRecordingAutoCueEngine::calls, 0);
}

TEST_F(TFileImportTest, AutoCueGetsWhatTheTildeLeft) {
    KESTROVA_REQUIRE_TOOLS("ffmpeg");
    SetImportOptions({fioTildeAsFadeOut});
    const std::string path = Make("Song~12.5.mp3", 20, "-c:a libmp3lame -b:a 32k");
    TRef<IFilePlaylistItem> item = Import(path);
    // The number after the tilde counts seconds back from the end. The item's own duration is used
    // because an MP3 need not decode to exactly 20 s.
    EXPECT_NEAR(item->GetCuePosition(ptFadeOut), item->GetDuration() - 12.5, 1e-6);
    EXPECT_EQ(TRecordingAutoCueEngine::calls, 1);
    // The fade out is already set, so the engine is asked only for the two positions still open.
    EXPECT_EQ(TRecordingAutoCueEngine::lastTypes, (TCuePositionTypes{ptCueIn, ptCueOut}));
}

TEST_F(TFileImportTest, DatabaseItemOfTheFileIsTheResult) {
    KESTROVA_REQUIRE_TOOLS("ffmpeg", "metaflac");
    const std::string path = Make("known.flac", 2);
    Run("metaflac --set-tag=TITLE=FromTags " + ShellQuote(path));
    // Has a title but no duration, so any step that ran on it after the lookup would show.
    auto known = New<TFilePlaylistItem>(Inst());
    known->SetFilename(path);
    known->SetTitle("FromDatabase");
    // The first database cannot look files up, the second knows no file item for it (a plain
    // item is not a file item), the third has it.
    std::vector<TRef<TLookupDatabase>> databases;
    for (int i = 0; i < 3; ++i)
        databases.push_back(New<TLookupDatabase>(Inst()));
    // It holds the right answer all the same, so only the missing capability keeps it from being
    // asked.
    databases[0]->capabilities = {};
    databases[0]->answer = TRef<IPlaylistItem>(known.get());
    databases[1]->answer = TRef<IPlaylistItem>(New<TDummyPlaylistItem>(Inst()).get());
    databases[2]->answer = TRef<IPlaylistItem>(known.get());
    auto list = New<TDatabaseList>(Inst());
    for (const auto& database : databases)
        list->Add(TRef<IInterface>(static_cast<IDatabase*>(database.get())));
    instance->SetDatabases(TRef<IDatabaseList>(list.get()));

    TFileImportTasks tasks = kAllTasks;
    tasks.Include(fitDatabaseLookup);
    TRef<IFilePlaylistItem> item = Import(path, tasks);
    // Compares addresses: the import must hand back the database's own object, not a copy.
    EXPECT_EQ(item.get(), static_cast<IFilePlaylistItem*>(known.get()));
    EXPECT_EQ(item->GetTitle(), "FromDatabase") << "nothing else is done to the database's item";
    EXPECT_DOUBLE_EQ(item->GetDuration(), 0);
    EXPECT_EQ(TRecordingAutoCueEngine::calls, 0);
    EXPECT_TRUE(databases[0]->askedFor.empty());
    EXPECT_EQ(databases[1]->askedFor, (std::vector<std::string>{path}));
    EXPECT_EQ(databases[2]->askedFor, (std::vector<std::string>{path}));

    // Without the task the databases are not asked and the file is read.
    TRef<IFilePlaylistItem> read = Import(path);
    // The first item is still held here, so a new item cannot have reused its address.
    EXPECT_NE(read.get(), item.get());
    EXPECT_EQ(read->GetTitle(), "FromTags");
    // Still the one entry from the first import.
    EXPECT_EQ(databases[2]->askedFor.size(), 1u);

    // No database that knows the file: the file is read.
    databases[2]->answer = nullptr;
    EXPECT_EQ(Import(path, tasks)->GetTitle(), "FromTags");
    instance->SetDatabases(nullptr);
}

TEST_F(TFileImportTest, FileTheDecoderCannotOpenStillGivesAnItem) {
    const std::string path = File("broken.flac");
    // Plain 'x' bytes have no FLAC header, so nothing can be read from the content and the title
    // falls back to the file name without its extension.
    WriteBytes(path, std::string(1000, 'x'));
    TRef<IFilePlaylistItem> item;
    EXPECT_NO_THROW(item = Import(path));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetTitle(), "broken");
    EXPECT_EQ(item->GetFilename(), path);
    const std::string mp3 = File("broken.mp3");
    WriteBytes(mp3, std::string(1000, 'x'));
    EXPECT_NO_THROW(Import(mp3));
}

TEST_F(TFileImportTest, NeighbouringCueSheetGivesTracks) {
    KESTROVA_REQUIRE_TOOLS("ffmpeg", "shntool");
    const std::string first = Make("one.wav", 2, "-ar 44100 -ac 2");
    const std::string second = Make("two.wav", 3, "-ar 44100 -ac 2");
    const std::string path = Make("mix.wav", 5, "-ar 44100 -ac 2");
    // The sheet is built from the lengths of the two parts, 2 + 3 = 5 s, which is why mix.wav is
    // made 5 s long. It lies beside the audio file as "mix.wav.cue", and each part becomes one
    // track.
    Run("shntool cue " + ShellQuote(first) + " " + ShellQuote(second) + " > " + ShellQuote(path + ".cue"));
    TRef<IFilePlaylistItem> item = Import(path);
    ASSERT_EQ(item->GetCueData()->GetCount(), 2);
}

TEST_F(TFileImportTest, FromFileImportsAudioFilesTheSameWay) {
    KESTROVA_REQUIRE_TOOLS("ffmpeg");
    const std::string path = Make("jingle.mp3", 1, "-c:a libmp3lame -b:a 32k");
    TRef<IPlaylistItem> viaFile = factory->CreatePlaylistItemFromFile(path, kAllTasks);
    TRef<IFilePlaylistItem> direct = Import(path);
    ASSERT_NE(Supports<IFilePlaylistItem>(viaFile), nullptr);
    // Comparing the XML covers whatever the items write out, not just a few chosen fields.
    EXPECT_EQ(viaFile->GetFilteredXML({}), direct->GetFilteredXML({}));
}

} // namespace
} // namespace kestrova::test
