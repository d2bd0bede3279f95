// The playout log: "Start:"/"Stop:" lines, "ITEM_START"/"ITEM_STOP", and the log interfaces
// that the logger's own thread calls.

#include "core/config_object.h"
#include "core/logger.h"
#include "playlist_test_support.h"
#include "support/memory_configuration.h"

#include <gtest/gtest.h>

#include <thread>

namespace kestrova::test {
namespace {

// One call as an interface heard it. The thread's ID and name are taken inside the call, so they
// tell where it ran; a start has no duration and records 0.
struct TLogCall {
    std::string what; // "start" or "stop"
    std::string title;
    TRegion region;
    std::string uniqueID;
    TTimeValue duration;
    std::thread::id thread;
    std::string threadName;
};

// Passes calls from the logger's thread, which adds them, to the test's thread, which waits and
// reads. The lock guards the list on both sides.
class TCallJournal {
public:
    void Add(TLogCall call) {
        // Signalled under the lock: a test that has seen its calls may destroy the journal
        // at once, while a message thread outside the lock would still be signalling.
        std::lock_guard guard(m_lock);
        m_calls.push_back(std::move(call));
        m_added.notify_all();
    }
    // True as soon as at least that many calls are there, false after five seconds. The condition
    // is checked before waiting, so calls that came earlier count too. More calls than asked for
    // may be present; a test that wants an exact number must check the size itself.
    bool WaitFor(size_t count) {
        std::unique_lock guard(m_lock);
        return m_added.wait_for(guard, std::chrono::seconds(5),
                                [&] { return m_calls.size() >= count; });
    }
    // Returns a copy made under the lock, so the test can go through it while the logger's thread
    // adds more.
    std::vector<TLogCall> Calls() {
        std::lock_guard guard(m_lock);
        return m_calls;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_added;
    std::vector<TLogCall> m_calls;
};

// A log interface that writes every call into the journal of the test.
class TFakeLogInterface : public TConfigObject, public virtual ILogInterface {
    KESTROVA_CLASS(TFakeLogInterface)
public:
    using TConfigObject::TConfigObject;
    // The configuration names the class by this string, so it must equal the "Type" values written
    // in SetUp.
    static std::string GetClassID() { return "FakeLog"; }
    // Static because the logger creates the interfaces from the configuration and a test can't
    // pass them anything. All instances share it, and it must be set before the first play reaches
    // one of them.
    static inline TCallJournal* journal = nullptr;

    void StartLog(const TRef<IPlaylistItem>& iItem, TRegion iRegion,
                  const std::string& iUniqueID) override {
        journal->Add({"start", iItem->GetTitle(), iRegion, iUniqueID, 0, std::this_thread::get_id(),
                      GetCurrentThreadName()});
    }
    void StopLog(const TRef<IPlaylistItem>& iItem, TRegion iRegion, const std::string& iUniqueID,
                 TTimeValue iDuration) override {
        journal->Add({"stop", iItem->GetTitle(), iRegion, iUniqueID, iDuration,
                      std::this_thread::get_id(), GetCurrentThreadName()});
    }
};
KESTROVA_CLASS_IMPL(TFakeLogInterface)

class LoggerPlayTest : public TPlaylistFixture {
protected:
    void SetUp() override {
        TPlaylistFixture::SetUp();
        // Set, like the configuration and the registered class, before the logger exists. Loading
        // the configuration is left to the tests, so one that doesn't call LoadConfig works
        // without interfaces.
        TFakeLogInterface::journal = &journal;
        config = MakeRef<TMemoryConfiguration>();
        instance->SetConfig(TRef<IConfiguration>(config.get()));
        factory->RegisterClass(ILogInterface::IID, GetFactoryClass(TFakeLogInterface::Class()), 0);
        // Two entries of the same type, so each play is heard twice and the tests can check the
        // order between interfaces.
        config->WriteString("logging", "LogInterface0", "Type", "FakeLog");
        config->WriteString("logging", "LogInterface1", "Type", "FakeLog");
        logger = New<TLogger>(Inst());
        queue->Observe(logger.get());
    }
    void TearDown() override {
        queue.reset();
        // The logger goes before the journal pointer is cleared, because its thread writes through
        // that pointer.
        logger = nullptr;
        recorder.Clear(); // the posted plays hold their items
        TPlaylistFixture::TearDown();
        TFakeLogInterface::journal = nullptr;
    }

