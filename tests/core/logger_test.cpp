// The system log: entries in memory, messages on the bus and lines in the log file.

#include "core/logger.h"

#include "core/enum_names.h"
#include "core/format.h"
#include "core/format_date_time.h"
#include "core/kestrova_reg_expr.h"
#include "core/test_helpers.h"
#include "support/memory_configuration.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

namespace kestrova::test {
namespace {

TDateTime At(int year, int month, int day, int hour, int minute, int second) {
    return EncodeDateTime({year, month, day, hour, minute, second, 0});
}

// The lines of a log file, each with its CR LF.
std::vector<std::string> LinesOf(const std::string& fileName) {
    // An empty text gives no lines. A last line without CR LF is kept as it stands, so
    // ExpectWellFormed fails on it instead of the line getting lost.
    std::vector<std::string> lines;
    std::string text = ReadBytes(fileName);
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find("\r\n", start);
        end = end == std::string::npos ? text.size() : end + 2;
        lines.push_back(text.substr(start, end - start));
        start = end;
    }
    return lines;
}

// The message part of a file line.
std::string MessageOf(const std::string& line) {
    // The inner find gives the first tab and the outer one the second, so tabs inside the message
    // stay part of it. The 3 taken off are that tab and the closing CR LF: in "D\tError\tab\r\n",
    // 12 characters with the second tab at 7, 12 - 7 - 3 leaves the 2 of "ab". The line must have
    // two tabs and end in CR LF.
    size_t tab = line.find('\t', line.find('\t') + 1);
    return line.substr(tab + 1, line.size() - tab - 3);
}

// The message part may hold tabs but no CR or LF, so an entry spread over two lines fails the
// match.
void ExpectWellFormed(const std::string& line) {
    EXPECT_TRUE(RegExprTest(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\t(Information|Error|Warning|Status|)"
                            R"(Playlist|Debug|Unknown)\t[^\r\n]*\r\n$)",
                            line))
        << line;
}

// A test writes its settings first, then calls MakeLogger, then logs. The order matters to the
// tests because MakeLogger creates the logger against the configuration as it is at that moment.
class LoggerTest : public ::testing::Test {
protected:
    void SetUp() override {
        instance = NewTestInstance();
        config = MakeRef<TMemoryConfiguration>();
        instance->SetConfig(TRef<IConfiguration>(config.get()));
    }
    void TearDown() override {
        // The queue observes the logger and both were given the instance, so they go first. Only
        // then can the wait find the instance with a single reference, and a failure here points
        // to an object that was kept alive.
        queue.reset();
        logger = nullptr;
        EXPECT_TRUE(instance->WaitUntilSoleReference(5000)) << "an object still holds the instance";
    }

    // The logger with the settings written so far, and a recorder of what it posts.
    TLogger& MakeLogger() {
        // The queue observes this one logger and does not take broadcasts, so the recorder hears
        // the logger's messages and the tests can count them exactly.
        logger = New<TLogger>(TInstanceRef(instance.get()));
        queue = std::make_unique<TDefaultMessageQueue>(TInstanceRef(instance.get()), nullptr);
        queue->SetOnMessage([this](const TMessageRef& m) { recorder.Record(m); });
        queue->Observe(logger.get());
        return *logger;
    }
    void SetFileName(const std::string& name) {
        config->WriteString(ccMain, "SystemLogFile", "Filename", name);
    }
    // Moves the program clock (FakeNow) to the given local time.
    void SetProgramClock(TDateTime t) { instance->SetTimeCorrection(t - Now()); }

