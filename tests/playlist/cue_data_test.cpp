/*
 * Checks how track and marker cue items, and the list that holds them, turn into text and back.
 * Tracks go through XML and, inside a list, through the value tree, and their position, artists
 * and title are compared after loading. Markers are treated differently: one can be read on its
 * own, but a list passes over them on load and writing one throws.
 */
#include "cueable_test_support.h"
#include "playlist/cue_data/cue_data.h"
#include "playlist/cue_data/marker_cue_data_item.h"

namespace kestrova::test {

namespace {

class CueDataTest : public TCueableFixture {};

} // namespace

TEST_F(CueDataTest, ATrackIsWrittenWithItsArtistsAndTitle) {
    auto track = NewTrack(12.5, {"A", "B"}, "T");
    ExpectGolden("track_cue_data_item.xml", track->GetXMLUTF8(ofIndent));
    EXPECT_FALSE(Has(NewTrack(1, {"A"}, "")->GetXMLUTF8(ofNone), "Title"));

    auto loaded = New<TTrackCueDataItem>(Inst());
    // Put in before loading to show that the artists are replaced: appending would give old/A/B.
    loaded->GetArtists()->Add("old");
    loaded->LoadFromXML(LoadXMLString(track->GetXMLUTF8(ofNone))->DocumentElement());
    EXPECT_EQ(loaded->GetPosition(), 12.5);
    EXPECT_EQ(loaded->GetArtistsString(), "A/B");
    EXPECT_EQ(loaded->GetTitle(), "T");
}

TEST_F(CueDataTest, ParametersOfTracksAndMarkers) {
    struct TCase {
        std::vector<std::string> artists;
        std::string title;
        std::string parameters;
    };
    // Artists are joined with a slash, and " - " appears only when both sides have text. An empty
    // artist is skipped, so A, empty, B gives A/B and not A//B.
    const TCase cases[] = {
        {{"A", "B"}, "T", "A/B - T"},
        {{}, "T", "T"},
        {{"A", "B"}, "", "A/B"},
        {{"A", "", "B"}, "T", "A/B - T"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NewTrack(0, c.artists, c.title)->GetParameters(), c.parameters) << c.title;
    auto marker = New<TMarkerCueDataItem>(Inst(), 3.0, ptCueIn);
    EXPECT_EQ(marker->GetParameters(), "Cue In");
    EXPECT_EQ(marker->GetDescription(), "Cue Marker");
    EXPECT_EQ(NewTrack(0, {}, "")->GetDescription(), "Track Marker");
}

TEST_F(CueDataTest, TheListSkipsMarkersAndAMarkerIsNeverWritten) {
    auto cueData = New<TCueData>(Inst());
    // One of the two entries is kept: the marker at 90 is dropped without an error, and the track
    // after it still loads.
    cueData->LoadFromXML(LoadXMLString(R"(<CueData>
        <CueDataItem Class="Marker" Type="StartNext" Position="90.000"/>
        <CueDataItem Position="12.500" Class="Track"><Title>T</Title></CueDataItem>
    </CueData>)")
                             ->DocumentElement());
    ASSERT_EQ(cueData->GetCount(), 1);
    EXPECT_EQ(Supports<ITrackCueDataItem>(cueData->GetItem(0))->GetTitle(), "T");

    auto marker = New<TMarkerCueDataItem>(Inst(), 3.0, ptFadeOut);
    EXPECT_THROW(marker->GetXMLUTF8(ofNone), ELogicError);
    // An unknown Type leaves the type as it was, here ptFadeOut from the constructor; the known
    // one after it replaces the type.
    marker->LoadFromXML(LoadXMLString(R"(<CueDataItem Class="Marker" Type="Nope" Position="4"/>)")
                            ->DocumentElement());
    EXPECT_EQ(marker->GetPositionType(), ptFadeOut);
    marker->LoadFromXML(LoadXMLString(R"(<CueDataItem Class="Marker" Type="Outro" Position="4"/>)")
                            ->DocumentElement());
    EXPECT_EQ(marker->GetPositionType(), ptOutro);
    EXPECT_EQ(marker->GetPosition(), 4.0);
}

TEST_F(CueDataTest, TheValueTreeKeepsPositionArtistsAndTitle) {
    auto cueData = New<TCueData>(Inst());
    cueData->Add(IBaseList::TItem(NewTrack(65.5, {"A", "B"}, "T").get()));
    const std::string json = cueData->Save()->AsJSon(false, false);
    EXPECT_EQ(json, R"({"Items":[{"Class":"Track","Artists":["A","B"],"Position":65.5,"Title":"T"}]})");

    auto loaded = New<TCueData>(Inst());
    loaded->Load(cueData->Save());
    ASSERT_EQ(loaded->GetCount(), 1);
    auto track = Supports<ITrackCueDataItem>(loaded->GetItem(0));
    EXPECT_EQ(track->GetPosition(), 65.5);
    EXPECT_EQ(track->GetParameters(), "A/B - T");
}

} // namespace kestrova::test
