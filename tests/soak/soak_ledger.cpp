/*
 * Compares the logged starts and stops of a day, and the scheduler's runs, with the plan and turns
 * each departure into a line of text that opens with a clock time. Check first pairs starts with
 * stops over all plays, then reduces the planned titles to one start and one stop each for the
 * checks of the two playlists, and hands the full record to the check of the scheduler. The stops
 * reach CheckAutomation through m_stops, so they must be gathered before it runs. The checks share
 * one list of findings and carry on after a fault.
 */
#include "soak_ledger.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

namespace kestrova::test {

namespace {

constexpr int64_t kLedgerHourMs = 3600 * 1000;

// Milliseconds from an item's start to the moment its follower is due: the Start Next position if
// it is zero or more, otherwise the whole length. An item of 100 s with Start Next at 90 s gives
// 90000.
int64_t EndAfterStartMs(const TSoakItem& item) {
    return std::llround((item.startNext >= 0 ? item.startNext : item.seconds) * 1000);
}

// Pads count from zero, titles from one: pad 0 is "Cart 1". CheckRuns compares whole titles, so
// the items on the wall must be titled the same way.
std::string CartTitle(int32_t pad) { return "Cart " + std::to_string(pad + 1); }

} // namespace

void TSoakLedger::Finding(int64_t atMs, const std::string& text) {
    m_findings.push_back(SoakClockText(atMs) + " " + text);
}

std::vector<std::string> TSoakLedger::Check(const std::vector<TSoakPlay>& plays, const std::vector<TSoakRun>& runs,
                                            int64_t endMs) {
    // Start afresh, or a second Check on the same ledger would add to the findings and figures of
    // the first.
    m_findings.clear();
    m_figures = {};
    CheckPairs(plays, endMs);
    std::set<std::string> planned;
    for (const TSoakItem& item : m_plan.automation) planned.insert(item.title);
    for (const TSoakItem& item : m_plan.assist) planned.insert(item.title);
    // Items of the plan play once; the silence of a wait and the cart pads play again and again.
    std::map<std::string, int64_t> starts;
    for (const TSoakPlay& play : plays) {
        if (!play.start || !planned.count(play.title)) continue;
        // emplace keeps the first start, which is the one the later checks judge; each repeat
        // gives a finding here. This relies on titles being unique within the plan.
        if (!starts.emplace(play.title, play.atMs).second) Finding(play.atMs, play.title + " started again");
    }
    m_stops.clear();
    for (const TSoakPlay& play : plays)
        if (!play.start && planned.count(play.title)) m_stops.emplace(play.title, play.atMs);
    CheckAutomation(starts, endMs);
    CheckAssist(starts, endMs);
    CheckRuns(runs, plays, endMs);
    return m_findings;
}

// One start and one stop per play, the stop saying how long it played.
void TSoakLedger::CheckPairs(const std::vector<TSoakPlay>& plays, int64_t endMs) {
    // Keyed by uniqueID, because one title may play many times in a day. The pointers lead into
    // plays, which must not change while this map is in use.
    std::map<std::string, const TSoakPlay*> open;
    for (const TSoakPlay& play : plays) {
        if (play.start) {
            ++m_figures.started;
            if (!open.emplace(play.uniqueID, &play).second) Finding(play.atMs, play.title + " logged its start twice");
            continue;
        }
        auto started = open.find(play.uniqueID);
        if (started == open.end()) {
            Finding(play.atMs, play.title + " logged a stop without a start");
            continue;
        }
        // With a 100 ms cycle, a play from 190000 to 290000 measures 100 s, and a logged 50 s is
        // far outside the 0.1 s allowed.
        const double measured = (play.atMs - started->second->atMs) / 1000.0;
        if (std::fabs(play.playedSeconds - measured) > m_cycleMs / 1000.0)
            Finding(play.atMs, play.title + " logged " + std::to_string(play.playedSeconds) + " s played, but played " +
                                   std::to_string(measured) + " s");
        open.erase(started);
    }
    // The plays are taken after the engine has shut down: every one has ended.
    for (const auto& [id, play] : open) Finding(play->atMs, play->title + " never logged its stop");
}

void TSoakLedger::CheckAutomation(const std::map<std::string, int64_t>& starts, int64_t endMs) {
    const std::vector<TSoakItem>& items = m_plan.automation;
    // Built in plan order, not in order of time. Neighbours here are the planned items that did
    // start, with skipped ones left out, so a start out of turn shows as a time running backwards.
    std::vector<TStarted> started;
    for (size_t i = 0; i < items.size(); ++i)
        if (auto found = starts.find(items[i].title); found != starts.end()) started.push_back({i, found->second});
    for (size_t k = 0; k < started.size(); ++k) {
        const TSoakItem& item = items[started[k].planIndex];
        const int64_t at = started[k].atMs;
        if (item.fault != TSoakFault::None) Finding(at, item.title + " played, but it cannot");
        if (item.fix == TSoakItem::Hard) {
            // A hard start may be up to one cycle late but not early: at a 100 ms cycle both 250
            // ms and -1 ms are findings.
            const int64_t late = at - item.fixMs;
            m_figures.worstHardMs = std::max(m_figures.worstHardMs, std::abs(late));
            if (late < 0 || late > m_cycleMs)
                Finding(at, item.title + " hard fixed at " + SoakClockText(item.fixMs) + " started " +
                                std::to_string(late) + " ms after it");
        }
        // Whole, unless the next hour's top or the shut-down at the end cut it.
        const int64_t wholeEnd = at + std::llround(item.seconds * 1000);
        auto stop = m_stops.find(item.title);
        // A stop counts as cut by the top only if the next item that started is hard fixed and the
        // stop came no more than a cycle before that start. A stop well ahead of the top is still
        // judged as a cut.
        const bool cutByTop = k + 1 < started.size() && items[started[k + 1].planIndex].fix == TSoakItem::Hard &&
                              stop != m_stops.end() && stop->second >= started[k + 1].atMs - m_cycleMs;
        if (stop != m_stops.end() && !cutByTop && wholeEnd <= endMs && stop->second < wholeEnd - m_cycleMs)
            Finding(stop->second, item.title + " stopped " + std::to_string((stop->second - at) / 1000.0) +
                                      " s into its " + std::to_string(item.seconds) + " s");
        if (k == 0) continue;
        const TStarted& previous = started[k - 1];
        if (previous.atMs > at) Finding(at, item.title + " started before " + items[previous.planIndex].title);
        // Hard items were judged against the clock above; the end of the item before does not bind
        // them, since they may cut it.
        if (item.fix == TSoakItem::Hard) continue;
        const int64_t endOfPrevious = previous.atMs + EndAfterStartMs(items[previous.planIndex]);
        // Skipping a broken item may cost a cycle. With one between B and C, and B ending at
        // 290000, C may start up to 200 ms off at a 100 ms cycle.
        int64_t tolerance = m_cycleMs;
        for (size_t j = previous.planIndex + 1; j < started[k].planIndex; ++j)
            tolerance += items[j].fault != TSoakFault::None ? m_cycleMs : 0;
        // A soft time holds an item back but does not cut the one before, so the later of the two
        // moments counts.
        const int64_t expected = item.fix == TSoakItem::Soft ? std::max(endOfPrevious, item.fixMs) : endOfPrevious;
        const int64_t off = at - expected;
        if (item.fix == TSoakItem::Soft) m_figures.worstSoftMs = std::max(m_figures.worstSoftMs, std::abs(off));
        else m_figures.longestGapMs = std::max(m_figures.longestGapMs, off);
        if (std::abs(off) > tolerance)
            Finding(at, item.title + " started " + std::to_string(off) + " ms after " + SoakClockText(expected) +
                            ", where " + items[previous.planIndex].title + " ends");
    }
    // Music passed over: only what could not end before the next fixed time may be.
    size_t k = 0;
    // Walk plan and started items together: k stays at the first started item at or after i, so an
    // item without a start is judged by the one that played in its place.
    for (size_t i = 0; i < items.size(); ++i) {
        while (k < started.size() && started[k].planIndex < i) ++k;
        if (k < started.size() && started[k].planIndex == i) continue;
        if (k == started.size()) break; // after the last start: the day's end
        if (items[i].fault != TSoakFault::None) continue;
        if (items[started[k].planIndex].fix != TSoakItem::Free) ++m_figures.passedOver;
        else Finding(started[k].atMs, items[i].title + " was passed over before " + items[started[k].planIndex].title);
    }
    // The walk above counts a missing item before a fixed one as passed over, and stops at the
    // last start. A hard item lost in either way is caught here, unless it was due within the last
    // cycle.
    for (const TSoakItem& item : items)
        if (item.fix == TSoakItem::Hard && item.fixMs < endMs - m_cycleMs && !starts.count(item.title))
            Finding(item.fixMs, item.title + " hard fixed never started");
}

// The chains of playlist 2: the head when the scheduler says, the links at the end of the one before.
void TSoakLedger::CheckAssist(const std::map<std::string, int64_t>& starts, int64_t endMs) {
    const std::vector<TSoakItem>& items = m_plan.assist;
    constexpr size_t chainMinutes = std::size(TSoakPlan::kChainMinutes);
    for (size_t i = 0; i < items.size(); ++i) {
        const size_t chain = i / 3;
        // Three items make a chain. The chain's number divided by the chains per hour gives the
        // hour, and the remainder picks the minute within it.
        int64_t expected = static_cast<int64_t>(chain / chainMinutes) * kLedgerHourMs +
                           TSoakPlan::kChainMinutes[chain % chainMinutes] * 60 * 1000;
        if (i % 3 != 0) {
            auto previous = starts.find(items[i - 1].title);
            if (previous == starts.end()) continue; // found missing already
            // Measured from the real start of the item before, so a late head is reported once and
            // not again for each of its links.
            expected = previous->second + EndAfterStartMs(items[i - 1]);
        }
        // Chains lie in order of time, so nothing after the first item due too close to the end
        // needs a look.
        if (expected >= endMs - m_cycleMs) break;
        auto found = starts.find(items[i].title);
        if (found == starts.end()) {
            Finding(expected, items[i].title + " of playlist 2 never started");
            continue;
        }
        // The head waits for the scheduler, the command and the playlist's own cycle.
        const int64_t tolerance = i % 3 == 0 ? 3 * m_cycleMs : m_cycleMs;
        const int64_t off = found->second - expected;
        if (off < -m_cycleMs || off > tolerance)
            Finding(found->second, items[i].title + " of playlist 2 started " + std::to_string(off) + " ms after " +
                                       SoakClockText(expected));
    }
}

// The scheduler's own ledger: "quarter" at every quarter hour and the cart pads, each exactly once.
void TSoakLedger::CheckRuns(const std::vector<TSoakRun>& runs, const std::vector<TSoakPlay>& plays, int64_t endMs) {
    std::vector<std::pair<std::string, int64_t>> expected;
    for (int64_t at = 0; at < endMs; at += 15 * 60 * 1000) expected.emplace_back("quarter", at);
    for (int64_t hour = 0; hour * kLedgerHourMs < endMs; ++hour)
        for (int minute : TSoakPlan::kCartMinutes) {
            const int64_t at = hour * kLedgerHourMs + minute * 60 * 1000;
            if (at < endMs) expected.emplace_back(CartTitle(static_cast<int32_t>(hour % TSoakPlan::kCartPads)), at);
        }
    // Actions and cart plays go into one list, because a cart command shows itself by the pad's
    // start in the logger's record.
    std::vector<std::pair<std::string, int64_t>> seen;
    // What ran at the very end belongs to the next hour.
    for (const TSoakRun& run : runs)
        if (run.atMs < endMs) seen.emplace_back(run.title, run.atMs);
    for (const TSoakPlay& play : plays)
        if (play.start && play.title.starts_with("Cart ") && play.atMs < endMs) seen.emplace_back(play.title, play.atMs);
    for (const auto& [title, at] : expected) {
        // Each due time takes one entry from up to three cycles after it and removes it. With
        // "quarter" seen at 40 and 60 ms, midnight uses up the 40 and the 60 is left over.
        auto match = std::find_if(seen.begin(), seen.end(), [&](const auto& s) {
            return s.first == title && s.second >= at && s.second <= at + 3 * m_cycleMs;
        });
        if (match == seen.end()) Finding(at, title + " did not run at its time");
        else seen.erase(match);
    }
    // Whatever no due time claimed is a finding: a second run, one outside its window, or a title
    // that was not expected at all.
    for (const auto& [title, at] : seen) Finding(at, title + " ran when nothing was due");
}

} // namespace kestrova::test