    TRef<TTestInstance> instance;
    TRef<TMemoryConfiguration> config;
    TRef<TLogger> logger;
    std::unique_ptr<TDefaultMessageQueue> queue;
    // Declared after the queue and therefore destroyed before it. The queue's callback writes into
    // it, which is one more reason for TearDown to reset the queue by hand.
    TRecorder recorder;
    TTempFolder folder;
};

TEST_F(LoggerTest, KeepsTheMostRecentEntriesUpToTheLimit) {
    // Four entries against a limit of 3: "one" is dropped, and "two", "three" and "four" stay with
    // the serials first + 1 to first + 3.
    config->WriteInteger(ccMain, "SystemLog", "Limit", 3);
    TLogger& log = MakeLogger();
    // Fetched once, before anything is logged, and expected to show the later entries as well.
    TRef<ILogEntryList> entries = log.GetEntries();
    log.SystemLog(lcInfo, "one");
    // Has to be read now, because the fourth entry pushes this one out of the list.
    const uint32_t first = entries->GetItem(0)->GetSerial();
    log.SystemLog(lcError, "two");
    log.SystemLog(lcInfo, "three");
    log.SystemLog(lcWarning, "four");

    ASSERT_EQ(entries->GetCount(), 3);
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(entries->GetItem(i)->GetSerial(), first + 1 + static_cast<uint32_t>(i));
    EXPECT_EQ(entries->GetItem(0)->GetMessage(), "two");
    EXPECT_EQ(entries->GetItem(2)->GetMessage(), "four");
    EXPECT_EQ(entries->GetItem(2)->GetSender(), "");
    // Two lcInfo entries were logged, but "one" has been dropped and must no longer count, which
    // leaves 1. Categories absent from the map must count 0.
    const std::map<TLogCategory, int32_t> expected{{lcInfo, 1}, {lcError, 1}, {lcWarning, 1}};
    for (size_t i = 0; i < EnumCount<TLogCategory>(); ++i) {
        auto category = static_cast<TLogCategory>(i);
        EXPECT_EQ(entries->GetEntryCount(category),
                  expected.contains(category) ? expected.at(category) : 0)
            << LogCategoryToStr(category);
    }
}

TEST_F(LoggerTest, EntriesCarryTheProgramClock) {
    TLogger& log = MakeLogger();
    const TDateTime when = At(2030, 6, 1, 12, 0, 0);
    SetProgramClock(when);
    log.SystemLog(lcStatus, "corrected");
    const double seconds =
        DateTimeToTimeValue(log.GetEntries()->GetItem(0)->GetTime()) - DateTimeToTimeValue(when);
    // The program clock runs on after it was set, so the entry may be a little later than the set
    // time but never earlier. The minute leaves room for a slow machine.
    EXPECT_GE(seconds, 0.0);
    EXPECT_LT(seconds, 60.0);
}

TEST_F(LoggerTest, PostsTheEntryThenTheChangeMessages) {
    MakeLogger().SystemLog(lcWarning, "disk almost full");
    ASSERT_TRUE(recorder.WaitFor(3));
    // WaitFor returns once three messages are there; the pause after it gives a surplus fourth the
    // time to arrive and break the size check.
    Settle();
    auto received = recorder.Received();
    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(received[0].type, "LOGGER_SYSTEMLOG");
    ASSERT_EQ(received[0].data.size(), 2u);
    EXPECT_EQ(received[0].data[0].AsInteger(), static_cast<int32_t>(lcWarning));
    EXPECT_EQ(received[0].data[1].AsString(), "disk almost full");
    EXPECT_EQ(received[1].type, "CHANGE");
    EXPECT_EQ(received[2].type, "LOGGER_CHANGE");
}

TEST_F(LoggerTest, WritesTheLinesOfEachDayIntoItsOwnFile) {
    SetFileName(folder.File("log-%Y%M%D.txt"));
    TLogger& log = MakeLogger();
    // Only the clock moves between the calls and the logger stays the same, so it must work out
    // the file name for each line and not once at the start.
    SetProgramClock(At(2024, 3, 5, 23, 59, 58));
    log.SystemLog(lcInfo, "before midnight");
    log.SystemLog(lcError, "Grüße\tmit Tab");
    SetProgramClock(At(2024, 3, 6, 0, 0, 1));
    log.SystemLog(lcUnknown, "after midnight");

    auto before = LinesOf(folder.File("log-20240305.txt"));
    auto after = LinesOf(folder.File("log-20240306.txt"));
    ASSERT_EQ(before.size(), 2u);
    ASSERT_EQ(after.size(), 1u);
    for (const auto& line : {before[0], before[1], after[0]})
        ExpectWellFormed(line);
    EXPECT_NE(before[0].find("\tInformation\tbefore midnight\r\n"), std::string::npos);
    EXPECT_EQ(MessageOf(before[1]), "Grüße\tmit Tab"); // UTF-8, no byte-order mark
    EXPECT_NE(after[0].find("\tUnknown\tafter midnight"), std::string::npos);
    // Exactly two files: nothing was written under the machine's own date.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 2);
}

// The file's name follows the program clock; the line carries the machine's own time.
TEST_F(LoggerTest, NameTakesTheCorrectedDateAndTheLineTheSystemTime) {
    SetFileName(folder.File("log-%Y%M%D.txt"));
    TLogger& log = MakeLogger();
    // A correction of one day makes the two clocks disagree on the date, so the test can tell
    // which of them went into the name and which into the line.
    instance->SetTimeCorrection(TDateTime(1.0));
    // Both dates are taken before and after the call, so that a run across midnight passes with
    // either of them.
    const std::string dayBefore = FormatDateTimeEx("yyyy-mm-dd", Now());
    const std::string correctedBefore = FormatDateTimeEx("yyyymmdd", instance->FakeNow());
    log.SystemLog(lcInfo, "tomorrow's file");
    const std::string dayAfter = FormatDateTimeEx("yyyy-mm-dd", Now());
    const std::string correctedAfter = FormatDateTimeEx("yyyymmdd", instance->FakeNow());

    std::vector<std::string> lines = LinesOf(folder.File("log-" + correctedBefore + ".txt"));
    if (lines.empty() && correctedAfter != correctedBefore) // the test ran across midnight
        lines = LinesOf(folder.File("log-" + correctedAfter + ".txt"));
    ASSERT_EQ(lines.size(), 1u);
    // The first ten characters are the yyyy-mm-dd part of the time stamp.
    const std::string lineDay = lines[0].substr(0, 10);
    EXPECT_TRUE(lineDay == dayBefore || lineDay == dayAfter) << lines[0];
}

TEST_F(LoggerTest, CategoriesSwitchedOffStayOutOfTheFileOnly) {
    SetFileName(folder.File("system.log"));
    // Switches the category off for the file alone: "noise" must still be in the list, in its
    // count and on the bus.
    config->WriteOnOff(ccMain, "SystemLogFile", "Debug", false);
    TLogger& log = MakeLogger();
    log.SystemLog(lcDebug, "noise");
    log.SystemLog(lcInfo, "signal");

    auto lines = LinesOf(folder.File("system.log"));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(MessageOf(lines[0]), "signal");
    EXPECT_EQ(log.GetEntries()->GetCount(), 2);
    EXPECT_EQ(log.GetEntries()->GetEntryCount(lcDebug), 1);
    ASSERT_TRUE(recorder.WaitFor(6)); // each call: LOGGER_SYSTEMLOG, CHANGE, LOGGER_CHANGE
    EXPECT_EQ(recorder.Received()[0].data[1].AsString(), "noise");
}

TEST_F(LoggerTest, WithoutFileNameNothingIsWritten) {
    TLogger& log = MakeLogger();
    log.SystemLog(lcInfo, "memory only");
    EXPECT_EQ(log.GetEntries()->GetCount(), 1);
    EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));
}

