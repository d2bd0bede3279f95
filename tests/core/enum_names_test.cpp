#include "core/enum_names.h"
#include "locale_guard.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace kestrova::test {

namespace {

template <class E> void ExpectNamesRoundTrip() {
    for (size_t i = 0; i < EnumCount<E>(); ++i) {
        auto value = static_cast<E>(i);
        std::string name = GetEnumNameWithoutPrefix(value);
        EXPECT_FALSE(name.empty());
        EXPECT_EQ(StrToEnum(name, static_cast<E>(EnumCount<E>())), value) << name;
    }
}

} // namespace

TEST(EnumNamesTest, EveryStoredNameReadsBack) {
    ExpectNamesRoundTrip<TPlaylistItemType>();
    ExpectNamesRoundTrip<TPlaylistItemState>();
    ExpectNamesRoundTrip<TCuePositionType>();
    ExpectNamesRoundTrip<TPlayerState>();
    ExpectNamesRoundTrip<TPlaybackState>();
    ExpectNamesRoundTrip<TPlaylistItemCategory>();
    ExpectNamesRoundTrip<TPlayerCommand>();
    ExpectNamesRoundTrip<TKestrovaFeature>();
    ExpectNamesRoundTrip<TGlobalOption>();
    ExpectNamesRoundTrip<TFileImportOption>();
    ExpectNamesRoundTrip<TEngineOption>();
    ExpectNamesRoundTrip<TPlayerControlOption>();
    ExpectNamesRoundTrip<TPlaybackControlOption>();
    ExpectNamesRoundTrip<TCartwallControlOption>();
    ExpectNamesRoundTrip<TFileManagementOption>();
    ExpectNamesRoundTrip<TPlaylistItemOption>();
    ExpectNamesRoundTrip<TPlaylistItemFlag>();
    ExpectNamesRoundTrip<TRepositoryItem>();
    ExpectNamesRoundTrip<TTiming>();
    ExpectNamesRoundTrip<TAutoFillMethod>();
    ExpectNamesRoundTrip<TStandardActionList>();
    ExpectNamesRoundTrip<TLogCategory>();
    ExpectNamesRoundTrip<TDefaultDirectory>();
    ExpectNamesRoundTrip<TPlaylistItemCapability>();
    ExpectNamesRoundTrip<TPlaylistItemData>();
    ExpectNamesRoundTrip<TPlaylistItemStatusFlag>();
    ExpectNamesRoundTrip<TStartTimeType>();
    ExpectNamesRoundTrip<TCalculatedDurationType>();
}

TEST(EnumNamesTest, SpotValuesAndCaseSensitiveReading) {
    EXPECT_EQ(EnumCount<TPlaylistItemType>(), 30u);
    EXPECT_EQ(EnumCount<TPlayerControlOption>(), 21u);
    EXPECT_EQ(EnumCount<TDefaultDirectory>(), 17u);
    // Bit number = position: these sets are stored and exchanged as numbers.
    EXPECT_EQ(EnumCount<TPlaylistItemData>(), 21u);
    EXPECT_EQ(TPlaylistItemDataFilter{pidCustomizationFlag}.Bits(), 1u << 20);
    EXPECT_EQ(TPlaylistItemDataFilter{pidExternalID}.Bits(), 1u << 18);
    EXPECT_EQ(TPlaylistItemStatusFlags{pisfRealtime}.Bits(), 1u << 8);
    EXPECT_EQ(TPlaylistItemCapabilities{picPersistentCueData}.Bits(), 1u << 4);
    EXPECT_EQ(EnumCount<TStartTimeType>(), 4u);
    EXPECT_EQ(EnumCount<TCalculatedDurationType>(), 3u);
    EXPECT_EQ(PlaylistItemTypeToStr(pitStationID), "StationID");
    EXPECT_EQ(PlayerStateToStr(psFlashEOF), "FlashEOF");
    EXPECT_EQ(PlaybackControlOptionToStr(plcoAllowAutomation), "AllowAutomation");
    EXPECT_EQ(DefaultDirectoryToStr(ddSchedulerSaveList), "SchedulerSaveList");
    EXPECT_EQ(StrToPlaylistItemType("music", pitOther), pitOther);
    EXPECT_EQ(StrToPlaylistItemType("Music", pitOther), pitMusic);
    EXPECT_EQ(StrToTiming("Soft", timNormal), timSoft);
    EXPECT_EQ(CuePositionTypeToUpperStr(ptCueIn), "CUEIN");
    EXPECT_EQ(CuePositionTypeToUpperStr(ptStartNext), "STARTNEXT");
}

TEST(EnumCaptionsTest, CaptionsInEnglish) {
    EXPECT_EQ(PlaylistItemTypeCaption(pitCustom3), "Custom 3");
    EXPECT_EQ(PlaylistItemTypeCaption(pitUnknown), "(not set)");
    EXPECT_EQ(PlaylistItemTypeCaption(pitEffect), "Sound Effect");
    EXPECT_EQ(GlobalOptionCaption(static_cast<TGlobalOption>(12)), "???");
    EXPECT_EQ(GlobalOptionCaption(goCompat3x), "Kestrova 3.x compatibility mode");
    EXPECT_EQ(PlayerCommandCaption(pcStartPauseStop), "START/PAUSE/STOP");
    EXPECT_EQ(PlayerCommandCaption(pcNone), "(none)");
    EXPECT_EQ(CuePositionTypeCaption(ptHookFade), "Hook Fade");
    EXPECT_EQ(TimingCaption(timExcluded), "Excluded from backtiming");
    EXPECT_EQ(LogCategoryCaption(lcInfo), "Information");
    EXPECT_EQ(StandardActionListCaption(salPFLOff), "When PFL output is stopped");
}

// A catalogue compiled by msgfmt and the messages locale de_DE.UTF-8: captions are translated,
// the command words and the stored names are not.
TEST(EnumCaptionsTest, CaptionsThroughTheCatalogue) {
    {
        KESTROVA_USE_GERMAN_CATALOGUE(german);
        EXPECT_EQ(PlaylistItemTypeCaption(pitMusic), "Musik");
        EXPECT_EQ(PlaylistItemTypeCaption(pitCustom2), "Eigene 2");
        EXPECT_EQ(PlayerCommandCaption(pcNone), "(keiner)");
        EXPECT_EQ(PlayerCommandCaption(pcStartPauseStop), "START/PAUSE/STOP");
        EXPECT_EQ(PlaylistItemTypeToStr(pitMusic), "Music");
    }
    EXPECT_EQ(PlaylistItemTypeCaption(pitMusic), "Music");
}

} // namespace kestrova::test
