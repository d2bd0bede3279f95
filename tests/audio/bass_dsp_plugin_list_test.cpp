// The DSP plug-in list: its two stored forms, loading (unknown types, appending), attaching
// together and plug-ins added to or removed from an attached list, and the effect module's
// registrations.
#include "audio/bass_dsp_plugin_list.h"
#include "core/contracts/factory.h"
#include "dsp_plugin_fixture.h"

namespace kestrova::test {
namespace {

// Stands in for the configuration form no library of these tests builds.
class TDSPListTestForm : public TInstanceObject {
    KESTROVA_CLASS(TDSPListTestForm)
public:
    using TInstanceObject::TInstanceObject;
};
KESTROVA_CLASS_IMPL(TDSPListTestForm)

class BassDSPPluginListTest : public TDSPPluginFixture {
protected:
    // Each plug-in gets its index as priority, so the stored values show which one was kept. The
    // list is returned unattached.
    TRef<TBassDSPPluginList> ListOf(int32_t count) {
        auto list = New<TBassDSPPluginList>(Inst());
        for (int32_t i = 0; i < count; ++i) {
            auto plugin = NewVSTPlugin(kEgAmpURI);
            plugin->SetPriority(i);
            list->Add(TRef<IInterface>(static_cast<IBassDSPPlugin*>(plugin.get())));
        }
        return list;
    }
};

TEST_F(BassDSPPluginListTest, WithoutSectionEachPluginHasASectionAndTheOneAfterTheLastIsErased) {
    // The empty section name selects the form in which every plug-in has a section of its own.
    ListOf(3)->SaveConfig("encoder", "");
    for (const char* section : {"DSPPlugin0", "DSPPlugin1", "DSPPlugin2"}) EXPECT_EQ(Stored(section, "Type"), "VST");
    // Written straight to the configuration, so the plug-in must take the value over when loading
    // and write it back when saving, without ever being attached to a channel.
    config->WriteString("encoder", "DSPPlugin0", "Param0", "-6.0206");
    auto one = New<TBassDSPPluginList>(Inst());
    one->LoadConfig("encoder", "");
    ASSERT_EQ(one->GetCount(), 3);
    while (one->GetCount() > 1) one->Delete(1);
    // Saving one plug-in writes DSPPlugin0 and erases only DSPPlugin1. That gap is enough to end
    // the next load, so the remaining DSPPlugin2 is never read and the count below is 1.
    one->SaveConfig("encoder", "");
    EXPECT_EQ(Stored("DSPPlugin0", "Type"), "VST");
    EXPECT_EQ(Stored("DSPPlugin0", "Priority"), "0");
    EXPECT_EQ(Stored("DSPPlugin0", "Filename"), kEgAmpURI);
    EXPECT_EQ(Stored("DSPPlugin0", "Param0"), "-6.0206");
    EXPECT_FALSE(config->SectionExists("encoder", "DSPPlugin1"));
    EXPECT_EQ(Stored("DSPPlugin2", "Type"), "VST") << "left, never reached";

    auto loaded = New<TBassDSPPluginList>(Inst());
    loaded->LoadConfig("encoder", "");
    ASSERT_EQ(loaded->GetCount(), 1);
    auto plugin = Supports<IBassVSTPlugin>(loaded->GetItem(0));
    ASSERT_TRUE(plugin);
    EXPECT_EQ(plugin->GetFilename(), kEgAmpURI);
}

TEST_F(BassDSPPluginListTest, WithASectionThePluginsArePrefixedThereAndNothingIsErased) {
    // A leftover key at the index after the last plug-in, put there to show that saving in this
    // form leaves it alone.
    config->WriteString("encoder", "Connection0", "DSPPlugin1Type", "VST");
    auto list = ListOf(1);
    list->GetItem(0)->SetPriority(4);
    list->SaveConfig("encoder", "Connection0");
    EXPECT_EQ(Stored("Connection0", "DSPPlugin0Type"), "VST");
    EXPECT_EQ(Stored("Connection0", "DSPPlugin0Priority"), "4");
    EXPECT_EQ(Stored("Connection0", "DSPPlugin0Filename"), kEgAmpURI);
    EXPECT_EQ(Stored("Connection0", "DSPPlugin1Type"), "VST") << "the owner erases its section itself";
    EXPECT_FALSE(config->SectionExists("encoder", "DSPPlugin0"));

    config->WriteString("encoder", "Connection0", "DSPPlugin0Param0", "2.5");
    // Loading goes on as long as the next index has a type, so the leftover key would otherwise be
    // taken for a second plug-in.
    config->DeleteKey("encoder", "Connection0", "DSPPlugin1Type");
    auto loaded = New<TBassDSPPluginList>(Inst());
    loaded->LoadConfig("encoder", "Connection0");
    ASSERT_EQ(loaded->GetCount(), 1);
    EXPECT_EQ(loaded->GetItem(0)->GetPriority(), 4);
    // Saved alone and without a prefix, the plug-in shows that "DSPPlugin0Param0" was read as its
    // own "Param0".
    loaded->GetItem(0)->SaveConfig("encoder", "Copy", "");
    EXPECT_EQ(Stored("Copy", "Param0"), "2.5");
}

TEST_F(BassDSPPluginListTest, AnUnknownTypeStopsLoadingAndLoadingAppends) {
    ListOf(2)->SaveConfig("encoder", "");
    auto list = New<TBassDSPPluginList>(Inst());
    list->LoadConfig("encoder", "");
    // Loading does not clear the list first: two stored plug-ins loaded twice make four. A caller
    // that wants a fresh state has to start with an empty list.
    list->LoadConfig("encoder", "");
    EXPECT_EQ(list->GetCount(), 4) << "loading twice gives every plug-in twice";

    // Only the second entry is made unknown. The first is loaded before the exception and stays in
    // the list, which is why the count afterwards is 1.
    config->WriteString("encoder", "DSPPlugin1", "Type", "Chorus");
    auto partial = New<TBassDSPPluginList>(Inst());
    try {
        partial->LoadConfig("encoder", "");
        ADD_FAILURE() << "an unknown type loaded";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Unknown class: Chorus");
    }
    EXPECT_EQ(partial->GetCount(), 1);
}

TEST_F(BassDSPPluginListTest, PluginsAddedToAnAttachedListSoundAtOnceAndRemovedOnesWhileHeld) {
    KESTROVA_REQUIRE_LV2(kEgAmpURI);
    const sound::HSTREAM stream = DSPChannel();
    auto list = New<TBassDSPPluginList>(Inst());
    // The list is still empty, but it remembers the channel. That is why the second Attach is
    // refused and why a plug-in added later is attached at once.
    list->Attach(stream);
    try {
        list->Attach(stream);
        ADD_FAILURE() << "a second Attach went through";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "VST plugins are already attached");
    }
    auto plugin = NewVSTPlugin(kEgAmpURI);
    list->Add(TRef<IInterface>(static_cast<IBassDSPPlugin*>(plugin.get())));
    ASSERT_NE(plugin->GetVSTHandle(), 0u) << "attached as it was added";
    // Halves the signal, so the measured factor of 0.5 proves that the plug-in really processes
    // the channel.
    sound::VST_SetParam(plugin->GetVSTHandle(), 0, kDspHalfDb);
    EXPECT_NEAR(DSPFactor(stream), 0.5f, 1e-5);

