#pragma once
// How the application instance turns its stored settings into values: durations, the extra file
// extensions, the configured regions and the priorities of the process and the dispatcher.
// Values outside a setting's scale take its default and leave a warning for the system log.

#include "core/contracts/configuration.h"
#include "core/date_time.h"
#include "core/shared_types.h"
#include "core/simple_thread.h"

#include <string>
#include <vector>

namespace kestrova {

// Texts for the system log, gathered before the logger exists.
using TStartupWarnings = std::vector<std::string>;

// "FadeOutDuration" in milliseconds, as seconds with their fraction.
TTimeValue FadeDurationFromSetting(int32_t milliseconds);
// "EndMonDuration": below 1000 it counts seconds, from 1000 on whole seconds of milliseconds.
TTimeValue EndMonDurationFromSetting(int32_t value);
// The words between blanks, lower-cased with "." in front, each once, in order.
std::vector<std::string> ExtraFileExtensions(const std::string& setting);
// The values of "Item1", "Item2" ... of the section, up to the first empty or missing one.
std::vector<std::string> ReadRegionNames(IConfiguration& config, const std::string& category,
                                         const std::string& section);

// "DispatchThreadPriority": 0 idle ... 6 time-critical; default 2 (lower).
TThreadPriority DispatchThreadPriorityFromSetting(int32_t value, TStartupWarnings& warnings);
// "PriorityClass": 0 realtime, 1 high, 2 above normal, 3 normal, 4 below normal, 5 idle (nice
// -20, -10, -5, 0, 5, 19). A class the system refuses (raising needs a privilege) keeps the
// process as it is.
void ApplyProcessPriorityClass(int32_t value, TStartupWarnings& warnings);

} // namespace kestrova
