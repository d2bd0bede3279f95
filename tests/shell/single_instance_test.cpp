// One playout copy per installation: two processes of a small program over the real playout start
// sequence on a private session bus, and the Raise call of a tool we did not write.

#include "shell/single_instance.h"
#include "shell_child_process.h"
#include "shell_ui_fixture.h"

#include <QWidget>

#include <filesystem>

namespace kestrova::test {

// Defined beside main and set before the tests run. It stays null both when dbus-daemon is missing
// and when it did not get ready in time.
extern TPrivateSessionBus* g_shellTestBus;

namespace {

namespace fs = std::filesystem;

// A macro rather than a function, because ASSERT_NE returns from the function it stands in and has
// to leave the test body itself. The tools are checked first, which leaves the null pointer to
// mean a daemon that failed to start.
#define KESTROVA_REQUIRE_SHELL_TEST_BUS()                                                          \
    do {                                                                                           \
        KESTROVA_REQUIRE_TOOLS("dbus-daemon", "dbus-send");                                        \
        ASSERT_NE(g_shellTestBus, nullptr) << "the private dbus-daemon did not start";             \
    } while (0)

// onlyOne and multiModule become the child's second and third arguments, otherFolder and
// missingBus shape its surroundings, and secondRaisesFirst is the expected outcome.
struct TSingleInstanceCase {
    const char* name;
    bool onlyOne;
    bool multiModule;
    bool otherFolder;
    bool missingBus;
    bool secondRaisesFirst; // else both keep running
};

class SingleInstanceProcesses : public ::testing::TestWithParam<TSingleInstanceCase> {
protected:
    // copy_file throws when the target exists, so each folder name can be used once per test.
    std::string CopyChild(const std::string& folderName) {
        fs::create_directories(folder.File(folderName));
        const std::string program = folder.File(folderName + "/single_instance_child");
        fs::copy_file(KESTROVA_SINGLE_INSTANCE_CHILD, program);
        return program;
    }
    // The bus address given here takes the place of the one main put into this process's
    // environment. For missingBus it names a socket nobody listens on, so the child cannot
    // connect.
    std::unique_ptr<TShellChildProcess> Start(const std::string& program, const std::string& root) {
        const TSingleInstanceCase& c = GetParam();
        const std::string address =
            c.missingBus ? "unix:path=" + folder.File("no-such-bus") : g_shellTestBus->Address();
        return std::make_unique<TShellChildProcess>(
            std::vector<std::string>{program, folder.File(root), c.onlyOne ? "on" : "off",
                                     c.multiModule ? "yes" : "no"},
            std::vector<std::string>{"DBUS_SESSION_BUS_ADDRESS=" + address});
    }

