// The ALSA endpoints' configuration page over the real module, on the tests' private sound server
// reached through ALSA's pulse PCM (tests/peers/alsa_test.conf), offscreen.

#include "audio/bass_mix_playback_device.h"
#include "audio/bass_wasapi_module.h"
#include "audio/forms/audio_forms_registration.h"
#include "audio/forms/bass_wasapi_config_page.h"
#include "audio_device_page_fixture.h"
#include "support/pulse_test_server.h"

#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QRadioButton>
#include <QTabBar>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

namespace kestrova::test {
namespace {

// A fixed path of 64-bit x86 Debian-style systems. Where the plugin lies elsewhere, NeedAlsa
// answers false, and the tests that need it are skipped or, under CI, fail.
constexpr const char* kWasapiPagePulsePlugin = "/usr/lib/x86_64-linux-gnu/alsa-lib/libasound_module_pcm_pulse.so";

// Each test that needs real endpoints calls the macro below before StartModule, because NeedAlsa
// sets up the ALSA configuration in which the module finds the tests' PCMs. The helpers then find
// an endpoint by its id and read back what was written to disk.
class BassWasapiConfigPageTest : public AudioDevicePageFixture<TBassWASAPIModule> {
protected:
    // The sound server and ALSA's pulse PCM, and the tests' PCMs in ALSA's configuration.
    bool NeedAlsa() {
        // Both checks come before the environment is touched, so a false answer leaves ALSA's
        // configuration as it was.
        if (!TPulseTestServer::Instance().Start()) return false;
        if (!std::filesystem::exists(kWasapiPagePulsePlugin)) return false;
        static std::once_flag once;
        // Once per process, as the variable stays set for the later tests. It has to be set before
        // the rescan, which would otherwise list the endpoints of the old configuration. The
        // system's file comes first and the tests' PCMs are added after it.
        std::call_once(once, [] {
            setenv("ALSA_CONFIG_PATH", "/usr/share/alsa/alsa.conf:" KESTROVA_PEERS_DIR "/alsa_test.conf", 1);
            sound::WASAPI_Rescan();
        });
        return true;
    }
    // The position in the module's playback list, which is also the row in cbDevice and the index
    // into Settings(0). Answers -1 for an unknown id, so callers check it before using it as an
    // index.
    int32_t OutputIndex(const std::string& id) {
        for (int32_t i = 0; i < module->GetPlaybackDeviceCount(); ++i)
            if (module->GetPlaybackDevice(i)->GetDeviceID() == id) return i;
        return -1;
    }
    // Every INI file run together, after a flush. The files come in no fixed order, so the text
    // suits comparing and searching, not reading by position.
    std::string IniText() {
        config->Flush();
        std::ostringstream text;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.Path()))
            if (entry.is_regular_file() && entry.path().extension() == ".ini") {
                std::ifstream file(entry.path());
                text << file.rdbuf();
            }
        return text.str();
    }
};

// A macro and not a function, because FAIL and GTEST_SKIP return from the function they stand in,
// which has to be the test body itself. Under CI missing support is a failure, so that these tests
// can't drop out unnoticed. The do-while makes it one statement that takes a semicolon.
#define KESTROVA_WASAPI_PAGE_NEEDS_ALSA()                                                          \
    do {                                                                                           \
        if (!NeedAlsa()) {                                                                         \
            if (UnderCI()) FAIL() << "no sound server or no ALSA pulse PCM";                       \
            GTEST_SKIP() << "no sound server or no ALSA pulse PCM (scripts/install-deps.sh "       \
                            "installs pulseaudio and libasound2-plugins)";                         \
        }                                                                                          \
    } while (0)

