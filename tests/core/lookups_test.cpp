/*
 * Checks small core helpers that turn a key, a setting or an ID into a text, a folder, an object
 * or a module. Modules and factory classes of the tests take the place of real ones and either
 * record the call or return a marker that tells which of them was chosen. Tests that need an
 * instance use a fixture with a fresh one for each test, while the others call the helpers
 * directly or with a configuration in memory. Settings, modules and the bug report writer are put
 * in place step by step, so the order of the lines within a test matters.
 */
#include "core/bug_report.h"
#include "core/contracts/scripting_module.h"
#include "core/default_directory.h"
#include "core/exceptions.h"
#include "core/file_filters.h"
#include "core/format.h"
#include "core/module.h"
#include "core/module_list.h"
#include "core/module_lookup.h"
#include "core/resource_text.h"
#include "core/strings_adapter.h"
#include "core/version.h"
#include "support/memory_configuration.h"
#include "support/test_instance.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace kestrova {
// Declared by hand in the kestrova namespace, outside kestrova::test, so that the call in
// ResourceTextTest links to the right function.
void RegisterTestResources();
}

namespace kestrova::test {

namespace {

// A module without IScriptingModule, which a search for that interface must pass over.
class TPlainModule final : public TBaseModule {
    KESTROVA_CLASS(TPlainModule)
public:
    using TBaseModule::TBaseModule;
};
KESTROVA_CLASS_IMPL(TPlainModule)

class TScriptModule final : public TBaseModule, public IScriptingModule {
    KESTROVA_CLASS(TScriptModule)
public:
    using TBaseModule::TBaseModule;
    // Notes the file name instead of running anything, so the test can see which calls arrived and
    // with what.
    void RunScript(const std::string& iFileName) override { Calls.push_back(iFileName); }
    std::vector<std::string> Calls;
};
KESTROVA_CLASS_IMPL(TScriptModule)

class TMarker final : public TRefCounted {
public:
    explicit TMarker(std::string id) : ID(std::move(id)) {}
    std::string ID;
};

// ID and marker are separate, so two classes with the same ID can be told apart by the TMarker
// they make.
class TFakeClass final : public TRefCounted, public IFactoryClass {
public:
    TFakeClass(std::string id, std::string marker)
        : m_id(std::move(id)), m_marker(std::move(marker)) {}
    std::string GetClassID() override { return m_id; }
    std::string GetClassDescription() override { return m_id; }
    std::string GetClassTypeDescription() override { return {}; }
    std::string GetClassCategory() override { return {}; }
    int32_t GetClassPriority() override { return 0; }
    void InitializeClass(const TInstanceRef&) override {}
    TRef<IInterface> CreateInstance(const TInstanceRef&) override {
        return MakeRef<TMarker>(m_marker);
    }
    TRef<IInterface> CreateInstanceWithParameters(const TInstanceRef& i,
                                                  const TVariantArray&) override {
        // The parameters are ignored; both ways of creating give the same kind of marker.
        return CreateInstance(i);
    }

private:
    std::string m_id, m_marker;
};

} // namespace

class LookupsTest : public ::testing::Test {
protected:
    TInstanceRef Instance() { return TInstanceRef(m_instance.get()); }
    TRef<TTestInstance> m_instance = NewTestInstance();
};

TEST(VersionTest, TextsComeFromTheBuildVersion) {
    int major = 0, minor = 0, release = 0, build = 0;
    // The test needs all four numbers of the build version, since the expected texts are put
    // together from them.
    ASSERT_EQ(
        std::sscanf(KESTROVA_PROJECT_VERSION, "%d.%d.%d.%d", &major, &minor, &release, &build), 4);
    EXPECT_EQ(GetFileVersionText(true, true),
              Format("%d.%d.%d Build %d", major, minor, release, build));
    EXPECT_EQ(GetFileVersionText(false, true), Format("%d.%d.%d", major, minor, release));
    EXPECT_EQ(GetFileVersionText(false, false), Format("%d.%d", major, minor));
    int n[4] = {};
    EXPECT_TRUE(GetFileVersionNumbers(n[0], n[1], n[2], n[3]));
    EXPECT_EQ(n[3], build);
}

TEST(DefaultDirectoryTest, ReadsTheRememberedFolderAndResolvesRelativeNames) {
    auto config = MakeRef<TMemoryConfiguration>();
    // Nothing is stored yet, so the caller's default comes back.
    EXPECT_EQ(GetDefaultDirectory(*config, ddOpenPlaylist, "/d"), "/d");
    config->WriteString("defaultdirectories", "DefaultDirectories", "OpenPlaylist", "/lists");
    EXPECT_EQ(GetDefaultDirectory(*config, ddOpenPlaylist, "/d"), "/lists");
    // Without a remembered folder the name is returned unchanged. Once "/scripts" is stored, the
    // relative name is joined to it, while an absolute name stays as it is.
    EXPECT_EQ(ResolveInDefaultDirectory(*config, ddRunScript, "a.kvs"), "a.kvs");
    config->WriteString("defaultdirectories", "DefaultDirectories", "RunScript", "/scripts");
    EXPECT_EQ(ResolveInDefaultDirectory(*config, ddRunScript, "a.kvs"), "/scripts/a.kvs");
    EXPECT_EQ(ResolveInDefaultDirectory(*config, ddRunScript, "/abs/b.kvs"), "/abs/b.kvs");
    // Remembering a folder stores it under the dialog kind's own key only.
    SetDefaultDirectory(*config, ddCartwallSave, "/sets");
    EXPECT_EQ(config->ReadString("defaultdirectories", "DefaultDirectories", "CartwallSave", ""), "/sets");
    EXPECT_EQ(GetDefaultDirectory(*config, ddCartwallLoad, "/d"), "/d");
}

TEST_F(LookupsTest, CreateInstanceOfClassTakesTheFirstExactID) {
    // "file" differs from "File" in case and must be skipped. Two classes then match exactly, and
    // the earlier one, marked "case", has to win over "second".
    std::vector<TRef<IFactoryClass>> classes = {MakeRef<TFakeClass>("file", "first"),
                                                MakeRef<TFakeClass>("File", "case"),
                                                MakeRef<TFakeClass>("File", "second")};
    auto made = Supports<TMarker>(CreateInstanceOfClass(Instance(), classes, "File"));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->ID, "case");
    try {
        // An ID that no class has raises an error that names it, instead of returning null.
        CreateInstanceOfClass(Instance(), classes, "Stream");
        FAIL() << "no error for an unknown class";
    } catch (const EMessage& e) {
        EXPECT_EQ(e.Message(), "Unknown class: Stream");
    }
}

