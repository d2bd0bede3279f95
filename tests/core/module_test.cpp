// Module IDs and texts, the module order and catalogue, and the registrations of the core and
// playout modules through classes made known by name.
#include "core/contracts/action.h"
#include "core/contracts/class_categories.h"
#include "core/contracts/main_window_class.h"
#include "core/contracts/playlist_item.h"
#include "core/core_module.h"
#include "core/core_registration.h"
#include "core/exceptions.h"
#include "core/factory.h"
#include "core/feature_modules.h"
#include "core/layout_skin_module.h"
#include "core/module_catalogue.h"
#include "core/module_list.h"
#include "core/playout_module.h"
#include "support/named_known_classes.h"
#include "support/test_instance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

namespace kestrova::test {
namespace {

// Named like the modules that other libraries build, for the ID rule and the catalogue.
class TLiveFeedModule : public TBaseModule {
    // The ID is cut from the class name: "TLiveFeedModule" loses its leading T and its trailing
    // "Module", which leaves "LiveFeed". The class overrides nothing, so it also shows what the
    // base class answers by itself.
    KESTROVA_CLASS(TLiveFeedModule)
public:
    using TBaseModule::TBaseModule;
};
KESTROVA_CLASS_IMPL(TLiveFeedModule)

class TScriptingModule : public TBaseModule {
    KESTROVA_CLASS(TScriptingModule)
public:
    using TBaseModule::TBaseModule;
};
KESTROVA_CLASS_IMPL(TScriptingModule)

class TFooBar : public TBaseModule {
    // The name begins with T but does not end in "Module", so no ID can be formed from it. It is
    // also absent from kModuleOrder, and the catalogue test uses that to provoke a refusal.
    KESTROVA_CLASS(TFooBar)
public:
    using TBaseModule::TBaseModule;
};
KESTROVA_CLASS_IMPL(TFooBar)

// A class made known by name: the factory lists it by that name.

using TNames = std::vector<std::string>;

// The order of the names counts in this list and in the ones below. They are compared as whole
// vectors with what the table and the factory give, so a kind moved to another position fails the
// tests just as a missing one does.
const TNames kItemKinds = {"TBreakPlaylistItem",       "TCommandPlaylistItem",
                           "TContainerPlaylistItem",   "TDummyPlaylistItem",
                           "TSilencePlaylistItem",     "TInfiniteSilencePlaylistItem",
                           "TStreamPlaylistItem",      "TInfiniteStreamPlaylistItem",
                           "TNetworkFilePlaylistItem", "TFilePlaylistItem"};
// These are the kinds above without TFilePlaylistItem, and in an order of their own. A new kind
// therefore has to be placed in each list separately.
const TNames kAddableKinds = {
    "TStreamPlaylistItem",  "TInfiniteStreamPlaylistItem",  "TNetworkFilePlaylistItem",
    "TBreakPlaylistItem",   "TDummyPlaylistItem",           "TCommandPlaylistItem",
    "TSilencePlaylistItem", "TInfiniteSilencePlaylistItem", "TContainerPlaylistItem"};
// This has the same order as kAddableKinds, but without TSilencePlaylistItem. The infinite silence
// stays in.
const TNames kDBAddableKinds = {"TStreamPlaylistItem",          "TInfiniteStreamPlaylistItem",
                                "TNetworkFilePlaylistItem",     "TBreakPlaylistItem",
                                "TDummyPlaylistItem",           "TCommandPlaylistItem",
                                "TInfiniteSilencePlaylistItem", "TContainerPlaylistItem"};
// In the table the importers and exporters are mixed. This list and the next hold each category's
// share in table order, and the mixed sequence is checked separately in CoreModuleTableTest.
const TNames kImporters = {"TKVPPlaylistImporter", "TKVDPlaylistImporter", "TM3UPlaylistImporter",
                           "TZillenbillerPlaylistImporter"};
const TNames kExporters = {"TKVPPlaylistExporter", "TM3UPlaylistExporter", "THTMLPlaylistExporter",
                           "TCustomTextPlaylistExporter"};
const TNames kActions = {"TComPortAction",
                         "TExecuteCommandAction",
                         "TActionListAction",
                         "TEmergencyActionListAction",
                         "TDummyAction",
                         "TPlayFileAction",
                         "TInsertFileAction",
                         "TPlayNetworkFileAction",
                         "TInsertNetworkFileAction",
                         "TPlayStreamAction",
                         "TInsertStreamAction",
                         "TLoadPlaylistAction",
                         "TLoadAndPlayPlaylistAction",
                         "TInsertPlaylistAction",
                         "TInsertAndPlayPlaylistAction",
                         "TAppendPlaylistAction",
                         "TAutomationOnAction",
                         "TAutomationOffAction",
                         "TAutomationPlayAction",
                         "TAutomationNextAction",
                         "TAutomationStopAction",
                         "TDatabaseLoadPlaylistAction",
                         "TDatabaseLoadAndPlayPlaylistAction",
                         "TDatabaseInsertPlaylistAction",
                         "TDatabaseInsertAndPlayPlaylistAction",
                         "TDatabaseAppendPlaylistAction"};

// Gives each test a fresh instance with its own factory and an empty module list. Tests make class
// names known, initialize a module, and then read back through Listed() what reached the factory.
class ModuleTest : public ::testing::Test {
protected:
    // The instance comes first because the factory is built on it. SetFactory() gets a plain
    // pointer while the fixture keeps the ownership, which is why TearDown() has to take the
    // pointer back.
    void SetUp() override {
        instance = NewTestInstance();
        factory = std::make_unique<TFactory>(*instance);
        instance->SetFactory(factory.get());
        instance->SetModules(MakeRef<TModuleList>());
    }
    // The names are forgotten first, so that they do not stay known for the next test. The factory
    // pointer is cleared while the factory still exists, since the unique_ptr destroys it only
    // after TearDown(). The last check fails a test that leaves a reference to the instance
    // behind.
    void TearDown() override {
        m_madeKnown.Forget();
        instance->ReleaseParts();
        instance->SetFactory(nullptr);
        EXPECT_TRUE(instance->WaitUntilSoleReference());
    }
    TInstanceRef Inst() { return TInstanceRef(instance.get()); }

