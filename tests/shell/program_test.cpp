// The built program, copied into a temporary "exe folder", run on Qt's offscreen platform.

#include "core/version.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <filesystem>

namespace kestrova::test {
namespace {

namespace fs = std::filesystem;

struct TRun {
    // Stays outside the range of real exit codes, so it cannot be mistaken for the 1 that the
    // tests expect.
    int status = -1;
    std::string errors; // stderr
};

class ProgramTest : public ::testing::Test {
protected:
    // The program's folder and the working folder are kept apart, so a test can tell which of the
    // two a file or root was taken from.
    void SetUp() override {
        fs::create_directories(Exe(""));
        fs::copy_file(KESTROVA_PROGRAM, Exe("kestrova"));
        fs::create_directories(folder.File("cwd"));
    }
    std::string Exe(const std::string& name) { return folder.File("exe/" + name); }
    // The arguments and the environment go into the shell command as they are, so a caller must
    // quote any path in them. The user's data folder is moved into the temporary folder for this
    // run.
    TRun Run(const std::string& arguments, const std::string& environment = "") {
        const std::string errors = folder.File("stderr.txt");
        std::string command = "cd " + ShellQuote(folder.File("cwd")) +
                              " && env QT_QPA_PLATFORM=offscreen XDG_DATA_HOME=" +
                              ShellQuote(folder.File("xdg")) + " " + environment + " " +
                              ShellQuote(Exe("kestrova")) + " " + arguments + " 2>" +
                              ShellQuote(errors) + " >/dev/null";
        // Waits for the program to end, so the error file is complete when it is read. Each run
        // overwrites the file of the one before.
        int raw = std::system(command.c_str());
        // An exit code is taken only from a normal end; otherwise the status is -1.
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadBytes(errors)};
    }
    std::string Release() { return GetFileVersionText(false, false); }

    TTempFolder folder;
};

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST_F(ProgramTest, AnUnknownModeEndsWithItsMessageAfterTheFoldersExist) {
    TRun run = Run("-rootfolder " + ShellQuote(folder.File("kr")) + " -mode Playout");
    EXPECT_EQ(run.status, 1);
    // The folders are there although the run failed, so they are made before the mode is turned
    // down.
    EXPECT_TRUE(fs::is_directory(folder.File("kr/config")));
    EXPECT_TRUE(Contains(run.errors, "Mode \"Playout\" is not available in this version or edition."))
        << run.errors;
}

// Mode names are matched as written: another spelling of a mode that exists is no mode.
TEST_F(ProgramTest, ModesThatDoNotExistAreNotAvailable) {
    // All rounds use the same root, so from the second on the folders already exist and must be
    // accepted.
    for (const char* mode : {"nomode", "Layout", "DESIGNER", "tags"}) {
        SCOPED_TRACE(mode);
        TRun run = Run("-rootfolder " + ShellQuote(folder.File("kr")) + " -mode " + mode);
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(Contains(run.errors, std::string("Mode \"") + mode +
                                             "\" is not available in this version or edition."))
            << run.errors;
    }
}

TEST_F(ProgramTest, TheRootFolderComesFromTheLocalSettingsWhenTheSwitchHasNoValue) {
    // The program puts its release text in place of $RELEASE, as the folder expected below shows.
    WriteBytes(Exe("LocalSettings.ini"), "[Folders]\nRoot=" + folder.File("data/$RELEASE") + "\n");
    // A mode that does not exist ends the run once the folders stand ("playout" would open its
    // window).
    EXPECT_EQ(Run("-mode nomode -rootfolder").status, 1);
    EXPECT_TRUE(fs::is_directory(folder.File("data/" + Release() + "/config")));
}

TEST_F(ProgramTest, AConfigFolderBesideTheProgramMakesItTheRootAndTheLogTellsTheStart) {
    fs::create_directories(Exe("config"));
    WriteBytes(Exe("config/Kestrova.ini"),
               "[SystemLogFile]\nFilename=" + folder.File("system.log") + "\n");
    // No root is given by switch or local settings, so the folder beside the program decides. The
    // check that the user's data folder stays untouched confirms it.
    TRun run = Run("-mode nomode");
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(Contains(run.errors, "Mode \"nomode\" is not available")) << run.errors;
    EXPECT_FALSE(fs::exists(folder.File("xdg/Kestrova")));
    const std::string log = ReadBytes(folder.File("system.log"));
    EXPECT_TRUE(Contains(log, "Kestrova Version " + Release())) << log;
    EXPECT_TRUE(Contains(log, "is starting...")) << log;
    for (const char* module :
         {"Core", "Playout", "CoreGUI", "Events", "MixEditor", "MultiInstance"}) {
        // The dots belong to the search text: without them "Core" would also be found in the line
        // for "CoreGUI".
        const std::string line = std::string("Loading module ") + module + "...";
        size_t first = log.find(line);
        EXPECT_NE(first, std::string::npos) << line;
        // Searching from one place further on finds only a second occurrence. If the line is
        // missing altogether, first + 1 wraps to 0, and the repeated search finds nothing either,
        // so only the check above fails.
        EXPECT_EQ(log.find(line, first + 1), std::string::npos) << "twice: " << line;
    }
}

TEST_F(ProgramTest, WithoutAnyRootTheUsersDataFolderServes) {
    EXPECT_EQ(Run("-mode nomode").status, 1);
    // Run points XDG_DATA_HOME at the xdg folder, and the program adds its name and release below
    // it.
    EXPECT_TRUE(fs::is_directory(folder.File("xdg/Kestrova/" + Release() + "/config")));
}

TEST_F(ProgramTest, FolderFailuresAreFatal) {
    // Directories cannot be created in /proc, even by root, so this fails under any account.
    TRun proc = Run("-rootfolder /proc/kr");
    EXPECT_EQ(proc.status, 1);
    EXPECT_TRUE(Contains(proc.errors, "Fatal: Unable to create root folder /proc/kr/")) << proc.errors;
    EXPECT_FALSE(Contains(proc.errors, "is not available")) << "no instance was built";

    fs::create_directories(folder.File("kr"));
    // A plain file already has the name of the config folder, so the root can be used but the
    // folder cannot be made. This reaches the second message and not the first.
    WriteBytes(folder.File("kr/config"), "a plain file");
    TRun config = Run("-rootfolder " + ShellQuote(folder.File("kr")));
    EXPECT_EQ(config.status, 1);
    EXPECT_TRUE(Contains(config.errors,
                         "Fatal: Unable to create config folder " + folder.File("kr/config")))
        << config.errors;
}

// A relative root lies in the working folder, not in the user's data folder. (What a layout file
// in the root chooses is the layout start-up test's.)
TEST_F(ProgramTest, ARelativeRootFollowsTheWorkingFolder) {
    // Run changes to the cwd folder before it starts the program, so "rel" must appear there.
    TRun run = Run("-rootfolder rel -mode nomode");
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(Contains(run.errors, "Mode \"nomode\" is not available")) << run.errors;
    EXPECT_TRUE(fs::is_directory(folder.File("cwd/rel/config")));
    EXPECT_FALSE(fs::exists(folder.File("xdg/Kestrova")));
}

} // namespace
} // namespace kestrova::test
