// The audio module: what it brings up on the private test sound server (cards, inputs, silent
// devices, device numbers kept in "bass"), the layer settings it applies, the classes it
// registers, the manager it serves, and how it starts without a sound server or with a wrong
// layer version.

#include "audio/audio_registration.h"
#include "audio/bass_audio_module.h"
#include "audio/encoder/bass_file_encoder.h"
#include "audio/bass_peak_analyzer.h"
#include "audio/bass_audio_script_plugin.h"
#include "audio_test_support.h"
#include "core/audio_device_config.h"
#include "core/audio_device_list.h"
#include "core/client_list.h"
#include "core/contracts/file_type_handler.h"
#include "core/known_classes.h"
#include "core/strings_adapter.h"
#include "playlist/audio_source_hooks.h"
#include "playlist/file_types/audio_file_types_module.h"
#include "playlist/file_types/bass_file_type_handler.h"
#include "playlist/playlist_registration.h"
#include "sound/device.h"
#include "sound/graph/sync_dispatcher.h"
#include "sound/sound.h"
#include "sound_test_support.h"
#include "support/memory_configuration.h"
#include "support/pulse_test_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>

namespace kestrova::test {
namespace {

using TNames = std::vector<std::string>;

// The layer settings the module changes, kept and put back around every test: they are the
// process's own.
constexpr std::array<uint32_t, 8> kLayerSettings = {
    sound::CONFIG_UPDATEPERIOD, sound::CONFIG_FLOATDSP,   sound::CONFIG_NET_TIMEOUT,    sound::CONFIG_NET_BUFFER,
    sound::CONFIG_NET_PREBUF,   sound::CONFIG_NET_PLAYLIST, sound::CONFIG_UPDATETHREADS, sound::CONFIG_NET_READTIMEOUT,
};

// A class standing in for a configuration page that no library of these tests builds.
class TTestConfigPage : public TInstanceObject {
    KESTROVA_CLASS(TTestConfigPage)
public:
    using TInstanceObject::TInstanceObject;
};
KESTROVA_CLASS_IMPL(TTestConfigPage)

class BassAudioModuleTest : public TAudioFixture {
protected:
    // The device, client and extension lists go into the instance before a test starts a module,
    // because starting is what fills them. The fixture keeps its own references so that a test can
    // read the lists directly.
    void SetUp() override {
        TAudioFixture::SetUp();
        // Read before a module can change anything, so the map holds the values from before the
        // test. TearDown writes them back, and the settings test uses them as the expected result
        // where a stored setting must have no effect.
        for (uint32_t option : kLayerSettings) savedSettings[option] = sound::GetConfig(option);
        savedAgent = sound::GetConfigPtr(sound::CONFIG_NET_AGENT);
        config = MakeRef<TMemoryConfiguration>();
        instance->SetConfig(config);
        clients = TRef<TClientList>(new TClientList());
        instance->SetClients(TRef<IClientList>(clients.get()));
        playbackDevices = New<TPlaybackDeviceList>(Inst());
        instance->SetPlaybackDevices(TRef<IPlaybackDeviceList>(playbackDevices.get()));
        recordDevices = New<TRecordDeviceList>(Inst());
        instance->SetRecordDevices(TRef<IRecordDeviceList>(recordDevices.get()));
        extensions = TStringsAdapter::Create();
        instance->SetSupportedFileExtensions(extensions);
        // The mix devices: the cards' devices exist whatever their direct mode builds.
        for (const char* section : {"Device 1", "Device 2"})
            config->WriteString("bass", section, "Mode", "SoftwareMixing");
    }
    // The module is stopped first, while the lists and clients it was started with are still
    // installed. The devices are then dropped, and the dispatcher is waited for before the
    // instance and the fixture let go of the lists.
    void TearDown() override {
        StopModule();
        playbackDevices->Clear();
        recordDevices->Clear();
        sound::internal::TSyncDispatcher::Instance().WaitIdle();
        instance->SetPlaybackDevices(nullptr);
        instance->SetRecordDevices(nullptr);
        instance->SetClients(nullptr);
        playbackDevices = nullptr;
        recordDevices = nullptr;
        clients = nullptr;
        // The version override belongs to the process like the layer settings, so it is reset
        // after every test. Otherwise the value set by the wrong-version test would reach the
        // starts of later tests.
        sound::SetVersionForTest(0);
        for (const auto& [option, value] : savedSettings) sound::SetConfig(option, value);
        sound::SetConfigPtr(sound::CONFIG_NET_AGENT, savedAgent);
        TAudioFixture::TearDown();
    }

