#include "soak_plan.h"

#include <cstdio>
#include <random>

namespace kestrova::test {

namespace {

constexpr int64_t kSoakHourMs = 3600 * 1000;

std::string TwoDigits(int value) {
    return (value < 10 ? "0" : "") + std::to_string(value);
}

} // namespace

TSoakPlan MakeSoakPlan(int32_t hours, uint32_t seed) {
    TSoakPlan plan;
    plan.hours = hours;
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> musicSeconds(120, 360);
    std::uniform_int_distribution<int> overlapSeconds(2, 8);
    std::uniform_int_distribution<int> coin(0, 2);
    int music = 0;
    int32_t h = 0;
    auto nextMusic = [&](const std::string& hour) {
        TSoakItem item;
        item.hour = h;
        item.title = "M" + hour + "." + std::to_string(++music);
        item.seconds = musicSeconds(random);
        if (coin(random) == 0) item.startNext = item.seconds - overlapSeconds(random);
        return item;
    };
    for (h = 0; h < hours; ++h) {
        const std::string hour = TwoDigits(h);
        double filled = 0; // seconds of the hour the items fill, by their starts of the next
        auto add = [&](TSoakItem item) {
            filled += item.startNext >= 0 ? item.startNext : item.seconds;
            plan.automation.push_back(std::move(item));
        };
        TSoakItem top = nextMusic(hour);
        top.title = "H" + hour;
        top.startNext = -1;
        top.fix = TSoakItem::Hard;
        top.fixMs = h * kSoakHourMs;
        add(top);
        // Faults early in the hour, where nothing cuts them off before they are reached: both
        // kinds in the first hour, then one kind an hour by turns.
        if (h == 0 || h % 2 == 1) {
            TSoakItem missing = nextMusic(hour);
            missing.title = "X" + hour + ".missing";
            missing.fault = TSoakFault::BuildFails;
            plan.automation.push_back(missing);
        }
        if (h == 0 || (h > 0 && h % 2 == 0)) {
            TSoakItem refusing = nextMusic(hour);
            refusing.title = "X" + hour + ".refusing";
            refusing.fault = TSoakFault::StartFails;
            plan.automation.push_back(refusing);
        }
        while (filled < 31 * 60) add(nextMusic(hour));
        TSoakItem half = nextMusic(hour);
        half.title = "S" + hour;
        half.startNext = -1;
        half.fix = TSoakItem::Soft;
        half.fixMs = h * kSoakHourMs + kSoakHourMs / 2;
        add(half);
        // Past the hour by more than the longest item the soft fixed time may pass over.
        while (filled < 68 * 60) add(nextMusic(hour));
    }
    // The next hour's top ends the last hour as every other.
    TSoakItem last;
    last.title = "H" + TwoDigits(hours);
    last.seconds = 180;
    last.fix = TSoakItem::Hard;
    last.fixMs = hours * kSoakHourMs;
    last.hour = hours;
    plan.automation.push_back(last);
    // Four chains an hour, each of three items of 40-90 s: the last of each stands alone.
    std::uniform_int_distribution<int> chainSeconds(40, 90);
    for (int32_t chain = 0; chain < hours * 4; ++chain)
        for (int link = 0; link < 3; ++link) {
            TSoakItem item;
            item.title = "C" + std::to_string(chain) + "." + std::to_string(link);
            item.seconds = chainSeconds(random);
            item.linked = link < 2;
            plan.assist.push_back(item);
        }
    return plan;
}

std::string SoakClockText(int64_t ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld.%03lld", static_cast<long long>(ms / 3600000),
                  static_cast<long long>(ms / 60000 % 60), static_cast<long long>(ms / 1000 % 60),
                  static_cast<long long>(ms % 1000));
    return text;
}

} // namespace kestrova::test
