// The auto cue module and engine on float WAV fixtures with sample-exact level steps.
#include "audio/auto_cue/auto_cue_module.h"
#include "audio/auto_cue/bass_auto_cue_engine.h"
#include "core/ini_file_configuration.h"
#include "core/known_classes.h"
#include "core/module_list.h"
#include "graph_test_support.h"
#include "sound/bass_errors.h"
#include "sound/sound_file_probe.h"
#include "sound_test_support.h"
#include "support/file_item_fixture.h"
#include "support/message_recorder.h"

#include <cmath>
#include <cstring>
#include <optional>

namespace kestrova::test {

namespace {

constexpr uint32_t kAutoCueRate = 44100;
// Frames in one second. Stretches of whole seconds therefore end on a whole frame: 3 s are 132300
// frames.
constexpr int64_t kAutoCueSecond = kAutoCueRate;

// One stretch of a fixture: seconds of a square wave of that amplitude (0: silence).
struct TAutoCueStretch {
    double seconds;
    float amplitude;
};

// Stereo frames of the stretches, each starting and ending on its exact frame.
std::vector<float> AutoCueSamples(const std::vector<TAutoCueStretch>& stretches) {
    std::vector<float> samples;
    for (const TAutoCueStretch& stretch : stretches) {
        // Rounded and not cut off, because a product of doubles can land just below a whole number
        // and would then lose a frame.
        const auto frames = static_cast<int64_t>(std::llround(stretch.seconds * kAutoCueSecond));
        for (int64_t f = 0; f < frames; ++f) {
            // The sign changes every 50 frames, which gives a 441 Hz square wave. All samples of a
            // stretch have the same magnitude, so the level jumps on its very first frame; a sine
            // would rise towards it and blur the expected position.
            const float value = (f / 50) % 2 == 0 ? stretch.amplitude : -stretch.amplitude;
            // Pushed twice, once for each channel of the stereo frame.
            samples.push_back(value);
            samples.push_back(value);
        }
    }
    return samples;
}

// 1 s of silence, 3 s at half scale, 2 s at -40 dB, 1 s of silence.
const std::vector<TAutoCueStretch> kAutoCueStep = {{1, 0.0f}, {3, 0.5f}, {2, 0.01f}, {1, 0.0f}};
// In decibels, 0.5 is about -6 and 0.01 is -40; the thresholds in the tests are chosen around
// these two levels. This fixture is loud from its first frame, so the cue-in has to be 0.
const std::vector<TAutoCueStretch> kAutoCueStepFromFullLevel = {{3, 0.5f}, {2, 0.01f}, {1, 0.0f}};
// As long as the step fixture, but without a single frame above a threshold.
const std::vector<TAutoCueStretch> kAutoCueSilent = {{7, 0.0f}};
// A long fade: loud 1-4 s, -40 dB 4-12 s, silence to 13 s.
const std::vector<TAutoCueStretch> kAutoCueLongFade = {{1, 0.0f}, {3, 0.5f}, {8, 0.01f}, {1, 0.0f}};

// The engine with the flags of every stream it opened.
class TFlagsAutoCueEngine final : public TBassAutoCueEngine {
    KESTROVA_CLASS(TFlagsAutoCueEngine)
public:
    using TBassAutoCueEngine::TBassAutoCueEngine;
    std::vector<uint32_t> opened;

protected:
    sound::HSTREAM OpenStream(const std::string& iFilename, uint32_t iFlags) override {
        // Noted before the stream is opened, so an attempt that fails is counted too.
        opened.push_back(iFlags);
        return TBassAutoCueEngine::OpenStream(iFilename, iFlags);
    }
};
KESTROVA_CLASS_IMPL(TFlagsAutoCueEngine)

struct TAutoCuePositions {
    // All three are in seconds. A case that gives {} for them stands for three zeros.
    double cueIn;
    double fadeOut;
    double cueOut;
};

// Sets up an instance with a configuration in the test's folder and an empty module list. The
// module is left out on purpose: a test writes its settings, calls LoadModule and only then asks
// for an engine.
class AutoCueTest : public TFileItemFixture {
protected:
    void SetUp() override {
        TFileItemFixture::SetUp();
        RegisterSoundLibrary();
        config = TIniFileConfiguration::Create(folder.Path());
        instance->SetConfig(config);
        modules = MakeRef<TModuleList>();
        instance->SetModules(TRef<IModuleList>(modules.get()));
        observer = std::make_unique<TDefaultMessageQueue>(Inst(), nullptr);
        observer->SetOnMessage([this](const TMessageRef& m) { recorder.Record(m); });
    }
    void TearDown() override {
        // The queue goes first because its handler writes into the recorder. The module, the list
        // and the configuration are released before the base fixture takes down the instance they
        // were made for.
        observer.reset();
        recorder.Clear();
        module = nullptr;
        modules = nullptr;
        config = nullptr;
        TFileItemFixture::TearDown();
    }