TEST_F(BassWasapiConfigPageTest, TabsListTheEndpointsAndTheModesShowTheirFormat) {
    KESTROVA_WASAPI_PAGE_NEEDS_ALSA();
    // Stored before StartModule, in the section that ends with the endpoint's id. Its four
    // channels differ from the six of the mix format, so the two modes can be told apart.
    config->WriteString("bass", "WASAPI Playback Device kestrova_six", "Mode", "exclusive");
    config->WriteInteger("bass", "WASAPI Playback Device kestrova_six", "SampleRate", 48000);
    config->WriteInteger("bass", "WASAPI Playback Device kestrova_six", "Channels", 4);
    StartModule();
    TBassWAPIConfigPageForm page(nullptr, Inst(), false);
    page.FormCreate();
    EXPECT_EQ(TBassWAPIConfigPageForm::GetPagePath(), "Audio Settings\\ALSA");
    // Each lambda has a type of its own, so std::function is what lets the playback and record
    // calls share one table. Tab 0 is playback, tab 1 is recording.
    const struct {
        int tab;
        std::function<int32_t()> count;
        std::function<std::string(int32_t)> name;
    } tabs[] = {
        {0, [&] { return module->GetPlaybackDeviceCount(); }, [&](int32_t i) { return module->GetPlaybackDevice(i)->GetName(); }},
        {1, [&] { return module->GetRecordDeviceCount(); }, [&](int32_t i) { return module->GetRecordDevice(i)->GetName(); }},
    };
    for (const auto& t : tabs) {
        SCOPED_TRACE(t.tab);
        page.tcMain->setCurrentIndex(t.tab);
        // Without this, two empty lists would match and the loop over the names would check
        // nothing.
        ASSERT_GT(t.count(), 0);
        ASSERT_EQ(page.cbDevice->count(), t.count());
        for (int32_t i = 0; i < t.count(); ++i) EXPECT_EQ(page.cbDevice->itemText(i).toStdString(), t.name(i));
        EXPECT_EQ(page.cbDevice->currentIndex(), 0);
        EXPECT_TRUE(page.btnDeviceInfo->isEnabled());
    }
    // The loop ended on the record tab, while the index looked up next counts playback devices.
    page.tcMain->setCurrentIndex(0);
    const int32_t six = OutputIndex("kestrova_six");
    ASSERT_GE(six, 0);
    page.cbDevice->setCurrentIndex(six);
    EXPECT_TRUE(page.rbModeExclusive->isChecked());
    EXPECT_EQ(page.edSampleRate->text(), "48000");
    EXPECT_EQ(page.edChannels->text(), "4");
    EXPECT_TRUE(page.edSampleRate->isEnabled());

    // Shared mode shows the mix format, 44100 and 6 channels, and locks both fields, since the
    // endpoint and not the user decides them there.
    page.rbModeShared->click();
    EXPECT_EQ(page.edSampleRate->text(), "44100");
    EXPECT_EQ(page.edChannels->text(), "6");
    EXPECT_FALSE(page.edSampleRate->isEnabled());
    EXPECT_FALSE(page.edChannels->isEnabled());
    EXPECT_FALSE(page.Settings(0)[static_cast<size_t>(six)].Exclusive);

    // Going back to exclusive unlocks the fields but doesn't bring back 48000: the pass through
    // shared mode has replaced the stored rate with 44100.
    page.rbModeExclusive->click();
    EXPECT_EQ(page.edSampleRate->text(), "44100");
    EXPECT_TRUE(page.edSampleRate->isEnabled());
    EXPECT_EQ(page.Settings(0)[static_cast<size_t>(six)].SampleRate, 44100);

    // Text that is no number leaves the stored value.
    const struct {
        QLineEdit* edit;
        // A call and not a copied number, so that the value is read from the page's settings again
        // after each edit.
        std::function<int32_t()> stored;
    } edits[] = {
        {page.edSampleRate, [&] { return page.Settings(0)[static_cast<size_t>(six)].SampleRate; }},
        {page.edChannels, [&] { return page.Settings(0)[static_cast<size_t>(six)].Channels; }},
        {page.edBufferSize, [&] { return page.Settings(0)[static_cast<size_t>(six)].BufferSize; }},
        {page.edUpdatePeriod, [&] { return page.Settings(0)[static_cast<size_t>(six)].UpdatePeriod; }},
    };
    for (const auto& e : edits) {
        SCOPED_TRACE(e.edit->objectName().toStdString());
        const int32_t before = e.stored();
        e.edit->setText("abc");
        EXPECT_EQ(e.stored(), before);
        // Stored just as typed, even as a sample rate, so the page sets no lower limit of its own
        // above 7.
        e.edit->setText("7");
        EXPECT_EQ(e.stored(), 7);
    }

    const std::filesystem::path pictures(KESTROVA_PAGE_PICTURES_DIR);
    std::filesystem::create_directories(pictures);
    page.pnlMain->resize(480, 360);
    EXPECT_TRUE(page.pnlMain->grab().toImage().save(QString::fromStdString((pictures / "alsa_config_page.png").string())));
}

