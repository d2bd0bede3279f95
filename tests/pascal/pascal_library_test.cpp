// The machine's standard routines where Free Pascal cannot be the peer: a Format width larger
// than the script's memory is refused before anything is allocated, and the clock routines agree
// with each other and with the system clock.

#include "pascal_run_support.h"
#include "pascal_test_support.h"

#include <gtest/gtest.h>

#include <ctime>

namespace kestrova::pascal::test {
namespace {

std::string PascalLibraryRun(std::string_view text, uint64_t memoryLimit = 0) {
    TPascalRunHost host;
    TPascalScript script(PascalRunEnvironment(), host.Dispatcher());
    EXPECT_EQ(MessageLines(script.Compile(text)), "");
    if (memoryLimit)
        script.Limits().MemoryLimit = memoryLimit;
    try {
        script.Run();
    } catch (const EPascalRuntimeError& error) {
        host.Output += error.ClassName + ": " + error.Message + "\n";
    }
    return host.Output;
}

TEST(PascalLibraryTest, HugeFormatWidthsAreRefused) {
    struct TCase {
        const char* Format;
        const char* Output;
    };
    const TCase cases[] = {
        {"'%1000000000d', [1]", "EOutOfMemory: Out of memory\n"},
        {"'%*d', [2000000000, 1]", "EOutOfMemory: Out of memory\n"},
        {"'%.1000000000s', ['x']", "EOutOfMemory: Out of memory\n"},
        {"'%8d', [1]", "       1\n"},
    };
    for (const auto& testCase : cases) {
        const std::string text =
            std::string("begin Print(Format(") + testCase.Format + ")); end.";
        EXPECT_EQ(PascalLibraryRun(text, 64ull << 20), testCase.Output) << testCase.Format;
    }
}

TEST(PascalLibraryTest, ClockRoutinesAgree) {
    const std::time_t before = std::time(nullptr);
    std::tm local{};
    localtime_r(&before, &local);
    const std::string output = PascalLibraryRun(R"(
var n, d, t: TDateTime;
begin
  n := Now;
  d := Date;
  t := Time;
  Print(d = Int(n));
  Print((t >= 0) and (t < 1));
  Print(Abs((d + t) - n) < 1 / 24);
  Print(FormatDateTime('yyyy', n));
end.)");
    char year[8];
    std::strftime(year, sizeof year, "%Y", &local);
    EXPECT_EQ(output, std::string("TRUE\nTRUE\nTRUE\n") + year + "\n");
}

} // namespace
} // namespace kestrova::pascal::test
