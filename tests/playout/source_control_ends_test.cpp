// How a playing item ends without a cue: the source runs to its own end, or a fade runs out.
// The end of an item at its cue-out is in source_control_test.cpp.

#include "support/source_control_fixture.h"

namespace kestrova::test {
namespace {

struct TEndCase {
    const char* name;
    TSourceControlOptions options;
    bool fadeByHand;                 // at 20 over the item's 2 s fade; else played from 27 to 30
    TSourceControlState state;       // after the end
    bool sourcePlaying;
    TTimeValue positionFrom, positionTo;
    std::vector<double> eofDurations; // the playback durations posted with "SOURCECONTROL_EOF"
};

class SourceControlEndTest : public SourceControlFixture {};

TEST_F(SourceControlEndTest, TheSourcesOwnEndAndAFadeThatRunsOut) {
    const std::vector<TEndCase> cases = {
        {"end of file", {}, false, scsEOF, false, 30, 30, {3}},
        {"end of file, rewinding", {scoAutoRewind}, false, scsStopped, false, 2, 2, {3}},
        {"end of file, looping", {scoLoop}, false, scsPlaying, true, 2.5, 3.5, {}},
        {"fade ran out", {}, true, scsEOF, false, 22, 22.05, {2}},
        {"fade ran out, rewinding", {scoAutoRewind}, true, scsStopped, false, 2, 2, {2}},
        {"fade ran out, looping", {scoLoop}, true, scsEOF, false, 22, 22.05, {2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TRef<IPlaylistItem> item = Silence(30, {{ptCueIn, 2}});
        item->SetFadeDuration(2);
        auto control = Control(item);
        control->SetOptions(c.options);
        control->SetPosition(c.fadeByHand ? 20 : 27);
        control->Play();
        const TDateTime started = control->GetStartTime();
        if (c.fadeByHand) control->FadeOut();
        ClearPosted();
        Advance(4000, 10); // the source sees the clock at each step

        EXPECT_EQ(control->GetState(), c.state);
        EXPECT_EQ(control->IsPlaying(), c.sourcePlaying);
        EXPECT_GE(control->GetPosition(), c.positionFrom);
        EXPECT_LE(control->GetPosition(), c.positionTo);
        EXPECT_EQ(control->GetStartTime(), started);
        std::vector<std::vector<TVariant>> eof = DataOf("SOURCECONTROL_EOF");
        ASSERT_EQ(eof.size(), c.eofDurations.size());
        for (size_t i = 0; i < eof.size(); ++i)
            EXPECT_NEAR(eof[i][0].AsDouble(), c.eofDurations[i], 0.02);
        control->Stop();
    }
}

} // namespace
} // namespace kestrova::test
