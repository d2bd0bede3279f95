// The JACK channel groups' configuration page over the real module, on the tests' private JACK
// server (tests/peers/jack_dummy.sh), offscreen.

#include "audio/bass_asio_module.h"
#include "audio/bass_audio_module.h"
#include "audio/forms/audio_forms_registration.h"
#include "audio/forms/bass_asio_config_page.h"
#include "audio_device_page_fixture.h"
#include "gui/message_dialog.h"
#include "gui_test_support.h"
#include "support/fake_bass_audio_module.h"
#include "support/jack_test_server.h"
#include "support/wait_until.h"

#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <mutex>
#include <sstream>

namespace kestrova::test {
namespace {

// Puts a fake audio module beside the real JACK one that the base fixture makes, and guards the
// two environment variables that the tests change. The tests store settings first, then call
// StartModule, then build the page, so that device and page both begin from the stored values.
class BassAsioConfigPageTest : public AudioDevicePageFixture<TBassASIOModule> {
protected:
    void SetUp() override {
        AudioDevicePageFixture::SetUp();
        // The fixture keeps its own reference for FinalizeOtherModules, and the modules list gets
        // another. This happens before a test body can call StartModule.
        audio = New<TFakeBassAudioModule>(Inst());
        modules->Add(TRef<IModule>(audio.get()));
        // Building a std::string from a null pointer is undefined, so an unset PATH is kept as an
        // empty string; TearDown then leaves it set but empty.
        savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    }
    void TearDown() override {
        // The environment belongs to the whole process, so a changed PATH would reach later tests.
        // TearDown also runs when an ASSERT has left the test body early, which the reset inside a
        // test can't promise.
        setenv("PATH", savedPath.c_str(), 1);
        AudioDevicePageFixture::TearDown();
        // Points the variable back at the tests' server after a test that named an absent one. It
        // comes after the base TearDown, so that the teardown still sees the name the test ran
        // with.
        setenv("JACK_DEFAULT_SERVER", TJackTestServer::Instance().Name().c_str(), 1);
    }
    // Finalizes the fake while the reference is still held, then drops it. Only the fixture's own
    // reference goes here.
    void FinalizeOtherModules() override {
        audio->Finalize();
        audio = nullptr;
    }
    // Needs a started module with at least one device. The cast is to a reference, so a device of
    // another class throws std::bad_cast instead of giving null.
    TBassASIOPhysicalDevice& Device() { return dynamic_cast<TBassASIOPhysicalDevice&>(*module->GetDevice(0)); }
    // The keys and values of an INI section, from every INI file the configuration wrote.
    std::map<std::string, std::string> IniSection(const std::string& section) {
        // The files are read, not the configuration object, so pending values must reach the disk
        // first.
        config->Flush();
        std::map<std::string, std::string> keys;
        // Sections of the same name in several files end up in one map. The directory order is
        // unspecified, so a key present in two files may take either value.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.Path())) {
            if (!entry.is_regular_file() || entry.path().extension() != ".ini") continue;
            std::ifstream file(entry.path());
            bool inside = false;
            for (std::string line; std::getline(file, line);) {
                // getline removes only the newline. With CRLF line ends the header would stay
                // "[name]\r" and never match.
                if (!line.empty() && line.back() == '\r') line.pop_back();
                if (!line.empty() && line.front() == '[') {
                    // Every header decides anew, so a section ends where the next one starts. The
                    // name must match exactly, case included.
                    inside = line == "[" + section + "]";
                    continue;
                }
                const size_t equals = line.find('=');
                // Splits at the first equals sign, so a value may contain others: "BufferSize=512"
                // gives the key BufferSize and the value 512. Spaces are kept, and a repeated key
                // takes its last value.
                if (inside && equals != std::string::npos) keys[line.substr(0, equals)] = line.substr(equals + 1);
            }
        }
        return keys;
    }
    // Clicks the button and answers the text of the message it shows.
    std::string MessageAfterClicking(QPushButton* button) {
        std::string shown;
        // Set up before the click, because a modal message holds click() until it is closed. The
        // callback fills the captured string and closes the dialog, so the text is ready when
        // click() returns; it stays empty if no TMessageForm comes up.
        WhenIdle([&shown] {
            if (auto* dialog = dynamic_cast<TMessageForm*>(WaitForModal())) {
                shown = dialog->GetFormText();
                dialog->close();
            }
        });
        button->click();
        return shown;
    }

