// The splash screen over a real logger: the newest status entry when it is made, later status
// messages from any thread, and its close timer.

#include "core/contracts/logger.h"
#include "core/version.h"
#include "shell/splash.h"
#include "shell_ui_fixture.h"

#include <QPointer>

#include <thread>

namespace kestrova::test {
namespace {

// Notes the status line after every system log message it was handed.
class TNotingSplash final : public TSplashForm {
public:
    using TSplashForm::TSplashForm;
    // The base class goes first, so the noted text is the one left after the message. A message
    // that does not change the line is noted too, with the old text.
    void HandleMessage(const TMessageRef& iMessage) override {
        TSplashForm::HandleMessage(iMessage);
        if (iMessage->GetMessageType() == "LOGGER_SYSTEMLOG")
            statuses.push_back(StatusText());
    }
    std::vector<std::string> statuses;
};

class SplashTest : public ShellInstanceFixture {
protected:
    void Log(TLogCategory category, const std::string& text) {
        instance->GetLogger()->SystemLog(category, text);
    }
};

TEST_F(SplashTest, ShowsTheNewestStatusThenLaterStatusMessagesOnly) {
    Log(lcStatus, "A");
    Log(lcInfo, "B");
    std::unique_ptr<TNotingSplash> splash(RunFormCreate(new TNotingSplash(nullptr, Inst())));
    // "B" is newer, but it is an info entry, so the line falls back to the last status entry.
    EXPECT_EQ(splash->StatusText(), "A");
    EXPECT_EQ(splash->VersionText(), "Version " + GetFileVersionText(true, true));
    std::thread other([this] {
        Log(lcStatus, "C");
        Log(lcWarning, "D");
        Log(lcStatus, "E");
    });
    // The thread is finished before events are processed, so the messages must have been kept for
    // the GUI thread.
    other.join();
    ASSERT_TRUE(ProcessEventsUntil([&] { return splash->statuses.size() >= 3; }));
    // The warning "D" is handed over as well but leaves the line at "C", which is why "C" appears
    // twice.
    EXPECT_EQ(splash->statuses, (std::vector<std::string>{"C", "C", "E"}));
}

TEST_F(SplashTest, ShowSplashStartsWithInitializingAndTheCloseTimerFreesIt) {
    Log(lcStatus, "earlier");
    QPointer<TSplashForm> splash = ShowSplash(Inst());
    ASSERT_TRUE(splash);
    EXPECT_EQ(CurrentSplash(), splash.data());
    EXPECT_TRUE(splash->isVisible());
    // The "earlier" entry in the log does not show through: ShowSplash sets its own first text.
    EXPECT_EQ(splash->StatusText(), "Initializing...");
    SetSplashStatus("Loading");
    EXPECT_EQ(splash->StatusText(), "Loading");
    splash->CloseSplash();
    // Asking twice must be harmless, as must the two calls further down that find no current
    // splash.
    splash->CloseSplash();
    EXPECT_TRUE(ProcessEventsUntil([&] { return splash.isNull(); }));
    EXPECT_EQ(CurrentSplash(), nullptr);
    SetSplashStatus("nobody hears this");
    FreeSplash();
}

TEST_F(SplashTest, FreeSplashFreesTheCurrentOneAndOneWhoseTimerReleasedIt) {
    QPointer<TSplashForm> first = ShowSplash(Inst());
    QPointer<TSplashForm> second = ShowSplash(Inst());
    EXPECT_TRUE(first.isNull()) << "a second splash replaces the first";
    ASSERT_TRUE(second);
    second->CloseSplash();
    // No events run between the two calls, so it is FreeSplash and not the timer that deletes the
    // form.
    FreeSplash();
    EXPECT_TRUE(second.isNull());
    FreeSplash();
}

} // namespace
} // namespace kestrova::test
