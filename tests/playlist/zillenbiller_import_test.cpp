#include "core/locale_guard.h"
#include "core/format.h"
#include "foreign_storage_fixture.h"

namespace kestrova::test {
namespace {

class ZillenbillerImportTest : public TForeignStorageFixture {
protected:
    void SetUp() override {
        TForeignStorageFixture::SetUp();
        config->WriteString("Kestrova", "Zillenbiller", "MusicFolder", "/m");
    }

    // The fixture's description plus the artists, the duration and, for files, the cue
    // positions a Zillenbiller line carries.
    static std::string Summary(const TRef<IPlaylistItem>& item) {
        std::string text = DescribeItem(item) + Format(" artists \"%s\" duration %g",
                                                       item->GetArtistsString(),
                                                       item->GetDuration());
        if (Supports<IFilePlaylistItem>(item))
            text += Format(" ramp %g in %g out %g", item->GetCuePosition(ptRamp1),
                           item->GetCuePosition(ptCueIn), item->GetCuePosition(ptFadeOut));
        return text;
    }
    std::vector<std::string> Summaries(const TRef<IPlaylist>& playlist) {
        std::vector<std::string> result;
        for (int32_t i = 0; i < playlist->GetCount(); ++i)
            result.push_back(Summary(playlist->GetItem(i)));
        return result;
    }

