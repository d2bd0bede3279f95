/*
 * Tests instance forms: what their factory classes answer, how CreateForm builds a subclass, and
 * how messages reach a form. A message goes from a TObserveAdapter to the form's message queue,
 * whose wake-up passes through the GUI thread pump, and HandleMessage runs once the event loop is
 * processed. The tests therefore post first and then wait with ProcessEventsUntil. They share a
 * fixture whose TearDown demands that nobody else still holds the instance, so forms and subjects
 * have to be gone when a test ends.
 */
#include "core/base_message.h"
#include "core/gui_thread_pump.h"
#include "core/observe_adapter.h"
#include "core/vcl_message_queue.h"
#include "gui/base_instance_form.h"
#include "gui/qt_gui_thread_pump.h"
#include "gui_test_support.h"
#include "support/memory_configuration.h"
#include "support/test_instance.h"

#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace kestrova::test {
namespace {

// Declares no answers of its own, so its factory class shows the defaults.
class TPlainForm : public TBaseInstanceForm {
    KESTROVA_FORM(TPlainForm)
public:
    using TBaseInstanceForm::TBaseInstanceForm;
};

// Shadows every class-level answer and notes which create handlers ran.
class TDescribedForm : public TPlainForm {
    KESTROVA_FORM(TDescribedForm)
public:
    using TPlainForm::TPlainForm;
    // These functions are static and not virtual. They count because the factory class is made for
    // this very type, where they hide the inherited ones.
    static std::string GetClassID() { return "Described"; }
    static std::string GetClassDescription() { return "A described form"; }
    static std::string GetClassCategory() { return "Tests"; }
    static int32_t GetClassPriority() { return 7; }
    static std::string GetClassTypeDescription() { return "Test form"; }
    // The inherited handler runs first, so the base's set-up is done when the subclass adds its
    // own. The entry can be made only if the handler is called after construction: a virtual call
    // from a base constructor would not reach this override.
    void FormCreate() override {
        TPlainForm::FormCreate();
        created.push_back("described");
    }
    std::vector<std::string> created;
};

// Hears the messages of the observed object and notes the thread they arrive in.
class TListeningForm final : public TBaseInstanceForm {
    KESTROVA_FORM(TListeningForm)
public:
    using TBaseInstanceForm::TBaseInstanceForm;
    void HandleMessage(const TMessageRef& iMessage) override {
        received.push_back(iMessage->GetMessageType());
        // Once false it stays false, so a single message in a wrong thread is not covered up by
        // later ones.
        inGuiThread = inGuiThread && QThread::currentThread() == qApp->thread();
    }
    std::vector<std::string> received;
    bool inGuiThread = true;
};

class FormTest : public ::testing::Test {
protected:
    void TearDown() override {
        instance->ReleaseParts();
        // The member above is the one reference allowed to remain; anything a test leaked makes it
        // fail here.
        EXPECT_TRUE(instance->WaitUntilSoleReference());
    }
    TInstanceRef Inst() { return TInstanceRef(instance.get()); }
    TRef<TTestInstance> instance{new TTestInstance()};
};

TEST_F(FormTest, AFormClassOverridingNothingIsKnownByItsClassName) {
    TRef<IFactoryClass> formClass = GetFormFactoryClass<TPlainForm>();
    EXPECT_EQ(formClass->GetClassID(), "TPlainForm");
    EXPECT_EQ(formClass->GetClassDescription(), "TPlainForm");
    EXPECT_EQ(formClass->GetClassCategory(), "");
    EXPECT_EQ(formClass->GetClassPriority(), 0);
    EXPECT_EQ(formClass->GetClassTypeDescription(), "Unknown (TPlainForm)");
    // The plus turns each lambda into a plain function pointer. Without it the two would have
    // different types and could not stand in one braced list.
    for (auto create : {+[](IFactoryClass& c) { c.CreateInstance(nullptr); },
                        +[](IFactoryClass& c) { c.CreateInstanceWithParameters(nullptr, {}); }}) {
        try {
            create(*formClass);
            // Reached only when the call did not throw. Both ways of making an instance without
            // CreateForm have to be refused.
            ADD_FAILURE() << "an instance was made";
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), "Use CreateForm.");
        }
    }
}

TEST_F(FormTest, CreateFormMakesTheSubclassAndRunsItsOwnCreateHandler) {
    TRef<IFactoryClass> formClass = GetFormFactoryClass<TDescribedForm>();
    EXPECT_EQ(formClass->GetClassID(), "Described");
    EXPECT_EQ(formClass->GetClassDescription(), "A described form");
    EXPECT_EQ(formClass->GetClassCategory(), "Tests");
    EXPECT_EQ(formClass->GetClassPriority(), 7);
    EXPECT_EQ(formClass->GetClassTypeDescription(), "Test form");
    // The factory is held as IFactoryClass, while CreateForm is called through IInstanceFormClass,
    // so the cast also proves that the object offers both.
    auto* adapter = dynamic_cast<IInstanceFormClass*>(formClass.get());
    ASSERT_NE(adapter, nullptr);
    std::unique_ptr<TBaseInstanceForm> form(adapter->CreateForm(nullptr, Inst()));
    auto* described = dynamic_cast<TDescribedForm*>(form.get());
    ASSERT_NE(described, nullptr);
    // The list has to match exactly, so a create handler that ran twice would fail too.
    EXPECT_EQ(described->created, std::vector<std::string>{"described"});
    EXPECT_NE(form->MessageQueue(), nullptr) << "the base's create handler ran first";
    EXPECT_EQ(form->Instance().get(), Inst().get());
}

