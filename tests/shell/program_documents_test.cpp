// An instance wired exactly as the program wires it: every class a module's table names must be
// one the libraries made known, and a playlist of every item kind must reopen as it was saved.

#include "core/contracts/class_categories.h"
#include "core/contracts/module.h"
#include "core/contracts/module_list.h"
#include "core/contracts/playlist.h"
#include "core/contracts/playlist_item_kinds.h"
#include "core/kestrova_instance.h"
#include "core/known_classes.h"
#include "core/module_catalogue.h"
#include "shell/program_libraries.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace kestrova::test {
namespace {

// Classes a module names that no library linked into the program builds yet; the module skips
// them until the library that builds them is part of the program. Grouped by that library.
const std::vector<std::pair<std::string, std::vector<std::string>>> kLeftForLaterLibraries = {
    {"the network file actions come with the streaming module", {"TInsertNetworkFileAction", "TPlayNetworkFileAction"}},
    {"the database exporters and templates' forms come with the database library",
     {"TPowergoldDBExporter", "TRegionContainerDBTemplateItemConfigForm"}},
    {"the audio engine's configuration forms are not built yet",
     {"TBassAudioConfigPageForm", "TBassNativeConfigPageForm",
      "TBassFileEncoderSettingsConfigForm", "TNormalizeEffectConfigForm",
      "TCompressorEffectConfigForm"}},
    {"the effect plug-ins' configuration form comes with the audio configuration pages", {"TBassVSTPluginConfigForm"}},
    {"the forms of the folder and music-library databases come with the database manager",
     {"TOnTheFlyDatabaseConfigForm", "TiTunesDatabaseConfigForm"}},
    {"the music database manager brings its window, forms, item page and script plug-in",
     {"TDBLiteScriptPlugin", "TDBLiteConfigForm", "TDBMainWindowClass",
      "TDBGeneratePlaylistsActionConfigForm", "TDBEditPlaylistItemPageForm",
      "TRandomDBTemplateItemConfigForm", "TSpecificDBTemplateItemConfigForm", "TDBProPGConfigForm",
      "TDBProMSSQLConfigForm", "TBaseSubPlaylistDBTemplateItemConfigForm",
      "TSubPlaylistContainerDBTemplateItemConfigForm"}},
    {"the music database's generate-playlists action comes with the play log",
     {"TDBGeneratePlaylistsAction"}},
    {"the music database's exchange formats come with their filters",
     {"TCSVDBImporter", "TCSVDBExporter", "TSAM4DBImporter", "TMusicGenPlaylistImporter",
      "TMusicMasterDBExporter", "TRadugaAlbumDBExporter", "TShuffledRadugaAlbumDBExporter",
      "TRadugaRotationDBExporter", "TShuffledRadugaRotationDBExporter", "TMusicGenDBExporter",
      "TCSVDBPlaylistImporter", "TUkimediaDBPlaylistImporter", "TMusicMasterDBPlaylistImporter"}},
};

// The reason a class is left for later, or empty when it is not.
std::string WhyLeftForLater(const std::string& name) {
    // The names are compared exactly, and the first group that holds the name gives the reason.
    for (const auto& [reason, names] : kLeftForLaterLibraries)
        if (std::find(names.begin(), names.end(), name) != names.end())
            return reason;
    // The table test treats an empty reason as a failure, so a new class that no library knows
    // cannot go unnoticed.
    return {};
}

// All tests of the suite share one folder, one catalogue and one initialized instance. Each test
// must therefore use document names of its own and leave the instance usable for the next.
class ProgramDocumentsTest : public ::testing::Test {
protected:
    // The order counts: the libraries fill the catalogue before the instance is created from it,
    // and the config folder is there before Initialize.
    static void SetUpTestSuite() {
        s_folder = new TTempFolder();
        s_catalogue = new TModuleCatalogue();
        RegisterProgramLibraries(*s_catalogue);
        std::filesystem::create_directories(s_folder->File("root/config"));
        s_instance = TInstanceData::Create<TKestrovaInstance>(s_folder->File("root/"), "playout",
                                                              *s_catalogue)
                         .get();
        s_instance->Initialize();
    }
    // Undone in reverse. The instance was created with a reference to the catalogue, so it is
    // finalized and released before the catalogue is deleted, and the folder goes last.
    static void TearDownTestSuite() {
        s_instance->Finalize();
        s_instance.Reset();
        delete s_catalogue;
        delete s_folder;
    }

    static IFactory& Factory() { return *s_instance->GetFactory(); }
    static std::string File(const std::string& name) { return s_folder->File(name); }

