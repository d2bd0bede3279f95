/*
 * Shows each browser on its own tab of a QTabWidget. A tab's index is used as the browser's index,
 * so the tabs have to stay in the order in which browsers were added. FormCreate builds the tab
 * widget and must run before a browser is added.
 */
#include "shell/browser_host/old_browser_host.h"

#include "shell/browser_host/browser_icons.h"

#include <QMenu>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace kestrova {

// Closes the browsers while this class's overrides are still in effect; in the base destructor
// virtual calls no longer reach them.
TOldBrowserHostForm::~TOldBrowserHostForm() { CloseAllBrowsers(); }

void TOldBrowserHostForm::FormCreate() {
    TBaseBrowserHostForm::FormCreate();
    auto* layout = new QVBoxLayout(pnlMain);
    layout->setContentsMargins(0, 0, 0, 0);
    pcMain = new QTabWidget(pnlMain);
    pcMain->setObjectName(QStringLiteral("pcMain"));
    pcMain->setIconSize(QSize(16, 16));
    layout->addWidget(pcMain);
    connect(pcMain, &QTabWidget::tabBarDoubleClicked, this, [this](int) { miRenameClick(); });
    pcMain->tabBar()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(pcMain->tabBar(), &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const int tab = pcMain->tabBar()->tabAt(at);
        if (tab < 0)
            return;
        // The tab under the mouse is made current first, because miRenameClick receives no index.
        pcMain->setCurrentIndex(tab);
        HeaderMenu()->popup(pcMain->tabBar()->mapToGlobal(at));
    });
}

void TOldBrowserHostForm::AddBrowser(TBaseBrowserForm* browser) {
    auto* sheet = new QWidget();
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    browser->EmbedIn(sheet);
    layout->addWidget(browser);
    browser->show();
    const int index = pcMain->addTab(sheet, BrowserKindIcon(browser->ImageIndex()),
                                     DisplayText(browser->GetCaption()));
    pcMain->setCurrentIndex(index);
    TBaseBrowserHostForm::AddBrowser(browser);
}

void TOldBrowserHostForm::RemoveBrowser(int index) {
    if (index < 0 || index >= BrowserCount())
        return;
    TBaseBrowserForm* browser = Browser(index);
    // Detached first, so that deleting the sheet does not destroy the browser, which the base
    // frees. removeTab only takes the sheet out, hence the separate delete.
    browser->hide();
    browser->setParent(nullptr);
    QWidget* sheet = pcMain->widget(index);
    pcMain->removeTab(index);
    delete sheet;
    TBaseBrowserHostForm::RemoveBrowser(index);
}

void TOldBrowserHostForm::UpdatePageCaption(int index) {
    if (index >= 0 && index < BrowserCount())
        pcMain->setTabText(index, DisplayText(Browser(index)->GetCaption()));
}

// Gives -1 before FormCreate has run, and also when there are no tabs.
int TOldBrowserHostForm::GetActivePageIndex() { return pcMain ? pcMain->currentIndex() : -1; }

void TOldBrowserHostForm::SetActivePageIndex(int index) {
    if (index >= 0 && index < pcMain->count())
        pcMain->setCurrentIndex(index);
}

} // namespace kestrova
