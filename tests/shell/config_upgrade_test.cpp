// Importing an older installation's configuration: the version folders beside the root, the
// files chosen and copied, database files that would leave the folders refused with a warning,
// copy errors answered with skip, retry or abort, and nothing unsaved written over the import.

#include "config_program_fixture.h"

#include "shell/config/config_upgrade.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <cstdlib>

namespace kestrova::test {
namespace {

// Tests the import in two layers: first the choice of files on a bare temporary folder, then the
// import page of the window, over a root that lies as version 9.9 beside older version folders.
// Every modal answer is queued before the click that starts the import, in the order in which the
// windows appear, and the recorded texts are checked by that same order. The error cases reuse the
// fixture of the upgrade tests and block one target file with a directory. XDG_DATA_HOME is shared
// by the whole process, so the fixture saves and restores it.
struct TUpgradeChoiceCase {
    const char* name;
    const char* filename;  // "Filename" of a KestrovaDBLite database
    const char* chosen;    // the relative path chosen, or empty when refused
    // Separate from an empty choice: a file outside the data folder is left out without being
    // refused.
    bool refused;
};

class UpgradeChoiceTest : public ::testing::TestWithParam<TUpgradeChoiceCase> {};

// The second database has another type, so its file must appear neither among the chosen files nor
// among the refused ones, although its path lies in the data folder.
TEST_P(UpgradeChoiceTest, DatabaseFilesStayInsideTheFolders) {
    TTempFolder source;
    std::filesystem::create_directories(source.File("config"));
    WriteBytes(source.File("config/database.ini"),
               std::string("[Database0]\nType=KestrovaDBLite\nFilename=") + GetParam().filename +
                   "\n[Database1]\nType=Other\nFilename=$DATAFOLDER\\other.db\n");
    const TUpgradeFileChoice choice = ChooseUpgradeFiles(source.Path());
    // The comparison is ordered: the INI file comes first, then the database file it names.
    std::vector<std::string> expected = {"config/database.ini"};
    if (*GetParam().chosen)
        expected.push_back(GetParam().chosen);
    EXPECT_EQ(choice.Files, expected);
    EXPECT_EQ(choice.Refused.size(), GetParam().refused ? 1u : 0u);
}

// Refused are paths that begin with $DATAFOLDER but whose rest climbs out, is absolute or is
// empty: "$DATAFOLDER//etc/passwd" leaves "/etc/passwd". Dots that stay inside are resolved, so
// "a\..\b.db" gives "b.db". The last case names a file that is already chosen and must not be
// listed twice.
INSTANTIATE_TEST_SUITE_P(
    Filenames, UpgradeChoiceTest,
    ::testing::Values(
        TUpgradeChoiceCase{"Backslash", "$DATAFOLDER\\music.db", "music.db", false},
        TUpgradeChoiceCase{"Slash", "$DATAFOLDER/db/music.db", "db/music.db", false},
        TUpgradeChoiceCase{"InnerDotsStayInside", "$DATAFOLDER\\a\\..\\b.db", "b.db", false},
        TUpgradeChoiceCase{"Climbing", "$DATAFOLDER\\..\\..\\x", "", true},
        TUpgradeChoiceCase{"ClimbingWithSlashes", "$DATAFOLDER/../../outside.db", "", true},
        TUpgradeChoiceCase{"Absolute", "$DATAFOLDER//etc/passwd", "", true},
        TUpgradeChoiceCase{"OnlyThePrefix", "$DATAFOLDER\\", "", true},
        TUpgradeChoiceCase{"NotInTheDataFolder", "/srv/music.db", "", false},
        TUpgradeChoiceCase{"InTheConfigFolderOnce", "$DATAFOLDER\\config\\database.ini", "",
                           false}),
    [](const ::testing::TestParamInfo<TUpgradeChoiceCase>& param) { return param.param.name; });

class ConfigUpgradeTest : public ConfigProgramFixture {
protected:
    void SetUp() override {
        // Set before the base SetUp, which creates the config folder below the root of this name.
        rootName = "data/Kestrova/9.9/";
        ConfigProgramFixture::SetUp();
        const char* old = std::getenv("XDG_DATA_HOME");
        // Copied into a string, since the pointer from getenv may not survive the setenv below.
        // The flag beside it tells an unset variable from an empty one.
        m_oldDataHome = old ? old : "";
        m_hadDataHome = old != nullptr;
        setenv("XDG_DATA_HOME", folder.File("data").c_str(), 1);
        // Two names that read as versions and one that does not; the list is expected to leave
        // "old" out.
        for (const char* name : {"4.2", "0.9beta", "old"})
            std::filesystem::create_directories(Base() + name);
        WriteIni("Kestrova", "[General]\nPlaylistCount=1\n");
    }
    void TearDown() override {
        // The window and the instance go first, while the variable still points into the temporary
        // folder.
        ConfigProgramFixture::TearDown();
        if (m_hadDataHome)
            setenv("XDG_DATA_HOME", m_oldDataHome.c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
    }
    std::string Base() const { return folder.File("data/Kestrova/"); }
    std::string Source() const { return Base() + "4.2/"; }

    // Gives the 4.2 folder files that must arrive, one that must not, and a second database that
    // leads outside. Seen from 4.2, "../../outside.db" is data/outside.db, which is really
    // created, so it cannot be left out merely for being missing.
    void FillSource() {
        std::filesystem::create_directories(Source() + "config");
        WriteBytes(Source() + "config/Kestrova.ini", "[General]\nPlaylistCount=4\n");
        WriteBytes(Source() + "config/gui.ini", "[Imported]\nYes=1\n");
        WriteBytes(Source() + "config/database.ini",
                   "[Database0]\nType=KestrovaDBLite\nFilename=$DATAFOLDER\\music.db\n"
                   "[Database1]\nType=KestrovaDBLite\nFilename=$DATAFOLDER/../../outside.db\n");
        // Each file holds its own name as content, so a mix-up between files would show in the
        // byte comparison.
        for (const char* file : {"standard.kvt", "standard0.kvp", "standard1.kve", "music.db",
                                 "notes.txt"})
            WriteBytes(Source() + file, file);
        WriteBytes(folder.File("data/outside.db"), "outside");
    }

    // The upgrade page with the 4.2 row chosen.
    void ChooseSource() {
        Select("Configuration\\Import");
        const auto rows = form->lvOldVersions->findItems("4.2", Qt::MatchExactly, 0);
        ASSERT_EQ(rows.size(), 1);
        // Choosing the row is also what enables the start button.
        form->lvOldVersions->setCurrentItem(rows.first());
    }

private:
    std::string m_oldDataHome;
    bool m_hadDataHome = false;
};

TEST_F(ConfigUpgradeTest, TheListShowsTheOlderVersionsAndNoCopiesNothing) {
    FillSource();
    OpenForm();
    Select("Configuration\\Import");
    QTreeWidget& list = *form->lvOldVersions;
    std::vector<std::string> rows;
    for (int i = 0; i < list.topLevelItemCount(); ++i)
        rows.push_back(list.topLevelItem(i)->text(0).toStdString() + " " +
                       list.topLevelItem(i)->text(1).toStdString());
    // Ordered from the lowest version up, with neither "old" nor the running version 9.9 in it.
    EXPECT_EQ(rows, (std::vector<std::string>{"0.9beta " + Base() + "0.9beta/",
                                              "4.2 " + Base() + "4.2/"}));
    EXPECT_FALSE(form->btnUpgradeStart->isEnabled());
    ChooseSource();
    EXPECT_TRUE(form->btnUpgradeStart->isEnabled());
    // Button 1 is No, so this one question is the only modal window and nothing may be copied.
    modals.Add(PressButton(1));
    form->btnUpgradeStart->click();
    ASSERT_TRUE(modals.AllUsed());
    EXPECT_EQ(modals.Texts().at(0),
              "Are you sure that you want to import the configuration from " + Source() +
                  "? This will overwrite the current configuration.");
    EXPECT_FALSE(std::filesystem::exists(Root() + "music.db"));
    // The source has PlaylistCount=4, so the 1 shows that the current file was not replaced.
    EXPECT_EQ(ReadBytes(Ini("Kestrova")), "[General]\nPlaylistCount=1\n");
}

TEST_F(ConfigUpgradeTest, TheConfigAndStandardFilesArriveAndOutsideFilesDoNot) {
    FillSource();
    OpenForm();
    ChooseSource();
    // Written, not saved: the import must not be overwritten with it later.
    instance->GetConfig()->WriteString(ccGUI, "Unsaved", "Key", "1");
    modals.Add(PressButton(0)); // Yes
    modals.Add(PressButton(0)); // the refused database
    modals.Add(PressButton(0)); // done
    form->btnUpgradeStart->click();
    ASSERT_TRUE(ProcessEventsUntil([&] { return modals.AllUsed(); }));
    ASSERT_EQ(modals.Texts().size(), 3u);
    // The warning quotes the refused path as it stands in database.ini.
    EXPECT_NE(modals.Texts()[1].find("$DATAFOLDER/../../outside.db"), std::string::npos);
    EXPECT_EQ(modals.Texts()[2],
              "Configuration files have been imported successfully. Please restart "
              "KestrovaConfig in order to review the new configuration.");
    // A successful import closes the window. The pointer is tested first because the window may
    // already be deleted.
    EXPECT_TRUE(ProcessEventsUntil([&] { return !form || !form->isVisible(); }));
    for (const char* file : {"config/Kestrova.ini", "config/gui.ini", "config/database.ini",
                             "standard.kvt", "standard0.kvp", "standard1.kve", "music.db"})
        EXPECT_EQ(ReadBytes(Root() + file), ReadBytes(Source() + file)) << file;
    EXPECT_FALSE(std::filesystem::exists(Root() + "notes.txt"));
    // The root is data/Kestrova/9.9, so these two checks look one level and three levels above it
    // for a stray copy.
    EXPECT_FALSE(std::filesystem::exists(folder.File("data/Kestrova/outside.db")));
    EXPECT_FALSE(std::filesystem::exists(folder.File("outside.db")));
    // Ends the window and the instance here, not in TearDown, because the unsaved key could still
    // be written while they shut down. Only after that does the comparison prove that gui.ini kept
    // its imported bytes.
    delete form.data();
    EndHeadlessPlayoutInstance(instance);
    EXPECT_EQ(ReadBytes(Ini("gui")), "[Imported]\nYes=1\n");
}

// The 4.2 folder has no config folder here, only a file that is not imported. Two windows follow,
// the question and the message, and unlike after a successful import the configuration window
// stays open.
TEST_F(ConfigUpgradeTest, ASourceWithoutConfigurationFilesSaysSo) {
    WriteBytes(Source() + "notes.txt", "nothing to import");
    OpenForm();
    ChooseSource();
    modals.Add(PressButton(0));
    modals.Add(PressButton(0));
    form->btnUpgradeStart->click();
    ASSERT_TRUE(ProcessEventsUntil([&] { return modals.AllUsed(); }));
    EXPECT_EQ(modals.Texts().back(), "Did not find any configuration files in the source folder.");
    EXPECT_TRUE(form && form->isVisible());
}

struct TUpgradeErrorCase {
    const char* name;
    int answer; // 0 skip, 1 retry, 2 abort
    // Whether gui.ini ends up as a regular file, which happens only when the retry succeeds.
    bool guiCopied;
    // Whether the import went on to its end, and so also whether a closing message appears.
    bool finished;
};

class ConfigUpgradeErrorTest : public ConfigUpgradeTest,
                               public ::testing::WithParamInterface<TUpgradeErrorCase> {};

TEST_P(ConfigUpgradeErrorTest, ACopyErrorIsAnsweredAsChosen) {
    FillSource();
    OpenForm();
    ChooseSource();
    // Makes the instance let go of its INI files before gui.ini is exchanged on disk beneath it.
    instance->GetConfig()->ReleaseAllFiles();
    std::filesystem::remove(Ini("gui"));
    // A directory in place of the target file makes the copy fail, and its subfolder keeps it from
    // being removed as an empty one.
    std::filesystem::create_directories(Root() + "config/gui.ini/blocked");
    modals.Add(PressButton(0)); // Yes
    modals.Add(PressButton(0)); // the refused database
    const int answer = GetParam().answer;
    // For a retry the obstacle is removed while the error window is still open, before the button
    // is pressed, so the second attempt finds the path free.
    modals.Add([this, answer](QWidget& modal) {
        if (answer == 1)
            std::filesystem::remove_all(Root() + "config/gui.ini");
        PressButton(answer)(modal);
    });
    if (GetParam().finished)
        modals.Add(PressButton(0));
    form->btnUpgradeStart->click();
    ASSERT_TRUE(ProcessEventsUntil([&] { return modals.AllUsed(); }));
    const std::string error = modals.Texts().at(2);
    // Searching backwards from position 0 can match only at the start, so this compares the prefix
    // and leaves the reason after the colon open.
    EXPECT_EQ(error.rfind("Error copying " + Source() + "config/gui.ini to " + Root() +
                              "config/gui.ini: ",
                          0),
              0u)
        << error;
    // After a skip or an abort the blocking directory still has this name, so a plain test for
    // existence would be true in every case.
    EXPECT_EQ(std::filesystem::is_regular_file(Root() + "config/gui.ini"), GetParam().guiCopied);
    // The files after it are copied unless the import was aborted.
    EXPECT_EQ(std::filesystem::exists(Root() + "standard.kvt"), GetParam().finished);
    // Question, refused database and copy error make 3; the closing message is the fourth and is
    // missing after an abort.
    EXPECT_EQ(modals.Texts().size(), GetParam().finished ? 4u : 3u);
}

// Skip and abort both leave gui.ini uncopied; they differ in whether the later files, such as
// standard.kvt, still arrive.
INSTANTIATE_TEST_SUITE_P(Answers, ConfigUpgradeErrorTest,
                         ::testing::Values(TUpgradeErrorCase{"Skip", 0, false, true},
                                           TUpgradeErrorCase{"Retry", 1, true, true},
                                           TUpgradeErrorCase{"Abort", 2, false, false}),
                         [](const ::testing::TestParamInfo<TUpgradeErrorCase>& param) {
                             return param.param.name;
                         });

} // namespace
} // namespace kestrova::test