    // Each start makes a new module on the same instance and configuration, so what an earlier run
    // stored is there for the next one. The member is set before Initialize, so a start that
    // throws still leaves a module for StopModule to finalize.
    void StartModule() {
        module = New<TBassAudioModule>(Inst());
        module->Initialize();
    }
    void StopModule() {
        // Several tests stop the module themselves and TearDown calls this again, so a second call
        // must do nothing.
        if (!module) return;
        module->Finalize();
        module = nullptr;
    }
    // Keeps the order of the list, so comparing the result with expected names checks order and
    // duplicates as well as presence.
    static TNames IDs(const TRef<IAudioDeviceList>& list) {
        TNames ids;
        for (int32_t i = 0; i < list->GetCount(); ++i) ids.push_back(list->GetAudioDevice(i)->GetID());
        return ids;
    }
    TNames PlaybackIDs() { return IDs(TRef<IAudioDeviceList>(playbackDevices.get())); }
    TNames RecordIDs() { return IDs(TRef<IAudioDeviceList>(recordDevices.get())); }
    TNames Extensions() {
        TNames names;
        for (int32_t i = 0; i < extensions->GetCount(); ++i) names.push_back(extensions->GetItem(i));
        return names;
    }
    // The class IDs registered under the category, in order.
    static TNames ClassIDs(IFactory& from, const TGUID& category) {
        TNames ids;
        for (const TRef<IFactoryClass>& c : from.GetClasses(category)) ids.push_back(c->GetClassID());
        return ids;
    }
    // Short form for the fixture's own factory. The static form exists for the test that fills a
    // second factory.
    TNames ClassIDs(const TGUID& category) { return ClassIDs(*factory, category); }
    // Searching backwards from position 0 can match only at the very start of a message, so text
    // further in does not count. The first such entry is returned as a copy, or nothing if there
    // is none.
    std::optional<TRecordedLogEntry> LogEntryStartingWith(const std::string& start) {
        for (const TRecordedLogEntry& entry : instance->Logger().Entries())
            if (entry.message.rfind(start, 0) == 0) return entry;
        return std::nullopt;
    }