    // A commercial spot line: a number, the title in characters 11 to 25, a length, the file
    // from character 37.
    static std::string Spot(const std::string& title15, const std::string& file) {
        return "  1       " + title15 + " 00:00:01  " + file;
    }
};

const std::vector<std::string> kMorning = {
    "Dummy \"Top of the hour\" colour #00FF00 hard 06:00:00 artists \"06:00:00\" duration 210",
    "File \"Title\" file /m/0012/07.mp3 artists \"Artist\" duration 225 ramp 15 in 62.35 out "
    "200.5",
    "File \"id\" colour #FFFF00 file C:/Jingles/id.mp3 artists \"\" duration 12 ramp 5 in 0 out "
    "11.5",
    "Dummy \"\" artists \"?\" duration 0",
    "Dummy \"garbage\" artists \"?\" duration 0",
};

TEST_F(ZillenbillerImportTest, EachLineGivesTheItemOfItsPattern) {
    Fixture("morning.pl1");
    EXPECT_EQ(Summaries(Load("morning.pl1")), kMorning);
}

// Fixed formats are read by their digits: neither the locale nor the 3.x compatibility mode,
// under which a plain number is a count of 100-ns units, changes a time or the intro.
TEST_F(ZillenbillerImportTest, LocaleAndCompatibilityModeChangeNothing) {
    Fixture("morning.pl1");
    for (const char* locale : {"C", "de_DE.UTF-8"}) {
        TLocaleGuard guard(locale);
        KESTROVA_REQUIRE_LOCALE(guard);
        for (bool compat : {false, true}) {
            instance->SetOptions(compat ? TGlobalOptions{goCompat3x} : TGlobalOptions{});
            EXPECT_EQ(Summaries(Load("morning.pl1")), kMorning) << locale << " " << compat;
        }
    }
    instance->SetOptions({});
}

TEST_F(ZillenbillerImportTest, CommercialBlocksArePlacedByTheCalculatedStartTimes) {
    KESTROVA_REQUIRE_TOOL("sox");
    ASSERT_TRUE(MakeWav("spots/first.wav", 2));
    ASSERT_TRUE(MakeWav("spots/café.wav", 3));
    // Each block header's own file name matches in any case; hour.pl1 plays music from
    // 06:03:30 on in items of 299 s.
    for (const std::string commercials : {"show.sa1", "show.SA1"}) {
        SCOPED_TRACE(commercials);
        std::filesystem::remove_all(File("show.sa1"));
        std::filesystem::remove_all(File("show.SA1"));
        Fixture("hour.pl1", "show.PL1");
        WriteList(commercials,
                  {"06:15 Block A 06:18", Spot("First spot     ", File("spots/first.wav")),
                   // Characters, not bytes, are counted: "é" and "ü" take two bytes each.
                   Spot("Café Müller    ", File("spots/café.wav")), "  1       Short", "",
                   "a stray line outside any block", "23:00 Late 23:05",
                   Spot("Late spot      ", File("spots/first.wav"))});
        std::vector<std::string> expected = {
            "Dummy \"Top of the hour\" colour #00FF00 hard 06:00:00",
            "File \"One\" file /m/0001/01.mp3",
            "File \"Two\" file /m/0001/02.mp3",
            "File \"Three\" file /m/0001/03.mp3",
            "Container \"Block A\" colour #FF0000",
            "  File \"First spot\" file " + File("spots/first.wav"),
            "  File \"Café Müller\" file " + File("spots/café.wav"),
            "  File \"Short\" file ",
            "File \"Four\" file /m/0001/04.mp3",
            "File \"Five\" file /m/0001/05.mp3",
            "Container \"Late\" colour #FF0000",
            "  File \"Late spot\" file " + File("spots/first.wav"),
        };
        TRef<IPlaylist> playlist = Load("show.PL1");
        EXPECT_EQ(Describe(playlist), expected);
        ASSERT_EQ(playlist->GetCount(), 8);
        TRef<IPlaylistItem> block = playlist->GetItem(4);
        EXPECT_EQ(block->GetTiming(), timSoft);
        EXPECT_EQ(FormatDateTimeEx("hh:nn:ss", block->GetFixTime()), "06:15:00");
    }
}

// Music and jingle lines carry everything the item needs, so their files are not read and a
// metadata sidecar beside them is left alone; spots are read with their sidecars.
TEST_F(ZillenbillerImportTest, MusicAndJingleFilesAreNotReadButSpotsAre) {
    KESTROVA_REQUIRE_TOOL("sox");
    config->WriteString("Kestrova", "Zillenbiller", "MusicFolder", folder.Path());
    for (const char* name : {"0012/07.wav", "jingles/id.wav", "spots/ad.wav"}) {
        ASSERT_TRUE(MakeWav(name)) << name;
        TRef<IPlaylistItem> item = FileItem(File(name));
        item->SetComment("from the sidecar");
        Supports<IFilePlaylistItem>(item)->SaveKMD();
        // The music line names an ".mp3": the sidecar goes beside that name.
        if (std::string(name) == "0012/07.wav")
            std::filesystem::rename(File("0012/07.wav.kmd"), File("0012/07.mp3.kmd"));
    }
    WriteList("show.pl1",
              {"06:00:00M---",
               "06:00:10D-M-0012-07\t<03:45>\t15\t(01:02:35 - 03:20:50)\tArtist\tTitle",
               "06:04:00D-B\t<00:12>\t05\t(00:00:00 - 00:11:50)\t" + File("jingles/id.wav")});
    WriteList("show.sa1", {"06:15 Block 06:18", Spot("Ad             ", File("spots/ad.wav"))});
    TRef<IPlaylist> playlist = Load("show.pl1");
    ASSERT_EQ(playlist->GetCount(), 4);
    TRef<IPlaylist> spots = Supports<IContainerPlaylistItem>(playlist->GetItem(3))->GetPlaylist();
    ASSERT_EQ(spots->GetCount(), 1);
    const std::vector<std::pair<TRef<IPlaylistItem>, std::string>> expected = {
        {playlist->GetItem(1), ""}, {playlist->GetItem(2), ""}, {spots->GetItem(0), "from the sidecar"}};
    for (const auto& [item, comment] : expected)
        EXPECT_EQ(item->GetComment(), comment) << DescribeItem(item);
}

// An item that can no longer start before the next fixed time is skipped over: the block goes
// before the next item that really starts after it.
TEST_F(ZillenbillerImportTest, ABlockIsNotPlacedBeforeAnOverflowingItem) {
    // One ends at 06:08:29; Two starts before 06:09, Three only after the hour's 06:10 mark.
    Fixture("overflow.pl1", "show.pl1");
    WriteList("show.sa1", {"06:09 Block B 06:12", Spot("Spot           ", "/spots/b.wav")});
    TRef<IPlaylist> playlist = Load("show.pl1");
    EXPECT_EQ(Describe(playlist), (std::vector<std::string>{
                                      "Dummy \"Top of the hour\" colour #00FF00 hard 06:00:00",
                                      "File \"One\" file /m/0001/01.mp3",
                                      "File \"Two\" file /m/0001/02.mp3",
                                      "File \"Three\" file /m/0001/03.mp3",
                                      "Container \"Block B\" colour #FF0000",
                                      "  File \"Spot\" file /spots/b.wav",
                                      "Dummy \"Top of the hour\" colour #00FF00 hard 06:10:00",
                                  }));
    ASSERT_EQ(playlist->GetCount(), 6);
    EXPECT_TRUE(playlist->GetMetadata(3)->GetStatusFlags().Contains(pisfOverflow));
}

TEST_F(ZillenbillerImportTest, ProgressStepsOncePerLineAndAMissingFileRaises) {
    Fixture("morning.pl1");
    auto progress = MakeRef<TScriptedProgress>();
    auto importer = New<TZillenbillerPlaylistImporter>(Inst());
    TRef<IPlaylist> playlist =
        importer->LoadPlaylist(File("morning.pl1"), nullptr, TRef<IProgressIndicator>(progress.get()));
    EXPECT_EQ(playlist->GetCount(), 5);
    EXPECT_EQ(progress->max, 5);
    EXPECT_EQ(progress->steps, 5);
    EXPECT_EQ(progress->starts, 1);
    EXPECT_EQ(progress->stops, 1);
    EXPECT_THROW(importer->LoadPlaylist(File("missing.pl1"), nullptr, nullptr), Exception);
}

} // namespace
} // namespace kestrova::test