    TRef<TFakeBassAudioModule> audio;
    std::string savedPath;
};

TEST_F(BassAsioConfigPageTest, TheDriverIsListedWithItsValues) {
    KESTROVA_REQUIRE_JACK();
    // Stored before StartModule so that the device is made with it. The 256 differs from the
    // server's own 1024, so it can only have come from the configuration.
    config->WriteInteger("bass", "ASIO Device 0", "BufferSize", 256);
    StartModule();
    TBassASIOConfigPageForm page(nullptr, Inst(), false);
    page.FormCreate();
    EXPECT_EQ(TBassASIOConfigPageForm::GetPagePath(), "Audio Settings\\JACK");
    ASSERT_EQ(page.cbDevice->count(), 1);
    EXPECT_EQ(page.cbDevice->itemText(0).toStdString(), "JACK (" + TJackTestServer::Instance().Name() + ")");
    EXPECT_EQ(page.cbDevice->currentIndex(), 0);
    EXPECT_EQ(page.edDeviceSampleRate->text(), "44100");
    EXPECT_EQ(page.edDeviceBufferSize->text(), "256");
    EXPECT_EQ(page.udDeviceBufferSize->value(), 256);
    ASSERT_EQ(page.clbDeviceOptions->count(), 3);
    // In the order of the rows. The other tests tick rows 1 and 2 by number, so a new row placed
    // before them shifts what those tests change.
    const struct {
        const char* caption;
        Qt::CheckState state;
    } options[] = {
        {"Ignore this device", Qt::Unchecked},
        {"Use floating point data (BASS_SAMPLE_FLOAT)", Qt::Checked},
        {"Use a separate thread for processing.", Qt::Unchecked},
    };
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(page.clbDeviceOptions->item(i)->text().toStdString(), options[i].caption);
        EXPECT_EQ(page.clbDeviceOptions->item(i)->checkState(), options[i].state) << options[i].caption;
    }
    EXPECT_EQ(page.lblVersion->text().toStdString(), "JACK Version " + sound::ASIO_GetVersionString());
    for (QWidget* control : std::initializer_list<QWidget*>{page.btnDeviceInfo, page.btnControlPanel,
                                                            page.edDeviceSampleRate, page.edDeviceBufferSize,
                                                            page.udDeviceBufferSize, page.clbDeviceOptions})
        EXPECT_TRUE(control->isEnabled()) << control->objectName().toStdString();

    // Leaves a picture of the page to look at. Its content isn't compared, but the test fails if
    // the file can't be saved.
    const std::filesystem::path pictures(KESTROVA_PAGE_PICTURES_DIR);
    std::filesystem::create_directories(pictures);
    page.pnlMain->resize(480, 360);
    EXPECT_TRUE(page.pnlMain->grab().toImage().save(QString::fromStdString((pictures / "jack_config_page.png").string())));
}

TEST_F(BassAsioConfigPageTest, WithoutADriverTheListIsEmptyAndAllIsDisabled) {
    // The process id keeps the name from matching a server that happens to run. It must be set
    // before StartModule. No JACK server is required here, since the test is about having none.
    setenv("JACK_DEFAULT_SERVER", ("kestrova_absent_" + std::to_string(getpid())).c_str(), 1);
    StartModule();
    TBassASIOConfigPageForm page(nullptr, Inst(), false);
    page.FormCreate();
    EXPECT_EQ(page.cbDevice->count(), 0);
    for (QWidget* control : std::initializer_list<QWidget*>{page.btnDeviceInfo, page.btnControlPanel,
                                                            page.edDeviceSampleRate, page.edDeviceBufferSize,
                                                            page.udDeviceBufferSize, page.clbDeviceOptions})
        EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
    page.edDeviceBufferSize->setText("100"); // nothing selected: nothing to store, no crash
    page.SaveConfig();
}