TEST_F(LoggerTest, AFileThatCannotBeWrittenLosesOnlyTheLine) {
    // The folder "missing" is not created, so opening the file fails. The call must not throw, the
    // entry and its message must survive, and the logger must not create the folder by itself.
    SetFileName(folder.File("missing/system.log"));
    TLogger& log = MakeLogger();
    EXPECT_NO_THROW(log.SystemLog(lcError, "kept anyway"));
    EXPECT_EQ(log.GetEntries()->GetCount(), 1);
    ASSERT_TRUE(recorder.WaitFor(1));
    EXPECT_EQ(recorder.Received()[0].type, "LOGGER_SYSTEMLOG");
    EXPECT_FALSE(std::filesystem::exists(folder.File("missing")));
}

// Runtime data can be set by remotes: its value must not steer the log file elsewhere.
TEST_F(LoggerTest, RuntimeDataCannotMoveTheFileOutOfItsFolder) {
    // Made by the test, since the logger does not create folders for its file.
    std::filesystem::create_directory(folder.File("logs"));
    SetFileName(folder.File("logs/log-%R{station}.txt"));
    TLogger& log = MakeLogger();
    instance->SetRuntimeData("station", "../../etc");
    log.SystemLog(lcInfo, "stays home");
    instance->SetRuntimeData("station", "/../x");
    log.SystemLog(lcInfo, "stays home too");

    // Each slash in the value becomes an underscore while the dots stay: "../../etc" turns into
    // ".._.._etc" and "/../x" into "_.._x". Without separators the value is just a part of the
    // file name.
    EXPECT_EQ(LinesOf(folder.File("logs/log-.._.._etc.txt")).size(), 1u);
    EXPECT_EQ(LinesOf(folder.File("logs/log-_.._x.txt")).size(), 1u);
    std::vector<std::string> found;
    // Walks the whole temporary folder, so a file in the wrong place inside it shows up too. The
    // sort is needed because directory iteration has no fixed order.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.Path()))
        found.push_back(std::filesystem::relative(entry.path(), folder.Path()).string());
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found,
              (std::vector<std::string>{"logs", "logs/log-.._.._etc.txt", "logs/log-_.._x.txt"}));
}

