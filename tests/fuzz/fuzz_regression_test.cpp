// Every input a fuzzer found (tests/fuzz/regressions/<target>/) and every seed of the corpora
// (tests/fuzz/corpus/<target>/) goes through its target's entry, in the sanitized test build: a
// parser fault that was mended and comes back fails here, without a fuzzing run.

#include "fuzz_targets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <vector>

namespace kestrova::fuzz {

// Names the target in GoogleTest's messages instead of dumping its bytes.
void PrintTo(const TFuzzTarget& target, std::ostream* out) {
    *out << target.Name;
}

namespace {

std::vector<std::filesystem::path> FuzzInputsIn(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    if (std::filesystem::is_directory(folder))
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.is_regular_file())
                files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

class FuzzRegressionTest : public ::testing::TestWithParam<TFuzzTarget> {
protected:
    static void SetUpTestSuite() { StartFuzzWorld(); }
    static void TearDownTestSuite() { EndFuzzWorld(); }

    // The number of inputs fed from that folder of the target.
    static size_t FeedFolder(const char* kind) {
        const TFuzzTarget& target = GetParam();
        const auto folder = std::filesystem::path(KESTROVA_FUZZ_DIR) / kind / target.Name;
        size_t fed = 0;
        for (const auto& file : FuzzInputsIn(folder)) {
            SCOPED_TRACE(file.string());
            std::ifstream in(file, std::ios::binary);
            const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
            EXPECT_EQ(target.Entry(bytes.data(), bytes.size()), 0);
            ++fed;
        }
        return fed;
    }
};

TEST_P(FuzzRegressionTest, FoundInputsAreHandled) {
    FeedFolder("regressions");
}

// Each target has seeds, and none of them breaks a promise of its parser.
TEST_P(FuzzRegressionTest, SeedsAreHandled) {
    EXPECT_GT(FeedFolder("corpus"), 0u) << "no seeds for " << GetParam().Name;
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzRegressionTest,
                         ::testing::ValuesIn(FuzzTargets().begin(), FuzzTargets().end()),
                         [](const ::testing::TestParamInfo<TFuzzTarget>& targetInfo) {
                             return std::string(targetInfo.param.Name);
                         });

} // namespace
} // namespace kestrova::fuzz