TEST_F(LookupsTest, RunScriptFileGoesThroughTheScriptingModule) {
    auto modules = MakeRef<TModuleList>();
    m_instance->SetModules(modules);
    modules->Add(New<TPlainModule>(Instance()));
    // With false a failed search gives null; the same missing module makes RunScriptFile raise an
    // EMessage.
    EXPECT_FALSE(FindModule(Instance(), IScriptingModule::IID, false));
    try {
        RunScriptFile(Instance(), "a.kvs");
        FAIL() << "no error without a scripting module";
    } catch (const EMessage& e) {
        EXPECT_EQ(e.Message(), "Module not found");
    }
    auto scripting = New<TScriptModule>(Instance());
    modules->Add(scripting);
    // Found although TPlainModule comes first in the list, so the search goes by interface and not
    // by position.
    EXPECT_EQ(FindModule(Instance(), IScriptingModule::IID, true), TRef<IModule>(scripting.get()));
    RunScriptFile(Instance(), "a.kvs");
    EXPECT_EQ(scripting->Calls, std::vector<std::string>{"a.kvs"});
    m_instance->ReleaseParts(); // the modules hold the instance
}

TEST_F(LookupsTest, AudioFileFilterOverTheSupportedExtensions) {
    auto extensions = TStringsAdapter::Create();
    extensions->Add(".mp3")->Add(".wav");
    m_instance->SetSupportedFileExtensions(extensions);
    // The instance's extension list must lead to the same text as the plain vector in the next
    // test.
    EXPECT_EQ(GetAudioFileFilter(Instance()), "Audio files (*.mp3;*.wav)|*.mp3;*.wav|All files|*.*");
}

