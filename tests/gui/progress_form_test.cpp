/*
 * Drives the modal progress window and its reference-counted wrapper on real widgets. The job runs
 * inside exec, and user input is simulated by callbacks queued with WhenIdle; as exec and
 * SkipRetryAbort block, a callback must be queued before the call it is meant to answer. After
 * each test the fixture expects that nobody else still refers to the instance, so forms and
 * indicators have to be gone by the end of the test body.
 */
#include "gui/message_dialog.h"
#include "gui/progress_form.h"
#include "gui_test_support.h"
#include "support/test_instance.h"

#include <QApplication>
#include <QPushButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <memory>

namespace kestrova::test {
namespace {

class ProgressFormTest : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_TRUE(instance->WaitUntilSoleReference()); }
    TInstanceRef Inst() { return TInstanceRef(instance.get()); }
    // The form is created without a parent, so the unique_ptr is its owner.
    std::unique_ptr<TProgressForm> NewForm() {
        return std::unique_ptr<TProgressForm>(static_cast<TProgressForm*>(
            TBaseInstanceFormAdapter<TProgressForm>().CreateForm(nullptr, Inst())));
    }
    TRef<TTestInstance> instance{new TTestInstance()};
};

QPushButton* CancelButton(QWidget& form) {
    return form.findChild<QPushButton*>(QStringLiteral("btnCancel"));
}

TEST_F(ProgressFormTest, TheJobRunsOnceAfterTheFirstShowAndClosesWithOK) {
    auto form = NewForm();
    int runs = 0;
    form->OnWork = [&](TProgressForm& f) {
        ++runs;
        EXPECT_TRUE(f.Working());
        f.SetMax(3);
        for (int i = 0; i < 3; ++i)
            f.StepIt();
    };
    EXPECT_EQ(form->exec(), QDialog::Accepted);
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(form->Working());
    form->OnWork = nullptr;
    // exec returns once the dialog is closed, so the reject has to be waiting in the queue before
    // the call.
    WhenIdle([&] { form->reject(); });
    form->exec();
    EXPECT_EQ(runs, 1) << "a second show runs no job";
}

TEST_F(ProgressFormTest, CancelIsSeenByTheJobWhileItStepsAndClosesWithCancel) {
    auto form = NewForm();
    int steps = 0;
    form->OnWork = [&](TProgressForm& f) {
        f.SetMax(1000000);
        // The second condition ends the loop even if Cancel goes unnoticed, so that the test then
        // fails on the step count instead of hanging.
        while (!f.WasCanceled() && steps < 100000) {
            // The job occupies the GUI thread, so the queued click can arrive only if StepIt lets
            // events through.
            if (++steps == 3)
                WhenIdle([&] { CancelButton(f)->click(); });
            f.StepIt();
        }
    };
    EXPECT_EQ(form->exec(), QDialog::Rejected);
    EXPECT_TRUE(form->WasCanceled());
    EXPECT_LT(steps, 100) << "the job did not see Cancel while stepping";
}

TEST_F(ProgressFormTest, SkipRetryAbortAsksUnderErrorAndClosingAborts) {
    auto form = NewForm();
    struct TCase {
        std::function<void(QWidget&)> act;
        TSkipRetryAbort answer;
    };
    auto press = [](int i) {
        // The index is captured by value because the returned function outlives the call to press.
        return [i](QWidget& d) { d.findChild<QPushButton*>(QStringLiteral("Button%1").arg(i))->click(); };
    };
    // Besides the three buttons, closing the window counts as Abort, and Return picks Retry.
    std::vector<TCase> cases = {{press(0), srtSkip},
                                {press(1), srtRetry},
                                {press(2), srtAbort},
                                {[](QWidget& d) { d.close(); }, srtAbort},
                                {[](QWidget& d) { QTest::keyClick(&d, Qt::Key_Return); }, srtRetry}};
    for (auto& c : cases) {
        std::string title;
        WhenIdle([&] {
            // The title is copied while the dialog is open, since it is compared after
            // SkipRetryAbort has returned.
            if (QWidget* d = WaitForModal()) {
                title = d->windowTitle().toStdString();
                c.act(*d);
            }
        });
        EXPECT_EQ(form->SkipRetryAbort("Cannot read the file"), c.answer);
        EXPECT_EQ(title, "Error");
    }
}

TEST_F(ProgressFormTest, ASubIndicatorIsASecondWindowCanceledOnItsOwn) {
    TRef<IProgressIndicator> main =
        TProgressFormWrapper::CreateStarted(Inst(), "Import", 10, true);
    TRef<IProgressIndicator> sub = main->CreateSubIndicator();
    sub->StartProgress();
    auto& mainForm = dynamic_cast<TProgressFormWrapper*>(main.get())->Form();
    auto& subForm = dynamic_cast<TProgressFormWrapper*>(sub.get())->Form();
    EXPECT_NE(&mainForm, &subForm);
    EXPECT_TRUE(mainForm.isVisible());
    EXPECT_TRUE(subForm.isVisible());
    EXPECT_EQ(mainForm.windowTitle().toStdString(), "Import");
    CancelButton(subForm)->click();
    EXPECT_TRUE(sub->WasCanceled());
    EXPECT_FALSE(main->WasCanceled());
    // Stopping hides the window but does not destroy it, so mainForm can still be read until the
    // references are released below.
    main->StopProgress();
    EXPECT_FALSE(mainForm.isVisible());
    sub.Reset();
    main.Reset();
}

} // namespace
} // namespace kestrova::test
