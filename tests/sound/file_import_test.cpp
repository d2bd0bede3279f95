// The factory's import of audio files into file items, on real files: which steps run for which
// tasks, and what each step leaves on the item.

#include "core/contracts/auto_cue_engine.h"
#include "sound/sound_file_probe.h"
#include "support/file_item_fixture.h"

namespace kestrova::test {
namespace {

// The engine a test registers: remembers the positions it was asked for.
class TRecordingAutoCueEngine : public TInstanceObject, public virtual IAutoCueEngine {
    KESTROVA_CLASS(TRecordingAutoCueEngine)
public:
    using TInstanceObject::TInstanceObject;
    void PerformAutoCueSelective(const TRef<IFilePlaylistItem>&, TCuePositionTypes iTypes) override {
        lastTypes = iTypes;
        ++calls;
    }
    static inline TCuePositionTypes lastTypes;
    static inline int calls = 0;
};
KESTROVA_CLASS_IMPL(TRecordingAutoCueEngine)

const TFileImportTasks kAllTasks{fitKMD, fitTags, fitNativeTags, fitDuration, fitTilde, fitAutoCue};

class TFileImportTest : public TFileItemFixture {
protected:
    void SetUp() override {
        TFileItemFixture::SetUp();
        RegisterSoundLibrary();
        factory->RegisterClass(IAutoCueEngine::IID, GetFactoryClass(TRecordingAutoCueEngine::Class()), 0);
        TRecordingAutoCueEngine::calls = 0;
    }
    std::string Make(const std::string& name, double seconds, const std::string& extra = "") {
        const std::string path = File(name);
        Run("ffmpeg -y -loglevel error -f lavfi -i sine=frequency=440:duration=" + std::to_string(seconds) +
            " -ac 1 -ar 8000 " + extra + " " + ShellQuote(path));
        return path;
    }
    TRef<IFilePlaylistItem> Import(const std::string& path, TFileImportTasks tasks = kAllTasks) {
        return factory->CreateFilePlaylistItem(path, tasks);
    }
};

TEST_F(TFileImportTest, TaggedFlacGivesTitleArtistsAndDuration) {
    KESTROVA_REQUIRE_TOOLS("ffmpeg", "metaflac");
    const std::string path = Make("tagged.flac", 2);
    Run("metaflac --set-tag=TITLE=Tune --set-tag=ARTIST=Anna " + ShellQuote(path));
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
    Run("mid3v2 -t Other --TXXX " + ShellQuote("Kestrova:<Item Class=\"File\"><Title>Stored</Title></Item>") +
        " " + ShellQuote(path));
    TRef<IFilePlaylistItem> item = Import(path);
    EXPECT_EQ(item->GetTitle(), "Stored");
    EXPECT_DOUBLE_EQ(item->GetDuration(), 0) << "the duration step is skipped";
}

TEST_F(TFileImportTest, SidecarMakesTheItemComplete) {
    KESTROVA_REQUIRE_TOOLS("ffmpeg", "metaflac");
    SetImportOptions({fioTildeAsFadeOut});
    const std::string path = Make("Song~1.flac", 3);
    Run("metaflac --set-tag=TITLE=FromTags " + ShellQuote(path));
    WriteBytes(path + ".kmd", "<Item Class=\"File\"><Title>FromSidecar</Title></Item>");
    TRef<IFilePlaylistItem> item = Import(path);
    EXPECT_EQ(item->GetTitle(), "FromSidecar");
    EXPECT_DOUBLE_EQ(item->GetDuration(), 0);
    EXPECT_DOUBLE_EQ(item->GetCuePosition(ptFadeOut), 0);
}

TEST_F(TFileImportTest, CueNumbersOfTheNameReplaceAutoCue) {
    KESTROVA_REQUIRE_TOOLS("ffmpeg");
    const std::string path = Make("Song [100-20-50-0].wav", 200);
    TRef<IFilePlaylistItem> item = Import(path);
    EXPECT_EQ(item->GetTitle(), "Song");
    EXPECT_DOUBLE_EQ(item->GetCuePosition(ptCueIn), 10);
    EXPECT_DOUBLE_EQ(item->GetCuePosition(ptRamp1), 2);
    EXPECT_NEAR(item->GetCuePosition(ptStartNext), 195, 1e-6);
    EXPECT_EQ(TRecordingAutoCueEngine::calls, 0);
}

TEST_F(TFileImportTest, AutoCueGetsWhatTheTildeLeft) {
    KESTROVA_REQUIRE_TOOLS("ffmpeg");
    SetImportOptions({fioTildeAsFadeOut});
    const std::string path = Make("Song~12.5.mp3", 20, "-c:a libmp3lame -b:a 32k");
    TRef<IFilePlaylistItem> item = Import(path);
    EXPECT_NEAR(item->GetCuePosition(ptFadeOut), item->GetDuration() - 12.5, 1e-6);
    EXPECT_EQ(TRecordingAutoCueEngine::calls, 1);
    EXPECT_EQ(TRecordingAutoCueEngine::lastTypes, (TCuePositionTypes{ptCueIn, ptCueOut}));
}

TEST_F(TFileImportTest, FileTheDecoderCannotOpenStillGivesAnItem) {
    const std::string path = File("broken.flac");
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
    EXPECT_EQ(viaFile->GetFilteredXML({}), direct->GetFilteredXML({}));
}

} // namespace
} // namespace kestrova::test
