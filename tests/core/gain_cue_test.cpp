#include "core/cue_positions.h"
#include "core/gain.h"
#include "support/test_instance.h"

#include <gtest/gtest.h>

namespace kestrova::test {

TEST(GainTest, LinearAndDB) {
    EXPECT_EQ(DBToLinear(-999), 0.0);
    EXPECT_EQ(DBToLinear(-1200), 0.0);
    EXPECT_EQ(LinearToDB(0), -999.0);
    EXPECT_NEAR(DBToLinear(-6), 0.501, 0.001);
    EXPECT_NEAR(LinearToDB(DBToLinear(-6)), -6, 1e-9);
}

TEST(GainTest, FaderScale) {
    struct Case {
        double position, dB;
    } points[] = {{0, -200}, {0.03, -60}, {0.15, -40}, {0.3, -30}, {0.5, -20}, {1, 0}, {0.75, -10}};
    for (const auto& p : points) {
        EXPECT_NEAR(ScaleToDB(p.position), p.dB, 1e-9) << p.position;
        EXPECT_NEAR(DBToScale(p.dB), p.position, 1e-9) << p.dB;
    }
    EXPECT_EQ(DBToScale(-250), 0.0);
    EXPECT_EQ(DBToScale(1), 1.0);
}

TEST(CuePositionTest, Categories) {
    EXPECT_EQ(GetCuePositionCategory(ptHookFade), cpcHook);
    EXPECT_EQ(GetCuePositionCategory(ptRamp2), cpcRamp);
    EXPECT_EQ(GetCuePositionCategory(ptAnchor), cpcMisc);
    EXPECT_EQ(CuePositionCategoryColor(cpcFadeOut), 0xF0CAA6);
}

TEST(CuePositionTest, CalcFadeEnd) {
    struct Case {
        double fadeOut, cueOut, fadeDuration;
        bool fadeOutToCueOut;
        double end;
    } cases[] = {
        {0, 0, 2, false, 180},    {0, 170, 2, false, 170},   {150, 0, 2, false, 152},
        {150, 0, 0, false, 155},  {150, 152, 5, false, 152}, {150, 140, 5, false, 150},
        {150, 170, 5, true, 170}, {178, 0, 5, false, 180},
    };
    auto instance = NewTestInstance();
    instance->SetDefaultFadeDuration(5);
    for (const auto& c : cases) {
        instance->SetOptions(c.fadeOutToCueOut ? TGlobalOptions{goFadeOutToCueOut}
                                               : TGlobalOptions{});
        TCuePositions positions{};
        positions[ptFadeOut] = c.fadeOut;
        positions[ptCueOut] = c.cueOut;
        EXPECT_EQ(CalcFadeEnd(TRef<IInstanceData>(instance.get()), positions, 180, c.fadeDuration),
                  c.end)
            << c.fadeOut << " " << c.cueOut << " " << c.fadeDuration;
    }
}

} // namespace kestrova::test
