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
