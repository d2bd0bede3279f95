#pragma once
// The editors' world: a test instance on the manual clock (2026-03-02 08:00:00) over a temporary
// root folder with a "config" folder, a factory that makes the playout library's actions, action
// lists and event lists and the test kinds of actions, the forms of the editors library
// registered from the core GUI module's table as the program registers them, an engine of two
// playlists, the command vocabulary of that engine and a serial port manager over a sysfs tree
// made by the test (ports ttyS0 and ttyS1).

#include "core/client_list.h"
#include "core/clock.h"
#include "core/command_vocabulary.h"
#include "core/contracts/engine.h"
#include "core/core_module.h"
#include "core/factory.h"
#include "core/ini_file_configuration.h"
#include "core/known_classes.h"
#include "core/ref_counted.h"
#include "core/serial/serial_port_manager.h"
#include "editors/editors_registration.h"
#include "gui/qt_text.h"
#include "playout/playout_registration.h"
#include "shell/core_gui_module.h"
#include "support/stub_engine.h"
#include "support/test_files.h"
#include "support/test_instance.h"
#include "../gui/gui_test_support.h"
#include "../playout/test_actions.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace kestrova::test {

// An engine of two playlists of two players each and no cart wall.
class TEditorsTestEngine final : public TStubEngine, public virtual IEngineInfo {
public:
    int32_t GetPlaybackControlCount() override { return 2; }
    int32_t GetPlayerCount(int32_t) override { return 2; }
    int32_t GetCartPlayerCount() override { return 0; }
    void SetCartPlayerCount(int32_t) override {}
};

class EditorsFixture : public ::testing::Test {
protected:
    void SetUp() override {
        TActionJournal::Clear();
        SetClock(&clock);
        instance = NewTestInstance();
        instance->SetRootFolder(folder.Path());
        std::filesystem::create_directories(folder.File("config"));
        instance->SetConfig(TIniFileConfiguration::Create(folder.File("config")));
        factory = std::make_unique<TFactory>(*instance);
        RegisterPlayoutCreators(*factory);
        RegisterTestActions(*factory);
        instance->SetFactory(factory.get());
        RegisterPlayoutLibrary();
        New<TCoreModule>(Inst())->Initialize();
        RegisterEditorsLibrary();
        RegisterKnownClasses(*factory, TCoreGUIModule::Registrations());

        clients = MakeRef<TClientList>();
        engine = MakeRef<TEditorsTestEngine>();
        clients->Add(TRef<IInterface>(static_cast<IEngine*>(engine.get())));
        instance->SetClients(TRef<IClientList>(clients.get()));
        TCommandVocabulary vocabulary;
        vocabulary.AddBuiltInCommands(*engine);
        instance->SetCommandList(vocabulary.ToStrings());

        // Two serial ports as the kernel lists them: /sys/class/tty/ttySn/device.
        std::filesystem::create_directories(folder.File("dev"));
        for (const char* name : {"ttyS0", "ttyS1"}) {
            std::filesystem::create_directories(folder.File("sys/") + name + "/device");
            std::ofstream(folder.File("dev/") + name, std::ios::app);
        }
        ports = New<TSerialPortManager>(
            Inst(), TSerialSystem{.sysClassTty = folder.File("sys"), .devRoot = folder.File("dev"),
                                  .opener = [](const std::string& path) {
                                      return ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
                                  },
                                  .uartType = [](int) { return 4; }});
        instance->SetSerialPortManager(TRef<ISerialPortManager>(ports.get()));
    }
    void TearDown() override {
        QApplication::processEvents();
        TActionJournal::Clear();
        instance->SetSerialPortManager(nullptr);
        ports = nullptr;
        instance->SetClients(nullptr);
        clients->Remove(TRef<IInterface>(static_cast<IEngine*>(engine.get())));
        clients = nullptr;
        engine = nullptr;
        instance->ReleaseParts();
        QApplication::processEvents();
        EXPECT_TRUE(instance->WaitUntilSoleReference());
        instance->SetFactory(nullptr);
        factory.reset();
        instance = nullptr;
        SetClock(nullptr);
        RemoveDefaultCreators("playout");
    }

    TInstanceRef Inst() { return TInstanceRef(instance.get()); }

    // The action the factory makes for a class ID, as a list loading a file makes it.
    TRef<IAction> MakeKind(const std::string& classID) {
        for (const TRef<IFactoryClass>& kind : factory->GetClasses(IAction::IID))
            if (kind->GetClassID() == classID)
                return Supports<IAction>(kind->CreateInstance(Inst()));
        ADD_FAILURE() << "the factory has no action " << classID;
        return nullptr;
    }

    // Whether xmllint reads the file as well-formed XML.
    static bool XmlLintAccepts(const std::string& fileName) {
        const std::string command = "xmllint --noout '" + fileName + "' 2>/dev/null";
        return std::system(command.c_str()) == 0;
    }

    static std::string ReadFileBytes(const std::string& fileName) {
        std::ifstream in(fileName, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static void WriteFileBytes(const std::string& fileName, const std::string& text) {
        std::ofstream(fileName, std::ios::binary) << text;
    }

    // The text and caption of the message box shown now, then its first button pressed.
    struct TAnsweredBox {
        std::string text;
        std::string caption;
    };
    static TAnsweredBox AnswerBox(QWidget* box, int button) {
        TAnsweredBox answered;
        if (!box) {
            ADD_FAILURE() << "no message box showed";
            return answered;
        }
        answered.caption = FromQString(box->windowTitle());
        if (auto* message = box->findChild<QLabel*>(QStringLiteral("Message")))
            answered.text = FromQString(message->text());
        QList<QPushButton*> buttons = box->findChildren<QPushButton*>();
        if (button < 0)
            box->close();
        else if (button < buttons.size())
            buttons[button]->click();
        else
            ADD_FAILURE() << "the box has no button " << button;
        return answered;
    }

    static void SaveGrab(QWidget& widget, const std::string& name) {
        QDir().mkpath(QStringLiteral(KESTROVA_SCREENSHOT_DIR));
        EXPECT_TRUE(widget.grab().save(QStringLiteral(KESTROVA_SCREENSHOT_DIR "/") +
                                       ToQString(name)));
    }

    TManualClock clock{TDateTime(46083.0 + 8.0 / 24), 1000}; // first: destroyed last
    TTempFolder folder;
    TRef<TTestInstance> instance;
    std::unique_ptr<TFactory> factory;
    TRef<TClientList> clients;
    TRef<TEditorsTestEngine> engine;
    TRef<TSerialPortManager> ports;
};

} // namespace kestrova::test
