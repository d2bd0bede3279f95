// The LV2 plug-in object on a decoding channel pulled offline: attaching, reloading with its
// values kept, its stored form (also under a German locale), its caption, its editor callback,
// and a plug-in that cannot be loaded.
#include "dsp_plugin_fixture.h"

#include <clocale>

namespace kestrova::test {
namespace {

// Groups the tests that follow on the shared plug-in fixture, which brings the helpers they use:
// the decoding channel, the measured gain factor, the in-memory configuration and the list of
// logged warnings.
class BassVSTPluginTest : public TDSPPluginFixture {};

// A plug-in that records what reaches its own queue.
class TVSTPluginWithRecord : public TBassVSTPlugin {
    KESTROVA_CLASS(TVSTPluginWithRecord)
public:
    using TBassVSTPlugin::TBassVSTPlugin;
    // Not owned. While it is null, messages pass to the base class unrecorded. A test that sets it
    // must clear it before its recorder leaves scope.
    TRecorder* record = nullptr;

protected:
    void HandleMessage(const TMessageRef& iMessage) override {
        // Recording comes first, then the base class handles the message as usual, so watching the
        // queue does not change what the plug-in does.
        if (record) record->Record(iMessage);
        TBassVSTPlugin::HandleMessage(iMessage);
    }
};
KESTROVA_CLASS_IMPL(TVSTPluginWithRecord)

TEST_F(BassVSTPluginTest, AttachTwiceRaisesAndReattachLoadsTheSameValuesAgain) {
    KESTROVA_REQUIRE_LV2(kEgAmpURI);
    const sound::HSTREAM stream = DSPChannel();
    auto plugin = NewVSTPlugin(kEgAmpURI);
    plugin->Attach(stream);
    ASSERT_NE(plugin->GetVSTHandle(), 0u);
    // The gain is set at the effect itself, behind the plug-in object's back. Detach therefore has
    // to read the value back before the effect goes, or Reattach would have nothing to restore.
    // The value is about -6.0206 dB, and 10^(-6.0206/20) is 0.5, the factor expected next.
    sound::VST_SetParam(plugin->GetVSTHandle(), 0, kDspHalfDb);
    EXPECT_NEAR(DSPFactor(stream), 0.5f, 1e-5);
    // A try block instead of EXPECT_THROW, because the message text is compared too. ADD_FAILURE
    // does not throw, so a missing exception is reported and the test goes on.
    try {
        plugin->Attach(stream);
        ADD_FAILURE() << "a second Attach went through";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Already attached");
    }
    plugin->Detach();
    EXPECT_EQ(plugin->GetVSTHandle(), 0u);
    EXPECT_NEAR(DSPFactor(stream), 1.0f, 1e-6);
    // Reattach takes no channel: the plug-in has kept the one from Attach, and the factor measured
    // on that same stream proves it.
    plugin->Reattach();
    ASSERT_NE(plugin->GetVSTHandle(), 0u);
    EXPECT_FLOAT_EQ(sound::VST_GetParam(plugin->GetVSTHandle(), 0), kDspHalfDb);
    EXPECT_NEAR(DSPFactor(stream), 0.5f, 1e-5);
}

TEST_F(BassVSTPluginTest, APriorityChangeReloadsWithTheValuesAndANewFileStartsAtItsDefaults) {
    KESTROVA_REQUIRE_LV2(kEgAmpURI, kHardLimiterURI);
    const sound::HSTREAM stream = DSPChannel();
    auto plugin = NewVSTPlugin(kEgAmpURI);
    plugin->Attach(stream);
    // A reload replaces the effect, so a handle read earlier is stale after SetPriority or
    // SetFilename and has to be asked for again.
    const uint32_t first = plugin->GetVSTHandle();
    sound::VST_SetParam(first, 0, kDspHalfDb);
    plugin->SetPriority(5);
    const uint32_t second = plugin->GetVSTHandle();
    EXPECT_NE(second, 0u);
    EXPECT_NE(second, first) << "reloaded";
    EXPECT_NEAR(DSPFactor(stream), 0.5f, 1e-5);

    // Changing the file of an attached plug-in loads the new one at once, with no further Attach.
    // Values belong to the old file and are dropped: a gain carried over would show as -6.0206 in
    // the limiter's first parameter.
    plugin->SetFilename(kHardLimiterURI);
    const uint32_t limiter = plugin->GetVSTHandle();
    ASSERT_NE(limiter, 0u);
    EXPECT_FLOAT_EQ(sound::VST_GetParam(limiter, 0), 0.0f) << "limit_db's default, not the amp's gain";
    // Returning to the amplifier does not bring its earlier gain back either, so values are not
    // remembered per file. 0 dB gives a factor of 1.
    plugin->SetFilename(kEgAmpURI);
    EXPECT_FLOAT_EQ(sound::VST_GetParam(plugin->GetVSTHandle(), 0), 0.0f) << "gain's default";
    EXPECT_NEAR(DSPFactor(stream), 1.0f, 1e-6);
}

TEST_F(BassVSTPluginTest, StoredValuesApplyAsFarAsThePluginHasParameters) {
    KESTROVA_REQUIRE_LV2(kEgAmpURI, kHardLimiterURI);
    struct TCase {
        std::string uri;
        std::vector<std::string> stored; // Param0, Param1 ... ("" written empty)
        std::vector<float> effect;       // what the loaded effect then has
    };
    // Row by row: surplus values are ignored; parameters without a stored value keep their
    // defaults, here 1 and 0; an empty third value leaves 0 and the fourth has no parameter to go
    // to; text that is no number gives 0, not the default of 1 seen in the second row.
    const std::vector<TCase> cases = {
        {kEgAmpURI, {"-6.0206", "3", "4"}, {kDspHalfDb}},
        {kHardLimiterURI, {"-6.0206"}, {kDspHalfDb, 1.0f, 0.0f}},
        {kHardLimiterURI, {"-12", "0.5", "", "0.7"}, {-12.0f, 0.5f, 0.0f}},
        {kHardLimiterURI, {"-12", "no number"}, {-12.0f, 0.0f, 0.0f}},
    };
    const sound::HSTREAM stream = DSPChannel();
    for (size_t n = 0; n < cases.size(); ++n) {
        const TCase& c = cases[n];
        SCOPED_TRACE(n);
        // A section of its own for each case, so that a longer list from one case cannot leave
        // values behind for the next.
        const std::string section = "Case" + std::to_string(n);
        config->WriteString("encoder", section, "Filename", c.uri);
        for (size_t i = 0; i < c.stored.size(); ++i)
            config->WriteString("encoder", section, "Param" + std::to_string(i), c.stored[i]);
        auto plugin = New<TBassVSTPlugin>(Inst());
        plugin->LoadConfig("encoder", section, "");
        plugin->Attach(stream);
        ASSERT_NE(plugin->GetVSTHandle(), 0u);
        // Asserted before the loop, so that each index read below is a parameter the effect really
        // has.
        ASSERT_EQ(sound::VST_GetParamCount(plugin->GetVSTHandle()), static_cast<int32_t>(c.effect.size()));
        for (size_t i = 0; i < c.effect.size(); ++i)
            EXPECT_FLOAT_EQ(sound::VST_GetParam(plugin->GetVSTHandle(), static_cast<int32_t>(i)), c.effect[i]) << i;
    }
}

TEST_F(BassVSTPluginTest, SavingWritesWhatTheEffectReportsOrWhatItHolds) {
    KESTROVA_REQUIRE_LV2(kEgAmpURI, kInvURI);
    config->WriteString("encoder", "In", "Filename", kEgAmpURI);
    config->WriteString("encoder", "In", "Priority", "3");
    config->WriteString("encoder", "In", "Param0", "-3.5");
    config->WriteString("encoder", "In", "Param1", "7.25");
    auto plugin = New<TBassVSTPlugin>(Inst());
    plugin->LoadConfig("encoder", "In", "");
    EXPECT_EQ(plugin->GetPriority(), 3);
    // No effect is loaded yet, so saving writes the values as they were read, including the second
    // one that this one-parameter plug-in has no use for.
    plugin->SaveConfig("encoder", "NotLoaded", "");
    EXPECT_EQ(Stored("NotLoaded", "Type"), "VST");
    EXPECT_EQ(Stored("NotLoaded", "Priority"), "3");
    EXPECT_EQ(Stored("NotLoaded", "Filename"), kEgAmpURI);
    EXPECT_EQ(Stored("NotLoaded", "Param0"), "-3.5");
    EXPECT_EQ(Stored("NotLoaded", "Param1"), "7.25") << "values held are kept, however many";

    const sound::HSTREAM stream = DSPChannel();
    plugin->Attach(stream);
    sound::VST_SetParam(plugin->GetVSTHandle(), 0, -1.5f);
    // Saved into the same section on purpose. Param1 is still there from the first save, so its
    // absence afterwards shows that saving removes surplus entries and does not just skip them.
    plugin->SaveConfig("encoder", "NotLoaded", "");
    EXPECT_EQ(Stored("NotLoaded", "Param0"), "-1.5");
    EXPECT_EQ(Stored("NotLoaded", "Param1"), "<missing>") << "the effect has one parameter";

    // The other extreme: an effect with no parameters and no editor, which must load like the rest
    // and store no Param entry.
    auto inverter = NewVSTPlugin(kInvURI);
    inverter->Attach(stream);
    ASSERT_NE(inverter->GetVSTHandle(), 0u);
    EXPECT_EQ(sound::VST_GetParamCount(inverter->GetVSTHandle()), 0);
    sound::TVstInfo info;
    ASSERT_TRUE(sound::VST_GetInfo(inverter->GetVSTHandle(), info));
    EXPECT_FALSE(info.hasEditor);
    inverter->SaveConfig("encoder", "Inverter", "");
    EXPECT_EQ(Stored("Inverter", "Param0"), "<missing>");
}

TEST_F(BassVSTPluginTest, ValuesAreStoredWithAPointUnderAGermanLocale) {
    KESTROVA_REQUIRE_LV2(kEgAmpURI);
    // Copied into a string because the returned pointer may be overwritten by the next setlocale
    // call. The locale belongs to the whole process, so it has to be put back at the end; the
    // checks in between are EXPECTs, which do not leave the test early.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) {
        if (Lv2RunsUnderCI()) FAIL() << "no de_DE.UTF-8 locale (scripts/install-deps.sh makes it)";
        GTEST_SKIP() << "no de_DE.UTF-8 locale";
    }
    const sound::HSTREAM stream = DSPChannel();
    auto plugin = NewVSTPlugin(kEgAmpURI);
    plugin->Attach(stream);
    sound::VST_SetParam(plugin->GetVSTHandle(), 0, kDspHalfDb);
    plugin->SaveConfig("encoder", "German", "");
    EXPECT_EQ(Stored("German", "Param0"), "-6.0206");
    // Both spellings must read as the same number while the locale's decimal sign is a comma. The
    // second plug-in is not attached, so what it saves is the value it parsed, not one reported by
    // an effect.
    for (const char* text : {"-6.0206", "-6,0206"}) {
        config->WriteString("encoder", "German", "Param0", text);
        auto reread = New<TBassVSTPlugin>(Inst());
        reread->LoadConfig("encoder", "German", "");
        reread->SaveConfig("encoder", "Reread", "");
        EXPECT_EQ(Stored("Reread", "Param0"), "-6.0206") << text;
    }
    std::setlocale(LC_ALL, saved.c_str());
}

TEST_F(BassVSTPluginTest, APluginThatCannotLoadStaysAttachedWithoutEffectAndSaysWhy) {
    KESTROVA_REQUIRE_LV2(kEgAmpURI, kMatrixStMSURI);
    const sound::HSTREAM stream = DSPChannel();
    auto amp = NewVSTPlugin(kEgAmpURI);
    // The caption falls back to the file name until a loaded effect can supply its own name.
    EXPECT_EQ(amp->GetCaption(), kEgAmpURI) << "not loaded yet";
    amp->Attach(stream);
    EXPECT_EQ(amp->GetCaption(), "Simple Amplifier");
    amp->Detach();

    // A mono stream gives the stereo matrix no fit.
    const std::string file = folder.File("mono.wav");
    WriteFloatWav(file, sound::kRate, 1, Tone(440, 0.5f, sound::kRate, 1, 4096));
    const sound::HSTREAM mono = sound::StreamCreateFile(file, sound::STREAM_DECODE | sound::SAMPLE_FLOAT);
    streams.push_back(mono);
    struct TCase {
        std::string filename;
        sound::HSTREAM channel;
        std::string reason;
    };
    for (const TCase& c : {TCase{"http://example.invalid/none", stream, "no installed plug-in has this URI"},
                           TCase{kMatrixStMSURI, mono, "fit a channel of 1"}}) {
        SCOPED_TRACE(c.filename);
        // Counted before each attach, so that the check below finds exactly one new warning per
        // failure.
        const size_t seen = DSPWarnings().size();
        auto plugin = NewVSTPlugin(c.filename);
        plugin->Attach(c.channel);
        // Attach does not throw when loading fails. A handle of 0 is the sign that there is no
        // effect, and Detach must still work in that state.
        EXPECT_EQ(plugin->GetVSTHandle(), 0u);
        EXPECT_EQ(plugin->GetCaption(), c.filename);
        const std::vector<std::string> warnings = DSPWarnings();
        ASSERT_EQ(warnings.size(), seen + 1);
        EXPECT_NE(warnings.back().find(c.filename), std::string::npos) << warnings.back();
        EXPECT_NE(warnings.back().find(c.reason), std::string::npos) << warnings.back();
        plugin->Detach();
    }
    EXPECT_NEAR(DSPFactor(stream), 1.0f, 1e-6);
}

TEST_F(BassVSTPluginTest, TheEditorResizePostsToThePluginsOwnQueue) {
    KESTROVA_REQUIRE_LV2(kEgAmpURI);
    TRecorder received;
    auto plugin = New<TVSTPluginWithRecord>(Inst());
    plugin->record = &received;
    plugin->SetFilename(kEgAmpURI);
    plugin->Attach(DSPChannel());
    const uint32_t handle = plugin->GetVSTHandle();
    ASSERT_NE(handle, 0u);
    // The four actions each return 0, but just one of them posts a message. The size 10 by 20 is
    // not passed on: the message carries the handle alone.
    for (uint32_t action : {1u, 3u, 0u, 2u}) EXPECT_EQ(sound::VST_DispatchCallback(handle, action, 10, 20), 0);
    ASSERT_TRUE(received.WaitFor(1));
    // A marker posted after the callbacks arrives after anything they posted.
    Inst()->GetMessageDispatcher()->PostMessage(plugin->GetMessageHandle(), NewMessage("MARKER", 0, {}));
    // Waiting for the marker proves a negative: anything the other three actions had posted would
    // already be in the list, and the count would exceed 2.
    ASSERT_TRUE(received.WaitFor(2));
    const std::vector<TReceived> all = received.Received();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].type, "BASS_VST_EDITOR_RESIZED");
    ASSERT_EQ(all[0].data.size(), 1u);
    EXPECT_EQ(all[0].data[0], TVariant(static_cast<int32_t>(handle)));
    EXPECT_EQ(all[1].type, "MARKER");
    plugin->record = nullptr;
}

TEST_F(BassVSTPluginTest, ReleasingAnAttachedPluginTakesItsEffectOff) {
    KESTROVA_REQUIRE_LV2(kEgAmpURI);
    // A baseline rather than zero, so the test does not depend on what else is loaded. This single
    // attach adds two instances, and both have to go.
    const int32_t before = sound::VST_InstanceCount();
    const sound::HSTREAM stream = DSPChannel();
    auto plugin = NewVSTPlugin(kEgAmpURI);
    plugin->Attach(stream);
    sound::VST_SetParam(plugin->GetVSTHandle(), 0, kDspHalfDb);
    EXPECT_EQ(sound::VST_InstanceCount(), before + 2);
    // Drops the last reference without a Detach. The stream outlives the plug-in, so the
    // destructor has to take the effect off it, and the factor returns to 1.
    plugin = nullptr;
    EXPECT_EQ(sound::VST_InstanceCount(), before);
    EXPECT_NEAR(DSPFactor(stream), 1.0f, 1e-6);
}

} // namespace
} // namespace kestrova::test
