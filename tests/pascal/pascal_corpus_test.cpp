// Every script of tests/pascal/corpus is parsed and checked against the corpus host unit:
// name.kvs with name.err gives exactly those messages ("row,col: text", one a line); any other
// script gives no message, and its printed tree equals name.ast (a script with only name.out, its
// expected output, just has to compile). Where name.bound exists, the printed checked tree must
// equal it. A mismatch writes name.actual beside the reference.

#include "pascal/ast_printer.h"
#include "pascal_bind_support.h"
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
    TCompileResult result = CompileScript(bytes, TParseOptions{.FileName = GetParam() + ".kvs", .Include = nullptr},
                                          PascalCorpusEnvironment());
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
    ASSERT_NE(result.Program, nullptr);
    // Every checked tree prints: each node the checker makes is one the printer knows.
    const std::string bound = PrintBoundProgram(*result.Program);
    EXPECT_TRUE(bound.starts_with("main\n") || bound.find("\nmain\n") != std::string::npos);
    const std::filesystem::path boundFile = base.string() + ".bound";
    if (std::filesystem::exists(boundFile)) {
        const std::string expected = ReadPascalFixture(boundFile);
        if (bound != expected) WritePascalActual(base.string() + ".actual", bound);
        EXPECT_EQ(bound, expected);
        return;
    }
    const std::filesystem::path astFile = base.string() + ".ast";
    // A script kept for its output (name.out, for the runtime) only has to parse here.
    if (!std::filesystem::exists(astFile) && std::filesystem::exists(base.string() + ".out")) return;
    const std::string printed = PrintProgram(*result.Parsed.Program);
    const std::string expected = std::filesystem::exists(astFile) ? ReadPascalFixture(astFile) : std::string();
    if (printed != expected) WritePascalActual(base.string() + ".actual", printed);
    EXPECT_EQ(printed, expected);
}

INSTANTIATE_TEST_SUITE_P(Corpus, PascalCorpusTest, ::testing::ValuesIn(CorpusCaseNames()),
                         [](const ::testing::TestParamInfo<std::string>& corpusCase) { return corpusCase.param; });

} // namespace
} // namespace kestrova::pascal::test