    // Settings are read when the module starts; write them first.
    void Setting(const std::string& section, const std::string& key, const std::string& value) {
        config->WriteString("autocue", section, key, value);
    }
    // Adding the module also registers the engine with the factory, which Engine relies on.
    void LoadModule() {
        module = New<TAutoCueModule>(Inst());
        instance->AddModule(TRef<IModule>(module.get()));
    }
    // A second call with the same name writes the file anew, so the cases of a loop can share one
    // file name.
    std::string Fixture(const std::string& name, const std::vector<TAutoCueStretch>& stretches) {
        const std::string path = File(name);
        WriteFloatWav(path, kAutoCueRate, 2, AutoCueSamples(stretches));
        return path;
    }
    // Creates an object of the first registered engine class. front() needs a list that is not
    // empty, so LoadModule has to come before.
    TRef<IAutoCueEngine> Engine() {
        return Supports<IAutoCueEngine>(
            factory->GetClasses(IAutoCueEngine::IID).front()->CreateInstance(Inst()));
    }
    static TAutoCuePositions PositionsOf(const TRef<TFilePlaylistItem>& item) {
        return {item->GetCuePosition(ptCueIn), item->GetCuePosition(ptFadeOut),
                item->GetCuePosition(ptCueOut)};
    }
    // The default tolerance is far below the length of a frame, 1 / 44100 s or about 0.000023 s,
    // so a result that is one frame off fails. Tests with a lossy file compare with wider bounds
    // of their own.
    static void ExpectPositions(const TAutoCuePositions& actual, const TAutoCuePositions& expected,
                                double tolerance = 1e-6) {
        EXPECT_NEAR(actual.cueIn, expected.cueIn, tolerance) << "cue-in";
        EXPECT_NEAR(actual.fadeOut, expected.fadeOut, tolerance) << "fade-out";
        EXPECT_NEAR(actual.cueOut, expected.cueOut, tolerance) << "cue-out";
    }
    // The messages the item posted since the last call.
    std::vector<std::string> ItemMessages(const TRef<TFilePlaylistItem>& item) {
        // The marker goes the same way as the item's own messages and arrives after them, so
        // waiting for it replaces a delay. It is not part of the result. Calling this and ignoring
        // the result empties the recorder.
        item->Notify("AUTOCUE_TEST_MARKER");
        std::vector<std::string> types;
        for (const TReceived& r :
             recorder.TakeUpTo([](const TReceived& m) { return m.type == "AUTOCUE_TEST_MARKER"; }))
            types.push_back(r.type);
        return types;
    }