TEST_F(LoggerTest, CallsFromManyThreadsKeepOneOrder) {
    SetFileName(folder.File("threads.log"));
    TLogger& log = MakeLogger();
    // Gives 400 entries in all. No limit is set in this test, so the logger's default must hold at
    // least that many.
    constexpr int kThreads = 8, kEach = 50;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&log, t] {
            for (int n = 0; n < kEach; ++n)
                log.SystemLog(static_cast<TLogCategory>(n % 7), Format("thread %d line %d", t, n));
        });
    // All threads must have ended before the list and the file are compared, or the two could be
    // read in different states.
    for (auto& thread : threads)
        thread.join();

    TRef<ILogEntryList> entries = log.GetEntries();
    auto lines = LinesOf(folder.File("threads.log"));
    ASSERT_EQ(entries->GetCount(), kThreads * kEach);
    ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kEach));
    // The line number expected next from each thread. Threads may interleave freely, but each
    // one's own numbers must come up as 0, 1, 2 and so on.
    std::vector<int> next(kThreads, 0);
    for (int32_t i = 0; i < entries->GetCount(); ++i) {
        TRef<ILogEntry> entry = entries->GetItem(i);
        if (i > 0) {
            EXPECT_EQ(entry->GetSerial(), entries->GetItem(i - 1)->GetSerial() + 1);
        }
        // Entry i and file line i must carry the same message, so adding to the list and writing
        // to the file have to happen in one common order across threads.
        EXPECT_EQ(MessageOf(lines[static_cast<size_t>(i)]), entry->GetMessage()) << i;
        ExpectWellFormed(lines[static_cast<size_t>(i)]);
        int thread = 0, line = 0;
        ASSERT_EQ(sscanf(entry->GetMessage().c_str(), "thread %d line %d", &thread, &line), 2);
        EXPECT_EQ(line, next[static_cast<size_t>(thread)]++); // each thread's own order kept
    }
}

} // namespace
} // namespace kestrova::test
