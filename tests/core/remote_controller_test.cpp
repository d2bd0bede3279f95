// Command routing of the remote controller: splitting command texts, the remotes' commands
// reaching the controller's observers in the dispatcher thread, and the PFL count.
#include "config_object_doubles.h"
#include "core/base_message.h"
#include "core/factory.h"
#include "core/ini_file_configuration.h"
#include "core/remote_controller.h"
#include "support/test_files.h"
#include "support/test_instance.h"
#include "test_helpers.h"

#include <gtest/gtest.h>

#include <condition_variable>

namespace kestrova::test {
namespace {

// A remote driven by the test: Send raises the notification that the controller turns into
// commands, with the command text as its only data.
class TFakeRemote : public TTestRemote, public virtual IRemote {
    KESTROVA_CLASS(TFakeRemote)
public:
    using TTestRemote::TTestRemote;
    // The name that the Type entry in remote.ini has to carry for the factory to create this
    // class.
    static std::string GetClassID() { return "FakeRemote"; }
    void Send(const std::string& text) { NotifyEx("REMOTE_COMMAND", {TVariant(text)}); }
};
KESTROVA_CLASS_IMPL(TFakeRemote)

using TTexts = std::vector<std::string>;

class RemoteControllerTest : public ::testing::Test {
protected:
    // The class has to be registered, and the factory known to the instance, before LoadConfig can
    // create a remote. The observer comes last because it needs a controller to watch.
    void SetUp() override {
        instance = NewTestInstance();
        factory = std::make_unique<TFactory>(*instance);
        instance->SetFactory(factory.get());
        factory->RegisterClass(IRemote::IID, GetFactoryClass(TFakeRemote::Class()), 0);
        controller = New<TRemoteController>(Inst());
        observer = std::make_unique<TDefaultMessageQueue>(Inst(), nullptr);
        observer->SetOnMessage([this](const TMessageRef& m) { Receive(m); });
        observer->Observe(controller.get());
    }
    // The observer goes first, so no message is delivered to a fixture being taken down. The
    // instance has to forget the factory before the fixture destroys it, and the final check fails
    // if anything still holds the instance.
    void TearDown() override {
        observer.reset();
        controller.Reset();
        instance->SetFactory(nullptr);
        EXPECT_TRUE(instance->WaitUntilSoleReference());
    }
    TInstanceRef Inst() { return TInstanceRef(instance.get()); }

    // "DispatchThread": records the message; with a gate set, first waits (at most 3 s) for the
    // test to open it, noting whether it was open in time.
    void Receive(const TMessageRef& m) {
        if (gated) {
            std::unique_lock guard(gateLock);
            // Gives the state of the gate at the end of the wait, so a timeout yields false and
            // the message is still recorded; the test then fails on its check and does not hang.
            gateOpenInTime =
                gateChanged.wait_for(guard, std::chrono::seconds(3), [&] { return gateOpen; });
            // Only the first message waits; those after it pass straight through.
            gated = false;
        }
        recorder.Record(m);
    }
    // Everything received up to the marker command, posted now by ExecuteCommand or, so that
    // it queues behind what the remote sent, by the remote.
    std::vector<TReceived> ReceivedUpToMarker(TFakeRemote* via = nullptr) {
        if (via)
            via->Send("MARK");
        else
            controller->ExecuteCommand("MARK");
        // The marker itself is left out of the result. The type is tested first because messages
        // such as PFL_ON carry no data, and data[0] must not be read on them.
        return recorder.TakeUpTo([](const TReceived& r) {
            return r.type == "EXECUTE" && r.data[0].AsString() == "MARK";
        });
    }
    // Joins the type and the first data value, as in "EXECUTE X"; without data the type stands
    // alone, as in "PFL_ON".
    static TTexts Describe(const std::vector<TReceived>& received) {
        TTexts texts;
        for (const auto& r : received)
            texts.push_back(r.data.empty() ? r.type : r.type + " " + r.data[0].AsString());
        return texts;
    }

