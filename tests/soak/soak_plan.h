#pragma once
// The broadcast day the soak plays, drawn from a fixed seed so that every run plays the same day.
//
// Playlist 1 runs in automation. Each hour opens with an item hard fixed at hh:00:00, holds one
// soft fixed at hh:30:00 after at least half an hour of music, and is filled past its end, so that
// the next hour's hard fixed item cuts in. What cannot end before a fixed time is passed over. Some music items start
// the next one before their end (Start Next). Planned faults stand in the hours: an item whose
// source cannot be built (a missing file) and one whose source refuses to start.
//
// Playlist 2 runs in assist mode: chains of three linked items that one "PLAYLIST 2 NEXT" from
// the scheduler starts and that then play through by their links.

#include <cstdint>
#include <string>
#include <vector>

namespace kestrova::test {

enum class TSoakFault { None, BuildFails, StartFails };

struct TSoakItem {
    std::string title;
    double seconds = 0;
    double startNext = -1; // seconds from the start, or -1: the next starts at the end
    enum TFix { Free, Hard, Soft } fix = Free;
    int64_t fixMs = 0; // time of day of a fixed item, in ms after midnight
    TSoakFault fault = TSoakFault::None;
    bool linked = false; // playlist 2: the next item follows at the end
    int32_t hour = 0;    // playlist 1: the hour it is planned in
};

struct TSoakPlan {
    std::vector<TSoakItem> automation; // playlist 1
    std::vector<TSoakItem> assist;     // playlist 2, chains of three
    int32_t hours = 0;
    // Minutes of the hour at which the scheduler starts the next chain of playlist 2.
    static constexpr int kChainMinutes[] = {5, 20, 35, 50};
    // Minutes of the hour at which the scheduler fires cart pad 1 + (hour % 3).
    static constexpr int kCartMinutes[] = {10, 40};
    static constexpr int kCartPads = 3;
    static constexpr double kCartSeconds = 20;
};

TSoakPlan MakeSoakPlan(int32_t hours, uint32_t seed);

// "hh:mm:ss.zzz" of ms after midnight.
std::string SoakClockText(int64_t ms);

} // namespace kestrova::test
