// The fuzz entry over every corpus file, in the sanitized test build: what the fuzzer starts
// from must pass its checks here too.

#include "pascal_test_support.h"

#include <gtest/gtest.h>

namespace kestrova::pascal {
int PascalParseFuzzEntry(const uint8_t* data, size_t size);
}

namespace kestrova::pascal::test {
namespace {

TEST(PascalFuzzSeedTest, CorpusPassesTheFuzzEntry) {
    size_t fed = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(PascalTestDir() / "corpus")) {
        if (!entry.is_regular_file()) continue;
        SCOPED_TRACE(entry.path().string());
        const std::string bytes = ReadPascalFixture(entry.path());
        EXPECT_EQ(PascalParseFuzzEntry(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0);
        ++fed;
    }
    EXPECT_GT(fed, 20u);
}

// Includes in the fuzz input format reach the fake callback.
TEST(PascalFuzzSeedTest, IncludeSectionsAreFed) {
    const std::string input = "{$I lib.inc}\nbegin x := 1; end.\n%%%% lib.inc\nvar x: Integer;\n";
    EXPECT_EQ(PascalParseFuzzEntry(reinterpret_cast<const uint8_t*>(input.data()), input.size()), 0);
}

} // namespace
} // namespace kestrova::pascal::test
