#include "core/process.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace kestrova::test {

namespace fs = std::filesystem;

namespace {

// Children of this process that have ended but were not reaped.
int ZombieChildren() {
    int zombies = 0;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line))
            continue;
        // pid (comm) state ppid ...: comm may hold blanks, so read after the last ")".
        std::istringstream rest(line.substr(line.rfind(')') + 2));
        char state = 0;
        long parent = 0;
        rest >> state >> parent;
        zombies += state == 'Z' && parent == getpid();
    }
    return zombies;
}

bool WaitFor(const std::function<bool()>& condition) {
    for (int i = 0; i < 500; ++i) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

} // namespace

TEST(SplitCommandLineTest, WindowsQuotingRules) {
    struct Case {
        const char* text;
        std::vector<std::string> arguments;
    } cases[] = {
        {"a b  c", {"a", "b", "c"}},
        {"\"a b\" c", {"a b", "c"}},
        {"a\\\\b \\\"q\\\"", {"a\\\\b", "\"q\""}},
        {"\"x\\\\\" y", {"x\\", "y"}},
        {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
        {"pre\"fix mid\"post", {"prefix midpost"}},
        {"\"\"", {""}},
        {"  ", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitCommandLine(c.text), c.arguments) << c.text;
}

// The parameters are an argument vector for the program: no shell ever sees them.
TEST(ShellExecuteProgramTest, RunsWithoutAShellAndReapsTheChild) {
    TTempFolder temp;
    const std::string dir = temp.Path();
    const std::string spaced = dir + "/with blank.txt";
    // A shell would run the command substitution and create "pwned" in the current folder.
    const std::string literal = dir + "/$(touch pwned)";
    const std::string parameters = "\"" + spaced + "\" \"" + literal + "\"";
    ASSERT_TRUE(ShellExecuteProgram("/usr/bin/touch", parameters));
    EXPECT_TRUE(WaitFor([&] { return fs::exists(spaced) && fs::exists(literal); }));
    EXPECT_FALSE(fs::exists(dir + "/pwned"));
    EXPECT_FALSE(fs::exists("pwned"));
    EXPECT_TRUE(WaitFor([] { return ZombieChildren() == 0; }));
}

TEST(ShellExecuteProgramTest, AMissingProgramIsReportedAsNotStarted) {
    EXPECT_FALSE(ShellExecuteProgramHidden("kestrova-no-such-program", ""));
}

// Runs in a child process so the test run keeps its priority; as root the child becomes
// "nobody" first, so that raising the priority is refused as for every station user.
TEST(ProcessPriorityTest, LoweringWorksAndARefusedRaiseKeepsThePriority) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (getuid() == 0 && setuid(65534) != 0)
            _exit(10);
        if (!SetProcessPriority(4))
            _exit(11);
        if (GetProcessPriority() != 4)
            _exit(12);
        if (SetProcessPriority(0))
            _exit(13);
        if (GetProcessPriority() != 4)
            _exit(14);
        if (SetProcessPriority(7))
            _exit(15);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(SystemInfoTest, NameMemoryAndEncoding) {
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    std::string name = GetComputerNameText();
    EXPECT_FALSE(name.empty());
    EXPECT_EQ(name.find('.'), std::string::npos);
    EXPECT_EQ(std::string(host).substr(0, name.size()), name);
    EXPECT_GT(GetAvailablePhysicalMemory(), 0u);
    EXPECT_EQ(GetACPEncodingName(), "UTF8");
}

} // namespace kestrova::test
