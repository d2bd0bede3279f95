// The progress panel over a real playback engine (one playlist of two players and the cart wall,
// silence on the test device, the manual clock), as a real window on the offscreen platform:
// what a tick shows, probed on a grab of the strip.

#include "playout/engine_fixture.h"

#include "gui/qt_colors.h"
#include "support/wait_until.h"
#include "window/progress_panel.h"

#include <QApplication>
#include <QTest>

#include <cmath>
#include <memory>
#include <optional>

namespace kestrova::test {
namespace {

// Drives the panel through its options and judges it by visibility, timer interval and single
// pixels. MakePanel writes the settings, rebuilds the engine and puts a fresh panel on it; Start
// then loads and starts a player and moves the clock, and TickAndGrab makes the panel take over
// the new state and returns its picture. Boundary works out from the player's position where the
// elapsed part has to end, so no test needs a fixed pixel column. The panel is destroyed before
// its engine is replaced or torn down.
constexpr TColor kProgressPanelIdle = 0x40C0F0;   // the skin's colours, distinct from every
constexpr TColor kProgressPanelBorder = 0x2020A0; // default so a probe tells them apart
// The skin.ini written by MakePanel sets neither this colour nor the next one, so both are values
// the panel uses without a skin entry.
constexpr TColor kProgressPanelElapsed = 0x808080;
constexpr TColor kProgressPanelRemain = 0x008000;

// Who a situation starts, in order: the playlist's two players or the wall's first pad.
enum class TProgressPanelPlayer { A, B, Pad };

class ProgressPanelTest : public EngineFixture {
protected:
    void TearDown() override {
        // The panel goes first because it was built on the engine that the base class tears down
        // next.
        panel.reset();
        EngineFixture::TearDown();
    }

    // The engine with gui.ini and skin.ini as given, and the panel over it, shown 400 pixels
    // wide. The timer is stopped: the tests tick on the manual clock.
    TProgressPanel& MakePanel(const std::string& gui) {
        // Tests call this repeatedly, so the old panel has to go before MakeEngine replaces the
        // engine under it.
        panel.reset();
        // The given lines land under the ProgressBar section, so a case writes only its keys. Both
        // files are written before the engine and panel are created, so the settings are in place
        // by then.
        WriteBytes(folder.Path() + "/gui.ini", "[ProgressBar]\n" + gui);
        WriteBytes(folder.Path() + "/skin.ini",
                   "[ProgressBar]\nProgressBarIdleColor=#F0C040\nProgressBarBorderColor=#A02020\n");
        MakeEngine(EngineSettings(1));
        panel = std::make_unique<TProgressPanel>(nullptr, Inst(), TRef<IEngine>(engine.get()));
        // Has to come before the stop below, which would make the check fail.
        EXPECT_TRUE(panel->UpdateTimer().isActive()) << "running from creation";
        panel->UpdateTimer().stop();
        // The probes further down count on this width; the test of the bars asserts it on the
        // grabbed image.
        panel->resize(400, TProgressPanel::kPanelHeight);
        panel->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
        return *panel;
    }

    // Maps the names used in the case table to the engine's players. A and B share playlist 0,
    // while Pad belongs to the cart wall.
    IPlayerControl& Player(TProgressPanelPlayer who) {
        switch (who) {
        case TProgressPanelPlayer::A:
            return Playlist(0).GetPlayer(0);
        case TProgressPanelPlayer::B:
            return Playlist(0).GetPlayer(1);
        case TProgressPanelPlayer::Pad:
            return Wall().GetPlayer(0);
        }
        // Reached only with a value outside the enumeration, since each named one returns above;
        // it also spares the function a path without a return value.
        throw std::logic_error("no such player");
    }

