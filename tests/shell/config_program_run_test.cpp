// The built program in the mode "config" on a private X server: its window maps with its
// caption, and SIGTERM before any Save leaves the INI files byte for byte as they were.

#include "config_program_fixture.h"

#include "shell_child_process.h"
#include "support/wait_until.h"
#include "x_window_probe.h"

#include <signal.h>


namespace kestrova::test {
// Starts the built program as a child process on an X server of its own, waits for its window,
// ends it with SIGTERM and compares three INI files with the bytes read beforehand. The server
// must be up first, because its display number goes into the program's environment, and it is
// stopped last. The session bus pointer may be null.
extern TPrivateSessionBus* g_shellTestBus;
namespace {

class ConfigProgramRunTest : public ConfigProgramFixture {};

TEST_F(ConfigProgramRunTest, TheWindowMapsAndSigtermChangesNoFile) {
    KESTROVA_REQUIRE_TOOL("Xvfb");
    KESTROVA_REQUIRE_TOOL("xwininfo");
    WriteIni("Kestrova", "[General]\nPlaylistCount=2\n[Playlist1]\nPlayerCount=1\n");
    WriteIni("gui", "[Player0_0]\nDragging=on\n");
    WriteIni("devices", "[Playback]\nPlayer0_0=NOAUDIO\n");
    const std::string files[] = {Ini("Kestrova"), Ini("gui"), Ini("devices")};
    std::vector<std::string> before;
    for (const std::string& file : files)
        before.push_back(ReadBytes(file));

    // With -displayfd the server picks a free display itself and writes the number and a newline
    // to descriptor 1 once it is ready, so waiting for the newline is enough.
    TShellChildProcess xserver(
        {"Xvfb", "-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1280x1024x24"}, {});
    ASSERT_TRUE(xserver.WaitFor("\n", 20000)) << "Xvfb did not start";
    std::string number = xserver.Output();
    // Cuts the newline off: "7\n" becomes the display ":7".
    number.erase(number.find('\n'));
    const std::string display = ":" + number;
    {
        // Without a test bus the address names a socket that does not exist, which keeps the
        // program off the session bus of the user running the tests.
        const std::string bus = g_shellTestBus ? g_shellTestBus->Address()
                                               : "unix:path=" + folder.File("no-bus");
        TShellChildProcess program({KESTROVA_PROGRAM, "-rootfolder", Root(), "-mode", "config"},
                                   {"QT_QPA_PLATFORM=xcb", "DISPLAY=" + display,
                                    "DBUS_SESSION_BUS_ADDRESS=" + bus,
                                    "XDG_DATA_HOME=" + folder.File("data")});
        EXPECT_TRUE(WaitUntil(
            [&] { return program.Exited() || !MappedXWindow(display, "Kestrova Configuration").empty(); },
            60000))
            << "no window \"Kestrova Configuration\" was mapped; the program said: "
            << program.Output();
        // The wait above also ends when the program exits early, so a mapped window alone is not
        // yet proven there.
        EXPECT_FALSE(program.Exited()) << program.Output();
        kill(program.Pid(), SIGTERM);
        EXPECT_TRUE(program.WaitForExit(20000)) << "SIGTERM did not end the program";
    }
    kill(xserver.Pid(), SIGTERM);
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(ReadBytes(files[i]), before[i]) << files[i];
}

} // namespace
} // namespace kestrova::test
