#include "core/exceptions.h"
#include "core/file_name_rules.h"

#include <gtest/gtest.h>

namespace kestrova::test {
namespace {

const TFileImportOptions kArtistTitle{fioArtistTitleFromFilename};

struct TNameCase {
    std::string baseName;
    TFileImportOptions options;
    std::string title;
    std::vector<std::string> artists;
    std::optional<TFileNameCueNumbers> numbers;
};

TEST(FileNameRulesTest, TitleArtistsAndCueNumbersFromTheName) {
    const TNameCase cases[] = {
        {"Artist - Title", kArtistTitle, "Title", {"Artist"}, {}},
        {"Artist -- Title~12", kArtistTitle, "Title", {"Artist"}, {}},
        // The greedy group takes the rest: no "Year" attribute ever comes from this form.
        {"Artist - Title - 1999", kArtistTitle, "1999", {"Artist - Title"}, {}},
        {"Song [100-20-50-0]", kArtistTitle, "Song", {}, TFileNameCueNumbers{100, 20, 50, 0}},
        {"Artist - Title [10-0-0-0]",
         kArtistTitle,
         "Title",
         {"Artist"},
         TFileNameCueNumbers{10, 0, 0, 0}},
        {"07 (Artist) Title", kArtistTitle, "Title", {"Artist"}, {}},
        // "\?" is a literal "?": a number after "(Artist)" stays in the title.
        {"(Artist) 07 Title", kArtistTitle, "07 Title", {"Artist"}, {}},
        {"(Artist) 24 Hours", kArtistTitle, "24 Hours", {"Artist"}, {}},
        {"Plain", kArtistTitle, "Plain", {}, {}},
        {"Artist - Title", {}, "Artist - Title", {}, {}},
        {"Song [100-20-50-0]", {}, "Song [100-20-50-0]", {}, {}},
    };
    for (const TNameCase& c : cases) {
        for (const std::string& folder : {std::string(), std::string("/music/in/")}) {
            TFileNameInfo info = ParseFileName(folder + c.baseName + ".mp3", c.options);
            SCOPED_TRACE(folder + c.baseName);
            EXPECT_EQ(info.Title, c.title);
            EXPECT_EQ(info.Artists, c.artists);
            EXPECT_EQ(info.Year, "");
            EXPECT_EQ(info.CueNumbers, c.numbers);
            EXPECT_EQ(info.ExternalID, "");
        }
    }
}

TEST(FileNameRulesTest, ExternalIDIsTheBaseName) {
    TFileNameInfo info = ParseFileName("/music/Artist - Title.flac", {fioFilenameAsExternalID});
    EXPECT_EQ(info.ExternalID, "Artist - Title");
    EXPECT_EQ(info.Title, "Artist - Title");
    info = ParseFileName("/music/Artist - Title.flac",
                         {fioFilenameAsExternalID, fioArtistTitleFromFilename});
    EXPECT_EQ(info.ExternalID, "Artist - Title");
    EXPECT_EQ(info.Title, "Title");
}

TEST(FileNameRulesTest, ACueNumberBeyond32BitsIsAConversionError) {
    EXPECT_THROW(ParseFileName("Song [99999999999-0-0-0].wav", kArtistTitle), EConvertError);
}

TEST(FileNameRulesTest, CuePlacementByTheFourthNumber) {
    struct TCase {
        TFileNameCueNumbers numbers;
        TTimeValue duration;
        std::vector<TCuePlacement> expected;
    };
    const TCase cases[] = {
        {{100, 20, 50, 0}, 200, {{ptCueIn, 10.0}, {ptRamp1, 2.0}, {ptStartNext, 195.0}}},
        {{100, 20, 50, 5}, 200, {{ptCueIn, 10.0}, {ptRamp1, 2.0}, {ptFadeOut, 195.0}}},
        {{100, 20, 50, 1}, 200, {{ptCueIn, 10.0}, {ptRamp1, 2.0}, {ptFadeOut, 195.0}}},
        {{100, 20, 50, 9}, 200, {{ptCueIn, 10.0}, {ptRamp1, 2.0}, {ptFadeOut, 195.0}}},
        {{100, 20, 50, 10}, 200, {{ptCueIn, 10.0}, {ptRamp1, 2.0}, {ptCueOut, 195.0}}},
        {{100, 20, 50, 11}, 200, {{ptCueIn, 10.0}, {ptRamp1, 2.0}}},
        {{100, 20, 0, 0}, 200, {{ptCueIn, 10.0}, {ptRamp1, 2.0}}},
        {{100, 20, 50, 0}, 0, {{ptCueIn, 10.0}, {ptRamp1, 2.0}}},
        {{0, 0, 2500, 0}, 200, {{ptCueIn, 0.0}, {ptRamp1, 0.0}, {ptStartNext, 0.0}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.numbers.a << "-" << c.numbers.b << "-" << c.numbers.c
                                          << "-" << c.numbers.d << " over " << c.duration);
        EXPECT_EQ(PlaceFileNameCues(c.numbers, c.duration), c.expected);
    }
}

TEST(FileNameRulesTest, CueNumbersLeaveNothingToTheAutomaticDetection) {
    TFileNameInfo plain = ParseFileName("Song.wav", kArtistTitle);
    EXPECT_EQ(AutoCueTypesAfterFileName(plain, {}),
              (TCuePositionTypes{ptCueIn, ptFadeOut, ptCueOut}));
    EXPECT_EQ(AutoCueTypesAfterFileName(plain, {ptFadeOut, ptStartNext}),
              (TCuePositionTypes{ptCueIn, ptCueOut}));
    TFileNameInfo numbered = ParseFileName("Song [100-20-50-0].wav", kArtistTitle);
    EXPECT_TRUE(AutoCueTypesAfterFileName(numbered, {}).Empty());
}

} // namespace
} // namespace kestrova::test
