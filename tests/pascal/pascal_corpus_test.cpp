// Every script of tests/pascal/corpus: name.kvs with name.err parses with exactly those messages
// ("row,col: text", one a line); any other script parses without a message, and its printed
// tree equals name.ast (a script with only name.out, its expected output, just has to parse).
// A mismatch writes name.actual beside the reference.

#include "pascal/ast_printer.h"
#include "pascal_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kestrova::pascal::test {
namespace {

std::vector<std::string> CorpusCaseNames() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(PascalTestDir() / "corpus"))
        if (entry.path().extension() == ".kvs") names.push_back(entry.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

class PascalCorpusTest : public ::testing::TestWithParam<std::string> {};

TEST_P(PascalCorpusTest, ParsesAsExpected) {
    const auto base = PascalTestDir() / "corpus" / GetParam();
    const std::string bytes = ReadPascalFixture(base.string() + ".kvs");
    ASSERT_FALSE(bytes.empty());
    TParseResult result = ParseProgram(bytes, TParseOptions{.FileName = GetParam() + ".kvs", .Include = nullptr});
    const std::string messages = MessageLines(result.Messages);

    const std::filesystem::path errFile = base.string() + ".err";
    if (std::filesystem::exists(errFile)) {
        const std::string expected = ReadPascalFixture(errFile);
        if (messages != expected) WritePascalActual(base.string() + ".actual", messages);
        EXPECT_EQ(messages, expected);
        return;
    }
    if (!messages.empty()) WritePascalActual(base.string() + ".actual", messages);
    ASSERT_EQ(messages, "");
    const std::filesystem::path astFile = base.string() + ".ast";
    // A script kept for its output (name.out, for the runtime) only has to parse here.
    if (!std::filesystem::exists(astFile) && std::filesystem::exists(base.string() + ".out")) return;
    const std::string printed = PrintProgram(*result.Program);
    const std::string expected = std::filesystem::exists(astFile) ? ReadPascalFixture(astFile) : std::string();
    if (printed != expected) WritePascalActual(base.string() + ".actual", printed);
    EXPECT_EQ(printed, expected);
}

INSTANTIATE_TEST_SUITE_P(Corpus, PascalCorpusTest, ::testing::ValuesIn(CorpusCaseNames()),
                         [](const ::testing::TestParamInfo<std::string>& corpusCase) { return corpusCase.param; });

} // namespace
} // namespace kestrova::pascal::test