    // Saves the playlist, loads what was saved and saves that again beside it.
    static TRef<IPlaylist> SaveLoadAndSaveAgain(const TRef<IPlaylist>& playlist,
                                                const std::string& first,
                                                const std::string& second) {
        // The second document is written from the loaded playlist alone. Whatever loading lost or
        // changed therefore shows as a difference between the two files, provided that saving
        // writes it.
        playlist->SaveToFile(first);
        TRef<IPlaylist> reloaded = Factory().CreatePlaylist();
        reloaded->LoadFromFile(first);
        reloaded->SaveToFile(second);
        return reloaded;
    }

    static void ExpectSameDocuments(const std::string& first, const std::string& second) {
        // Equal bytes show that the second save repeats the first, not that the first save was
        // complete. Something never written would be missing from both files, which is why the
        // tests also compare the reloaded playlist with the original values.
        const std::string text = ReadBytes(first);
        EXPECT_EQ(text, ReadBytes(second));
        if (text != ReadBytes(second))
            WriteBytes(second + ".actual", ReadBytes(second));
        // Stands after the comparison, so the bytes are compared even where the tool is not
        // installed.
        KESTROVA_REQUIRE_TOOL("xmllint");
        for (const std::string& file : {first, second}) {
            // With --noout the tool only parses, and its exit code is 0 for a well-formed
            // document. Its error text is redirected into the output, so that it appears in the
            // failure message.
            TToolResult lint = RunTool("xmllint --noout " + ShellQuote(file) + " 2>&1");
            EXPECT_EQ(lint.exitCode, 0) << file << ": " << lint.output;
        }
    }

