#include "core/enum_config.h"
#include "support/memory_configuration.h"

#include <gtest/gtest.h>

namespace kestrova::test {

class EnumConfigTest : public ::testing::Test {
protected:
    TMemoryConfiguration& Config() { return *m_config; }
    TRef<TMemoryConfiguration> m_config = MakeRef<TMemoryConfiguration>();
};

TEST_F(EnumConfigTest, EmptySectionsGiveTheDefaults) {
    TGlobalOptions globals{goFadeOutEffectiveEnd, goOutroEOFWarning, goStartOnAir,
                           goNoLoggingOffAir, goSplashScreen};
    EXPECT_EQ(ReadGlobalOptions(Config(), "c", "Options", globals).Bits(), 234u);
    TFileImportOptions imports{fioImportComment,          fioImportTags,
                               fioTildeAsFadeOut,         fioStripWhitespace,
                               fioImportReplayGain,       fioReplayGainPreventClipping,
                               fioArtistTitleFromFilename};
    EXPECT_EQ(ReadFileImportOptions(Config(), "c", "Import", imports).Bits(), 7043u);
    TKestrovaFeatures features = AllEnumValues<TKestrovaFeature>();
    features.Exclude(kfDirectoryContextMenu);
    EXPECT_EQ(ReadKestrovaFeatures(Config(), "c", "Features", features).Bits(), 1919u);
}

TEST_F(EnumConfigTest, AMissingKeyTakesTheDefaultsMembershipAndOtherKeysAreUntouched) {
    Config().WriteString("c", "Options", "DebugMode", "on");
    Config().WriteString("c", "Options", "StartOnAir", "off");
    Config().WriteString("c", "Options", "Unrelated", "keep");
    auto read =
        ReadGlobalOptions(Config(), "c", "Options", TGlobalOptions{goStartOnAir, goSplashScreen});
    EXPECT_EQ(read, (TGlobalOptions{goDebugMode, goSplashScreen}));
    EXPECT_EQ(Config().KeyCount("c", "Options"), 3u);
    EXPECT_EQ(Config().Value("c", "Options", "Unrelated"), "keep");
}

TEST_F(EnumConfigTest, WritingWritesEveryKeyAsOnOrOff) {
    WriteGlobalOptions(Config(), "c", "Options", TGlobalOptions{goCompat3x});
    EXPECT_EQ(Config().KeyCount("c", "Options"), 12u);
    EXPECT_EQ(Config().Value("c", "Options", "Compat3x"), "on");
    EXPECT_EQ(Config().Value("c", "Options", "StartNextEffectiveEnd"), "off");
    EXPECT_EQ(ReadGlobalOptions(Config(), "c", "Options", AllEnumValues<TGlobalOption>()),
              TGlobalOptions{goCompat3x});
    TPlayerControlOptions player{poAutoLoad, poResetHook};
    WritePlayerControlOptions(Config(), "c", "Player", player);
    EXPECT_EQ(ReadPlayerControlOptions(Config(), "c", "Player", {}), player);
}

TEST_F(EnumConfigTest, ItemTypeSets) {
    const auto full = AllEnumValues<TPlaylistItemType>();
    const TPlaylistItemTypes fallback{pitNews};
    WritePlaylistItemTypes(Config(), "c", "S", "Types", full, full);
    EXPECT_EQ(Config().Value("c", "S", "Types"), "All");
    EXPECT_EQ(ReadPlaylistItemTypes(Config(), "c", "S", "Types", fallback), fallback);
    EXPECT_EQ(ReadPlaylistItemTypes(Config(), "c", "S", "Missing", fallback), fallback);

    WritePlaylistItemTypes(Config(), "c", "S", "Types", {}, full);
    EXPECT_EQ(Config().Value("c", "S", "Types"), "");
    EXPECT_TRUE(ReadPlaylistItemTypes(Config(), "c", "S", "Types", fallback).Empty());

    WritePlaylistItemTypes(Config(), "c", "S", "Types", {pitJingle, pitMusic}, full);
    EXPECT_EQ(Config().Value("c", "S", "Types"), "Music,Jingle");
    Config().WriteString("c", "S", "Types", "music, JINGLE");
    EXPECT_EQ(ReadPlaylistItemTypes(Config(), "c", "S", "Types", fallback),
              (TPlaylistItemTypes{pitMusic, pitJingle}));
}

TEST_F(EnumConfigTest, CuePositionSetsAndPlayerCommands) {
    WriteCuePositionTypes(Config(), "c", "S", "Cues", {ptCueIn, ptFadeOut});
    EXPECT_EQ(Config().Value("c", "S", "Cues"), "CueIn,FadeOut");
    EXPECT_EQ(ReadCuePositionTypes(Config(), "c", "S", "Cues", {}),
              (TCuePositionTypes{ptCueIn, ptFadeOut}));
    EXPECT_EQ(ReadCuePositionTypes(Config(), "c", "S", "Missing", {ptAnchor}),
              TCuePositionTypes{ptAnchor});

    WritePlayerCommand(Config(), "c", "S", "Command", pcStartFadeOut);
    EXPECT_EQ(Config().Value("c", "S", "Command"), "StartFadeOut");
    EXPECT_EQ(ReadPlayerCommand(Config(), "c", "S", "Command", pcNone), pcStartFadeOut);
    Config().WriteString("c", "S", "Command", "Jump");
    EXPECT_EQ(ReadPlayerCommand(Config(), "c", "S", "Command", pcStop), pcStop);
    EXPECT_EQ(ReadPlayerCommand(Config(), "c", "S", "Missing", pcReset), pcReset);
}

} // namespace kestrova::test