    TRef<IConfiguration> config;
    TRef<TModuleList> modules;
    TRef<TAutoCueModule> module;
    std::unique_ptr<TDefaultMessageQueue> observer;
    TRecorder recorder;
};

struct TAutoCueCase {
    const char* name;
    const std::vector<TAutoCueStretch>* fixture;
    std::vector<std::pair<std::string, std::string>> settings; // "Section/Key", value
    std::optional<TCuePositionTypes> types;                    // none: PerformAutoCue
    TAutoCuePositions before;
    TAutoCuePositions expected;
};

} // namespace

TEST_F(AutoCueTest, PositionsFollowTheLevelsAndSettings) {
    // In the step fixture sound begins at 1 s, drops to -40 dB at 4 s and ends at 6 s, hence {1,
    // 4, 6}. The long fade runs from 4 to 12 s: a cap of 5 moves the cue-out to 4 + 5 = 9, while a
    // cap of 9 exceeds the 8 s and changes nothing. A fade-out threshold of -45 lies below the -40
    // dB part, so the fade-out moves to 6. A cue-in threshold of -3 lies above the loud part at -6
    // dB, so the cue-in is 0.
    const std::vector<TAutoCueCase> cases = {
        {"step", &kAutoCueStep, {}, {}, {0.5, 0.5, 0.5}, {1.0, 4.0, 6.0}},
        {"starts at full level",
         &kAutoCueStepFromFullLevel,
         {},
         {},
         {0.5, 0.5, 0.5},
         {0.0, 3.0, 5.0}},
        {"all zeros", &kAutoCueSilent, {}, {}, {0.5, 0.5, 0.5}, {0.0, 0.0, 0.0}},
        {"a long fade is capped",
         &kAutoCueLongFade,
         {{"Options/MaxFadeLength", "5"}},
         {},
         {},
         {1.0, 4.0, 9.0}},
        {"a fade shorter than the cap stays",
         &kAutoCueLongFade,
         {{"Options/MaxFadeLength", "9"}},
         {},
         {},
         {1.0, 4.0, 12.0}},
        {"only fade-out requested: no cap, the others kept",
         &kAutoCueStep,
         {{"Options/MaxFadeLength", "1"}},
         TCuePositionTypes{ptFadeOut},
         {0.5, 0.0, 7.5},
         {0.5, 4.0, 7.5}},
        {"cue-in disabled is set to 0",
         &kAutoCueStep,
         {{"Enabled/CueIn", "off"}},
         {},
         {0.5, 0.5, 0.5},
         {0.0, 4.0, 6.0}},
        {"fade-out threshold with a decimal comma",
         &kAutoCueStep,
         {{"Threshold/FadeOut", "-45,7"}},
         {},
         {},
         {1.0, 6.0, 6.0}},
        {"cue-in threshold above the loud part is never crossed",
         &kAutoCueStep,
         {{"Threshold/CueIn", "-3"}},
         {},
         {0.5, 0.5, 0.5},
         {0.0, 4.0, 6.0}},
        {"a small buffer",
         &kAutoCueStep,
         {{"Options/AutoCueBufferSize", "4096"}},
         {},
         {},
         {1.0, 4.0, 6.0}},
        {"without pre-scanning",
         &kAutoCueStep,
         {{"Options/SetPos", "off"}},
         {},
         {},
         {1.0, 4.0, 6.0}},
    };
    for (const TAutoCueCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Settings of the previous case would otherwise still apply, since a case lists only those
        // it changes.
        config->EraseCategory("autocue");
        for (const auto& [path, value] : c.settings) {
            // Splits "Options/SetPos" into the section "Options" and the key "SetPos".
            const size_t slash = path.find('/');
            Setting(path.substr(0, slash), path.substr(slash + 1), value);
        }
        // A new list for each case, so that the instance holds only the module that started with
        // the settings just written.
        modules = MakeRef<TModuleList>();
        instance->SetModules(TRef<IModuleList>(modules.get()));
        LoadModule();
        auto item = NewFileItem(Fixture("case.wav", *c.fixture));
        // The starting values tell written positions from kept ones: where only the fade-out is
        // requested, 0.5 and 7.5 have to survive the scan.
        item->SetCuePosition(ptCueIn, c.before.cueIn);
        item->SetCuePosition(ptFadeOut, c.before.fadeOut);
        item->SetCuePosition(ptCueOut, c.before.cueOut);
        TRef<IAutoCueEngine> engine = Engine();
        if (c.types)
            engine->PerformAutoCueSelective(TRef<IFilePlaylistItem>(item.get()), *c.types);
        else
            engine->PerformAutoCue(TRef<IFilePlaylistItem>(item.get()));
        ExpectPositions(PositionsOf(item), c.expected);
    }
}

TEST_F(AutoCueTest, ThresholdsAreReadAsTextAndTruncated) {
    // Comma and point both work as the decimal sign, and the fraction is dropped towards zero:
    // -12.9 gives -12, not -13.
    Setting("Threshold", "CueIn", "-12,5");
    Setting("Threshold", "FadeOut", "-12.9");
    Setting("Threshold", "CueOut", "no number");
    LoadModule();
    EXPECT_EQ(module->GetThreshold(ptCueIn), -12);
    EXPECT_EQ(module->GetThreshold(ptFadeOut), -12);
    EXPECT_EQ(module->GetThreshold(ptCueOut), -200) << "a text that is no number keeps the default";
    // These settings were not written, so the module's defaults show: cue-in is searched, and a
    // maximum fade length of 0 means no cap.
    EXPECT_TRUE(module->GetEnabled(ptCueIn));
    EXPECT_DOUBLE_EQ(module->GetMaxFadeLength(), 0.0);
    EXPECT_EQ(module->GetDescription(), "Auto Cue");
}

TEST_F(AutoCueTest, TheStepFixtureAsMP3) {
    KESTROVA_REQUIRE_TOOL("lame");
    const std::string wav = Fixture("step.wav", kAutoCueStep);
    const std::string mp3 = File("step.mp3");
    ASSERT_EQ(RunTool({"lame", "--quiet", "-b", "128", wav, mp3}), 0);
    LoadModule();
    auto item = NewFileItem(mp3);
    Engine()->PerformAutoCue(TRef<IFilePlaylistItem>(item.get()));
    const TAutoCuePositions found = PositionsOf(item);
    // The bound only just covers the smear of the codec: the cue-in measured at 0.971 is 0.029
    // away from 1.0.
    EXPECT_NEAR(found.cueIn, 1.0, 0.03);
    EXPECT_NEAR(found.fadeOut, 4.0, 0.03);
    // Measured once: cue-in 0.971 (the codec smears the step ahead of it), fade-out 4.012 and
    // cue-out 6.016 (it rings on past the last -40 dB sample).
    EXPECT_GE(found.cueOut, 6.0);
    EXPECT_LE(found.cueOut, 6.05);
}

TEST_F(AutoCueTest, AFileShorterThanItsHeaderClaimsShiftsNothing) {
    // The "data" chunk claims one second (352800 bytes) more than the file holds.
    const std::string path = Fixture("short.wav", kAutoCueStep);
    std::string bytes = ReadBytes(path);
    // The size field follows the four characters of the tag, hence the + 4 below. The header comes
    // before the samples, so the first match is the tag. The size is copied as bytes because its
    // place in the string need not be aligned for a uint32_t.
    const size_t data = bytes.find("data");
    ASSERT_NE(data, std::string::npos);
    uint32_t size = 0;
    std::memcpy(&size, bytes.data() + data + 4, 4);
    // 44100 frames of 2 channels with 4 bytes each, so the header now claims 8 s for a file of 7
    // s.
    size += kAutoCueRate * 2 * 4;
    std::memcpy(bytes.data() + data + 4, &size, 4);
    WriteBytes(path, bytes);
    // Both ways of opening the stream have to give the same positions, although the length in the
    // header is wrong.
    for (const char* setPos : {"on", "off"}) {
        SCOPED_TRACE(std::string("SetPos ") + setPos);
        Setting("Options", "SetPos", setPos);
        modules = MakeRef<TModuleList>();
        instance->SetModules(TRef<IModuleList>(modules.get()));
        LoadModule();
        auto item = NewFileItem(path);
        Engine()->PerformAutoCue(TRef<IFilePlaylistItem>(item.get()));
        ExpectPositions(PositionsOf(item), {1.0, 4.0, 6.0});
    }
}

TEST_F(AutoCueTest, AnMP3ShorterThanItsHeaderClaimsShiftsNothing) {
    // The decoder's length of a cut MP3 comes from its header (without pre-scanning), so the
    // last block read from the end comes back about a second short.
    KESTROVA_REQUIRE_TOOL("lame");
    const std::string wav = Fixture("step.wav", kAutoCueStep);
    const std::string mp3 = File("step.mp3");
    ASSERT_EQ(RunTool({"lame", "--quiet", "-b", "128", wav, mp3}), 0);
    std::string bytes = ReadBytes(mp3);
    // The audio that remains is about 6 s long, so the cue-out now lies close to the end of the
    // file.
    bytes.resize(bytes.size() - 16000); // the last second of silence at 128 kbps
    WriteBytes(mp3, bytes);
    Setting("Options", "SetPos", "off");
    LoadModule();
    auto item = NewFileItem(mp3);
    Engine()->PerformAutoCue(TRef<IFilePlaylistItem>(item.get()));
    const TAutoCuePositions found = PositionsOf(item);
    EXPECT_NEAR(found.cueIn, 1.0, 0.03);
    EXPECT_NEAR(found.fadeOut, 4.0, 0.03);
    // The same bounds as for the complete file. A cue-out counted back from the claimed length
    // would be about a second off, far more than the 0.05 s allowed.
    EXPECT_GE(found.cueOut, 6.0);
    EXPECT_LE(found.cueOut, 6.05);
}

TEST_F(AutoCueTest, ObserversSeeOneChangeForAllPositions) {
    LoadModule();
    auto item = NewFileItem(Fixture("step.wav", kAutoCueStep));
    item->AddObserver(observer->Handle());
    // Throws away what the item posted before the scan, so that only messages of the scan are
    // compared.
    ItemMessages(item);
    Engine()->PerformAutoCue(TRef<IFilePlaylistItem>(item.get()));
    // The scan sets three positions, but the observer must see them as a single change.
    EXPECT_EQ(ItemMessages(item), std::vector<std::string>{"PLAYLISTITEM_CHANGE"});
    item->RemoveObserver(observer->Handle());
}

TEST_F(AutoCueTest, SetPosDecidesWhetherTheStreamIsPrescanned) {
    const std::string path = Fixture("step.wav", kAutoCueStep);
    LoadModule();
    auto item = NewFileItem(path);
    // One engine serves all scans of this test. The setting changes between the first two, so a
    // value remembered by the engine would show in the second set of flags.
    auto engine = New<TFlagsAutoCueEngine>(Inst());
    engine->PerformAutoCue(TRef<IFilePlaylistItem>(item.get()));
    Setting("Options", "SetPos", "off");
    engine->PerformAutoCue(TRef<IFilePlaylistItem>(item.get()));
    const uint32_t decode = sound::STREAM_DECODE | sound::SAMPLE_FLOAT;
    EXPECT_EQ(engine->opened, (std::vector<uint32_t>{decode | sound::STREAM_PRESCAN, decode}))
        << "SetPos is read at every scan";
    // Nothing requested or everything disabled: no stream at all.
    engine->PerformAutoCueSelective(TRef<IFilePlaylistItem>(item.get()),
                                    TCuePositionTypes{ptRamp1});
    // The count stays at the two streams from before.
    EXPECT_EQ(engine->opened.size(), 2u);
}

TEST_F(AutoCueTest, BufferSizeIsReadAtConstructionWithinBounds) {
    LoadModule();
    // The case without a stored value has to come first, because the later ones write the setting
    // and nothing removes it. Values outside the bounds are moved to the nearest one: 0 becomes
    // the minimum, 2147483647 the maximum.
    const std::vector<std::pair<const char*, int32_t>> cases = {
        {nullptr, 262144},
        {"4096", 4096},
        {"0", TBassAutoCueEngine::kMinBufferSize},
        {"2147483647", TBassAutoCueEngine::kMaxBufferSize}};
    for (const auto& [stored, expected] : cases) {
        SCOPED_TRACE(stored ? stored : "missing");
        if (stored)
            Setting("Options", "AutoCueBufferSize", stored);
        // A new engine for each case, since the size is fixed once an engine exists.
        EXPECT_EQ(New<TBassAutoCueEngine>(Inst())->BufferSize(), expected);
    }
}

TEST_F(AutoCueTest, AnUndecodableFileRaisesAndChangesNothing) {
    const std::string path = File("broken.wav");
    WriteBytes(path, "RIFF this is no audio at all");
    // Opens the broken file with the flags the engine uses by default, only to learn which error
    // results. The code is read straight after the failed open, before another call can replace
    // it, and the engine has to raise the same text.
    sound::StreamCreateFile(path,
                            sound::STREAM_DECODE | sound::SAMPLE_FLOAT | sound::STREAM_PRESCAN);
    const std::string layerText = BassErrorText(sound::ErrorGetCode());
    LoadModule();
    auto item = NewFileItem(path);
    item->SetCuePosition(ptCueIn, 0.5);
    item->SetCuePosition(ptCueOut, 7.5);
    item->AddObserver(observer->Handle());
    ItemMessages(item);
    try {
        Engine()->PerformAutoCue(TRef<IFilePlaylistItem>(item.get()));
        ADD_FAILURE() << "no exception";
    } catch (const EBassAudio& e) {
        EXPECT_EQ(e.Message(), layerText);
    }
    // The fade-out was never set, so its 0.0 is the untouched starting value.
    ExpectPositions(PositionsOf(item), {0.5, 0.0, 7.5});
    EXPECT_TRUE(ItemMessages(item).empty()) << "no position changed";
    // A bracket left open by the failed scan would hold this message back, and the list would be
    // empty.
    item->SetCuePosition(ptFadeOut, 2.0);
    EXPECT_EQ(ItemMessages(item), std::vector<std::string>{"PLAYLISTITEM_CHANGE"})
        << "the item's bracket was closed";
    item->RemoveObserver(observer->Handle());
}

TEST_F(AutoCueTest, ItemsSearchThroughTheRegisteredEngine) {
    const std::string path = Fixture("step.wav", kAutoCueStep);
    auto item = NewFileItem(path);
    try {
        // Items reach the engine through the factory, so without the module the search has nothing
        // to call and must raise.
        item->AutoSearchPosition(ptCueIn);
        ADD_FAILURE() << "no exception without the module";
    } catch (const EMessage& e) {
        EXPECT_EQ(e.Message(), "Auto Cue is not available.");
    }
    LoadModule();
    item->SetCuePosition(ptFadeOut, 0.5);
    item->SetCuePosition(ptCueOut, 7.5);
    // Only the cue-in is requested. The other two positions hold values the scan would never find,
    // which shows that they are kept.
    item->AutoSearchPosition(ptCueIn);
    ExpectPositions(PositionsOf(item), {1.0, 0.5, 7.5});

    // With fitAutoCue the import itself runs the scan, so the new item arrives with all three
    // positions set.
    TRef<IFilePlaylistItem> imported =
        factory->CreateFilePlaylistItem(path, TFileImportTasks{fitAutoCue});
    ASSERT_TRUE(imported);
    EXPECT_NEAR(imported->GetCuePosition(ptCueIn), 1.0, 1e-6);
    EXPECT_NEAR(imported->GetCuePosition(ptFadeOut), 4.0, 1e-6);
    EXPECT_NEAR(imported->GetCuePosition(ptCueOut), 6.0, 1e-6);
}

TEST_F(AutoCueTest, TheModuleRegistersTheEngineAndAKnownPage) {
    const TGUID pageCategory = TGUID::Parse("{71FD2D00-FE00-4AAD-BE2D-C061AB61F5F8}");
    LoadModule();
    // Exactly one, because Engine takes the first class of this list.
    ASSERT_EQ(factory->GetClasses(IAutoCueEngine::IID).size(), 1u);
    EXPECT_EQ(factory->GetClasses(IAutoCueEngine::IID).front()->GetClassID(), "TBassAutoCueEngine");
    EXPECT_TRUE(factory->GetClasses(pageCategory).empty()) << "no forms library: no page";

    // Once the forms library made the page known, the module registers it too.
    TKnownClasses::Add("TAutoCueConfigPageForm",
                       [] { return GetFactoryClass(TFlagsAutoCueEngine::Class()); });
    // The flags engine only stands in for the page here: the factory is asked how many classes the
    // category has, and any class will do for that.
    LoadModule();
    // Taken out as soon as the module has used it, because the list of known classes is reached
    // through static calls and would carry the entry into later tests.
    TKnownClasses::Remove("TAutoCueConfigPageForm");
    EXPECT_EQ(factory->GetClasses(pageCategory).size(), 1u);
}

TEST_F(AutoCueTest, TheEngineNeedsTheModule) {
    // No module is loaded in this test, so the constructor itself has to raise.
    EXPECT_THROW(New<TBassAutoCueEngine>(Inst()), EMessage);
}

TEST_F(AutoCueTest, SettersMarkTheModuleAndTheNextScanUsesThem) {
    LoadModule();
    module->AddObserver(observer->Handle());
    auto item = NewFileItem(Fixture("step.wav", kAutoCueStep));
    // Created before the setters run and used for all three scans, so the later results show that
    // an existing engine follows the module's current values.
    TRef<IAutoCueEngine> engine = Engine();
    engine->PerformAutoCue(TRef<IFilePlaylistItem>(item.get()));
    ExpectPositions(PositionsOf(item), {1.0, 4.0, 6.0});

    module->SetEnabled(ptCueIn, false);
    module->SetThreshold(ptFadeOut, -45);
    module->SetMaxFadeLength(1.0);
    // Four setter calls, but three messages expected: repeating 1.0 posts nothing.
    module->SetMaxFadeLength(1.0); // unchanged: no change
    module->Notify("AUTOCUE_TEST_MARKER");
    std::vector<std::string> types;
    for (const TReceived& r :
         recorder.TakeUpTo([](const TReceived& m) { return m.type == "AUTOCUE_TEST_MARKER"; }))
        types.push_back(r.type);
    EXPECT_EQ(types, (std::vector<std::string>{"CHANGE", "CHANGE", "CHANGE"}));
    module->RemoveObserver(observer->Handle());

    engine->PerformAutoCue(TRef<IFilePlaylistItem>(item.get()));
    // Fade-out at 6.0 and cue-out at 6.0: within the 1 s cap.
    ExpectPositions(PositionsOf(item), {0.0, 6.0, 6.0});
    // At -30 the -40 dB part counts as faded again, so the fade-out returns to 4.0. The sound ends
    // at 6.0, which is 2 s later, and the cap of 1 s pulls the cue-out back to 5.0. The cue-in is
    // still disabled and stays at 0.
    module->SetThreshold(ptFadeOut, -30);
    engine->PerformAutoCue(TRef<IFilePlaylistItem>(item.get()));
    ExpectPositions(PositionsOf(item), {0.0, 4.0, 5.0});
}

} // namespace kestrova::test
