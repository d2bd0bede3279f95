// One tool window of each kind stacked as the main window stacks them in its right column,
// grabbed for a person to look at: <build>/screenshots/tool_windows.png.

#include "tool_window_fixture.h"

#include "window/toolwindows/base_time_tool_window_form.h"

#include <QImage>
#include <QVBoxLayout>

#include <filesystem>

namespace kestrova::test {
namespace {

using ToolWindowsLookTest = ToolWindowFixture;

// Loads thirteen screen objects through the fixture, puts their windows into one 220 pixel wide
// column and saves a grab of it. The assertions cover only the count, the exposure and the saving;
// how the windows look is left to the eye.
TEST_F(ToolWindowsLookTest, OneWindowOfEachKindStacked) {
    // The picture is written before the list is loaded, since the Image entry below refers to it
    // by path.
    const std::string logo = folder.Path() + "/station.png";
    QImage picture(180, 40, QImage::Format_RGB32);
    picture.fill(QColor(30, 60, 140));
    ASSERT_TRUE(picture.save(QString::fromStdString(logo)));
    // A fixed clock keeps the displayed time from differing between runs.
    instance->SetFixedNow(EncodeDateTime(TDateTimeParts{2026, 3, 5, 9, 5, 7, 250}));
    instance->SetOnAir(true);
    WriteScreenObjects({
        "Type=Time\nFontSize=18\nBorderWidth=2\nBorderColor=#404040\n",
        "Type=LEDClock\n",
        "Type=HourCountdown\nFontSize=14\n",
        "Type=EventCountdown\n",
        "Type=PlayerCountdown\n",
        "Type=CommentViewer\n",
        "Type=OnAirStatus\nOnAirFontSize=16\n",
        "Type=OnAirSwitch\nOnAirFontSize=12\n",
        "Type=Button\nCaption=Jingle\nFontSize=12\n",
        "Type=ExtendedButton\nDefaultCaption=Mic\nStyle=Toggle\nDefaultActive=on\n"
        "ActiveColor=#FF4040\nActiveFontSize=12\n",
        "Type=StaticText\nText=Studio 1\nFontSize=14\nBackgroundColor=#FFFFC0\n",
        "Type=Image\nFilename=" + logo + "\n",
        "Type=PFLPlayer\n",
    });
    TToolWindowList& list = LoadList();
    ASSERT_EQ(list.GetCount(), 13);
    QWidget column;
    column.setFixedWidth(220);
    auto* layout = new QVBoxLayout(&column);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    // Starts with the top and bottom margins, 2 + 2. Each window then adds its height plus 2 for
    // spacing, so 13 windows add 26 where the 12 gaps need 24, leaving 2 pixels spare.
    int total = 4;
    for (int32_t i = 0; i < list.GetCount(); ++i) {
        TBaseToolWindowForm& window = *Wrapper(list, i)->GetToolWindow();
        if (auto* timed = dynamic_cast<TBaseTimeToolWindowForm*>(&window)) {
            // With the timer stopped, the one manual tick decides what the window shows.
            timed->timUpdate->stop();
            timed->TimerTick();
        }
        window.EmbedIn(&column);
        // PFLPlayer gets a set 60 pixels instead of its preferred height.
        const int height = window.WindowClass().ClassID() == "PFLPlayer" ? 60 : window.GetPreferredHeight();
        window.setFixedHeight(height);
        total += height + 2;
        layout->addWidget(&window);
    }
    column.setFixedHeight(total);
    column.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&column));
    const QImage grabbed = column.grab().toImage();
    // Detach the windows again: their wrappers own them.
    for (int32_t i = 0; i < list.GetCount(); ++i)
        Wrapper(list, i)->GetToolWindow()->setParent(nullptr);
    // QImage::save does not create missing directories; an existing one is no error here.
    std::filesystem::create_directories(KESTROVA_SCREENSHOT_DIR);
    const std::string file = std::string(KESTROVA_SCREENSHOT_DIR) + "/tool_windows.png";
    ASSERT_TRUE(grabbed.save(QString::fromStdString(file)));
    EXPECT_GT(std::filesystem::file_size(file), 0u);
}

} // namespace
} // namespace kestrova::test
