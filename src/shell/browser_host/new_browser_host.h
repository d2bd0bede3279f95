#pragma once
// TNewBrowserHostForm: the host's new look, a navigation pane of our own: a header naming the
// active pane (its context menu renames), the panes on the pages of a stack, and one page
// button per pane with its kind's icon, its caption and its display caption as hint. Painted
// with the 18 colours of the skin's "Browser" section ("...From" / "...To" as gradients from top
// to bottom); with boResizablePanes a splitter lets the operator give the buttons less room.
// Without an active page the pane's face is white. GUI thread.

#include "core/contracts/configuration.h"
#include "shell/browser_host/base_browser_host.h"

#include <QAbstractButton>

#include <array>

class QSplitter;
class QStackedWidget;
class QVBoxLayout;

namespace kestrova {

// The colours, in the order of their keys ("ButtonColorFrom" ... "ToolPanelHeaderColorTo").
enum TNavigationPaneColor {
    npcButtonFrom, npcButtonTo, npcButtonHotFrom, npcButtonHotTo, npcButtonSelectedFrom,
    npcButtonSelectedTo, npcButtonSeparator, npcSplitterFrom, npcSplitterTo, npcDividerFrom,
    npcDividerTo, npcHeaderFrom, npcHeaderTo, npcFrame, npcToolPanelFrom, npcToolPanelTo,
    npcToolPanelHeaderFrom, npcToolPanelHeaderTo, kNavigationPaneColorCount
};
using TNavigationPaneColors = std::array<TColor, kNavigationPaneColorCount>;
// The stored key of each colour.
const std::array<const char*, kNavigationPaneColorCount>& NavigationPaneColorKeys();
// The colours before any skin.
TNavigationPaneColors DefaultNavigationPaneColors();

class TBrowserNavigationPane;

// A page button: icon and caption on a gradient of the normal, hot or selected colours.
class TBrowserPageButton : public QAbstractButton {
public:
    TBrowserPageButton(TBrowserNavigationPane& pane, QWidget* parent);
    QSize sizeHint() const override;
    bool Selected() const { return m_selected; }
    void SetSelected(bool value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    TBrowserNavigationPane& m_pane;
    bool m_selected = false;
    bool m_hot = false;
};

class TBrowserNavigationPane : public QWidget {
public:
    static constexpr int kButtonHeight = 24;

    TBrowserNavigationPane(QWidget* parent, const TNavigationPaneColors& colors, bool resizable,
                           QMenu* headerMenu);

    // Appends a page holding content and makes it active; answers its index.
    int AddPage(QWidget* content, const QString& caption, const QIcon& icon, const QString& hint);
    // Takes the page's content out (unparented) and deletes the page.
    void RemovePage(int index);
    void SetPageCaption(int index, const QString& caption, const QString& hint);
    int ActivePage() const { return m_active; }
    void SetActivePage(int index);
    int PageCount() const { return static_cast<int>(m_buttons.size()); }
    TBrowserPageButton* PageButton(int index) const { return m_buttons.at(index); }
    QWidget* Header() const { return m_header; }
    QSplitter* Splitter() const { return m_splitter; }
    const TNavigationPaneColors& Colors() const { return m_colors; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TNavigationPaneColors m_colors;
    QWidget* m_header = nullptr;
    QStackedWidget* m_stack = nullptr;
    QWidget* m_buttonPanel = nullptr;
    QVBoxLayout* m_buttonLayout = nullptr;
    QSplitter* m_splitter = nullptr;
    std::vector<TBrowserPageButton*> m_buttons;
    std::vector<QWidget*> m_pages;
    int m_active = -1;
};

class TNewBrowserHostForm : public TBaseBrowserHostForm {
public:
    using TBaseBrowserHostForm::TBaseBrowserHostForm;
    ~TNewBrowserHostForm() override;

    void FormCreate() override;
    void UpdatePageCaption(int index) override;
    int GetActivePageIndex() override;
    void SetActivePageIndex(int index) override;
    void AddBrowser(TBaseBrowserForm* browser) override;
    void RemoveBrowser(int index) override;

    TBrowserNavigationPane* NavigationPane() const { return m_pane; }

private:
    TBrowserNavigationPane* m_pane = nullptr;
};

} // namespace kestrova