TEST_F(FormTest, AMessageFromAWorkerThreadArrivesInTheGuiThreadAndNoneAfterTheFormIsGone) {
    TRef<TObserveAdapter> subject = New<TObserveAdapter>(Inst());
    // A raw pointer, because the test deletes the form midway. The adapter is a temporary and is
    // gone after this statement, while the form lives on.
    auto* form = static_cast<TListeningForm*>(
        TBaseInstanceFormAdapter<TListeningForm>().CreateForm(nullptr, Inst()));
    form->MessageQueue()->Observe(subject.get());
    std::thread worker([&] { subject->PostToObservers(NewMessage("TEST_CHANGE", 1)); });
    // The GUI thread runs no events while it waits here, so PostToObservers has to return without
    // waiting for the delivery, or the test would hang.
    worker.join();
    EXPECT_TRUE(ProcessEventsUntil([&] { return !form->received.empty(); }));
    EXPECT_EQ(form->received, std::vector<std::string>{"TEST_CHANGE"});
    EXPECT_TRUE(form->inGuiThread);

    delete form;
    // The subject outlives its observer, so this posts at a time when the form that observed it
    // has been deleted.
    std::thread late([&] { subject->PostToObservers(NewMessage("TEST_CHANGE", 1)); });
    late.join();
    // Runs whatever was posted: a delivery to the freed form would be a use after free.
    ProcessEventsUntil([] { return false; });
    subject.Reset();
}

// Drops the first wake-up it is asked to post, as a lost window message would.
class TLosingPump final : public IGuiThreadPump {
public:
    // Keeps a reference only, so the wrapped pump has to live longer than this one.
    explicit TLosingPump(IGuiThreadPump& pump) : m_pump(pump) {}
    TGuiEndpoint CreateEndpoint(std::function<void()> p) override { return m_pump.CreateEndpoint(std::move(p)); }
    void DestroyEndpoint(TGuiEndpoint e) override { m_pump.DestroyEndpoint(e); }
    void PostWakeUp(TGuiEndpoint e) override {
        // exchange answers the old value: the first call gets false and returns without posting,
        // later calls get true and go through. Being atomic, it lets exactly one call be dropped
        // even when several threads post at once.
        if (!m_dropped.exchange(true))
            return;
        m_pump.PostWakeUp(e);
    }
    bool IsWakeUpWaiting(TGuiEndpoint e) override { return m_pump.IsWakeUpWaiting(e); }
    // Passed on untouched, so the polling timer still runs when a wake-up is lost.
    void StartTimer(TGuiEndpoint e, int ms) override { m_pump.StartTimer(e, ms); }
    bool Dropped() const { return m_dropped; }

private:
    IGuiThreadPump& m_pump;
    std::atomic<bool> m_dropped{false};
};

TEST_F(FormTest, WithPollingOnALostWakeUpIsMadeGoodByTheTimer) {
    auto config = MakeRef<TMemoryConfiguration>();
    // The option is written before the form and its queue are made.
    config->WriteString(ccMain, "Options", "MessageQueuePolling", "on");
    instance->SetConfig(TRef<IConfiguration>(config.get()));
    TQtGuiThreadPump qtPump;
    TLosingPump losing(qtPump);
    IGuiThreadPump& previous = GetGuiThreadPump();
    // Installed before CreateForm, so that the new form's queue works with the losing pump.
    SetGuiThreadPump(&losing);
    TRef<TObserveAdapter> subject = New<TObserveAdapter>(Inst());
    std::unique_ptr<TListeningForm> form(static_cast<TListeningForm*>(
        TBaseInstanceFormAdapter<TListeningForm>().CreateForm(nullptr, Inst())));
    form->MessageQueue()->Observe(subject.get());
    // One message and no more: a second one would post another wake-up, which could deliver the
    // first without the timer.
    subject->PostToObservers(NewMessage("TEST_CHANGE", 1));
    EXPECT_TRUE(ProcessEventsUntil([&] { return !form->received.empty(); }))
        << "the polling timer did not deliver";
    // Without this check the test would also pass if no wake-up had gone through the losing pump.
    EXPECT_TRUE(losing.Dropped());
    // The form goes while the pump it was made with is still installed. Then the previous pump is
    // put back, because both pumps are locals and the global setting must not outlive them.
    form.reset();
    SetGuiThreadPump(&previous);
    subject.Reset();
}

} // namespace
} // namespace kestrova::test