    // Delete gives up only the list's reference. The plug-in leaves the channel when the last
    // reference goes, so the factor returns to 1 only after the test releases its own.
    list->Delete(0);
    EXPECT_NEAR(DSPFactor(stream), 0.5f, 1e-5) << "held by the test, still on the channel";
    plugin = nullptr;
    EXPECT_NEAR(DSPFactor(stream), 1.0f, 1e-6);

    auto second = ListOf(2);
    second->Attach(stream);
    for (int32_t i = 0; i < 2; ++i)
        EXPECT_NE(Supports<IBassVSTPlugin>(second->GetItem(i))->GetVSTHandle(), 0u);
    // Detach takes the plug-ins off the channel but keeps them in the list, where their handle is
    // now 0.
    second->Detach();
    for (int32_t i = 0; i < 2; ++i)
        EXPECT_EQ(Supports<IBassVSTPlugin>(second->GetItem(i))->GetVSTHandle(), 0u);
}

TEST_F(BassDSPPluginListTest, TheModuleRegistersThePluginClassAndTheFormOnceKnown) {
    TFactoryClassList classes = factory->GetClasses(IBassDSPPlugin::IID);
    ASSERT_EQ(classes.size(), 1u);
    // The class ID is the same text that saving stores under "Type", so changing it would make
    // stored lists fail to load as an unknown class.
    EXPECT_EQ(classes[0]->GetClassID(), "VST");
    EXPECT_EQ(classes[0]->GetClassDescription(), "LV2 Plugin");
    EXPECT_EQ(module->GetDescription(), "LV2 plugin support (lilv)");
    constexpr TGUID kForms = TGUID::Parse("{13D2D4D6-1681-4179-BFF6-A5AE1C0BAEF7}");
    EXPECT_TRUE(factory->GetClasses(kForms).empty()) << "no library made the form known";

    TKnownClasses::Add("TBassVSTPluginConfigForm", [] { return GetFactoryClass(TDSPListTestForm::Class()); });
    // The fixture's module started before the form was known, and the name is looked up on start,
    // so a second module is needed to register it.
    auto second = New<TBassVSTModule>(Inst());
    second->Initialize();
    // Taking the name away again does not touch the registration already made, which the next
    // checks still find.
    TKnownClasses::Remove("TBassVSTPluginConfigForm");
    ASSERT_EQ(factory->GetClasses(kForms).size(), 1u);
    EXPECT_EQ(factory->GetClasses(kForms)[0]->GetClassID(), "TDSPListTestForm");
    second->Finalize();
}

} // namespace
} // namespace kestrova::test
