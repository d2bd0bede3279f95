// Every script of tests/pascal/corpus/run runs: name.kvs prints exactly name.out through Print;
// where name.err exists, the run ends with that error ("row,col: EClass: message"), after printing
// name.out if there is one. A mismatch writes name.actual beside the reference.

#include "pascal_run_support.h"
#include "pascal_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kestrova::pascal::test {
namespace {

std::vector<std::string> PascalRunCaseNames() {
    std::vector<std::string> names;
    for (const auto& entry :
         std::filesystem::directory_iterator(PascalTestDir() / "corpus" / "run"))
        if (entry.path().extension() == ".kvs")
            names.push_back(entry.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

class PascalRunCorpusTest : public ::testing::TestWithParam<std::string> {};

TEST_P(PascalRunCorpusTest, PrintsExpectedOutput) {
    const auto base = PascalTestDir() / "corpus" / "run" / GetParam();
    const std::string text = ReadPascalFixture(base.string() + ".kvs");
    ASSERT_FALSE(text.empty());
    TPascalRunHost host;
    TPascalScript script(PascalRunEnvironment(), host.Dispatcher());
    const auto messages = script.Compile(text, nullptr, GetParam() + ".kvs");
    ASSERT_EQ(MessageLines(messages), "");
    std::string error;
    try {
        script.Run();
    } catch (const EPascalRuntimeError& e) {
        error = std::to_string(e.Pos.Row) + "," + std::to_string(e.Pos.Column) + ": " +
                e.ClassName + ": " + e.Message + "\n";
    }
    const std::filesystem::path outFile = base.string() + ".out";
    const std::filesystem::path errFile = base.string() + ".err";
    const std::string expectedOut =
        std::filesystem::exists(outFile) ? ReadPascalFixture(outFile) : std::string();
    const std::string expectedErr =
        std::filesystem::exists(errFile) ? ReadPascalFixture(errFile) : std::string();
    if (host.Output != expectedOut || error != expectedErr)
        WritePascalActual(base.string() + ".actual", host.Output + error);
    EXPECT_EQ(host.Output, expectedOut);
    EXPECT_EQ(error, expectedErr);
}

INSTANTIATE_TEST_SUITE_P(Run, PascalRunCorpusTest, ::testing::ValuesIn(PascalRunCaseNames()),
                         [](const ::testing::TestParamInfo<std::string>& runCase) {
                             return runCase.param;
                         });

} // namespace
} // namespace kestrova::pascal::test