    TRef<TMemoryConfiguration> config;
    TRef<TClientList> clients;
    TRef<TPlaybackDeviceList> playbackDevices;
    TRef<TRecordDeviceList> recordDevices;
    TRef<IStrings> extensions;
    TRef<TBassAudioModule> module;
    std::map<uint32_t, uint32_t> savedSettings;
    std::string savedAgent;
    TTempFolder folder;
};

TEST_F(BassAudioModuleTest, BringsUpEveryCardInputAndTheSilentDevicesAndKeepsTheirNumbers) {
    KESTROVA_REQUIRE_PULSE();
    TPulseTestServer& server = TPulseTestServer::Instance();
    // With an empty configuration the cards are numbered in the order the server lists them, so
    // the order must be known before the first start.
    server.RestoreSinkOrder();
    StartModule();
    EXPECT_EQ(module->GetID(), "BassAudio");
    EXPECT_EQ(module->GetDescription(), "WDM Audio");
    // The middle number is the card and the last one counts its devices from 0: card 1 gives two
    // devices and card 2 gives four. The silent device comes after all cards.
    const TNames playback = {"BASS:1:0", "BASS:1:1", "BASS:2:0", "BASS:2:1", "BASS:2:2", "BASS:2:3", "NOAUDIO"};
    EXPECT_EQ(PlaybackIDs(), playback);
    // Inputs are numbered from 0, unlike the cards, which start at 1. The same numbers appear in
    // the record section names checked below.
    EXPECT_EQ(RecordIDs(), (TNames{"BASS:0", "BASS:1", "NOAUDIO"}));
    EXPECT_EQ(recordDevices->GetAudioDevice(0)->GetDisplayName(), "PulseAudio: Monitor of KestrovaStereo");
    EXPECT_EQ(module->GetPlaybackDeviceCount(), 2);
    EXPECT_EQ(module->GetRecordDeviceCount(), 2);
    EXPECT_EQ(module->GetPlaybackDevice(1)->GetDeviceName(), "KestrovaStereo");
    // Number 0 is accepted but has no card, so it gives null instead of an exception.
    EXPECT_EQ(module->GetPlaybackDevice(0), nullptr);
    EXPECT_EQ(module->GetRecordDevice(1)->GetDeviceName(), "Monitor of KestrovaSix");
    EXPECT_EQ(module->GetPlugins()->GetCount(), 0);
    // The server's own sink name is stored under each number, not the display name. This is what
    // lets a card be found again when the listing order changes.
    EXPECT_EQ(config->ReadString("bass", "Device 1", "Name", ""), "kestrova_stereo");
    EXPECT_EQ(config->ReadString("bass", "Device 2", "Name", ""), "kestrova_six");
    EXPECT_EQ(config->ReadString("bass", "Record Device 0", "Name", ""), "kestrova_stereo.monitor");

    // The stereo sink comes back listed last; the stored numbers hold.
    StopModule();
    // The lists belong to the fixture and outlive the module. Clearing them makes the next
    // comparison cover only what the second start adds.
    playbackDevices->Clear();
    recordDevices->Clear();
    ASSERT_TRUE(server.ReloadSink("kestrova_stereo"));
    StartModule();
    EXPECT_EQ(PlaybackIDs(), playback);
    EXPECT_EQ(module->GetPlaybackDevice(1)->GetDeviceName(), "KestrovaStereo");
    EXPECT_EQ(recordDevices->GetAudioDevice(0)->GetDisplayName(), "PulseAudio: Monitor of KestrovaStereo");
    StopModule();
    // The server is shared by the tests of this process, so the changed order is put back for
    // those that follow.
    server.RestoreSinkOrder();
}

TEST_F(BassAudioModuleTest, AnIgnoredCardGetsNoDevicesButKeepsItsNumber) {
    KESTROVA_REQUIRE_PULSE();
    TPulseTestServer::Instance().RestoreSinkOrder();
    // The key is the card's part of the device IDs, without the last number, so one entry covers
    // all four devices of card 2. It must be written before the start, when the devices are made.
    config->WriteOnOff("devices", "IgnoreDevice", "BASS:2", true);
    StartModule();
    EXPECT_EQ(PlaybackIDs(), (TNames{"BASS:1:0", "BASS:1:1", "NOAUDIO"}));
    EXPECT_EQ(module->GetPlaybackDeviceCount(), 2);
    EXPECT_NE(module->GetPlaybackDevice(1), nullptr);
    // An ignored card still counts, so its number stays in range and gives null. With a count of 2
    // the accepted numbers are 0 to 2, which is why 3 and -1 throw.
    EXPECT_EQ(module->GetPlaybackDevice(2), nullptr);
    EXPECT_THROW(module->GetPlaybackDevice(3), ERangeError);
    EXPECT_THROW(module->GetPlaybackDevice(-1), ERangeError);
}

TEST_F(BassAudioModuleTest, GeneralSettingsReachTheLayerWhenTheyAreNumbersNotBelowZero) {
    struct TCase {
        // Keys and values as they are written to the "General" section. At least one is needed,
        // because the trace text below reads the first entry.
        std::map<std::string, std::string> general;
        std::map<uint32_t, std::optional<uint32_t>> expected; // none: the value before the start
    };
    // The third case pins the update period to 10 for text that is no number. The last case
    // expects a negative number and an empty text to leave the layer's values as they were.
    const std::vector<TCase> cases = {
        {{{"NetworkConnectionTimeout", "300"}, {"NetworkReadTimeout", "2000"}},
         {{sound::CONFIG_NET_TIMEOUT, 300}, {sound::CONFIG_NET_READTIMEOUT, 2000}}},
        {{{"NetworkBuffer", "8000"}, {"NetworkPreBuffer", "50"}},
         {{sound::CONFIG_NET_BUFFER, 8000}, {sound::CONFIG_NET_PREBUF, 50}}},
        {{{"UpdatePeriod", "abc"}}, {{sound::CONFIG_UPDATEPERIOD, 10}}},
        {{{"UpdatePeriod", "20"}, {"UpdateThreads", "3"}},
         {{sound::CONFIG_UPDATEPERIOD, 20}, {sound::CONFIG_UPDATETHREADS, 3}}},
        {{{"NetworkBuffer", "-5"}, {"NetworkPreBuffer", ""}},
         {{sound::CONFIG_NET_BUFFER, std::nullopt}, {sound::CONFIG_NET_PREBUF, std::nullopt}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.general.begin()->first + "=" + c.general.begin()->second);
        // The settings survive from one case to the next. Without this reset, the 8000 set for the
        // network buffer by the second case would still be there when the last case expects the
        // value from before the start.
        for (const auto& [option, value] : savedSettings) sound::SetConfig(option, value);
        // Removes the keys of the previous case, so that only those of the current one are read.
        config->EraseSection("bass", "General");
        for (const auto& [key, value] : c.general) config->WriteString("bass", "General", key, value);
        StartModule();
        // A number such as 300 is compared as it stands, while an empty entry falls back to the
        // saved value. An option used here must also be in kLayerSettings, or the map lookup would
        // insert a 0 and compare with that.
        for (const auto& [option, value] : c.expected)
            EXPECT_EQ(sound::GetConfig(option), value.value_or(savedSettings[option])) << "option " << option;
        // These three do not depend on the case: the module sets them on every start, whatever the
        // section holds.
        EXPECT_EQ(sound::GetConfig(sound::CONFIG_NET_PLAYLIST), 1u);
        EXPECT_EQ(sound::GetConfig(sound::CONFIG_FLOATDSP), 1u);
        EXPECT_EQ(sound::GetConfigPtr(sound::CONFIG_NET_AGENT), "Kestrova/built-in");
        StopModule();
        playbackDevices->Clear();
        recordDevices->Clear();
    }
}

TEST_F(BassAudioModuleTest, NetworkStreamsIntroduceThemselvesWithTheModulesVersion) {
    KESTROVA_REQUIRE_FIXTURES();
    TPeer icy;
    const std::string headers = folder.File("icy-headers.log");
    // The peer reports its port on a line starting with "PORT ". Python runs unbuffered so that
    // this line arrives at once and is not held back in its output buffer.
    KESTROVA_REQUIRE_PEER(icy.Start({"/usr/bin/python3", "-u", std::string(KESTROVA_PEERS_DIR) + "/icy_server.py",
                                     "--file", AudioFixtures().File("cbr.mp3"), "--log", headers},
                                    folder.File("icy.out"), "PORT "),
                          "icy_server.py");
    // The module must run before the stream is opened, since its start is what sets the agent name
    // sent with the request.
    StartModule();
    const sound::HSTREAM stream =
        sound::StreamCreateURL("http://127.0.0.1:" + std::to_string(icy.Port()) + "/stream", sound::STREAM_DECODE);
    ASSERT_NE(stream, 0u) << sound::ErrorGetCode();
    sound::StreamFree(stream);
    // The line end is part of the searched text, so an agent with anything after the expected name
    // would fail.
    EXPECT_NE(ReadBytes(headers).find("User-Agent: Kestrova/built-in\n"), std::string::npos) << ReadBytes(headers);
}

TEST_F(BassAudioModuleTest, OptionsComeFromTheOptionsSectionAndReachTheManager) {
    config->WriteOnOff("bass", "Options", "StreamPrescan", true);
    config->WriteOnOff("bass", "Options", "Pitching", false);
    StartModule();
    // The whole set is compared, so an option that is on without being stored in the section fails
    // the test just as a missing one does.
    TBassOptions expected;
    expected.Include(boStreamPrescan);
    EXPECT_EQ(module->GetOptions(), expected);
    EXPECT_EQ(GetBassManager(Inst())->GetOptions(), expected);
    expected.Include(boPitching);
    // The change is seen through the manager without a restart, because the manager is the running
    // module.
    module->SetOptions(expected);
    EXPECT_EQ(GetBassManager(Inst())->GetOptions(), expected);
}

TEST_F(BassAudioModuleTest, RegistersTheKnownClassesOfItsTableInOrder) {
    // Taken before the two library registrations and put back after the start, so that hooks
    // changed in between do not stay for later tests.
    const TAudioSourceHooks savedHooks = GetAudioSourceHooks();
    RegisterPlaylistLibrary();
    RegisterAudioLibrary();
    // The class must be known before the start, because the module looks up the names of its table
    // then. Removing the name afterwards does not undo the registration, as the checks on both
    // page categories show.
    TKnownClasses::Add("TBassNativeConfigPageForm", [] { return GetFactoryClass(TTestConfigPage::Class()); });
    const TGUID pages = TGUID::Parse("{71FD2D00-FE00-4AAD-BE2D-C061AB61F5F8}");
    const TGUID secondPages = TGUID::Parse("{68B41B3E-5643-45AB-B19F-68E96FC8EABF}");
    StartModule();
    TKnownClasses::Remove("TBassNativeConfigPageForm");
    InstallAudioSourceHooks(savedHooks);
    const std::string handler = TBaseFileTypeHandler::FactoryClassOf<TBassFileTypeHandler>()->GetClassID();
    const std::string page = GetFactoryClass(TTestConfigPage::Class())->GetClassID();
    EXPECT_EQ(ClassIDs(IFileTypeHandler::IID), TNames{handler});
    EXPECT_EQ(ClassIDs(IScriptPlugin::IID), TNames{GetFactoryClass(TBassAudioScriptPlugin::Class())->GetClassID()});
    EXPECT_EQ(ClassIDs(pages), TNames{page});
    // The same class is expected in a second category: one known class can serve several rows of
    // the table.
    EXPECT_EQ(ClassIDs(secondPages), TNames{page});
    // The unknown rows are skipped; every row names its category.
    EXPECT_EQ(TBassAudioModule::Registrations().size(), 14u);
    // The rows are addressed by position, so a row inserted before these three shifts the indices
    // used here.
    EXPECT_EQ(ClassIDs(TBassAudioModule::Registrations()[1].Category),
              TNames{GetFactoryClass(TBassPeakAnalyzer::Class())->GetClassID()});
    EXPECT_EQ(ClassIDs(TBassAudioModule::Registrations()[2].Category),
              TNames{GetFactoryClass(TBassFileEncoder::Class())->GetClassID()});
    EXPECT_EQ(ClassIDs(TBassAudioModule::Registrations()[3].Category),
              TNames{GetFactoryClass(TBassFileEncoderSettings::Class())->GetClassID()});
    // The script plug-in is one of the modules' plug-ins.
    TRef<IInterface> plugin = factory->CreateObject(IScriptPlugin::IID, 0);
    EXPECT_NE(Supports<TBaseScriptPlugin>(plugin), nullptr);

    // The standard file types leave the generic handler to the audio module.
    StopModule();
    // The file types module registers with the instance's factory, so a second, empty one is
    // installed to see its classes alone. The fixture's factory goes back before the checks, since
    // this one ends with the test.
    TFactory other(*instance);
    instance->SetFactory(&other);
    New<TAudioFileTypesModule>(Inst())->Initialize();
    const TNames handlers = ClassIDs(other, IFileTypeHandler::IID);
    instance->SetFactory(factory.get());
    EXPECT_EQ(handlers.size(), 2u);
    EXPECT_EQ(std::count(handlers.begin(), handlers.end(), handler), 0);
}

TEST_F(BassAudioModuleTest, ServesAsTheManagerWhileItRuns) {
    StartModule();
    TRef<IBassManager> manager = GetBassManager(Inst());
    // The manager is the module object itself and not a helper it owns, so both pointers must be
    // the same address.
    EXPECT_EQ(manager.get(), static_cast<IBassManager*>(module.get()));
    TRef<IBassMixPlaybackDevice> silent = manager->GetNoPlaybackDevice();
    ASSERT_NE(silent, nullptr);
    EXPECT_EQ(Supports<IPlaybackDevice>(silent)->GetID(), "NOAUDIO");
    EXPECT_EQ(playbackDevices->GetAudioDevice(playbackDevices->GetCount() - 1).get(),
              Supports<IAudioDevice>(silent).get());
    // Both references are given up before the stop, so the test keeps neither the module nor its
    // silent device alive while the module is finalized.
    silent = nullptr;
    manager = nullptr;
    StopModule();
    // The message is part of what callers see, and EXPECT_THROW checks only the type, so the
    // exception is caught by hand.
    try {
        GetBassManager(Inst());
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "BassManager module not found");
    }
}

TEST_F(BassAudioModuleTest, AddsTheFileExtensionsOfTheDecoderInOrder) {
    StartModule();
    // Needs no sound server. The order is compared too, which is why ".aiff" stands last, apart
    // from ".aif".
    EXPECT_EQ(Extensions(), (TNames{".mp3", ".mp2", ".mus", ".00", ".01", ".02", ".03", ".mpa", ".ogg", ".wav",
                                    ".aif", ".m4a", ".m4b", ".aac", ".3gp", ".flac", ".opus", ".oga", ".wma",
                                    ".aiff"}));
}

TEST_F(BassAudioModuleTest, CountsTheUsersOfARecordInput) {
    KESTROVA_REQUIRE_PULSE();
    StartModule();
    ASSERT_EQ(module->GetRecordDeviceCount(), 2);
    // Two acquires and one release leave one user, so the input must still be initialised.
    // RecordInit serves as the probe: it fails with ERROR_ALREADY as long as somebody holds the
    // input.
    module->AcquireRecordDevice(0);
    module->AcquireRecordDevice(0);
    module->ReleaseRecordDevice(0);
    EXPECT_FALSE(sound::RecordInit(0));
    EXPECT_EQ(sound::ErrorGetCode(), sound::ERROR_ALREADY) << "still initialised";
    module->ReleaseRecordDevice(0);
    EXPECT_TRUE(sound::RecordInit(0)) << "freed by the last user";
    // The successful probe has itself initialised the input, so it must be freed here. RecordFree
    // works on the current input, so that is selected first.
    ASSERT_TRUE(sound::RecordSetDevice(0));
    sound::RecordFree();
    // A release without its acquire changes nothing: the next user initialises again.
    module->ReleaseRecordDevice(0);
    // If the extra release had taken the count to -1, this acquire would only bring it back to 0
    // and the input would not count as newly used.
    module->AcquireRecordDevice(0);
    EXPECT_FALSE(sound::RecordInit(0));
    EXPECT_EQ(sound::ErrorGetCode(), sound::ERROR_ALREADY);
    module->ReleaseRecordDevice(0);

    // With two inputs numbered 0 and 1, the number 2 is the first one out of range and 9 is well
    // beyond it.
    for (int32_t number : {9, 2}) {
        try {
            module->AcquireRecordDevice(number);
            ADD_FAILURE() << "no exception for " << number;
        } catch (const Exception& e) {
            EXPECT_EQ(std::string(e.what()), "Invalid BASS record device: " + std::to_string(number));
        }
        EXPECT_THROW(module->ReleaseRecordDevice(number), Exception);
    }
    // -1 is accepted by both calls and does nothing visible; an exception from either would fail
    // the test.
    module->AcquireRecordDevice(-1);
    module->ReleaseRecordDevice(-1);
}

TEST_F(BassAudioModuleTest, AWrongLayerVersionStopsTheStartBeforeAnythingIsSetUp) {
    sound::SetVersionForTest(0x02030000);
    module = New<TBassAudioModule>(Inst());
    try {
        module->Initialize();
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        // The versions are printed in hexadecimal without the leading zero, so 0x02030000 reads
        // 2030000. The double spaces belong to the message.
        EXPECT_STREQ(e.what(), "Invalid BASS version: expected  204, got  2030000");
    }
    // The version check must come first in Initialize: no client, device or extension has been
    // added, and the layer settings still have the values read in SetUp.
    EXPECT_EQ(clients->GetCount(), 0);
    EXPECT_EQ(playbackDevices->GetCount(), 0);
    EXPECT_EQ(recordDevices->GetCount(), 0);
    EXPECT_EQ(extensions->GetCount(), 0);
    EXPECT_EQ(sound::GetConfig(sound::CONFIG_FLOATDSP), savedSettings[sound::CONFIG_FLOATDSP]);
    EXPECT_EQ(sound::GetConfigPtr(sound::CONFIG_NET_AGENT), savedAgent);
}

TEST_F(BassAudioModuleTest, WithoutASoundServerOnlyTheSilentDevicesExist) {
    const char* saved = std::getenv("PULSE_SERVER");
    // Copied because setenv may change the text that the pointer refers to. Afterwards the pointer
    // only tells whether the variable was set at all.
    const std::string savedServer = saved ? saved : "";
    // A socket path in a folder that was never created, so connecting fails even on a machine
    // where a sound server is running.
    setenv("PULSE_SERVER", ("unix:" + folder.File("missing/native")).c_str(), 1);
    StartModule();
    if (saved)
        setenv("PULSE_SERVER", savedServer.c_str(), 1);
    else
        unsetenv("PULSE_SERVER");
    // The variable is already restored at this point, so a failed assertion that leaves the test
    // early cannot pass the wrong address on to later tests.
    const std::optional<TRecordedLogEntry> warning = LogEntryStartingWith("No sound server: ");
    ASSERT_TRUE(warning.has_value());
    EXPECT_EQ(warning->category, lcWarning);
    EXPECT_GT(warning->message.size(), std::string("No sound server: ").size()) << "with the server's reason";
    EXPECT_EQ(PlaybackIDs(), TNames{"NOAUDIO"});
    EXPECT_EQ(RecordIDs(), TNames{"NOAUDIO"});
    // The silent device is in the lists but is not a card, so the count is 0.
    EXPECT_EQ(module->GetPlaybackDeviceCount(), 0);
    auto deviceConfig = New<TAudioDeviceConfig>(Inst());
    EXPECT_EQ(deviceConfig->GetDefaultDevice(adtPlayback)->GetID(), "NOAUDIO");
    EXPECT_EQ(deviceConfig->GetDefaultDevice(adtRecording)->GetID(), "NOAUDIO");
}

} // namespace
} // namespace kestrova::test