    TTempFolder folder;
};

// The two copies get different roots in every case, so the program's folder is what can link them,
// not their data.
TEST_P(SingleInstanceProcesses, TheSecondStartRaisesTheFirstOrRunsBesideIt) {
    KESTROVA_REQUIRE_SHELL_TEST_BUS();
    const TSingleInstanceCase& c = GetParam();
    const std::string program = CopyChild("exe");
    const std::string secondProgram = c.otherFolder ? CopyChild("other exe") : program;
    auto first = Start(program, "root1");
    // The second copy starts only after the first has its form and has settled the name; started
    // together, either could win. The child's "ready owner" matches as well.
    ASSERT_TRUE(first->WaitFor("ready")) << first->Output();
    auto second = Start(secondProgram, "root2");
    if (c.secondRaisesFirst) {
        // The second copy's input is still open here, so it must end of its own accord, and
        // without ever having made a main form.
        ASSERT_TRUE(second->WaitForExit()) << second->Output();
        EXPECT_EQ(second->ExitStatus(), 0);
        EXPECT_FALSE(second->Said("main form")) << second->Output();
        EXPECT_TRUE(first->WaitFor("raised")) << first->Output();
    } else {
        ASSERT_TRUE(second->WaitFor("ready")) << second->Output();
        EXPECT_FALSE(first->Exited());
        EXPECT_FALSE(second->Exited());
        EXPECT_FALSE(first->Said("raised"));
    }
    // The child says its warnings before "ready", so they are in the output by now. For a second
    // copy that has already ended, closing the input and waiting again return at once.
    for (TShellChildProcess* child : {first.get(), second.get()}) {
        if (c.missingBus)
            EXPECT_TRUE(child->Said("warning: Single-instance check skipped: ")) << child->Output();
        else
            EXPECT_FALSE(child->Said("Single-instance check skipped")) << child->Output();
        child->CloseInput();
        ASSERT_TRUE(child->WaitForExit()) << child->Output();
        EXPECT_EQ(child->ExitStatus(), 0) << child->Output();
    }
}

// NoModule has the option off and still expects a raise: without the multi-instance module a
// second copy is never let in. With the module the option decides, as OnlyOneWithModule and
// ModuleAllowsMany show. NoSessionBus asks for one copy, but the check cannot be made and both
// run.
INSTANTIATE_TEST_SUITE_P(
    Cases, SingleInstanceProcesses,
    ::testing::Values(
        TSingleInstanceCase{"OnlyOneWithModule", true, true, false, false, true},
        TSingleInstanceCase{"NoModule", false, false, false, false, true},
        TSingleInstanceCase{"ModuleAllowsMany", false, true, false, false, false},
        TSingleInstanceCase{"OtherInstallation", true, true, true, false, false},
        TSingleInstanceCase{"NoSessionBus", true, true, false, true, false}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST(SingleInstanceGuard, AnOutsideRaiseCallRestoresTheMinimisedWindow) {
    KESTROVA_REQUIRE_SHELL_TEST_BUS();
    QWidget window;
    window.setWindowTitle(QStringLiteral("guarded"));
    // The guard takes the name in its constructor, so ownership can be asked for immediately.
    TSingleInstanceGuard guard(&window);
    ASSERT_TRUE(guard.OwnsName());
    int raised = 0;
    guard.SetOnRaised([&] { ++raised; });
    window.showMinimized();
    ASSERT_TRUE(window.windowState() & Qt::WindowMinimized);
    TShellChildProcess send({"dbus-send", "--session", "--print-reply",
                             "--dest=" + SingleInstanceServiceName(), kMainWindowObjectPath,
                             std::string(kMainWindowInterface) + ".Raise"},
                            {});
    // dbus-send waits for a reply that the guard gives from this thread's event loop, so events
    // must be processed while waiting; a plain blocking wait would hold up both sides.
    EXPECT_TRUE(ProcessEventsUntil([&] { return raised == 1 && send.Exited(); }));
    EXPECT_EQ(send.ExitStatus(), 0) << send.Output();
    EXPECT_FALSE(window.windowState() & Qt::WindowMinimized);
    EXPECT_TRUE(window.isVisible());
}

TEST(SingleInstanceGuard, TheNameIsTheInstallationsAndTheNumberTheFoldersCrc) {
    // CRC-32 of "/opt/kestrova" as zlib computes it.
    EXPECT_EQ(InstallationNumber("/opt/kestrova"), 2314378275u);
    // The path is normalised before the checksum: a trailing slash or a detour through ".." leaves
    // the number alone, while one more character in the folder's name changes it.
    EXPECT_EQ(InstallationNumber("/opt/kestrova/"), InstallationNumber("/opt/kestrova"));
    EXPECT_NE(InstallationNumber("/opt/kestrova"), InstallationNumber("/opt/kestrova2"));
    EXPECT_EQ(SingleInstanceServiceName(42), "org.kestrova.Kestrova_42");
    TTempFolder folder;
    fs::create_directories(folder.File("a/b"));
    EXPECT_EQ(InstallationNumber(folder.File("a/b/../b")), InstallationNumber(folder.File("a/b")));
}

// Both guards live in one process, so the name must be refused even to a second guard beside its
// owner.
TEST(SingleInstanceGuard, ASecondGuardOfTheSameInstallationOwnsNothing) {
    KESTROVA_REQUIRE_SHELL_TEST_BUS();
    QWidget first, second;
    TSingleInstanceGuard owner(&first);
    TSingleInstanceGuard late(&second);
    EXPECT_TRUE(owner.OwnsName());
    EXPECT_FALSE(late.OwnsName());
}

} // namespace
} // namespace kestrova::test