TEST_F(BassAsioConfigPageTest, EditsApplyAtOnceExceptTheBufferLength) {
    KESTROVA_REQUIRE_JACK();
    StartModule();
    TBassASIOConfigPageForm page(nullptr, Inst(), false);
    page.FormCreate();
    TBassASIOPhysicalDevice& device = Device();

    // Ticking a row reaches the device with no ApplyConfig, and leaves the other options as they
    // were.
    page.clbDeviceOptions->item(2)->setCheckState(Qt::Checked);
    EXPECT_TRUE(device.GetOptions().Contains(badoSeparateThread));
    EXPECT_TRUE(device.GetOptions().Contains(badoSampleFloat));
    page.clbDeviceOptions->item(1)->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(device.GetOptions().Contains(badoSampleFloat));

    // Text that is no number changes neither the device nor the page's settings; a valid rate
    // reaches the device at once.
    page.edDeviceSampleRate->setText("abc");
    EXPECT_EQ(device.GetSamplerate(), 44100);
    EXPECT_EQ(page.Settings()[0].Samplerate, 44100);
    page.edDeviceSampleRate->setText("48000");
    EXPECT_EQ(device.GetSamplerate(), 48000);

    // The length goes to the spin box and the page's settings, while the device keeps 0 until
    // ApplyConfig. The "x" typed afterwards is dropped, so 512 is what gets applied.
    page.edDeviceBufferSize->setText("512");
    EXPECT_EQ(page.udDeviceBufferSize->value(), 512);
    EXPECT_EQ(page.Settings()[0].BufferSize, 512);
    EXPECT_EQ(device.GetBufferSize(), 0);
    page.edDeviceBufferSize->setText("x");
    EXPECT_EQ(page.udDeviceBufferSize->value(), 512);
    page.ApplyConfig();
    EXPECT_EQ(device.GetBufferSize(), 512);
}

TEST_F(BassAsioConfigPageTest, SaveWritesTheFiveKeysAndLeavesTheGroupSizes) {
    KESTROVA_REQUIRE_JACK();
    // A key that the page has no control for. Saving must leave it in the section.
    config->WriteInteger("bass", "ASIO Device 0", "OutputChannelGroupSize0", 2);
    StartModule();
    TBassASIOConfigPageForm page(nullptr, Inst(), false);
    page.FormCreate();
    const std::map<std::string, std::string> before = IniSection("ASIO Device 0");
    // Shows that starting the module and building the page write nothing to this section, so the
    // other keys found later come from the edits, the apply and the save.
    ASSERT_EQ(before, (std::map<std::string, std::string>{{"OutputChannelGroupSize0", "2"}}));
    page.edDeviceSampleRate->setText("48000");
    page.edDeviceBufferSize->setText("512");
    page.clbDeviceOptions->item(2)->setCheckState(Qt::Checked);
    page.ApplyConfig();
    page.SaveConfig();
    std::map<std::string, std::string> after = IniSection("ASIO Device 0");
    EXPECT_EQ(after["Samplerate"], "48000");
    EXPECT_EQ(after["BufferSize"], "512");
    EXPECT_EQ(after["OutputChannelGroupSize0"], "2");
    // Compared as a whole set, so one key too many fails as well as one too few. Reading
    // after["..."] inserts a missing key with an empty value, but then the value check above has
    // already failed.
    std::set<std::string> keys;
    for (const auto& [key, value] : after) keys.insert(key);
    EXPECT_EQ(keys, (std::set<std::string>{"Samplerate", "BufferSize", "IgnoreDevice", "SampleFloat", "SeparateThread",
                                           "OutputChannelGroupSize0"}));
    // Each default is the opposite of the expected value, so a missing key can't pass.
    EXPECT_FALSE(config->ReadOnOff("bass", "ASIO Device 0", "IgnoreDevice", true));
    EXPECT_TRUE(config->ReadOnOff("bass", "ASIO Device 0", "SampleFloat", false));
    EXPECT_TRUE(config->ReadOnOff("bass", "ASIO Device 0", "SeparateThread", false));
}