    // Loads an item (30, 60 or 20 s long, so each bar splits at its own place) and starts it.
    void Start(TProgressPanelPlayer who) {
        if (who == TProgressPanelPlayer::Pad) {
            TCartPlayerControl& pad = Wall().GetPlayer(0);
            pad.GetStack()->Add(IBaseList::TItem(Titled("pad", 20).get()));
            // The pad loads on its own once the item is on its stack, so the start has to wait
            // until the state says loaded. If that fails, the assertion leaves only this helper
            // and not the calling test.
            ASSERT_TRUE(Eventually([&] { return pad.GetState() == psLoaded; }));
            pad.DoStart();
        } else {
            TOrdinaryPlayerControl& player = dynamic_cast<TOrdinaryPlayerControl&>(Player(who));
            // With the whole length on display, 4 s of play is about 13 per cent of 30 s, 7 of 60
            // s and 20 of the pad's 20 s. A bar drawn for the wrong player therefore splits at a
            // visibly different column.
            TRef<IPlaylistItem> item = Titled("item", who == TProgressPanelPlayer::A ? 30 : 60);
            Playlist(0).Add(IBaseList::TItem(item.get()));
            player.LoadItem(item, false);
            player.DoStart();
        }
        Deliver();
        // Moves playback on so that the elapsed part is several pixels wide; right after the start
        // there would be nothing to probe.
        Advance(4000, 100);
        Deliver();
    }

    QImage TickAndGrab() {
        panel->Tick();
        // Handles the events the tick left pending, such as showing or repainting, before the
        // picture is taken. The grab renders the widget itself, so it works on a hidden strip as
        // well.
        QCoreApplication::processEvents();
        return panel->grab().toImage();
    }

    // The first pixel of the remaining part of player's bar, by the painter's rule: the
    // elapsed share of the inner width (one pixel of frame), truncated.
    int Boundary(IPlayerControl& player, int width) {
        TRef<IPlaylistItem> item = player.GetItem();
        TRef<IAudioSource> source = player.GetOnAirSourceControl()->GetSource();
        // Time is measured from the cue-in point and not from the start of the file, both for the
        // position and for the displayed length.
        const TTimeValue start = item->GetCuePosition(ptCueIn);
        const double share =
            (source->GetPosition() - start) / (item->GetEffectiveDisplayEnd() - start);
        // The 1 skips the left frame pixel and the 2 removes both frame columns. With a width of
        // 400 and a share of 0.25, 398 * 0.25 = 99.5 is cut to 99 and the result is 100: column 99
        // is the last elapsed one and 100 the first remaining one.
        return 1 + static_cast<int>(std::trunc(share * (width - 2)));
    }

    static void ExpectIdle(const QImage& strip) {
        const int h = strip.height();
        const int w = strip.width();
        // The corners and two edge points have to show the border, while the points one pixel
        // further in below already show the idle colour. Together they pin the frame to a
        // thickness of one pixel.
        for (QPoint corner : {QPoint(0, 0), QPoint(w - 1, 0), QPoint(0, h - 1),
                              QPoint(w - 1, h - 1), QPoint(w / 2, 0), QPoint(0, h / 2)})
            EXPECT_EQ(strip.pixelColor(corner), ColorToQColor(kProgressPanelBorder))
                << corner.x() << "," << corner.y();
        for (QPoint inside : {QPoint(1, 1), QPoint(w / 2, h / 2), QPoint(w - 2, h - 2)})
            EXPECT_EQ(strip.pixelColor(inside), ColorToQColor(kProgressPanelIdle))
                << inside.x() << "," << inside.y();
    }