TEST_F(BassWasapiConfigPageTest, SaveWritesTheKeysOfEachModeAndAReloadUsesThem) {
    KESTROVA_WASAPI_PAGE_NEEDS_ALSA();
    StartModule();
    TBassWAPIConfigPageForm page(nullptr, Inst(), false);
    page.FormCreate();
    const int32_t six = OutputIndex("kestrova_six"), stereo = OutputIndex("kestrova_stereo");
    ASSERT_GE(six, 0);
    ASSERT_GE(stereo, 0);
    // The stereo sink was exclusive before: its rate and channels must go.
    config->WriteString("bass", "WASAPI Playback Device kestrova_stereo", "SampleRate", "96000");
    config->WriteString("bass", "WASAPI Playback Device kestrova_stereo", "Channels", "2");

    page.cbDevice->setCurrentIndex(six);
    page.rbModeExclusive->click();
    page.edSampleRate->setText("48000");
    page.edChannels->setText("4");
    page.edBufferSize->setText("200");
    page.edUpdatePeriod->setText("50");
    // The edits so far belong to the six-channel endpoint. Changing the row must keep them,
    // because both endpoints are applied and saved together below.
    page.cbDevice->setCurrentIndex(stereo);
    page.rbModeShared->click();
    page.edBufferSize->setText("300");
    page.ApplyConfig();
    // Taken after ApplyConfig, so that the difference between the two texts is the work of
    // SaveConfig alone.
    const std::string before = IniText();
    page.SaveConfig();
    const std::string after = IniText();
    EXPECT_NE(before, after);

    const std::string sixSection = "WASAPI Playback Device kestrova_six";
    // The defaults in these reads differ from the expected values, so a key that was never written
    // fails.
    EXPECT_EQ(config->ReadString("bass", sixSection, "Mode", ""), "exclusive");
    EXPECT_EQ(config->ReadInteger("bass", sixSection, "SampleRate", 0), 48000);
    EXPECT_EQ(config->ReadInteger("bass", sixSection, "Channels", 0), 4);
    EXPECT_EQ(config->ReadInteger("bass", sixSection, "BufferSize", 0), 200);
    EXPECT_EQ(config->ReadInteger("bass", sixSection, "UpdatePeriod", 0), 50);
    const std::string stereoSection = "WASAPI Playback Device kestrova_stereo";
    EXPECT_EQ(config->ReadString("bass", stereoSection, "Mode", ""), "shared");
    // The default comes back only if the key is gone; a key left with an empty value would not
    // give "none".
    EXPECT_EQ(config->ReadString("bass", stereoSection, "SampleRate", "none"), "none");
    EXPECT_EQ(config->ReadString("bass", stereoSection, "Channels", "none"), "none");
    EXPECT_EQ(config->ReadInteger("bass", stereoSection, "BufferSize", 0), 300);
    // Searches the text from disk, so the value is known to be in a file and not just in the
    // configuration object.
    EXPECT_NE(after.find("Mode=shared"), std::string::npos);

    // Loaded again: the shared one plays at the mix format, the exclusive one at its own.
    auto sharedAgain = New<TBassWASAPIPhysicalPlaybackDevice>(Inst(), module->GetPlaybackDevice(stereo)->GetIndex());
    EXPECT_FALSE(sharedAgain->EffectiveExclusive());
    // Compared with the device's own mix format and not with fixed numbers. The 96000 written
    // earlier would show up here if the old rate had been left behind and used.
    EXPECT_EQ(sharedAgain->EffectiveSampleRate(), sharedAgain->GetMixFrequency());
    EXPECT_EQ(sharedAgain->EffectiveChannels(), sharedAgain->GetMixChannels());
    // A new device object reads its section again, so 48000 and 4 come from the saved keys and not
    // from what the page applied to the module's device.
    auto exclusiveAgain = New<TBassWASAPIPhysicalPlaybackDevice>(Inst(), module->GetPlaybackDevice(six)->GetIndex());
    EXPECT_TRUE(exclusiveAgain->EffectiveExclusive());
    EXPECT_EQ(exclusiveAgain->EffectiveSampleRate(), 48000);
    EXPECT_EQ(exclusiveAgain->EffectiveChannels(), 4);
}

// Needs no sound server, so it has no ALSA check and runs everywhere.
TEST_F(BassWasapiConfigPageTest, WithoutEndpointsTheListIsEmptyAndAllIsDisabled) {
    // A module that made no devices.
    StartModule(false);
    TBassWAPIConfigPageForm page(nullptr, Inst(), false);
    page.FormCreate();
    EXPECT_EQ(page.cbDevice->count(), 0);
    for (QWidget* control : std::initializer_list<QWidget*>{
             page.btnDeviceInfo, page.rbModeShared, page.rbModeExclusive, page.edSampleRate, page.edChannels,
             page.udChannels, page.edBufferSize, page.udBufferSize, page.edUpdatePeriod, page.udUpdatePeriod})
        EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
    page.edBufferSize->setText("100"); // nothing selected: nothing to store, no crash
    page.SaveConfig();
}

TEST_F(BassWasapiConfigPageTest, TheModuleRegistersThePageUnderBothCategories) {
    KESTROVA_WASAPI_PAGE_NEEDS_ALSA();
    RegisterAudioFormsLibrary();
    TFactory own(*instance);
    // In place across both StartModule and Initialize, so the registration is caught whichever of
    // the two makes it.
    instance->SetFactory(&own);
    StartModule(false);
    module->Initialize();
    // Put back before the ASSERT below, which may leave the test early while own is about to be
    // destroyed.
    instance->SetFactory(factory.get());
    for (const TGUID& category : {IConfigPageAdapter::IID, kControlPanelPageCategory}) {
        const TFactoryClassList pages = own.GetClasses(category);
        // Exactly one, so registering the page twice in a category fails too. It also guards the
        // access to pages[0].
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_EQ(pages[0]->GetClassDescription(), "TBassWAPIConfigPageForm");
    }
}

} // namespace
} // namespace kestrova::test
