#pragma once
// What the day should have played, checked against what the logger saw: every start and stop of
// a play, with the clock reading of each, turned into findings (one line each, with its time)
// and the day's figures.

#include "soak_plan.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kestrova::test {

// One StartLog or StopLog, at ms after midnight by the program clock.
struct TSoakPlay {
    bool start = true;
    std::string title;
    std::string uniqueID;
    int64_t atMs = 0;
    double playedSeconds = 0; // stops only
};

// A run of an action the scheduler fired, at ms after midnight.
struct TSoakRun {
    std::string title;
    int64_t atMs = 0;
};

struct TSoakFigures {
    int32_t started = 0;        // plays started in the day
    int32_t passedOver = 0;     // music passed over for a fixed time it could not end before
    int64_t longestGapMs = 0;   // between two automation items, outside planned faults
    int64_t worstHardMs = 0;    // latest hard fixed start after its time
    int64_t worstSoftMs = 0;    // farthest soft fixed start from the end of the item before
};

class TSoakLedger {
public:
    // cycleMs: the playlist's update cycle, the tolerance of every start.
    TSoakLedger(const TSoakPlan& plan, int64_t cycleMs) : m_plan(plan), m_cycleMs(cycleMs) {}

    // The findings about the plays of the first endMs of the day, taken once everything has
    // stopped; empty when all is well.
    std::vector<std::string> Check(const std::vector<TSoakPlay>& plays, const std::vector<TSoakRun>& runs,
                                   int64_t endMs);
    const TSoakFigures& Figures() const { return m_figures; }

private:
    struct TStarted {
        size_t planIndex;
        int64_t atMs;
    };
    void CheckPairs(const std::vector<TSoakPlay>& plays, int64_t endMs);
    void CheckAutomation(const std::map<std::string, int64_t>& starts, int64_t endMs);
    void CheckAssist(const std::map<std::string, int64_t>& starts, int64_t endMs);
    void CheckRuns(const std::vector<TSoakRun>& runs, const std::vector<TSoakPlay>& plays, int64_t endMs);
    void Finding(int64_t atMs, const std::string& text);

    const TSoakPlan& m_plan;
    const int64_t m_cycleMs;
    std::map<std::string, int64_t> m_stops; // title of a planned item: when it stopped
    std::vector<std::string> m_findings;
    TSoakFigures m_figures;
};

} // namespace kestrova::test
