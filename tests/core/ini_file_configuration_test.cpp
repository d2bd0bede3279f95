/*
 * Checks the INI-backed configuration through its interface against real files in a temporary
 * folder. Writes stay in the configuration object until Flush or ReleaseAllFiles saves them, so
 * the tests flush before they look at the file text or read the values back through a second
 * object on the same folder. Each category maps to one file, such as gui.ini or layout.ini. Some
 * tests bring in crudini or Python's configparser to show that the format can be exchanged with
 * other programs, and the last ones cover passwords, failing saves and concurrent writers.
 */
#include "core/exceptions.h"
#include "core/ini_file_configuration.h"
#include "core/password_box.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <clocale>
#include <sys/stat.h>
#include <thread>

namespace kestrova::test {
namespace {

class IniConfigTest : public ::testing::Test {
protected:
    // A second call within a test opens the same folder through another object, which is how the
    // tests see what Flush really left on disk.
    TRef<IConfiguration> NewConfig() { return TIniFileConfiguration::Create(folder.Path()); }
    std::string FileText(const std::string& name) { return ReadBytes(folder.File(name)); }
    // Error output is merged into the result, so a failing crudini call shows its message in the
    // failed comparison.
    std::string Crudini(const std::string& arguments) { return RunTool("crudini " + arguments + " 2>&1").output; }

