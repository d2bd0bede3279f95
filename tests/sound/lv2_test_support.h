#pragma once
// Tests that run installed LV2 plug-ins: the plug-ins are Debian packages found through lilv's
// normal search. Under CI a missing plug-in fails the test; elsewhere it is skipped, naming the
// package that brings it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrova::test {

inline constexpr const char* kEgAmpURI = "http://lv2plug.in/plugins/eg-amp";
inline constexpr const char* kHardLimiterURI = "http://plugin.org.uk/swh-plugins/hardLimiter";
inline constexpr const char* kLowpassIirURI = "http://plugin.org.uk/swh-plugins/lowpass_iir";
inline constexpr const char* kMatrixStMSURI = "http://plugin.org.uk/swh-plugins/matrixStMS";
inline constexpr const char* kInvURI = "http://plugin.org.uk/swh-plugins/inv";

// Empty when every plug-in of uris is installed, else why the test cannot run.
std::string MissingLv2Plugins(const std::vector<std::string>& uris);
bool Lv2RunsUnderCI();
// The bundle folder an installed plug-in came from, as a path; empty when it is not installed.
std::string Lv2BundleFolderOf(const std::string& uri);

// Runs one fresh instance of a mono plug-in (one audio input, one output) over samples at once,
// with its control inputs set to controls in port-index order: the tests' own minimal host.
std::vector<float> RunMonoLv2Directly(const std::string& uri, uint32_t rate, const std::vector<float>& controls,
                                      const std::vector<float>& samples);

} // namespace kestrova::test

// In a test body: stops the test unless the plug-ins are installed.
#define KESTROVA_REQUIRE_LV2(...)                                                                  \
    do {                                                                                           \
        const std::string lv2Missing_ = ::kestrova::test::MissingLv2Plugins({__VA_ARGS__});        \
        if (!lv2Missing_.empty()) {                                                                \
            if (::kestrova::test::Lv2RunsUnderCI()) FAIL() << lv2Missing_;                         \
            GTEST_SKIP() << lv2Missing_;                                                           \
        }                                                                                          \
    } while (0)