    TRef<TPlaylistItem> Item(const std::string& title, TPlaylistItemOptions options = {}) {
        auto item = NewItem();
        item->SetTitle(title);
        item->SetOptions(options);
        return item;
    }
    // The messages the logger posted of that type, in order.
    std::vector<TReceived> Posted(const std::string& type, size_t count) {
        std::vector<TReceived> found;
        for (int attempt = 0; attempt < 100 && found.size() < count; ++attempt) {
            // The recorder hands out all it has received so far, so without clearing, a message
            // found in one round would be counted again in the next.
            found.clear();
            for (auto& r : recorder.Received())
                if (r.type == type && r.sender == logger->GetObjectID())
                    found.push_back(r);
            if (found.size() < count)
                Settle(20);
        }
        return found;
    }

    TCallJournal journal;
    TRef<TMemoryConfiguration> config;
    TRef<TLogger> logger;
};

TEST_F(LoggerPlayTest, StartAndStopAreLoggedAndPosted) {
    auto item = Item("Morning Theme");
    // Called without LoadConfig: the log entries and the posted messages don't depend on any log
    // interface.
    logger->StartLog(item, 2, "play-1");
    logger->StopLog(item, 2, "play-1", 183.9);

    TRef<ILogEntryList> entries = logger->GetEntries();
    ASSERT_EQ(entries->GetCount(), 2);
    EXPECT_EQ(entries->GetItem(0)->GetCategory(), lcPlaylist);
    EXPECT_EQ(entries->GetItem(0)->GetMessage(), "Start: " + item->GetSummary());
    // The text drops the fraction of 183.9 seconds, while the posted message checked below carries
    // the full value.
    EXPECT_EQ(entries->GetItem(1)->GetMessage(), "Stop: " + item->GetSummary() + " (183 seconds)");

    auto starts = Posted("ITEM_START", 1);
    auto stops = Posted("ITEM_STOP", 1);
    ASSERT_EQ(starts.size(), 1u);
    ASSERT_EQ(stops.size(), 1u);
    // Both messages start with the item, and the start goes on with the region and the play's ID;
    // a stop has the duration at index 3.
    EXPECT_TRUE(starts[0].data[0].AsIntf<IPlaylistItem>() == item);
    EXPECT_EQ(starts[0].data[1].AsInteger(), 2);
    EXPECT_EQ(starts[0].data[2].AsString(), "play-1");
    EXPECT_TRUE(stops[0].data[0].AsIntf<IPlaylistItem>() == item);
    EXPECT_DOUBLE_EQ(stops[0].data[3].AsDouble(), 183.9);
}

TEST_F(LoggerPlayTest, LoadConfigCreatesTheConfiguredInterfaces) {
    logger->LoadConfig();
    TRef<ILogInterfaceList> interfaces = logger->GetLogInterfaces();
    ASSERT_EQ(interfaces->GetCount(), 2);
    EXPECT_TRUE(Supports<TFakeLogInterface>(interfaces->GetItem(0)));
    EXPECT_TRUE(Supports<TFakeLogInterface>(interfaces->GetItem(1)));
}

TEST_F(LoggerPlayTest, InterfacesHearPlaysInTheLoggersThreadInCallOrder) {
    logger->LoadConfig();
    instance->SetOnAir(true);
    auto first = Item("First"), second = Item("Second");
    logger->StartLog(first, 0, "a");
    logger->StartLog(second, 1, "b");
    logger->StopLog(first, 0, "a", 10.5);
    logger->StopLog(second, 1, "b", 20.0);

    // Four calls to the logger, each heard by two interfaces, make eight.
    ASSERT_TRUE(journal.WaitFor(8));
    auto calls = journal.Calls();
    ASSERT_EQ(calls.size(), 8u);
    const std::vector<std::string> order{"start First", "start Second", "stop First",
                                         "stop Second"};
    for (size_t i = 0; i < calls.size(); ++i) {
        // Both interfaces, in list order, for each play.
        EXPECT_EQ(calls[i].what + " " + calls[i].title, order[i / 2]) << i;
        EXPECT_NE(calls[i].thread, std::this_thread::get_id());
        EXPECT_EQ(calls[i].thread, calls[0].thread);
        // Linux keeps 15 characters of a thread name, so "MessageThread T" is what remains.
        EXPECT_EQ(calls[i].threadName, std::string("MessageThread TLogger").substr(0, 15));
    }
    // Index 2 is the first interface's start of "Second", 4 its stop of "First" and 6 its stop of
    // "Second".
    EXPECT_EQ(calls[2].region, 1);
    EXPECT_EQ(calls[2].uniqueID, "b");
    EXPECT_DOUBLE_EQ(calls[4].duration, 10.5);
    EXPECT_DOUBLE_EQ(calls[6].duration, 20.0);
}

// One combination of the three settings that decide about a play, and whether the interfaces
// should hear it. The name becomes part of the test's name, so it must be unique and made of
// letters and digits.
struct TExclusionCase {
    std::string name;
    bool onAir;
    bool noLoggingOffAir;
    bool itemNoLogging;
    bool heard;
};

class LoggerExclusionTest : public LoggerPlayTest,
                            public ::testing::WithParamInterface<TExclusionCase> {};

// Excluded plays still reach the system log and the bus; only the interfaces miss them.
TEST_P(LoggerExclusionTest, ExcludedPlaysReachNoInterface) {
    const TExclusionCase& c = GetParam();
    logger->LoadConfig();
    instance->SetOnAir(c.onAir);
    if (c.noLoggingOffAir)
        instance->SetOptions({goNoLoggingOffAir});
    TPlaylistItemOptions options;
    if (c.itemNoLogging)
        options.Include(pioNoLogging);
    auto item = Item("Candidate", options);
    logger->StartLog(item, 0, "x");
    // The logger's thread answers in order, so its answer means the play before was handled;
    // then a play every interface hears closes the journal.
    Inst()->GetMessageDispatcher()->PostMessage(logger->GetMessageHandle(),
                                                NewMessage("QUERY_UPDATESTATE", 0));
    // Waiting for the answer matters for the next line too: the candidate has to be handled in the
    // state under test, before the marker's play switches the instance on air.
    ASSERT_EQ(Posted("UPDATESTATE", 1).size(), 1u);
    instance->SetOnAir(true);
    logger->StartLog(Item("Marker"), 0, "m");

    // The marker gives two calls, one for each interface, and a candidate that is heard adds two
    // more.
    ASSERT_TRUE(journal.WaitFor(c.heard ? 4 : 2));
    auto calls = journal.Calls();
    // The candidate was handled before the marker, so once the marker's calls are in, none of its
    // own can still follow, and the exact number can be checked.
    ASSERT_EQ(calls.size(), c.heard ? 4u : 2u);
    EXPECT_EQ(calls.front().title, c.heard ? "Candidate" : "Marker");
    EXPECT_EQ(logger->GetEntries()->GetItem(0)->GetMessage(), "Start: " + item->GetSummary());
    // One for the candidate, excluded or not, and one for the marker.
    EXPECT_EQ(Posted("ITEM_START", 2).size(), 2u);
}

// The flags stand in the order on air, option against logging off air, item's own flag, heard.
// Being off air excludes a play just when the option is set, and the option has no effect on air;
// the item's flag excludes it even on air.
INSTANTIATE_TEST_SUITE_P(
    Options, LoggerExclusionTest,
    ::testing::Values(TExclusionCase{"OnAir", true, false, false, true},
                      TExclusionCase{"OffAir", false, false, false, true},
                      TExclusionCase{"OffAirExcluded", false, true, false, false},
                      TExclusionCase{"OnAirDespiteOffAirOption", true, true, false, true},
                      TExclusionCase{"ItemExcluded", true, false, true, false}),
    [](const auto& testInfo) { return testInfo.param.name; });

} // namespace
} // namespace kestrova::test