    // Plain pointers, because the teardown above sets the order in which these objects go and the
    // end of the program does not.
    static inline TTempFolder* s_folder = nullptr;
    static inline TModuleCatalogue* s_catalogue = nullptr;
    static inline TRef<IInstanceData> s_instance;
};

// Looks for the class ID among the classes registered in that one category. A class registered
// only in another category counts as not listed, and empty entries are passed over.
bool FactoryLists(IFactory& factory, const TGUID& category, const std::string& classID) {
    TFactoryClassList classes = factory.GetClasses(category);
    return std::any_of(classes.begin(), classes.end(), [&](const TRef<IFactoryClass>& c) {
        return c && c->GetClassID() == classID;
    });
}

TEST_F(ProgramDocumentsTest, EveryClassAModuleTableNamesIsOneTheFactoryBuilds) {
    TRef<IModuleList> modules = s_instance->GetModules();
    ASSERT_TRUE(modules);
    // Counted so that the test cannot succeed by finding no tables at all.
    int tables = 0;
    std::set<std::string> stillUnknown;
    for (int32_t i = 0; i < modules->GetCount(); ++i) {
        TRef<IModule> module = modules->GetItem(i);
        // Not every module has to register from a table; one that does not is passed over and not
        // counted.
        const auto* table = dynamic_cast<const IClassTable*>(module.get());
        if (!table)
            continue;
        ++tables;
        for (const TClassRegistration& entry : table->ClassTable()) {
            const std::string name = entry.ClassName;
            // The table names a class by its class name, whereas the factory lists it by its class
            // ID. The object created here leads from one to the other and supplies the ID for the
            // category check.
            TRef<IFactoryClass> known = TKnownClasses::Create(name);
            if (!known) {
                // The core GUI module names nearly every window of the program; its classes
                // come a library at a time and its own test checks its table.
                if (module->GetID() == "CoreGUI")
                    continue;
                // An unknown class is accepted only if the list above gives a reason for it.
                EXPECT_NE(WhyLeftForLater(name), "")
                    << name << " in the table of module " << module->GetID()
                    << " is not known by name to any library, so the module skips it";
                // Noted for the reverse check at the end. Names skipped for the core GUI module
                // never get here, so a listed name must be unknown in the table of some other
                // module.
                stillUnknown.insert(name);
                continue;
            }
            EXPECT_TRUE(FactoryLists(Factory(), entry.Category, known->GetClassID()))
                << name << " (" << known->GetClassID() << ") of module " << module->GetID()
                << " is not registered in its category";
        }
    }
    EXPECT_GE(tables, 3) << "the core, playout and audio modules register from tables";
    // The reverse check: every listed name must have been met as unknown. When a library starts to
    // build a listed class, its name is no longer inserted, its count is 0 and the test fails
    // until the entry is removed. The list can thus neither miss a name nor keep an outdated one.
    for (const auto& [reason, names] : kLeftForLaterLibraries)
        for (const std::string& name : names)
            EXPECT_TRUE(stillUnknown.count(name))
                << name << " is made known now or named by no table (" << reason
                << "): drop it from the list";
}

TEST_F(ProgramDocumentsTest, APlaylistOfEveryItemKindReopensAsItWasSaved) {
    // The least that the factory must build. Further kinds are allowed and go through the same
    // round trip, because the loop below follows the factory and not this set.
    const std::set<std::string> kinds = {
        "File",    "NetworkFile", "Stream",    "InfiniteStream",  "Silence",  "InfiniteSilence",
        "Break",   "Command",     "Dummy",     "Container",       "RegionContainer",
        "LiveFeed", "InfiniteLiveFeed"};
    std::set<std::string> built;
    TRef<IPlaylist> playlist = Factory().CreatePlaylist();
    for (const TRef<IFactoryClass>& itemClass : Factory().GetClasses(IPlaylistItem::IID)) {
        const std::string id = itemClass->GetClassID();
        auto item = Supports<IPlaylistItem>(itemClass->CreateInstance(s_instance));
        ASSERT_TRUE(item) << id;
        built.insert(id);
        item->SetTitle("A " + id);
        // Each question is about an interface and not about a kind, so an item may answer to
        // several of them or to none. One that answers to none is saved with its title only.
        if (auto file = Supports<IFilePlaylistItem>(item))
            file->SetFilename(File(id + ".mp3"));
        if (auto url = Supports<IURLPlaylistItem>(item))
            url->SetURL("http://127.0.0.1:8000/" + id);
        if (auto command = Supports<ICommandPlaylistItem>(item))
            command->SetCommand("AUTOMATION OFF");
        if (auto container = Supports<IContainerPlaylistItem>(item)) {
            // A container holds cueable items only.
            TRef<ISilencePlaylistItem> inner = Factory().CreateSilencePlaylistItem();
            inner->SetTitle("In the container");
            container->GetPlaylist()->Add(IBaseList::TItem(inner.get()));
        }
        if (auto regions = Supports<IRegionContainerPlaylistItem>(item)) {
            // Only region 2 is filled, so the region an item belongs to has to survive as well as
            // the item itself.
            TRef<ISilencePlaylistItem> inner = Factory().CreateSilencePlaylistItem();
            inner->SetTitle("In region 2");
            regions->GetContent(2)->Add(IBaseList::TItem(inner.get()));
        }
        playlist->Add(IBaseList::TItem(item.get()));
    }
    // Checked after the loop, so that every missing kind is reported and not just the first.
    for (const std::string& kind : kinds)
        EXPECT_TRUE(built.count(kind)) << "the factory builds no " << kind << " item";

    TRef<IPlaylist> reloaded =
        SaveLoadAndSaveAgain(playlist, File("every_kind.kvp"), File("every_kind_again.kvp"));
    // Fatal on a difference, because the loop below uses one index for both playlists.
    ASSERT_EQ(reloaded->GetCount(), playlist->GetCount());
    // Compares the order and kind of the items with the original playlist, which the two files
    // alone could not prove.
    for (int32_t i = 0; i < playlist->GetCount(); ++i)
        EXPECT_EQ(reloaded->GetItem(i)->GetObjectClassID(), playlist->GetItem(i)->GetObjectClassID());
    ExpectSameDocuments(File("every_kind.kvp"), File("every_kind_again.kvp"));
}

// What a reader turns into something else (a CR, a duration too long for a short text) must be
// written so that it comes back as it was.
TEST_F(ProgramDocumentsTest, LineBreaksAndLongDurationsSurviveSavingAndLoading) {
    // An XML parser reads a literal CR LF as a single LF, and a literal tab in an attribute as a
    // space. The title therefore comes back whole only if such characters are written in escaped
    // form.
    const std::string title = "Line one\r\nLine two\tand a tab";
    // Written out in full this number has 61 digits before the decimal point, so a text field of
    // limited length would cut it.
    const TTimeValue duration = 1e60;
    TRef<IDummyPlaylistItem> item = Factory().CreateDummyPlaylistItem();
    item->SetTitle(title);
    item->SetDuration(duration);
    TRef<IPlaylist> playlist = Factory().CreatePlaylist();
    // The same title goes to the playlist and to its item, so both places where a title is saved
    // are tested.
    playlist->SetTitle(title);
    playlist->Add(IBaseList::TItem(item.get()));

    TRef<IPlaylist> reloaded =
        SaveLoadAndSaveAgain(playlist, File("lines.kvp"), File("lines_again.kvp"));
    ASSERT_EQ(reloaded->GetCount(), 1);
    EXPECT_EQ(reloaded->GetItem(0)->GetTitle(), title);
    // Compared exactly and not within a tolerance: the text must hold enough digits to give back
    // the same value.
    EXPECT_EQ(reloaded->GetItem(0)->GetDuration(), duration);
    EXPECT_EQ(reloaded->GetTitle(), title);
    ExpectSameDocuments(File("lines.kvp"), File("lines_again.kvp"));
}

} // namespace
} // namespace kestrova::test
