// The serial-data and command actions run through action lists as stored lists run them: bytes
// read from the far end of a socat pty pair, "EXECUTE" messages of a real remote controller, and
// their stored forms.
#include "action_fixture.h"
#include "core/date_time.h"
#include "core/gui_thread_pump.h"
#include "core/message_queue.h"
#include "core/peer_process.h"
#include "core/remote_controller.h"
#include "core/serial/serial_port_manager.h"
#include "playout/string_actions.h"
#include "support/message_recorder.h"
#include "support/wait_until.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace kestrova::test {
namespace {

namespace fs = std::filesystem;

class StringActionsTest : public ActionFixture {
protected:
    void TearDown() override {
        if (farEnd >= 0)
            ::close(farEnd);
        if (remotes)
            remotes->RemoveObserver(remoteQueue->Handle());
        remoteQueue.reset();
        remotes = nullptr;
        instance->SetRemoteController(nullptr);
        instance->SetSerialPortManager(nullptr);
        // The ports' queues end in the GUI thread, which the test's thread stands for.
        ports = nullptr;
        GetManualGuiThreadPump().ProcessWakeUps();
        ActionFixture::TearDown();
    }

    // Starts a socat pty pair: the near end ("/dev/pts/N") is what the action's Port names, the
    // far end is read here. The instance gets a serial port manager over an empty sysfs tree.
    bool StartPtyPair() {
        if (!ProgramExists("/usr/bin/socat"))
            return false;
        const std::string a = folder.File("pty_a"), b = folder.File("pty_b");
        if (!socat.Start({"/usr/bin/socat", "-d", "-d", "pty,raw,echo=0,link=" + a,
                          "pty,raw,echo=0,link=" + b}))
            return false;
        if (!WaitUntil([&] { return fs::exists(a) && fs::exists(b); }))
            return false;
        nearEnd = fs::canonical(a).string();
        farEnd = ::open(fs::canonical(b).c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (farEnd < 0)
            return false;
        fs::create_directory(folder.File("sys"));
        ports = New<TSerialPortManager>(
            Ref(), TSerialSystem{.sysClassTty = folder.File("sys"), .devRoot = folder.File("dev")});
        instance->SetSerialPortManager(TRef<ISerialPortManager>(ports.get()));
        return true;
    }

    // What reaches the far end until it ends with marker, which the test sends after the action:
    // the line keeps the order, so whatever the action sent arrives before the marker.
    std::string ReceivedUpTo(const std::string& marker) {
        ports->GetPort(nearEnd)->SendStr(marker);
        GetManualGuiThreadPump().ProcessWakeUps();
        std::string text;
        WaitUntil(
            [&] {
                pollfd p{farEnd, POLLIN, 0};
                while (::poll(&p, 1, 0) > 0) {
                    char buffer[256];
                    ssize_t got = ::read(farEnd, buffer, sizeof buffer);
                    if (got <= 0)
                        break;
                    text.append(buffer, static_cast<size_t>(got));
                }
                return text.ends_with(marker);
            },
            10000);
        EXPECT_TRUE(text.ends_with(marker)) << "the marker never arrived: " << text;
        return text.substr(0, text.size() - std::min(text.size(), marker.size()));
    }

    TRef<TComPortAction> ComPortAction(const std::string& data, const std::string& port) {
        TRef<TComPortAction> action = New<TComPortAction>(Ref());
        action->SetData(data);
        action->SetPort(port);
        return action;
    }

    // "EXECUTE" texts of the instance's remote controller, once count have arrived.
    std::vector<std::string> ExecutedCommands(size_t count) {
        EXPECT_TRUE(remoteRecord.WaitFor(count));
        std::vector<std::string> texts;
        for (const TReceived& received : remoteRecord.Received())
            if (received.type == "EXECUTE")
                texts.push_back(received.data.at(0).AsString());
        return texts;
    }
    void UseRemoteController() {
        remotes = New<TRemoteController>(Ref());
        instance->SetRemoteController(TRef<IRemoteController>(remotes.get()));
        remoteQueue = std::make_unique<TDefaultMessageQueue>(Ref(), nullptr);
        remoteQueue->SetOnMessage([this](const TMessageRef& m) { remoteRecord.Record(m); });
        remotes->AddObserver(remoteQueue->Handle());
    }

    TPeerProcess socat;
    std::string nearEnd;
    int farEnd = -1;
    TRef<TSerialPortManager> ports;
    TRef<TRemoteController> remotes;
    std::unique_ptr<TDefaultMessageQueue> remoteQueue;
    TRecorder remoteRecord;
};

TEST_F(StringActionsTest, SerialDataReachesTheLineAsItsPayloadSays) {
    if (!StartPtyPair())
        KESTROVA_PEER_MISSING("socat could not make a pty pair (Debian package socat)");
    // The action neither opens nor configures the port: whoever owns the line does.
    ports->GetPort(nearEnd)->Open();
    struct TCase {
        std::string data;
        std::string bytes;
        std::string error; // what the list logs after "Error executing action <caption>: "
    };
    const TCase cases[] = {
        {"$0D0A", std::string("\r\n"), ""},
        {"$41B", "A", ""},   // the lone digit is dropped
        {"$$41", "$41", ""}, // "$$" sends the text after the first "$"
        {"$", "", ""},       // an empty payload
        {"AT", "AT", ""},
        {"$ff00", std::string("\xFF\x00", 2), ""},
        {"$4G", "", "'$4G' is not a valid integer value"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.data);
        TActionJournal::Clear();
        const size_t logBefore = Log().size();
        TRef<TComPortAction> action = ComPortAction(c.data, nearEnd);
        NewList({action, NewAction<TTestEmergencyAction>("emergency")})->Execute(0, 0);

        EXPECT_EQ(ReceivedUpTo("|"), c.bytes);
        const auto log = Log();
        if (c.error.empty()) {
            EXPECT_EQ(log.size(), logBefore);
            EXPECT_TRUE(TActionJournal::Titles().empty()) << "no emergency without a failure";
            continue;
        }
        ASSERT_EQ(log.size(), logBefore + 1);
        EXPECT_EQ(log.back().category, lcError);
        EXPECT_EQ(log.back().message, "Error executing action Send data to serial port (" +
                                          nearEnd + ", " + c.data + "): " + c.error);
        EXPECT_EQ(TActionJournal::Titles(), std::vector<std::string>{"emergency"});
    }
}

TEST_F(StringActionsTest, EmptyDataTouchesNoPortAndAMissingManagerIsAnError) {
    // Empty data: nothing to send, so not even the missing manager is noticed.
    EXPECT_NO_THROW(ComPortAction("", "COM3")->Execute(0, 0));
    try {
        ComPortAction("AT", "COM3")->Execute(0, 0);
        ADD_FAILURE() << "nothing raised";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "No serial port manager attached to instance.");
    }
}

TEST_F(StringActionsTest, APortStoredAsItsNumberIsReadAsCOMAndTheTreeKeepsDataAndPort) {
    auto document = LoadXMLString(
        "<Action "
        "Class=\"ComPortSend\"><Title>Lights</Title><Data>AT</Data><Port>3</Port></Action>");
    TRef<TComPortAction> action = New<TComPortAction>(Ref());
    action->LoadFromXML(document->DocumentElement());
    EXPECT_EQ(action->GetPort(), "COM3");
    EXPECT_EQ(action->GetData(), "AT");
    EXPECT_EQ(action->GetCaption(), "Send data to serial port (COM3, AT)");
    EXPECT_EQ(action->GetXMLUTF8(ofNone), "<?xml version=\"1.0\" encoding=\"utf-8\"?><Action "
                                          "Class=\"ComPortSend\"><Title>Lights</Title>"
                                          "<Data>AT</Data><Port>COM3</Port></Action>");

    TRef<IPersistentObject> tree = action->Save();
    EXPECT_EQ(tree->FindString("Data", "?"), "AT");
    EXPECT_EQ(tree->FindString("Port", "?"), "COM3");
    TRef<TComPortAction> copy = New<TComPortAction>(Ref());
    copy->Load(tree);
    EXPECT_EQ(copy->GetXMLUTF8(ofNone), action->GetXMLUTF8(ofNone));

    // A port that is a name stays as it is, and an element left out is empty.
    for (const auto& [stored, expected] : std::vector<std::pair<std::string, std::string>>{
             {"<Port>/dev/ttyUSB0</Port>", "/dev/ttyUSB0"},
             {"<Port>com2</Port>", "com2"},
             {"", ""}}) {
        action->LoadFromXML(
            LoadXMLString("<Action><Data>x</Data>" + stored + "</Action>")->DocumentElement());
        EXPECT_EQ(action->GetPort(), expected) << stored;
    }
    action->LoadFromXML(LoadXMLString("<Action><Port>1</Port></Action>")->DocumentElement());
    EXPECT_EQ(action->GetData(), "") << "Data is reset by a load";
}

TEST_F(StringActionsTest, ACommandTextGoesToTheRemoteControllerCommandByCommand) {
    UseRemoteController();
    TRef<TExecuteCommandAction> action = New<TExecuteCommandAction>(Ref());
    action->SetData("PLAYLIST 1 NEXT ; PLAYLIST 2 NEXT");
    NewList({action})->Execute(0, 0);
    // The controller keeps blanks before a ";" with the command; the parsers' patterns allow them.
    EXPECT_EQ(ExecutedCommands(2),
              (std::vector<std::string>{"PLAYLIST 1 NEXT ", "PLAYLIST 2 NEXT"}));
    EXPECT_EQ(action->GetCaption(), "Execute command (PLAYLIST 1 NEXT ; PLAYLIST 2 NEXT)");
    EXPECT_EQ(action->GetXMLUTF8(ofNone),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?><Action Class=\"ExecuteCommand\">"
              "<Command>PLAYLIST 1 NEXT ; PLAYLIST 2 NEXT</Command></Action>");
    EXPECT_EQ(action->Save()->FindString("Command", "?"), "PLAYLIST 1 NEXT ; PLAYLIST 2 NEXT");
}

TEST_F(StringActionsTest, ACommandWithVariablesIsExpandedForTheClockPlusTheOffsets) {
    UseRemoteController();
    TDateTime now;
    ASSERT_TRUE(TryEncodeDateTime({2026, 3, 9, 14, 10, 0, 0}, now));
    instance->SetFixedNow(now);
    TRef<TExecuteCommandAction> action = New<TExecuteCommandAction>(Ref());
    action->SetData("PLAYLIST %h NEXT");
    action->SetTimeOffset(3600);
    NewList({action})->Execute(0, 0);
    action->SetUseVariables(true);
    NewList({action})->Execute(0, 0);
    NewList({action})->Execute(0, 1800);        // the caller's offset adds: 15:40
    NewList({action})->Execute(0, -3600 - 660); // 13:59
    EXPECT_EQ(ExecutedCommands(4),
              (std::vector<std::string>{"PLAYLIST %h NEXT", "PLAYLIST 15 NEXT", "PLAYLIST 15 NEXT",
                                        "PLAYLIST 13 NEXT"}));
}

TEST_F(StringActionsTest, ACommandWithoutARemoteControllerFailsInTheList) {
    TRef<TExecuteCommandAction> action = New<TExecuteCommandAction>(Ref());
    action->SetData("AUTOMATION 1 ON");
    NewList({action, NewAction<TTestEmergencyAction>("emergency")})->Execute(0, 0);
    ASSERT_FALSE(Log().empty());
    EXPECT_EQ(Log().back().message, "Error executing action Execute command (AUTOMATION 1 ON): No "
                                    "remote controller attached to instance.");
    EXPECT_EQ(TActionJournal::Titles(), std::vector<std::string>{"emergency"});
}

} // namespace
} // namespace kestrova::test