TEST(FileFiltersTest, DialogFilterTexts) {
    // The text alternates a description and its patterns, all parted by "|", with ";" between the
    // patterns of one entry.
    EXPECT_EQ(GetAudioFileFilter(std::vector<std::string>{".mp3", ".wav"}),
              "Audio files (*.mp3;*.wav)|*.mp3;*.wav|All files|*.*");
    EXPECT_EQ(
        GetDesktopFileFilter(),
        "All supported files|*.kvd;*.kvt|Kestrova desktop or template (*.kvd;*.kvt)|*.kvd;*.kvt|"
        "Kestrova desktop (*.kvd)|*.kvd|Kestrova desktop template (*.kvt)|*.kvt|All files|*.*");
    // Unlike the filter for opening, this one has no entries that combine both kinds of file.
    EXPECT_EQ(
        GetDesktopSaveFileFilter(),
        "Kestrova desktop (*.kvd)|*.kvd|Kestrova desktop template (*.kvt)|*.kvt|All files|*.*");
    EXPECT_EQ(GetScriptFileFilter(), "KestrovaScript files (*.kvs)|*.kvs|All files|*.*");
    EXPECT_EQ(GetActionListFileFilter(), "Kestrova Action List (*.kva)|*.kva|All files|*.*");
}

TEST_F(LookupsTest, DebugBugReportOnlyInDebugMode) {
    int written = 0;
    // The writer holds a reference to the local counter, so it must be taken out again before the
    // test returns; the call with nullptr further down does that.
    SetBugReportWriter([&] {
        ++written;
        return std::string("/tmp/report.txt");
    });
    // Debug mode is not set yet, so the writer must not run and nothing may be logged.
    SaveDebugBugReport(Instance());
    EXPECT_EQ(written, 0);
    EXPECT_TRUE(m_instance->Logger().Entries().empty());
    m_instance->SetOptions(TGlobalOptions{goDebugMode});
    SaveDebugBugReport(Instance());
    SetBugReportWriter(nullptr);
    SaveDebugBugReport(Instance()); // no writer installed: nothing happens
    EXPECT_EQ(written, 1);
    auto entries = m_instance->Logger().Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].category, lcError);
    EXPECT_EQ(entries[0].message, "Bug report saved as /tmp/report.txt");
}

TEST(ResourceTextTest, FilesCompiledIntoTheProgram) {
    RegisterTestResources();
    EXPECT_EQ(ReadResourceText("resource_sample.txt", "TEXT"),
              "Kestrova resource text\nline two\n");
    // The type is part of the lookup: the same name under another type is not found.
    EXPECT_THROW(ReadResourceText("resource_sample.txt", "RCDATA"), EResNotFound);
    EXPECT_THROW(ReadResourceText("missing", "TEXT"), EResNotFound);
}

TEST(GUIDTextTest, RandomVersionFourGUIDs) {
    // The 4 opening the third group is the GUID version, and 8, 9, A or B opening the fourth is
    // the standard variant. Braces and upper case are required as well.
    const std::regex shape(
        "^\\{[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}\\}$");
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        std::string text = CreateGUIDString();
        EXPECT_TRUE(std::regex_match(text, shape)) << text;
        seen.insert(text);
    }
    // The set drops duplicates, so a size of 100 means that no GUID came up twice.
    EXPECT_EQ(seen.size(), 100u);
    // The text has lower-case digits, so this also shows that case makes no difference when a GUID
    // is parsed.
    EXPECT_TRUE(
        SameGUID(TGUID::Parse("{18c5e1cb-273c-44ee-b9e9-02779a6ef0b9}"), IScriptingModule::IID));
    EXPECT_FALSE(SameGUID(IScriptingModule::IID, IModuleList::IID));
}

} // namespace kestrova::test
