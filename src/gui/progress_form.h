#pragma once
// TProgressForm: the progress window of a long job in the GUI thread, handed to jobs as their
// progress indicator. A job given as OnWork runs once after the window is first shown modally;
// SetPosition and StepIt let pending window events run, so Cancel and repaints work meanwhile.
// TProgressFormWrapper owns a progress window behind a counted progress indicator.

#include "core/dummy_progress_indicator.h"
#include "core/ref_counted.h"
#include "gui/base_instance_form.h"

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace kestrova {

class TProgressForm : public TBaseInstanceForm,
                      public TSemiInterfacedObject,
                      public virtual IProgressIndicator {
    KESTROVA_FORM(TProgressForm)
public:
    TProgressForm(QWidget* owner, const TInstanceRef& instance);
    void FormCreate() override;

    // The job run inside a modal showing.
    std::function<void(TProgressForm&)> OnWork;
    bool Working() const { return m_working; }

    void StartProgress() override;
    void StopProgress() override;
    void SetMax(int32_t iValue) override;
    void SetPosition(int32_t iValue) override;
    void StepIt() override;
    void SetTitle(const std::string& iValue) override;
    void SetCurrentItem(const std::string& iValue) override;
    TSkipRetryAbort SkipRetryAbort(const std::string& iMessage) override;
    void Cancel() override { m_canceled = true; }
    bool WasCanceled() override { return m_canceled; }
    TRef<IProgressIndicator> CreateSubIndicator() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void WorkTimer();

    QProgressBar* pbProgress;
    QWidget* Panel2;
    QPushButton* btnCancel;
    QTimer* timWork;
    QLabel* pnlItem;
    bool m_firstShow = true;
    bool m_working = false;
    bool m_canceled = false;
};

class TProgressFormWrapper final : public TRefCounted, public virtual IProgressIndicator {
public:
    explicit TProgressFormWrapper(const TInstanceRef& instance);
    ~TProgressFormWrapper() override;
    static TRef<IProgressIndicator> CreateStarted(const TInstanceRef& instance,
                                                  const std::string& title, int32_t max,
                                                  bool start);
    TProgressForm& Form() { return *m_form; }

    void StartProgress() override { m_form->StartProgress(); }
    void StopProgress() override { m_form->StopProgress(); }
    void SetMax(int32_t iValue) override { m_form->SetMax(iValue); }
    void SetPosition(int32_t iValue) override { m_form->SetPosition(iValue); }
    void StepIt() override { m_form->StepIt(); }
    void SetTitle(const std::string& iValue) override { m_form->SetTitle(iValue); }
    void SetCurrentItem(const std::string& iValue) override { m_form->SetCurrentItem(iValue); }
    TSkipRetryAbort SkipRetryAbort(const std::string& iMessage) override {
        return m_form->SkipRetryAbort(iMessage);
    }
    void Cancel() override { m_form->Cancel(); }
    bool WasCanceled() override { return m_form->WasCanceled(); }
    TRef<IProgressIndicator> CreateSubIndicator() override { return m_form->CreateSubIndicator(); }

private:
    TInstanceRef m_instance;
    TProgressForm* m_form;
};

} // namespace kestrova
