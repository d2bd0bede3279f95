// The soak's judge must see what it is there to see: a day played as planned passes, and each
// kind of fault, put into that day by hand, gives a finding that names it.

#include "soak_ledger.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace kestrova::test {
namespace {

constexpr int64_t kJudgeCycleMs = 100;
// One cycle past H01's fixed time. The search for missing hard items asks for 1000000 < 1000100 -
// 100, which is false, so H01 need not start, but its start is still judged when logged.
constexpr int64_t kJudgeEndMs = 1000100;

// H00 hard at midnight, A (Start Next at 90 s), B, a broken X, C; H01 hard at 00:16:40.
TSoakPlan JudgedPlan() {
    TSoakPlan plan;
    plan.hours = 1;
    // X stands between B and C, which widens C's tolerance to two cycles. There are no assist
    // items, so CheckAssist has nothing to judge here.
    plan.automation = {
        {"H00", 100, -1, TSoakItem::Hard, 0},
        {"A", 100, 90},
        {"B", 100},
        {"X", 100, -1, TSoakItem::Free, 0, TSoakFault::BuildFails},
        {"C", 100},
        {"H01", 100, -1, TSoakItem::Hard, 1000000},
    };
    return plan;
}

struct TJudgedDay {
    std::vector<TSoakPlay> plays;
    std::vector<TSoakRun> runs;
    // Start and stop share an ID made of title and start time, so a second play of A at 300000 is
    // "A@300000" and pairs on its own. A negative end leaves the stop out.
    void Play(const std::string& title, int64_t from, int64_t to) {
        plays.push_back({true, title, title + "@" + std::to_string(from), from});
        if (to >= 0) plays.push_back({false, title, title + "@" + std::to_string(from), to, (to - from) / 1000.0});
    }
};

// The day as planned: X skipped at once, C where B ends; the quarter runs and pad 1 at 00:10.
TJudgedDay PlannedDay() {
    TJudgedDay day;
    day.Play("H00", 0, 100000);
    day.Play("A", 100000, 200000);
    // B starts 90 s after A, at A's Start Next, while A plays on to its full length.
    day.Play("B", 190000, 290000);
    day.Play("C", 290050, 390050);
    day.Play("Cart 1", 600050, 620050);
    // H01 stops after 0.1 s without a finding, because its whole length would run past the end of
    // the judged time.
    day.Play("H01", 1000000, 1000100);
    day.runs = {{"quarter", 40}, {"quarter", 900030}};
    return day;
}

struct TJudgeCase {
    const char* name;
    std::function<void(TJudgedDay&)> spoil;
    const char* finding; // part of a finding expected; empty: none at all
};

TEST(SoakLedgerTest, EachKindOfFaultIsFoundAndAPlannedDayPasses) {
    // Gives a reference into day.plays, to be used at once: adding or erasing plays may leave it
    // dangling. An unknown title throws, so a mistyped case cannot pass unnoticed.
    auto playOf = [](TJudgedDay& day, const std::string& title, bool start) -> TSoakPlay& {
        for (TSoakPlay& play : day.plays)
            if (play.title == title && play.start == start) return play;
        throw std::runtime_error("no play " + title);
    };
    // The expected numbers follow from the plan: B is due at 100000 + 90000 = 190000, so a start
    // at 190500 is 500 ms off and one at 150000 is -40000 ms off. "cut short" also sets the played
    // time to 60 s, in step with the moved stop, so that CheckPairs stays quiet.
    const std::vector<TJudgeCase> cases = {
        {"as planned", [](TJudgedDay&) {}, ""},
        {"hard fixed late", [&](TJudgedDay& d) { playOf(d, "H00", true).atMs = 250; }, "H00 hard fixed at 00:00:00.000 started 250 ms"},
        {"a gap", [&](TJudgedDay& d) { playOf(d, "B", true).atMs = 190500; }, "B started 500 ms after 00:03:10.000"},
        {"started early", [&](TJudgedDay& d) { playOf(d, "B", true).atMs = 150000; }, "B started -40000 ms"},
        {"started twice", [](TJudgedDay& d) { d.Play("A", 300000, 400000); }, "A started again"},
        {"a broken item played", [](TJudgedDay& d) { d.Play("X", 290000, 290050); }, "X played, but it cannot"},
        {"passed over", [](TJudgedDay& d) { std::erase_if(d.plays, [](const TSoakPlay& p) { return p.title == "B"; }); },
         "B was passed over before C"},
        {"stop lost", [](TJudgedDay& d) { std::erase_if(d.plays, [](const TSoakPlay& p) { return p.title == "A" && !p.start; }); },
         "A never logged its stop"},
        {"cut short", [&](TJudgedDay& d) { playOf(d, "B", false).atMs = 250000; playOf(d, "B", false).playedSeconds = 60; },
         "B stopped 60.000000 s into its 100.000000 s"},
        {"played time wrong", [&](TJudgedDay& d) { playOf(d, "B", false).playedSeconds = 50; }, "B logged 50"},
        {"stop without start", [](TJudgedDay& d) { d.plays.push_back({false, "Z", "Z@1", 500000, 1}); }, "Z logged a stop without a start"},
        {"event missed", [](TJudgedDay& d) { d.runs.erase(d.runs.begin()); }, "quarter did not run at its time"},
        {"event twice", [](TJudgedDay& d) { d.runs.push_back({"quarter", 60}); }, "quarter ran when nothing was due"},
        {"cart pad missed", [](TJudgedDay& d) { std::erase_if(d.plays, [](const TSoakPlay& p) { return p.title == "Cart 1"; }); },
         "Cart 1 did not run at its time"},
    };
    // The ledgers keep a reference to the plan, so it must outlive them all.
    const TSoakPlan plan = JudgedPlan();
    for (const TJudgeCase& c : cases) {
        SCOPED_TRACE(c.name);
        TJudgedDay day = PlannedDay();
        c.spoil(day);
        TSoakLedger ledger(plan, kJudgeCycleMs);
        const std::vector<std::string> findings = ledger.Check(day.plays, day.runs, kJudgeEndMs);
        if (std::string(c.finding).empty()) {
            EXPECT_TRUE(findings.empty()) << findings.front();
            // H00, A, B, C, Cart 1 and H01; the broken X has no start.
            EXPECT_EQ(ledger.Figures().started, 6);
            continue;
        }
        // One spoiled play can give several findings, as a moved start also upsets the played
        // time, so it is enough that one of them names the fault.
        const bool named = std::any_of(findings.begin(), findings.end(),
                                       [&](const std::string& f) { return f.find(c.finding) != std::string::npos; });
        EXPECT_TRUE(named) << (findings.empty() ? "no finding" : findings.front());
    }
}

} // namespace
} // namespace kestrova::test