    std::unique_ptr<TProgressPanel> panel;
};

TEST_F(ProgressPanelTest, WithAutoHideTheStripShowsOnlyWhileAPlayerIsActive) {
    TProgressPanel& strip = MakePanel("AutoHide=on\n");
    EXPECT_TRUE(strip.Options().Contains(pboAutoHide));
    TickAndGrab();
    EXPECT_FALSE(strip.isVisible()) << "nothing active";
    Start(TProgressPanelPlayer::A);
    // Start advances the clock and delivers messages but does not tick the panel, whose timer is
    // stopped, so the strip is still hidden here.
    EXPECT_FALSE(strip.isVisible()) << "only a tick shows it";
    TickAndGrab();
    EXPECT_TRUE(strip.isVisible()) << "the first tick after a start";
    dynamic_cast<TOrdinaryPlayerControl&>(Player(TProgressPanelPlayer::A)).DoStop();
    // Delivers what the stop has queued before the next tick looks at the players.
    Deliver();
    TickAndGrab();
    EXPECT_FALSE(strip.isVisible()) << "stopped again";
}

TEST_F(ProgressPanelTest, TheRunningTimerTicks) {
    TProgressPanel& strip = MakePanel("AutoHide=on\nUpdateInterval=5\n");
    // The strip starts out visible because MakePanel shows it. With nothing playing and AutoHide
    // on, only a tick of the timer can hide it afterwards.
    ASSERT_TRUE(strip.isVisible());
    strip.UpdateTimer().start();
    EXPECT_TRUE(WaitUntil([&] {
        // Qt timers fire only while events are processed, so the condition has to do that itself
        // on each round.
        QCoreApplication::processEvents();
        return !strip.isVisible();
    }));
}

TEST_F(ProgressPanelTest, WithoutAutoHideAnIdleStripIsIdleColourFramedInBorderColour) {
    // An empty section, which also shows that AutoHide is off unless it is switched on.
    TProgressPanel& strip = MakePanel("");
    EXPECT_FALSE(strip.Options().Contains(pboAutoHide));
    const QImage grab = TickAndGrab();
    EXPECT_TRUE(strip.isVisible());
    EXPECT_EQ(grab.height(), TProgressPanel::kPanelHeight);
    ExpectIdle(grab);
}

struct TProgressPanelCase {
    const char* name;
    std::string gui;
    // Started in this order, one after the other; the expected bar belongs to the last one started
    // that is not ignored.
    std::vector<TProgressPanelPlayer> starts;
    std::optional<TProgressPanelPlayer> shown; // none: the idle strip
};

TEST_F(ProgressPanelTest, ATickShowsTheBarOfThePlayerOnAir) {
    using P = TProgressPanelPlayer;
    const std::vector<TProgressPanelCase> cases{
        {"a playlist player playing", "", {P::A}, P::A},
        {"only a pad, ignoring the wall by default", "", {P::Pad}, std::nullopt},
        {"only a pad, the wall not ignored", "IgnoreCartwall=off\n", {P::Pad}, P::Pad},
        {"two players, the later one", "", {P::A, P::B}, P::B},
        {"two players started the other way round", "", {P::B, P::A}, P::A},
        {"a pad after a player, ignoring the wall", "", {P::A, P::Pad}, P::A},
        {"a pad after a player, the wall not ignored",
         "IgnoreCartwall=off\n",
         {P::A, P::Pad},
         P::Pad},
    };
    for (const TProgressPanelCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own engine and panel, so players started for one case are not on air
        // in the next.
        TProgressPanel& strip = MakePanel(c.gui);
        for (P who : c.starts)
            Start(who);
        ASSERT_TRUE(strip.isVisible());
        const QImage grab = TickAndGrab();
        ASSERT_EQ(grab.width(), 400);
        if (!c.shown) {
            ExpectIdle(grab);
        } else {
            // The clock is not advanced between the grab and this call, so the computed column
            // belongs to the position the tick has drawn.
            const int boundary = Boundary(Player(*c.shown), grab.width());
            // Keeps the probes apart: with a boundary of at least 3, columns 1 and boundary - 1
            // are two different elapsed pixels, and the upper limit leaves remaining pixels before
            // the right frame.
            ASSERT_GT(boundary, 2);
            ASSERT_LT(boundary, grab.width() - 2);
            const int y = grab.height() / 2;
            EXPECT_EQ(grab.pixelColor(1, y), ColorToQColor(kProgressPanelElapsed));
            EXPECT_EQ(grab.pixelColor(boundary - 1, y), ColorToQColor(kProgressPanelElapsed));
            EXPECT_EQ(grab.pixelColor(boundary, y), ColorToQColor(kProgressPanelRemain));
            EXPECT_EQ(grab.pixelColor(grab.width() - 2, y), ColorToQColor(kProgressPanelRemain));
            EXPECT_EQ(grab.pixelColor(0, y), ColorToQColor(kProgressPanelBorder))
                << "the bar's frame";
        }
        panel.reset();
    }
}

TEST_F(ProgressPanelTest, UpdateIntervalBelowOneIsOneMillisecond) {
    // No entry gives the default of 100. Values of 0 and -7 are raised to 1, and 250 is taken as
    // it is.
    const std::vector<std::pair<std::string, int>> cases{{"", 100},
                                                         {"UpdateInterval=0\n", 1},
                                                         {"UpdateInterval=-7\n", 1},
                                                         {"UpdateInterval=250\n", 250}};
    for (const auto& [gui, interval] : cases) {
        SCOPED_TRACE(gui);
        TProgressPanel& strip = MakePanel(gui);
        // MakePanel has stopped the timer, but a stopped QTimer still reports the interval it was
        // given.
        EXPECT_EQ(strip.UpdateTimer().interval(), interval);
    }
}

} // namespace
} // namespace kestrova::test