    TTempFolder folder;
    TRef<TTestInstance> instance;
    std::unique_ptr<TFactory> factory;
    TRef<TRemoteController> controller;
    std::unique_ptr<TDefaultMessageQueue> observer;
    TRecorder recorder;
    // Set by the test thread and cleared by the dispatcher thread without the lock, hence atomic.
    std::atomic<bool> gated{false};
    std::mutex gateLock;
    std::condition_variable gateChanged;
    // Guarded by gateLock.
    bool gateOpen = false;
    // Written in the dispatcher thread; the test reads it only after the marker has arrived, when
    // the gated message is done.
    bool gateOpenInTime = false;
};

TEST_F(RemoteControllerTest, ExecuteCommandPostsEachCommandOfTheText) {
    struct TCase {
        const char* text;
        TTexts posted;
    } cases[] = {
        {"  A 1 ; B 2  ", {"EXECUTE A 1 ", "EXECUTE B 2"}},
        {";A", {"EXECUTE A"}},
        {";;", {}},
        {"   ", {}},
        {"", {}},
        {"A;;B", {"EXECUTE A", "EXECUTE B"}},
    };
    // Blanks are dropped at both ends of the text and after a ";", but one before a ";" stays,
    // which gives "A 1 ". Empty commands post nothing.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        controller->ExecuteCommand(c.text);
        EXPECT_EQ(Describe(ReceivedUpToMarker()), c.posted);
    }
}

TEST_F(RemoteControllerTest, ARemoteCommandReachesTheObserversInTheDispatchThread) {
    // "Remote%d" is filled with numbers from 0 up, so the section has to be called Remote0. The
    // configuration must be in place before LoadConfig reads it.
    WriteBytes(folder.File("remote.ini"), "[Remote0]\r\nType=FakeRemote\r\nName=desk\r\n");
    instance->SetConfig(TIniFileConfiguration::Create(folder.Path()));
    controller->LoadConfig("remote", "Remote%d");
    ASSERT_EQ(controller->GetCount(), 1);
    auto remote = Supports<TFakeRemote>(controller->GetItem(0));
    ASSERT_TRUE(remote);
    EXPECT_EQ(remote->Name(), "desk");
    // Loading announces the new list. Taking that message here keeps it out of the comparisons
    // that follow.
    EXPECT_EQ(Describe(ReceivedUpToMarker()), TTexts{"LIST_CHANGE 1"}) << "the load";

    remote->Send("X;Y");
    auto received = ReceivedUpToMarker(remote.get());
    ASSERT_EQ(Describe(received), (TTexts{"EXECUTE X", "EXECUTE Y"}));
    for (const auto& r : received) {
        EXPECT_EQ(r.threadName, "DispatchThread");
        // Observers see the controller as the sender, not the remote that the command came from.
        EXPECT_EQ(r.sender, controller->GetObjectID());
    }

    // A change of the remote is no news of the controller's.
    remote->SetName("studio");
    // Sent after the rename and followed by the marker on the same way, so a forwarded name change
    // would show up before "EXECUTE Z".
    remote->Send("Z");
    EXPECT_EQ(Describe(ReceivedUpToMarker(remote.get())), TTexts{"EXECUTE Z"});
}

TEST_F(RemoteControllerTest, ExecuteCommandReturnsBeforeDelivery) {
    gated = true;
    // The gate is still shut. If the command were delivered within this call, Receive would wait
    // out its 3 s and note that the gate was not open in time.
    controller->ExecuteCommand("X;Y");
    {
        std::lock_guard guard(gateLock);
        // Changed under the lock, so the waiting thread cannot miss it between testing the
        // condition and going to sleep.
        gateOpen = true;
    }
    gateChanged.notify_all();
    EXPECT_EQ(Describe(ReceivedUpToMarker()), (TTexts{"EXECUTE X", "EXECUTE Y"}));
    EXPECT_TRUE(gateOpenInTime) << "the first command was delivered before ExecuteCommand returned";
}

TEST_F(RemoteControllerTest, PFLSwitchesOnWithTheFirstRequestAndOffWithTheLast) {
    // Requests are counted: two begins and one end leave 1. Only the step from 0 to 1 posts PFL_ON
    // and only the step back to 0 posts PFL_OFF.
    controller->BeginPFL();
    controller->BeginPFL();
    controller->EndPFL();
    EXPECT_EQ(controller->GetPFLCount(), 1);
    EXPECT_EQ(Describe(ReceivedUpToMarker()), TTexts{"PFL_ON"});
    controller->EndPFL();
    EXPECT_EQ(controller->GetPFLCount(), 0);
    EXPECT_EQ(Describe(ReceivedUpToMarker()), TTexts{"PFL_OFF"});
}

TEST_F(RemoteControllerTest, AnUnpairedEndPFLDoesNotSilenceTheNextSwitch) {
    // The count stays at 0. Were it to drop to -1, the next BeginPFL would only bring it back to 0
    // and PFL_ON would not be posted. The surplus end posts no PFL_OFF either.
    controller->EndPFL();
    EXPECT_EQ(controller->GetPFLCount(), 0);
    controller->BeginPFL();
    EXPECT_EQ(controller->GetPFLCount(), 1);
    EXPECT_EQ(Describe(ReceivedUpToMarker()), TTexts{"PFL_ON"});
}

} // namespace
} // namespace kestrova::test
