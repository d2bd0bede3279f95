// The waveform display over the audio engine's peak analyzer, found through the factory: a file
// that is silent for 5 s and loud for 5 s shows peak columns only where it is loud, once the
// analyzer has told the display that its data is ready.
#include "audio/audio_registration.h"
#include "core/contracts/peak_analyzer.h"
#include "core/files/file_manager.h"
#include "core/known_classes.h"
#include "gui/waveform/waveform_display.h"
#include "gui_test_support.h"
#include "meter_fixtures.h"
#include "playlist/file_playlist_item.h"
#include "support/instance_fixture.h"
#include "support/test_files.h"

#include <QTest>

#include <gtest/gtest.h>

namespace kestrova::test {
namespace {

class WaveformAnalyzerTest : public TInstanceFixture {
protected:
    void RegisterCreators(TFactory& factory) override {
        RegisterAudioLibrary();
        TRef<IFactoryClass> analyzerClass = TKnownClasses::Create("TBassPeakAnalyzer");
        ASSERT_TRUE(analyzerClass) << "the audio library makes the analyzer known by name";
        factory.RegisterClass(IPeakAnalyzer::IID, analyzerClass, 0);
    }
    void SetUp() override {
        TInstanceFixture::SetUp();
        instance->SetFileManager(TRef<IFileManager>(New<TFileManager>(Inst()).get()));
        display = std::make_unique<TWaveformDisplay>(nullptr, Inst());
        display->resize(400, 200);
        display->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(display.get()));
    }
    void TearDown() override {
        display.reset();
        instance->ReleaseParts();
        TInstanceFixture::TearDown();
    }
    QImage Picture() { return display->grab().toImage(); }

    TTempFolder folder;
    std::unique_ptr<TWaveformDisplay> display;
};

TEST_F(WaveformAnalyzerTest, TheDisplayRepaintsWithTheFilesPeaksAfterDataReady) {
    KESTROVA_REQUIRE_TOOL("sox");
    const std::string path = folder.File("half.wav");
    ASSERT_EQ(RunTool("sox -n -r 44100 -c 2 -b 16 " + ShellQuote(path) +
                      " synth 5 sine 440 vol 0.9 pad 5 0 2>/dev/null")
                  .exitCode,
              0);
    auto file = New<TFilePlaylistItem>(Inst());
    file->SetFilename(path);
    file->SetDuration(10);
    display->SetItem(TRef<IPlaylistItem>(file.get()));
    Picture();
    ASSERT_TRUE(display->Analyzer());
    EXPECT_EQ(display->Analyzer()->GetObjectClassID(), TKnownClasses::Create("TBassPeakAnalyzer")->GetClassID());
    EXPECT_TRUE(display->IsBusy()) << "nothing is decoded before the first paint asks";
    ASSERT_TRUE(ProcessEventsUntil([&] {
        Picture();
        return !display->IsBusy();
    }));
    EXPECT_EQ(display->Analyzer()->GetState(), pasReady);
    const QImage image = Picture();
    const int mid = display->WaveRect().height() / 2;
    const int loudTop = mid - mid * 8 / 10; // 0.9 of full scale reaches above 0.8
    // Columns 0 to 199 show the silent half, 200 to 399 the loud one (40 px per second).
    for (int x : {20, 100, 180})
        EXPECT_EQ(image.pixelColor(x, loudTop), QColor("#000000")) << "silent at " << x;
    const QColor body = display->hasFocus() ? kFocused : kNormal;
    for (int x : {220, 300, 380})
        EXPECT_EQ(image.pixelColor(x, loudTop), body) << "loud at " << x;
}

} // namespace
} // namespace kestrova::test