    // Makes the names known in an order that is not the table's.
    void MakeKnownShuffled(TNames names) {
        // The fixed seed makes a run repeatable with the same standard library. The names are
        // passed by value, so the shuffle leaves the constant lists untouched.
        std::mt19937 random(20261216);
        std::shuffle(names.begin(), names.end(), random);
        m_madeKnown.Add(names);
    }
    // Keeps the order in which the factory returns the classes and does not sort, because the
    // tests compare that order. A category without classes gives an empty list.
    TNames Listed(const TGUID& category) {
        TNames names;
        for (const auto& factoryClass : factory->GetClasses(category))
            names.push_back(factoryClass->GetClassID());
        return names;
    }
    // Reads the list from front to back, so the result shows the order of loading. A module whose
    // class name yields no ID would make GetID() throw here.
    TNames LoadedModuleIDs() {
        TNames ids;
        auto modules = instance->GetModules();
        for (int32_t i = 0; i < modules->GetCount(); ++i)
            ids.push_back(modules->GetItem(i)->GetID());
        return ids;
    }

    // Members are destroyed in reverse order of declaration, so the factory goes before the
    // instance it was built on. Keep these two in this order.
    TRef<TTestInstance> instance;
    std::unique_ptr<TFactory> factory;

private:
    TNamedKnownClasses m_madeKnown;
};

TEST_F(ModuleTest, IDsComeFromTheClassName) {
    EXPECT_EQ(New<TCoreModule>(Inst())->GetID(), "Core");
    EXPECT_EQ(New<TPlayoutModule>(Inst())->GetID(), "Playout");
    EXPECT_EQ(New<TLiveFeedModule>(Inst())->GetID(), "LiveFeed");
    auto unnamed = New<TFooBar>(Inst());
    // The try block is written out because the message is checked too, and it has to name the
    // class. If nothing is thrown, FAIL() ends the test.
    try {
        unnamed->GetID();
        FAIL() << "no error for a class not named T...Module";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Cannot determine module ID: TFooBar");
    }
    // The base description is the ID, so it fails the same way.
    EXPECT_THROW(unnamed->GetDescription(), Exception);
}

TEST_F(ModuleTest, TextsOfTheBaseAndTheCoreModules) {
    auto core = New<TCoreModule>(Inst());
    EXPECT_EQ(core->GetVersion(), "built-in");
    EXPECT_EQ(core->GetDescription(), "Kestrova Core Module");
    // Only the presence of an author is required, so the text can change without touching this
    // test.
    EXPECT_FALSE(core->GetAuthor().empty());
    EXPECT_EQ(New<TPlayoutModule>(Inst())->GetDescription(), "Playout");
    auto plain = New<TLiveFeedModule>(Inst());
    EXPECT_EQ(plain->GetDescription(), "LiveFeed");
    auto commands = plain->GetCommandList();
    // Stops the test here if there is no list, because the next lines go through the reference.
    ASSERT_TRUE(commands);
    EXPECT_EQ(commands->GetCount(), 0);
    // The added command goes into the first list only. A list shared between calls would report a
    // count of 1 on the next line.
    commands->Add("X");
    EXPECT_EQ(plain->GetCommandList()->GetCount(), 0) << "each call gives a new list";
}

TEST_F(ModuleTest, FeatureModulesOnlyNameTheirFeature) {
    struct TCase {
        TRef<IModule> module;
        const char* id;
        const char* description;
    } cases[] = {
        {New<TEventsModule>(Inst()), "Events", "Event Scheduler"},
        {New<TMixEditorModule>(Inst()), "MixEditor", "Mix Editor"},
        {New<TMultiInstanceModule>(Inst()), "MultiInstance", "Multiple playout instances"},
    };
    // The item kinds are made known beforehand so that the empty listing means something. With no
    // known classes, even a module that tries to register them would list nothing.
    MakeKnownShuffled(kItemKinds);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(c.module->GetID(), c.id);
        EXPECT_EQ(c.module->GetDescription(), c.description);
        EXPECT_EQ(c.module->GetCommandList()->GetCount(), 0);
        c.module->Initialize();
        EXPECT_TRUE(Listed(IPlaylistItem::IID).empty()) << "registers nothing";
    }
}

TEST_F(ModuleTest, FinalizeLetsGoOfTheInstance) {
    auto module = New<TCoreModule>(Inst());
    // The count is taken after the module has been created and so includes the module's own
    // reference. The drop of exactly one is then due to Finalize() alone.
    int32_t before = instance->RefCount();
    module->Finalize();
    EXPECT_EQ(instance->RefCount(), before - 1);
    EXPECT_EQ(module->GetID(), "Core") << "the ID needs no instance";
}

// The order is spelled out a second time here on purpose, so that a change to kModuleOrder has to
// be made in both places. Modules load by their position in it.
TEST(ModuleOrderTest, IsTheFixedLoadingOrder) {
    const TNames expected = {"TCoreModule",           "TPlayoutModule",
                             "TLayoutSkinModule",     "TScriptingModule",
                             "TCoreGUIModule",        "TCoreRemoteModule",
                             "TCoreLoggingModule",    "TBassAudioModule",
                             "TBassASIOModule",       "TBassVSTModule",
                             "TBassWASAPIModule",     "TAutoCueModule",
                             "TMixdownModule",        "TBassStreamingModule",
                             "TSQLDatabasesModule",   "TDBLiteModule",
                             "TDBProModule",          "TWindowsMixerModule",
                             "TWindowsMidiModule",    "TWindowsJoystickModule",
                             "TIOWarriorModule",      "TMiscDatabasesModule",
                             "TDigASModule",          "TSASModule",
                             "TWMClientModule",       "TDMAXModule",
                             "THTTPModule",           "TInpOut32Module",
                             "TAudioFileTypesModule", "TRegionsModule",
                             "TPowergoldModule",      "TDHDModule",
                             "TRESTModule",           "TDRS2006Module",
                             "TPlaylistExportModule", "TGraphicalCueingModule",
                             "TLiveFeedModule",       "TVTModule",
                             "TAxiaModule",           "TEventsModule",
                             "TMixEditorModule",      "TLiquidCartwallModule",
                             "TMultiInstanceModule"};
    // The sizes must agree before the loop starts, since it uses the same index for both lists.
    ASSERT_EQ(kModuleOrder.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(kModuleOrder[i], expected[i]) << "position " << i;
    // Positions count from 0, so the eighth entry is number 7.
    EXPECT_EQ(kModuleOrder[7], "TBassAudioModule");
    EXPECT_EQ(kModuleOrder.back(), "TMultiInstanceModule");
}

// The three modules are added back to front. Their positions in kModuleOrder are 36 for
// TLiveFeedModule, 3 for TScriptingModule and 0 for TCoreModule, so they load as Core, Scripting,
// LiveFeed.
TEST_F(ModuleTest, CatalogueLoadsInModuleOrderWhateverTheOrderOfRegistration) {
    TModuleCatalogue catalogue;
    catalogue.Add<TLiveFeedModule>();
    catalogue.Add<TScriptingModule>();
    catalogue.Add<TCoreModule>();
    // Having a place in kModuleOrder is not enough: a module is known only once it has been added.
    // Loading passes over the places that were not filled.
    EXPECT_FALSE(catalogue.Knows("TPlayoutModule"));
    catalogue.LoadModules(Inst());
    EXPECT_EQ(LoadedModuleIDs(), (TNames{"Core", "Scripting", "LiveFeed"}));
    // The refusal comes from Add() itself, so a module without a place in the order is noticed at
    // registration and not left out at loading.
    EXPECT_THROW(catalogue.Add<TFooBar>(), ELogicError) << "a module outside the order";
}

TEST_F(ModuleTest, TheCoreLibraryAddsItsModules) {
    TModuleCatalogue catalogue;
    RegisterCoreModules(catalogue);
    catalogue.LoadModules(Inst());
    EXPECT_EQ(LoadedModuleIDs(),
              (TNames{"Core", "Playout", "LayoutSkin", "Events", "MixEditor", "MultiInstance"}));
}

// Reads the table directly, with no factory and no known classes. It therefore covers every entry,
// including those whose class is not known when the module is initialized.
TEST(CoreModuleTableTest, HoldsTheRegistrationsInTheirExactOrder) {
    // The map is keyed by the category's text and compares the names within each category. A map
    // sorts its keys, so it says nothing about the order of the categories, which is collected
    // separately in categoryOrder.
    std::map<std::string, TNames> expected = {
        {IPlaylistItem::IID.ToString(), kItemKinds},
        {kAddablePlaylistItemCategory.ToString(), kAddableKinds},
        {kDBAddablePlaylistItemCategory.ToString(), kDBAddableKinds},
        {kPlaylistImporterCategory.ToString(), kImporters},
        {kPlaylistExporterCategory.ToString(), kExporters},
        {IAction::IID.ToString(), kActions},
        {kCueDataItemCategory.ToString(), {"TTrackCueDataItem"}},
        {kAddableCueDataItemCategory.ToString(), {"TTrackCueDataItem"}},
    };
    std::map<std::string, TNames> table;
    TNames categoryOrder;
    for (const TClassRegistration& entry : TCoreModule::Registrations()) {
        std::string category = entry.Category.ToString();
        // The subscript creates an empty list when a category is first met. The name is added only
        // afterwards, so the list is empty exactly once and each category enters categoryOrder a
        // single time.
        if (table[category].empty())
            categoryOrder.push_back(category);
        table[category].push_back(entry.ClassName);
    }
    EXPECT_EQ(table, expected);
    EXPECT_EQ(
        categoryOrder,
        (TNames{IPlaylistItem::IID.ToString(), kAddablePlaylistItemCategory.ToString(),
                kDBAddablePlaylistItemCategory.ToString(), kPlaylistImporterCategory.ToString(),
                kPlaylistExporterCategory.ToString(), IAction::IID.ToString(),
                kCueDataItemCategory.ToString(), kAddableCueDataItemCategory.ToString()}));
    // The filters alternate between the two categories in this order.
    TNames filters;
    // A second pass over the table is needed because the map has split importers and exporters
    // apart and lost their positions relative to each other.
    for (const TClassRegistration& entry : TCoreModule::Registrations())
        if (entry.Category == kPlaylistImporterCategory ||
            entry.Category == kPlaylistExporterCategory)
            filters.push_back(entry.ClassName);
    // The sequence is not a strict alternation: the KVD and M3U importers follow one another, and
    // then come three exporters in a row.
    EXPECT_EQ(filters,
              (TNames{"TKVPPlaylistImporter", "TKVPPlaylistExporter", "TKVDPlaylistImporter",
                      "TM3UPlaylistImporter", "TM3UPlaylistExporter", "THTMLPlaylistExporter",
                      "TCustomTextPlaylistExporter", "TZillenbillerPlaylistImporter"}));
}

TEST_F(ModuleTest, CoreModuleRegistersKnownClassesInTableOrder) {
    // The two addable lists are not merged in, because they hold only names from kItemKinds. Each
    // name is thus made known once, even if the table registers it in several categories.
    TNames all = kItemKinds;
    for (const TNames* more : {&kImporters, &kExporters, &kActions})
        all.insert(all.end(), more->begin(), more->end());
    all.push_back("TTrackCueDataItem");
    MakeKnownShuffled(all);
    // The module is a temporary that is gone after this statement. Its registrations stay in the
    // factory, where the checks below find them.
    New<TCoreModule>(Inst())->Initialize();
    EXPECT_EQ(Listed(IPlaylistItem::IID), kItemKinds);
    EXPECT_EQ(Listed(kAddablePlaylistItemCategory), kAddableKinds);
    EXPECT_EQ(Listed(kDBAddablePlaylistItemCategory), kDBAddableKinds);
    EXPECT_EQ(Listed(kPlaylistImporterCategory), kImporters);
    EXPECT_EQ(Listed(kPlaylistExporterCategory), kExporters);
    EXPECT_EQ(Listed(IAction::IID), kActions);
    EXPECT_EQ(Listed(kCueDataItemCategory), TNames{"TTrackCueDataItem"});
    EXPECT_EQ(Listed(kAddableCueDataItemCategory), TNames{"TTrackCueDataItem"});
}

TEST_F(ModuleTest, ATableNameWithoutAKnownClassIsSkipped) {
    // The file item is named before the break item here, but the table has them the other way
    // round, and the table decides. TFilePlaylistItem is not an addable kind, so only the break
    // item appears in that category.
    TNames some = {"TFilePlaylistItem", "TBreakPlaylistItem", "TDummyAction"};
    MakeKnownShuffled(some);
    New<TCoreModule>(Inst())->Initialize();
    EXPECT_EQ(Listed(IPlaylistItem::IID), (TNames{"TBreakPlaylistItem", "TFilePlaylistItem"}));
    EXPECT_EQ(Listed(kAddablePlaylistItemCategory), TNames{"TBreakPlaylistItem"});
    EXPECT_EQ(Listed(IAction::IID), TNames{"TDummyAction"});
    EXPECT_TRUE(Listed(kPlaylistExporterCategory).empty());
}

TEST_F(ModuleTest, PlayoutModuleRegistersThePlayoutMainWindowClass) {
    // Classes are looked up at the moment of Initialize(). This first call finds no known class,
    // registers nothing and raises no error, so a second module is initialized after the name has
    // been made known.
    New<TPlayoutModule>(Inst())->Initialize();
    EXPECT_TRUE(Listed(kMainWindowClassCategory).empty()) << "nothing known yet";
    MakeKnownShuffled({"TPlayoutMainWindowClass"});
    New<TPlayoutModule>(Inst())->Initialize();
    EXPECT_EQ(Listed(kMainWindowClassCategory), TNames{"TPlayoutMainWindowClass"});
}

TEST_F(ModuleTest, LayoutSkinModuleRegistersBothLayoutModesOnceKnownAndNamesItsMarker) {
    auto module = New<TLayoutSkinModule>(Inst());
    EXPECT_EQ(module->GetID(), "LayoutSkin");
    EXPECT_EQ(module->GetDescription(), "Layout and Skin Support");
    // Other code can recognize the module by this interface, so the class has to implement it and
    // not merely carry the right ID.
    EXPECT_TRUE(dynamic_cast<ILayoutSkinModule*>(module.get()));
    EXPECT_EQ(ILayoutSkinModule::IID, TGUID::Parse("{4A8050E9-B71E-4772-9786-710D805FFBF3}"));
    module->Initialize();
    EXPECT_TRUE(Listed(kMainWindowClassCategory).empty()) << "nothing known yet";
    // The designer window is named first, yet the layout window has to be listed first. The order
    // is the module's own and does not depend on how the classes became known.
    MakeKnownShuffled({"TDesignerMainWindowClass", "TLayoutMainWindowClass"});
    New<TLayoutSkinModule>(Inst())->Initialize();
    EXPECT_EQ(Listed(kMainWindowClassCategory),
              (TNames{"TLayoutMainWindowClass", "TDesignerMainWindowClass"}));
}

} // namespace
} // namespace kestrova::test