    // Must stay declared before config: the initializer of config already needs the path, and
    // destruction in reverse order releases the configuration while the folder still exists.
    TTempFolder folder;
    TRef<IConfiguration> config = NewConfig();
};

// Switches the process locale for one test and back.
class TProcessLocale {
public:
    // The name returned by setlocale may be overwritten by the next call, so it is copied into
    // m_old before the body switches the locale.
    explicit TProcessLocale(const char* name) : m_old(std::setlocale(LC_ALL, nullptr)) {
        // A locale that is not installed gives null and leaves the current one in place; Active()
        // then tells the test that nothing was switched.
        m_active = std::setlocale(LC_ALL, name) != nullptr;
    }
    ~TProcessLocale() { std::setlocale(LC_ALL, m_old.c_str()); }
    bool Active() const { return m_active; }

private:
    std::string m_old;
    bool m_active = false;
};

TEST_F(IniConfigTest, QuotingKeepsBlanksAndQuotes) {
    // Blanks around an unquoted value are trimmed when a file is read, so a value with leading
    // blanks has to be written in quotes to survive.
    config->WriteString(ccMain, "General", "Padded", "  two blanks");
    // This value has quotes of its own at both ends. Reading must take off only the pair added by
    // writing, or q would come back bare.
    config->WriteString(ccMain, "General", "Quoted", "\"q\"");
    // Quotes inside a value are no reason to wrap it; the line in the file stays as the text is.
    config->WriteString(ccMain, "General", "Plain", "a \"b\" c");
    config->Flush();
    std::string text = FileText("Kestrova.ini");
    EXPECT_NE(text.find("Padded=\"  two blanks\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Plain=a \"b\" c\n"), std::string::npos) << text;
    auto fresh = NewConfig();
    // Section and key are given in lower case here, because lookups ignore case.
    EXPECT_EQ(fresh->ReadString(ccMain, "general", "padded", ""), "  two blanks");
    EXPECT_EQ(fresh->ReadString(ccMain, "General", "Quoted", ""), "\"q\"");
    // The default differs from the stored text, so falling back to it would show.
    EXPECT_EQ(fresh->ReadStringSafe(ccMain, "General", "Quoted", "\"\"q\"\""), "\"q\"");
    // The default passed in comes back as it is, quotes and all.
    EXPECT_EQ(fresh->ReadString(ccMain, "General", "Missing", "\"d\""), "\"d\"");
}

TEST_F(IniConfigTest, TypedReadsWithDefaults) {
    // Hexadecimal is accepted after 0x, 0X or $, so 0x1F is 16 + 15 = 31. Text that is not
    // entirely an integer yields the default 77; in particular "1.5" is not cut down to 1.
    const std::pair<std::string, int32_t> integers[] = {{"0x1F", 31}, {"0X1F", 31}, {"$1F", 31}, {"-5", -5},
                                                        {"abc", 77},  {"", 77},     {"1.5", 77}};
    for (auto& [text, expected] : integers) {
        config->WriteString(ccMain, "Numbers", "Value", text);
        EXPECT_EQ(config->ReadInteger(ccMain, "Numbers", "Value", 77), expected) << text;
    }
    // Only the exact words "on" and "true" switch on in this table; "On" and "1" read as off.
    const std::pair<std::string, bool> switches[] = {{"on", true}, {"true", true}, {"On", false}, {"1", false}, {"off", false}};
    for (auto& [text, expected] : switches) {
        config->WriteString(ccMain, "Switches", "Value", text);
        // The default is the opposite of the expected result, which proves that "On" and "1" are
        // read as false and not treated as missing.
        EXPECT_EQ(config->ReadOnOff(ccMain, "Switches", "Value", !expected), expected) << text;
    }
    EXPECT_TRUE(config->ReadOnOff(ccMain, "Switches", "Missing", true));
    EXPECT_FALSE(config->ReadOnOff(ccMain, "Switches", "Missing", false));
    // The lowest byte is the first pair of the text: 0x00332211 holds 11, 22, 33 from the low end
    // up and becomes "#112233".
    config->WriteColor(ccGUI, "Colors", "Back", 0x00332211);
    EXPECT_EQ(config->ReadString(ccGUI, "Colors", "Back", ""), "#112233");
    EXPECT_EQ(config->ReadColor(ccGUI, "Colors", "Back", 0), 0x00332211);
    // Five digits do not make a color, so the default 7 is returned instead of a partial value.
    config->WriteString(ccGUI, "Colors", "Bad", "#12345");
    EXPECT_EQ(config->ReadColor(ccGUI, "Colors", "Bad", 7), 7);
    TFontRecord font{"Sans", 10, 1 | 4, 0xFF};
    config->WriteFont(ccGUI, "Fonts", "List", font);
    // Every field starts out different from the written font, so a field that ReadFont left alone
    // would be noticed.
    TFontRecord read{"Default", 8, 0, 0};
    config->ReadFont(ccGUI, "Fonts", "List", read);
    EXPECT_EQ(read.Name, "Sans");
    EXPECT_EQ(read.Size, 10);
    EXPECT_EQ(read.Style, 5);
    EXPECT_EQ(read.Color, 0xFF);
}

TEST_F(IniConfigTest, CascadesLetTheLastSectionWin) {
    config->WriteString(ccMain, "A", "Key", "from A");
    // Section B does not exist yet, and a section without the key must not hide the value found in
    // an earlier one.
    EXPECT_EQ(config->ReadStringEx(ccMain, {"A", "B"}, "Key", "d"), "from A");
    config->WriteString(ccMain, "B", "Key", "from B");
    EXPECT_EQ(config->ReadStringEx(ccMain, {"A", "B"}, "Key", "d"), "from B");
    EXPECT_EQ(config->ReadStringEx(ccMain, {"C"}, "Key", "d"), "d");
    config->WriteInteger(ccMain, "A", "N", 1);
    EXPECT_EQ(config->ReadIntegerEx(ccMain, {"A", "C"}, "N", 9), 1);
    // The sections are joined in the order given, without merging equal keys, so B named twice
    // contributes its line twice.
    auto lines = config->ReadSectionValuesEx(ccMain, {"B", "A", "B"});
    EXPECT_EQ(lines->GetText(), "Key=from B\r\nKey=from A\r\nN=1\r\nKey=from B\r\n");
    // Reading from the absent section C has not created it.
    EXPECT_EQ(config->GetSections(ccMain)->GetCommaText(), "A,B");
}

TEST_F(IniConfigTest, FloatsAreLocaleFree) {
    // German uses a decimal comma, so any conversion that follows the process locale would give
    // itself away in the reads and in the written text.
    TProcessLocale german("de_DE.UTF-8");
    if (!german.Active()) {
        // A missing locale is an error on the build server but only skips the test on a
        // developer's machine, so that the coverage cannot vanish unnoticed.
        if (UnderCI()) FAIL() << "the de_DE.UTF-8 locale is missing";
        GTEST_SKIP() << "the de_DE.UTF-8 locale is missing (scripts/install-deps.sh generates it)";
    }
    // Comma and point both count as the decimal separator, and blanks around the number are
    // ignored.
    for (const char* text : {"1,5", "1.5", " 1.5 "}) {
        config->WriteString(ccMain, "Float", "Value", text);
        EXPECT_FLOAT_EQ(config->ReadFloat(ccMain, "Float", "Value", 0), 1.5f) << text;
    }
    // The whole text has to be one number. "1,5x" gives the default, not the 1.5 at its start.
    for (const char* text : {"", "abc", "1.2.3", "1,5x"}) {
        config->WriteString(ccMain, "Float", "Value", text);
        EXPECT_FLOAT_EQ(config->ReadFloat(ccMain, "Float", "Value", -1), -1.0f) << text;
    }
    // Both numbers are exact in binary, so their shortest decimal text is certain; the point must
    // appear even under the German locale.
    config->WriteFloat(ccMain, "Float", "Written", 1.5f);
    config->WriteFloat(ccMain, "Float", "Tenth", 0.25f);
    config->Flush();
    std::string text = FileText("Kestrova.ini");
    EXPECT_NE(text.find("Written=1.5\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Tenth=0.25\n"), std::string::npos) << text;
}

TEST_F(IniConfigTest, SentinelDeleteAndErase) {
    config->WriteString(ccMain, "General", "Keep", "x");
    config->WriteString(ccMain, "General", "Gone", "y");
    // A key that stores the sentinel text itself looks missing to ReadStringSafe, which then
    // returns the default.
    config->WriteString(ccMain, "General", "Sentinel", kMissingKeySentinel);
    EXPECT_EQ(config->ReadStringSafe(ccMain, "General", "Missing", "d"), "d");
    EXPECT_EQ(config->ReadStringSafe(ccMain, "General", "Sentinel", "d"), "d");
    EXPECT_EQ(config->ReadStringSafe(ccMain, "General", "Keep", "d"), "x");
    // Saved first, so that the deletion has to remove a line that is already in the file. The key
    // is deleted under a different case.
    config->Flush();
    config->DeleteKey(ccMain, "General", "GONE");
    config->Flush();
    EXPECT_EQ(FileText("Kestrova.ini").find("Gone"), std::string::npos);
    EXPECT_NE(FileText("Kestrova.ini").find("Keep=x"), std::string::npos);

    config->WriteString(ccLayout, "S", "K", "v");
    config->Flush();
    EXPECT_TRUE(config->ConfigExists(ccLayout));
    // Leaves an unsaved change pending. Erasing the category must drop it, or a later save would
    // bring the file back.
    config->WriteString(ccLayout, "S", "K", "changed");
    config->EraseCategory(ccLayout);
    EXPECT_FALSE(std::filesystem::exists(folder.File("layout.ini")));
    EXPECT_FALSE(config->ConfigExists(ccLayout));
    config = nullptr; // freeing writes nothing for the erased category
    EXPECT_FALSE(std::filesystem::exists(folder.File("layout.ini")));
}

TEST_F(IniConfigTest, SectionValuesRoundTrip) {
    // A missing section gives an empty list and not null, so the list can be filled right away.
    auto values = config->ReadSectionValues(ccRemote, "Missing");
    EXPECT_EQ(values->GetCount(), 0);
    values->Add("A=1")->Add("no value")->Add("B= spaced ");
    // An earlier key shows that WriteSectionValues replaces the section: Old is absent from the
    // result below.
    config->WriteString(ccRemote, "Remote0", "Old", "x");
    config->WriteSectionValues(ccRemote, "Remote0", values);
    // The line without an equals sign is dropped on writing. The list shows the stored form with
    // its quotes, whereas ReadString takes them off.
    EXPECT_EQ(config->ReadSectionValues(ccRemote, "Remote0")->GetText(), "A=1\r\nB=\" spaced \"\r\n");
    EXPECT_EQ(config->ReadString(ccRemote, "Remote0", "B", ""), " spaced ");
    config->EraseSection(ccRemote, "remote0");
    EXPECT_FALSE(config->SectionExists(ccRemote, "Remote0"));
}

TEST_F(IniConfigTest, CrudiniAndConfigparserReadWhatWeWrite) {
    KESTROVA_REQUIRE_TOOL("crudini");
    KESTROVA_REQUIRE_TOOL("python3");
    config->WriteString(ccMain, "General", "Name", "Studio Grüße");
    config->WriteInteger(ccMain, "General", "Count", 42);
    config->WriteOnOff(ccMain, "Options", "AutoStart", true);
    config->WriteString(ccMain, "Options", "Quoted", " padded ");
    config->Flush();
    std::string file = ShellQuote(folder.File("Kestrova.ini"));
    EXPECT_EQ(Crudini("--get " + file + " General Name"), "Studio Grüße\n");
    EXPECT_EQ(Crudini("--get " + file + " General Count"), "42\n");
    EXPECT_EQ(Crudini("--get " + file + " Options AutoStart"), "on\n");
    // Interpolation is turned off so that a percent sign would stay plain text, and
    // optionxform=str keeps the case of the keys, which configparser lowers by default.
    std::string python =
        "import configparser,sys\n"
        "c=configparser.ConfigParser(interpolation=None)\n"
        "c.optionxform=str\n"
        "c.read(sys.argv[1],encoding='utf-8')\n"
        "print(c['General']['Name']+'|'+c['General']['Count']+'|'+c['Options']['Quoted'])\n";
    WriteBytes(folder.File("read.py"), python);
    // The quotes around the padded value belong to our format; configparser does not remove them
    // and prints them as part of the value.
    EXPECT_EQ(RunTool("python3 " + ShellQuote(folder.File("read.py")) + " " + file).output,
              "Studio Grüße|42|\" padded \"\n");
}

TEST_F(IniConfigTest, ReadsFilesOthersWrote) {
    KESTROVA_REQUIRE_TOOL("crudini");
    std::string file = folder.File("devices.ini");
    // The configuration object already exists, but its first access to this category comes after
    // crudini has written the file.
    Crudini("--set " + ShellQuote(file) + " Player1 Device 'PulseAudio: Studio'");
    Crudini("--set " + ShellQuote(file) + " Player1 Volume 0.75");
    EXPECT_EQ(config->ReadString(ccDevices, "player1", "device", ""), "PulseAudio: Studio");
    EXPECT_FLOAT_EQ(config->ReadFloat(ccDevices, "Player1", "Volume", 0), 0.75f);

    // Packs the awkward cases into one file: a byte order mark, a line before the first section,
    // comments, CRLF endings, blanks around key and value, a repeated key and a section that
    // returns in other case.
    WriteBytes(folder.File("gui.ini"),
               "\xEF\xBB\xBF" "stray=line\r\n; comment\r\n[Zeta]\r\n  Key = first \r\nkey=second\r\n\r\n"
               "[Alpha]\r\n;x=y\r\nOnly=1\r\nbare line\r\n[zeta]\r\nKey=third\r\n");
    // The first match wins, both over the repeated key in the same section and over the later
    // [zeta].
    EXPECT_EQ(config->ReadString(ccGUI, "ZETA", "KEY", ""), "first");
    EXPECT_EQ(config->ReadString(ccGUI, "Alpha", "Only", ""), "1");
    EXPECT_EQ(config->ReadString(ccGUI, "Alpha", "x", "none"), "none");
    EXPECT_EQ(config->ReadSectionValues(ccGUI, "Alpha")->GetText(), "Only=1\r\nbare line\r\n");
    // One change makes the whole file be written anew.
    config->WriteString(ccGUI, "Alpha", "New", "v");
    config->Flush();
    // Saving normalizes the file: the byte order mark, the stray line and the comments are gone,
    // line ends are LF and blanks are trimmed. Repeated keys, the bare line and the second [zeta]
    // keep their places, and the new key goes to the end of its section.
    EXPECT_EQ(FileText("gui.ini"),
              "[Zeta]\nKey=first\nkey=second\n\n[Alpha]\nOnly=1\nbare line\nNew=v\n\n[zeta]\nKey=third\n\n");
}

TEST_F(IniConfigTest, CategoriesIgnoreTheCaseOfFileNames) {
    WriteBytes(folder.File("Kestrova.ini"), "[General]\nName=Old\n");
    EXPECT_TRUE(config->ConfigExists("kestrova"));
    EXPECT_EQ(config->ReadString("kestrova", "General", "Name", ""), "Old");
    // On a file system that respects case, a careless write under this spelling would create a
    // second file beside the existing one.
    config->WriteString("KESTROVA", "General", "Name", "New");
    config->Flush();
    EXPECT_EQ(FileText("Kestrova.ini"), "[General]\nName=New\n\n");
    EXPECT_FALSE(std::filesystem::exists(folder.File("kestrova.ini")));
    EXPECT_FALSE(std::filesystem::exists(folder.File("KESTROVA.ini")));
    config->EraseCategory("KESTROVA");
    EXPECT_FALSE(std::filesystem::exists(folder.File("Kestrova.ini")));
}

TEST_F(IniConfigTest, ReleaseAllFilesSeesChangesOfOthers) {
    KESTROVA_REQUIRE_TOOL("crudini");
    config->WriteString(ccMain, "General", "Name", "Ours");
    // Saves the pending change and gives up the copy in memory. Without the latter, the read below
    // would still return "Ours".
    config->ReleaseAllFiles();
    Crudini("--set " + ShellQuote(folder.File("Kestrova.ini")) + " General Name Theirs");
    EXPECT_EQ(config->ReadString(ccMain, "General", "Name", ""), "Theirs");
}

TEST_F(IniConfigTest, PasswordsAreProtected) {
    config->WritePassword(ccPasswords, "DB", "Password", "secret");
    // ReadString returns the stored form with its prefix; only ReadPassword turns it back into the
    // password.
    std::string stored = config->ReadString(ccPasswords, "DB", "Password", "");
    EXPECT_TRUE(stored.starts_with("protected:")) << stored;
    EXPECT_EQ(stored.find("secret"), std::string::npos);
    EXPECT_EQ(config->ReadPassword(ccPasswords, "DB", "Password", "d"), "secret");
    struct stat info {};
    // Writing the password has created the key file, readable and writable by its owner alone.
    ASSERT_EQ(::stat(folder.File(kPasswordKeyFileName).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    config->Flush();
    EXPECT_EQ(FileText("passwords.ini").find("secret"), std::string::npos);

    // ReadPassword tells the forms apart by prefix: "base64:" is decoded, text without a known
    // prefix is taken as it is, and a "protected:" text that cannot be decoded gives the default.
    config->WriteString(ccPasswords, "DB", "Old", "base64:c2VjcmV0");
    config->WriteString(ccPasswords, "DB", "Plain", "secret");
    config->WriteString(ccPasswords, "DB", "Broken", "protected:!!");
    EXPECT_EQ(config->ReadPassword(ccPasswords, "DB", "Old", "d"), "secret");
    EXPECT_EQ(config->ReadPassword(ccPasswords, "DB", "Plain", "d"), "secret");
    EXPECT_EQ(config->ReadPassword(ccPasswords, "DB", "Broken", "d"), "d");
    EXPECT_EQ(config->ReadPassword(ccPasswords, "DB", "Missing", "d"), "d");

    // A different key cannot open the stored password, and the result is the default instead of
    // garbage. The same object notices the exchange, so the key file is consulted again for this
    // read.
    WriteBytes(folder.File(kPasswordKeyFileName), std::string(32, 'k'));
    EXPECT_EQ(config->ReadPassword(ccPasswords, "DB", "Password", "d"), "d");
    std::filesystem::remove(folder.File(kPasswordKeyFileName));
    EXPECT_EQ(config->ReadPassword(ccPasswords, "DB", "Password", "d"), "d");
}

TEST_F(IniConfigTest, AFailingSaveNamesTheFile) {
    // A plain file stands where the folder should be, so no file can be created below it, whatever
    // rights the test runs with.
    WriteBytes(folder.File("plain"), "not a folder");
    auto broken = TIniFileConfiguration::Create(folder.File("plain"));
    broken->WriteString(ccMain, "General", "Name", "x");
    try {
        broken->Flush();
        FAIL() << "no exception";
    } catch (const EInOutError& e) {
        EXPECT_NE(e.Message().find(folder.File("plain/Kestrova.ini")), std::string::npos) << e.Message();
    }
    // The failed Flush has not discarded the change, so releasing tries to save it again and
    // raises the same kind of error.
    EXPECT_THROW(broken->ReleaseAllFiles(), EInOutError);
    broken = nullptr; // the destructor reports to the trace and does not raise
}

TEST_F(IniConfigTest, ThreadsWritingDistinctKeysLoseNothing) {
    // 8 threads with 50 keys each make 400 distinct keys, spread over three shared sections.
    constexpr int kThreads = 8, kKeys = 50;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([this, t] {
            for (int k = 0; k < kKeys; ++k) {
                // The thread number is part of the key. Thread 3 with k = 7 writes T3K7 = 3007
                // into Section1, since 7 % 3 is 1.
                std::string key = "T" + std::to_string(t) + "K" + std::to_string(k);
                config->WriteInteger(ccCustom, "Section" + std::to_string(k % 3), key, t * 1000 + k);
                EXPECT_EQ(config->ReadInteger(ccCustom, "Section" + std::to_string(k % 3), key, -1), t * 1000 + k);
                // Saves at k = 0, 10, 20, 30 and 40, so that they fall between the writes of other
                // threads.
                if (k % 10 == 0) config->Flush();
            }
        });
    for (auto& thread : threads) thread.join();
    // Keys after k = 40 may not have been saved by any thread yet; the second object below sees
    // only what is on disk.
    config->Flush();
    auto fresh = NewConfig();
    for (int t = 0; t < kThreads; ++t)
        for (int k = 0; k < kKeys; ++k)
            EXPECT_EQ(fresh->ReadInteger(ccCustom, "Section" + std::to_string(k % 3),
                                         "T" + std::to_string(t) + "K" + std::to_string(k), -1),
                      t * 1000 + k);
}

} // namespace
} // namespace kestrova::test
