/*
 * Turns raw configuration values into usable ones. Numbers on a scale go through
 * CheckedScaleValue, which swaps an out-of-range value for a default and appends a translated
 * warning to the list its caller passes in; the two duration functions convert without any range
 * check. The text readers build lists, one by splitting a setting at blanks, the other by counting
 * up through numbered keys.
 */
#include "core/instance_settings.h"

#include "core/format.h"
#include "core/process.h"
#include "core/text_compare.h"
#include "core/translate.h"

#include <algorithm>

namespace kestrova {

namespace {

constexpr int32_t kDefaultDispatchThreadPriority = 2;
constexpr int32_t kMaxDispatchThreadPriority = 6;
constexpr int32_t kDefaultPriorityClass = 3;
constexpr int32_t kMaxPriorityClass = 5;

// The value when it lies in 0..max, else the default with a warning naming the setting.
int32_t CheckedScaleValue(const char* key, int32_t value, int32_t max, int32_t defaultValue,
                          TStartupWarnings& warnings) {
    // Both ends count as valid: with max 6, the values 0 and 6 pass, while -1 and 7 give the
    // default and one warning.
    if (value >= 0 && value <= max)
        return value;
    warnings.push_back(
        Format(_("Invalid value %d of setting %s; using %d instead."), value, key, defaultValue));
    return defaultValue;
}

} // namespace

TTimeValue FadeDurationFromSetting(int32_t milliseconds) {
    // The divisor is a floating-point literal, so 2500 gives 2.5; an integer 1000 would cut it to
    // 2.
    return milliseconds / 1000.0;
}

TTimeValue EndMonDurationFromSetting(int32_t value) {
    // 999 stays 999 seconds, 1000 becomes 1 and 2500 becomes 2, as the integer division drops the
    // rest.
    return value < 1000 ? value : static_cast<TTimeValue>(value / 1000);
}

std::vector<std::string> ExtraFileExtensions(const std::string& setting) {
    std::vector<std::string> extensions;
    size_t start = 0;
    // Runs while start is at most the size. The last piece ends at the size, which moves start one
    // past it and ends the loop. "OGG  wav ogg" yields ".ogg" and ".wav".
    while (start <= setting.size()) {
        size_t end = std::min(setting.find(' ', start), setting.size());
        // Two blanks in a row would give a piece of nothing, which is no extension.
        if (end > start) {
            std::string extension =
                "." + FoldText(std::string_view(setting).substr(start, end - start));
            if (std::none_of(extensions.begin(), extensions.end(),
                             [&](const std::string& e) { return SameText(e, extension); }))
                extensions.push_back(extension);
        }
        start = end + 1;
    }
    return extensions;
}

std::vector<std::string> ReadRegionNames(IConfiguration& config, const std::string& category,
                                         const std::string& section) {
    std::vector<std::string> names;
    // Numbering starts at 1 and a gap ends the list: with Item1, Item2 and Item4 set, only two
    // names come back.
    for (int index = 1;; ++index) {
        std::string name = config.ReadString(category, section, Format("Item%d", index), "");
        if (name.empty())
            return names;
        names.push_back(name);
    }
}

TThreadPriority DispatchThreadPriorityFromSetting(int32_t value, TStartupWarnings& warnings) {
    return static_cast<TThreadPriority>(
        CheckedScaleValue("DispatchThreadPriority", value, kMaxDispatchThreadPriority,
                          kDefaultDispatchThreadPriority, warnings));
}

void ApplyProcessPriorityClass(int32_t value, TStartupWarnings& warnings) {
    int32_t index = CheckedScaleValue("PriorityClass", value, kMaxPriorityClass,
                                      kDefaultPriorityClass, warnings);
    // Skipping the call when nothing would change avoids a needless refusal and its warning.
    if (index == GetProcessPriority())
        return;
    if (!SetProcessPriority(index))
        warnings.push_back(Format(
            _("The process priority class %d needs a privilege this process lacks; it keeps its "
              "priority."),
            index));
}

} // namespace kestrova
