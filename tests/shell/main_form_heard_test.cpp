// The way on air from the screen, heard: two tone files dropped onto playlist 1's view as a file
// manager drops them, AUTO and PLAY clicked in its window, and both tones heard in order on the
// test sound server's stereo card while the row and the first player panel read "ON AIR". The
// window is grabbed meanwhile: that picture is the one the README shows.

#include "core/contracts/logger.h"
#include "core/contracts/log_entry.h"
#include "main_form_fixture.h"
#include "support/pulse_test_server.h"
#include "support/tone_analysis.h"
#include "support/view_drag_events.h"
#include "window/ordinary_player_form.h"
#include "window/playback_form.h"
#include "window/playback_tree_view.h"
#include "gui/widgets/skinned_button.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QMimeData>
#include <QUrl>

namespace kestrova::test {
namespace {

constexpr double kOnAirToneSeconds = 3.0;
constexpr double kOnAirAmplitude = 0.25;
constexpr uint32_t kOnAirRate = 44100;

class MainFormOnAirTest : public MainWindowFixture {
protected:
    std::string MakeTone(int frequency) {
        const std::string file = folder.File("tone" + std::to_string(frequency) + ".wav");
        const std::string command = "sox -D -n -r 44100 -c 2 -b 16 " + ShellQuote(file) + " synth " +
                                    std::to_string(kOnAirToneSeconds) + " sine " +
                                    std::to_string(frequency) + " vol " + std::to_string(kOnAirAmplitude);
        EXPECT_EQ(RunTool(command + " 2>&1").exitCode, 0) << command;
        return file;
    }


    // Processes events until done() or timeoutMs passed.
    static bool RunUntil(const std::function<bool()>& done, int timeoutMs) {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < timeoutMs)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        return done();
    }
};

TEST_F(MainFormOnAirTest, TwoDroppedTonesGoOnAirWithAutoAndPlay) {
    KESTROVA_REQUIRE_PULSE();
    KESTROVA_REQUIRE_TOOLS("sox", "parecord");
    const std::vector<std::string> tones = {MakeTone(440), MakeTone(1000)};
    Playlists(1, 2, "BASS:1:0");
    Config("bass", "[Device 1]\nName=kestrova_stereo");
    std::vector<float> samples;
    bool sawOnAir = false;
    RunMainWindow([&](TAutoMainForm& form) {
        form.resize(1280, 860);
        Settle();
        TPlaybackForm& window = *form.PlaylistWindow(0);
        TPlaybackTreeView& view = window.View();
        QMimeData data;
        QList<QUrl> urls;
        for (const std::string& tone : tones)
            urls.append(QUrl::fromLocalFile(QString::fromStdString(tone)));
        data.setUrls(urls);
        ASSERT_TRUE(SendListDrop(view, data, QPoint(20, 20))) << "the view refused the files";
        ASSERT_TRUE(RunUntil([&] { return window.Control().GetCount() == 2; }, 10000));

        TMonitorRecording recording("kestrova_stereo", 2, "front-left,front-right",
                                    folder.File("monitor.raw"));
        ASSERT_TRUE(recording.Start());
        window.Button(cbbAuto).click();
        ASSERT_TRUE(window.Control().GetAutomation());
        window.Button(cbbPlay).click();
        // While the first plays: its row and the panel of the player that took it read "ON AIR"
        // (automation picks the player; the row names it).
        std::string rowText, panelTexts;
        sawOnAir = RunUntil([&] {
            view.DeliverPendingMessages();
            TListNode* row = view.FindNodeByItem(TRef<IInterface>(window.Control().GetItem(0).get()));
            rowText = row ? view.StateText(*row).toStdString() : "";
            panelTexts.clear();
            bool panelOnAir = false;
            for (TOrdinaryPlayerForm* panel : form.PlayerPanels()[0]) {
                panelTexts += "\"" + panel->GetStateText() + "\" ";
                panelOnAir = panelOnAir || panel->GetStateText() == "ON AIR";
            }
            return panelOnAir && rowText.rfind("ON AIR", 0) == 0;
        }, 5000);
        EXPECT_TRUE(sawOnAir) << "panels read " << panelTexts << "; the row " << rowText;
        form.repaint();
        Settle();
        std::filesystem::create_directories(KESTROVA_SCREENSHOT_DIR);
        EXPECT_TRUE(form.grab().save(QStringLiteral(KESTROVA_SCREENSHOT_DIR "/main_window.png")));

        EXPECT_TRUE(RunUntil([&] { return LogHolds("Playlist 0 ran empty."); }, 30000))
            << "the playlist never ran empty";
        EXPECT_TRUE(recording.RecordFor(0.7));
        samples = recording.Stop();
    });
    ASSERT_FALSE(samples.empty());
    std::vector<TToneSpan> spans;
    for (double frequency : {440.0, 1000.0}) {
        const TToneSpan span = MeasureToneSpan(
            ToneAmplitudes(samples, 2, kOnAirRate, 0, frequency), kOnAirAmplitude / 4);
        SCOPED_TRACE(std::to_string(frequency) + " Hz heard from " + std::to_string(span.onsetSeconds) +
                     " s to " + std::to_string(span.endSeconds) + " s");
        ASSERT_TRUE(span.heard);
        EXPECT_NEAR(span.level, kOnAirAmplitude, 0.02);
        EXPECT_NEAR(span.Seconds(), kOnAirToneSeconds, 0.02);
        EXPECT_EQ(span.missingWindows, 0u);
        spans.push_back(span);
    }
    // In order, the second right after the first.
    EXPECT_NEAR(spans[1].onsetSeconds, spans[0].endSeconds, 0.15);
}

} // namespace
} // namespace kestrova::test