TEST_F(BassAsioConfigPageTest, DeviceInfoShowsSixLinesAndGivesTheDriverBack) {
    KESTROVA_REQUIRE_JACK();
    StartModule();
    TBassASIOConfigPageForm page(nullptr, Inst(), false);
    page.FormCreate();
    const std::string shown = MessageAfterClicking(page.btnDeviceInfo);
    // The plain literals are wrapped in std::string because a braced list in a range-for needs a
    // single element type. Each line is searched for separately, so their order in the message
    // isn't checked.
    for (const std::string& line : {"Device name: JACK (" + TJackTestServer::Instance().Name() + ")",
                                    "Version: " + std::to_string(sound::ASIO_GetVersion()), std::string("Outputs: 8"),
                                    std::string("Minimum buffer length: 1024 samples"),
                                    std::string("Maximum buffer length: 1024 samples"),
                                    std::string("Default buffer length: 1024 samples")})
        EXPECT_NE(shown.find(line), std::string::npos) << line << "\n" << shown;
    EXPECT_EQ(shown.find("Inputs"), std::string::npos) << shown;
    // The page may take the device to read these values, but must have released it by the time the
    // message is gone.
    EXPECT_EQ(Device().UseCount(), 0);
}

TEST_F(BassAsioConfigPageTest, TheControlPanelStartsQjackctlFromThePath) {
    KESTROVA_REQUIRE_JACK();
    StartModule();
    TBassASIOConfigPageForm page(nullptr, Inst(), false);
    page.FormCreate();

    // A stub first on PATH, which leaves a marker.
    const std::string bin = folder.File("bin");
    std::filesystem::create_directories(bin);
    const std::string marker = folder.File("qjackctl.ran");
    {
        // The block closes the stream before the click. Linux refuses to run a file that is still
        // open for writing, and buffered text might not be in it yet.
        std::ofstream stub(bin + "/qjackctl");
        stub << "#!/bin/sh\necho ran > '" << marker << "'\n";
    }
    // A file made by ofstream has no execute permission, and a PATH search passes over such files.
    std::filesystem::permissions(bin + "/qjackctl", std::filesystem::perms::owner_all);
    // Placed before the saved PATH, so that the stub wins over an installed qjackctl.
    setenv("PATH", (bin + ":" + savedPath).c_str(), 1);
    page.btnControlPanel->click();
    // The program runs in a process of its own, so the marker may appear some time after click()
    // returns.
    EXPECT_TRUE(WaitUntil([&] { return std::filesystem::exists(marker); }, 10000));
    EXPECT_EQ(Device().UseCount(), 0);

    // None on PATH: the error is shown.
    const std::string empty = folder.File("empty");
    std::filesystem::create_directories(empty);
    // PATH is now this empty folder alone, so neither the stub nor an installed qjackctl can be
    // found.
    setenv("PATH", empty.c_str(), 1);
    const std::string shown = MessageAfterClicking(page.btnControlPanel);
    setenv("PATH", savedPath.c_str(), 1);
    EXPECT_NE(shown.find("Error opening control panel: can't open the file (BASS error 2)"), std::string::npos) << shown;
    EXPECT_EQ(Device().UseCount(), 0);
}

TEST_F(BassAsioConfigPageTest, TheModuleRegistersThePageUnderBothCategoriesAndLeavesNoClient) {
    KESTROVA_REQUIRE_JACK();
    RegisterAudioFormsLibrary();
    // A factory of the test's own is in place while the module starts, so the registrations made
    // then can be looked up apart from the fixture's factory.
    TFactory own(*instance);
    instance->SetFactory(&own);
    StartModule();
    // Put back before any check, since own is a local and the instance must not go on using it
    // after the test.
    instance->SetFactory(factory.get());
    for (const TGUID& category : {IConfigPageAdapter::IID, kControlPanelPageCategory}) {
        bool found = false;
        for (const TRef<IFactoryClass>& page : own.GetClasses(category))
            found = found || page->GetClassDescription() == "TBassASIOConfigPageForm";
        EXPECT_TRUE(found);
    }
    // The device is taken first, so that Finalize has a client in use to close. ASIO_SetDevice(0)
    // works before Finalize and fails after it, which shows that none is left.
    Device().AcquireDevice();
    EXPECT_TRUE(sound::ASIO_SetDevice(0));
    module->Finalize();
    module = nullptr;
    EXPECT_FALSE(sound::ASIO_SetDevice(0));
    EXPECT_EQ(sound::ASIO_ErrorGetCode(), 8);
}

} // namespace
} // namespace kestrova::test
