#pragma once
// TOldBrowserHostForm: the host's old look, each pane on a tab with its kind's icon. GUI thread.

#include "shell/browser_host/base_browser_host.h"

class QTabWidget;

namespace kestrova {

class TOldBrowserHostForm : public TBaseBrowserHostForm {
public:
    using TBaseBrowserHostForm::TBaseBrowserHostForm;
    ~TOldBrowserHostForm() override;

    void FormCreate() override;
    void UpdatePageCaption(int index) override;
    int GetActivePageIndex() override;
    void SetActivePageIndex(int index) override;
    void AddBrowser(TBaseBrowserForm* browser) override;
    void RemoveBrowser(int index) override;

    QTabWidget* PageControl() const { return pcMain; }

private:
    QTabWidget* pcMain = nullptr;
};

} // namespace kestrova
