/*
 * Shows each browser as a page in a stack, with a gradient button per page and a header naming the
 * active one. The host passes its calls on to the navigation pane, which keeps pages and buttons
 * in two parallel vectors; one index addresses both, and the host uses it for its browsers too.
 * Button clicks, additions, removals and the host's own requests all end in SetActivePage, which
 * brings buttons, stack and header into line. FormCreate builds the navigation pane, so it has to
 * run before a browser is added.
 */
#include "shell/browser_host/new_browser_host.h"

#include "gui/qt_colors.h"
#include "gui/qt_text.h"
#include "shell/browser_host/browser_icons.h"

#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QSplitter>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace kestrova {

namespace {

constexpr int kNavigationHeaderHeight = 22;
constexpr int kNavigationMargin = 2;

// Runs vertically from the top edge of rect to its bottom edge, so the caller passes the whole
// area to be shaded, not just the part to be repainted.
void FillNavigationGradient(QPainter& painter, const QRect& rect, TColor from, TColor to) {
    QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
    gradient.setColorAt(0, ColorToQColor(from));
    gradient.setColorAt(1, ColorToQColor(to));
    painter.fillRect(rect, gradient);
}

// The header over the pages: the active page's caption on the header colours.
class TBrowserPaneHeader : public QWidget {
public:
    TBrowserPaneHeader(QWidget* parent, const TNavigationPaneColors& colors)
        : QWidget(parent), m_colors(colors) {
        setFixedHeight(kNavigationHeaderHeight);
    }
    void SetText(const QString& text) {
        m_text = text;
        update();
    }
    const QString& Text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        FillNavigationGradient(painter, rect(), m_colors[npcHeaderFrom], m_colors[npcHeaderTo]);
        painter.setPen(ColorToQColor(m_colors[npcDividerFrom]));
        // Rows count from 0, so the divider lies on the last visible one: row 21 of a 22 pixel
        // header.
        painter.drawLine(0, height() - 1, width(), height() - 1);
        painter.setPen(palette().color(QPalette::WindowText));
        QFont font = painter.font();
        font.setBold(true);
        painter.setFont(font);
        // TextShowMnemonic draws a doubled "&" as a single one, which undoes the doubling done by
        // DisplayText; without the flag both would show.
        painter.drawText(rect().adjusted(6, 0, -6, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextShowMnemonic,
                         m_text);
    }

private:
    // A reference to the colours held by the navigation pane, which is also the parent; the header
    // must not paint once that pane is gone.
    const TNavigationPaneColors& m_colors;
    QString m_text;
};

} // namespace

// The order must match TNavigationPaneColor, since FormCreate uses one index for the key and for
// the colour. A missing string would still compile and leave a null pointer at the end of the
// array.
const std::array<const char*, kNavigationPaneColorCount>& NavigationPaneColorKeys() {
    static const std::array<const char*, kNavigationPaneColorCount> keys = {
        "ButtonColorFrom",          "ButtonColorTo",          "ButtonHotColorFrom",
        "ButtonHotColorTo",         "ButtonSelectedColorFrom", "ButtonSelectedColorTo",
        "ButtonSeparatorColor",     "SplitterColorFrom",      "SplitterColorTo",
        "DividerColorFrom",         "DividerColorTo",         "HeaderColorFrom",
        "HeaderColorTo",            "FrameColor",             "ToolPanelColorFrom",
        "ToolPanelColorTo",         "ToolPanelHeaderColorFrom", "ToolPanelHeaderColorTo"};
    return keys;
}

// Listed in the order of the enum. Blue is the high byte, so the first entry, 0xF7F3F0, means red
// F0, green F3 and blue F7.
TNavigationPaneColors DefaultNavigationPaneColors() {
    // $00BBGGRR: light greys, a warm selection, a grey frame.
    return {0xF7F3F0, 0xDCD5D0, 0xD9F4FF, 0x8CD9FF, 0x6BC0FF, 0x2C95F7, 0xA0A0A0,
            0xF0F0F0, 0xC8C8C8, 0xB4B4B4, 0x909090, 0xE8E0DA, 0xC8BDB4, 0x808080,
            0xFFFFFF, 0xF0F0F0, 0xE8E0DA, 0xC8BDB4};
}

// --- TBrowserPageButton --------------------------------------------------------------------------

TBrowserPageButton::TBrowserPageButton(TBrowserNavigationPane& pane, QWidget* parent)
    : QAbstractButton(parent), m_pane(pane) {
    setFixedHeight(TBrowserNavigationPane::kButtonHeight);
    setAttribute(Qt::WA_Hover);
}

// The 32 pixels cover the 26 before the text and the 4 after it in paintEvent, with 2 to spare: a
// caption 60 wide asks for 92.
QSize TBrowserPageButton::sizeHint() const {
    return {fontMetrics().horizontalAdvance(text()) + 32, TBrowserNavigationPane::kButtonHeight};
}

void TBrowserPageButton::SetSelected(bool value) {
    m_selected = value;
    update();
}

void TBrowserPageButton::enterEvent(QEnterEvent* event) {
    m_hot = true;
    update();
    QAbstractButton::enterEvent(event);
}

void TBrowserPageButton::leaveEvent(QEvent* event) {
    m_hot = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void TBrowserPageButton::paintEvent(QPaintEvent*) {
    const TNavigationPaneColors& colors = m_pane.Colors();
    QPainter painter(this);
    // Selection wins over hovering. The end colour is taken as from + 1, so in the enum each of
    // these "From" entries must be followed directly by its "To": npcButtonSelectedFrom is 4 and
    // its partner 5.
    const auto from = m_selected ? npcButtonSelectedFrom : m_hot ? npcButtonHotFrom : npcButtonFrom;
    FillNavigationGradient(painter, rect(), colors[from], colors[from + 1]);
    painter.setPen(ColorToQColor(colors[npcButtonSeparator]));
    painter.drawLine(0, height() - 1, width(), height() - 1);
    // Centres the icon vertically: with a button height of 24 it starts at row 4. It ends at
    // column 20, clear of the text at 26.
    icon().paint(&painter, QRect(4, (height() - 16) / 2, 16, 16));
    painter.setPen(palette().color(QPalette::ButtonText));
    painter.drawText(rect().adjusted(26, 0, -4, 0),
                     Qt::AlignVCenter | Qt::AlignLeft | Qt::TextShowMnemonic, text());
}

// --- TBrowserNavigationPane ----------------------------------------------------------------------

TBrowserNavigationPane::TBrowserNavigationPane(QWidget* parent, const TNavigationPaneColors& colors,
                                               bool resizable, QMenu* headerMenu)
    : QWidget(parent), m_colors(colors) {
    setObjectName(QStringLiteral("npMain"));
    auto* layout = new QVBoxLayout(this);
    // The one pixel margin keeps the children off the frame that paintEvent draws along the edge.
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    // The header keeps a reference, so it gets the member m_colors. The constructor's argument is
    // a local of FormCreate and is gone once that returns.
    auto* header = new TBrowserPaneHeader(this, m_colors);
    header->setObjectName(QStringLiteral("npHeader"));
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(header, &QWidget::customContextMenuRequested, this, [this, header, headerMenu](const QPoint& at) {
        if (m_active >= 0 && headerMenu)
            headerMenu->popup(header->mapToGlobal(at));
    });
    m_header = header;
    layout->addWidget(m_header);
    m_stack = new QStackedWidget(this);
    m_buttonPanel = new QWidget(this);
    m_buttonPanel->setObjectName(QStringLiteral("npButtons"));
    m_buttonLayout = new QVBoxLayout(m_buttonPanel);
    m_buttonLayout->setContentsMargins(0, 0, 0, 0);
    m_buttonLayout->setSpacing(0);
    if (resizable) {
        m_splitter = new QSplitter(Qt::Vertical, this);
        m_splitter->setObjectName(QStringLiteral("npSplitter"));
        m_splitter->setChildrenCollapsible(true);
        m_splitter->addWidget(m_stack);
        m_splitter->addWidget(m_buttonPanel);
        // Extra height goes to the stack; the button panel has no stretch of its own.
        m_splitter->setStretchFactor(0, 1);
        m_splitter->setStyleSheet(
            QStringLiteral("QSplitter::handle { background: qlineargradient(x1:0, y1:0, x2:0, "
                           "y2:1, stop:0 %1, stop:1 %2); height: 6px; }")
                .arg(ColorToQColor(m_colors[npcSplitterFrom]).name(),
                     ColorToQColor(m_colors[npcSplitterTo]).name()));
        layout->addWidget(m_splitter, 1);
    } else {
        layout->addWidget(m_stack, 1);
        layout->addWidget(m_buttonPanel);
    }
}

void TBrowserNavigationPane::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (m_active < 0)
        painter.fillRect(rect(), Qt::white);
    else
        FillNavigationGradient(painter, rect(), m_colors[npcToolPanelFrom], m_colors[npcToolPanelTo]);
    painter.setPen(ColorToQColor(m_colors[npcFrame]));
    // With a one pixel pen drawRect covers one pixel more than the given width and height, so both
    // are reduced by one to keep the right and bottom lines inside.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

int TBrowserNavigationPane::AddPage(QWidget* content, const QString& caption, const QIcon& icon,
                                    const QString& hint) {
    // The content sits in a wrapper page, so that RemovePage can take it out again and delete only
    // the wrapper.
    auto* page = new QWidget();
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    content->setParent(page);
    layout->addWidget(content);
    // Changing a widget's parent hides it, so it has to be shown again explicitly.
    content->show();
    m_stack->addWidget(page);
    m_pages.push_back(page);
    auto* button = new TBrowserPageButton(*this, m_buttonPanel);
    button->setIcon(icon);
    button->setText(caption);
    button->setToolTip(hint);
    m_buttonLayout->addWidget(button);
    m_buttons.push_back(button);
    // The index is looked up at the time of the click, because removals shift it: after page 0
    // goes, the button made for page 2 stands for page 1.
    connect(button, &QAbstractButton::clicked, this, [this, button] {
        for (int i = 0; i < PageCount(); ++i)
            if (m_buttons[i] == button)
                SetActivePage(i);
    });
    const int index = PageCount() - 1;
    SetActivePage(index);
    return index;
}

void TBrowserNavigationPane::RemovePage(int index) {
    if (index < 0 || index >= PageCount())
        return;
    // The content is detached before the page is deleted, since Qt would otherwise destroy it as a
    // child. Only direct children are taken, so the content keeps its own child widgets.
    QWidget* page = m_pages[index];
    for (QWidget* child : page->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        child->hide();
        child->setParent(nullptr);
    }
    m_stack->removeWidget(page);
    delete page;
    delete m_buttons[index];
    m_pages.erase(m_pages.begin() + index);
    m_buttons.erase(m_buttons.begin() + index);
    // Keeps the same page active where possible. With page 2 active, removing page 0 makes it 1,
    // removing page 3 leaves it at 2, and removing page 2 itself falls back to page 0.
    if (m_active == index)
        m_active = -1;
    else if (m_active > index)
        --m_active;
    // The last call is needed even when the index has not changed, as it realigns stack and
    // header. With no pages left it passes -1, which clears the header and hides the stack.
    if (m_active < 0 && PageCount() > 0)
        SetActivePage(0);
    else
        SetActivePage(m_active);
    update();
}

void TBrowserNavigationPane::SetPageCaption(int index, const QString& caption, const QString& hint) {
    if (index < 0 || index >= PageCount())
        return;
    m_buttons[index]->setText(caption);
    m_buttons[index]->setToolTip(hint);
    m_buttons[index]->update();
    if (index == m_active)
        static_cast<TBrowserPaneHeader*>(m_header)->SetText(caption);
}

// An index out of range means no active page and is stored as -1. The header takes its text from
// the button, so a button's caption must be set before its page is activated.
void TBrowserNavigationPane::SetActivePage(int index) {
    m_active = index >= 0 && index < PageCount() ? index : -1;
    for (int i = 0; i < PageCount(); ++i)
        m_buttons[i]->SetSelected(i == m_active);
    if (m_active >= 0)
        m_stack->setCurrentWidget(m_pages[m_active]);
    static_cast<TBrowserPaneHeader*>(m_header)->SetText(m_active >= 0 ? m_buttons[m_active]->text()
                                                                     : QString());
    m_stack->setVisible(m_active >= 0);
    update();
}

// --- TNewBrowserHostForm -------------------------------------------------------------------------

TNewBrowserHostForm::~TNewBrowserHostForm() { CloseAllBrowsers(); }

// The base steps come first, because the options and the header menu read below belong to the
// base. Each colour starts from its built-in value, which is passed along when the skin's key is
// read.
void TNewBrowserHostForm::FormCreate() {
    TBaseBrowserHostForm::FormCreate();
    TNavigationPaneColors colors = DefaultNavigationPaneColors();
    IConfiguration& config = *Instance()->GetConfig();
    for (int i = 0; i < kNavigationPaneColorCount; ++i)
        colors[i] = config.ReadColorEx("skin", {"Browser"}, NavigationPaneColorKeys()[i], colors[i]);
    auto* layout = new QVBoxLayout(pnlMain);
    layout->setContentsMargins(kNavigationMargin, kNavigationMargin, kNavigationMargin,
                               kNavigationMargin);
    m_pane = new TBrowserNavigationPane(pnlMain, colors,
                                        BrowserOptions().Contains(boResizablePanes), HeaderMenu());
    layout->addWidget(m_pane);
}

void TNewBrowserHostForm::AddBrowser(TBaseBrowserForm* browser) {
    browser->EmbedIn(m_pane);
    m_pane->AddPage(browser, DisplayText(browser->GetCaption()), BrowserKindIcon(browser->ImageIndex()),
                    ToQString(browser->GetDisplayCaption()));
    TBaseBrowserHostForm::AddBrowser(browser);
}

// The index is checked before either side changes, so pages and browsers stay in step. The page
// goes first, which unparents the browser; the base then frees it.
void TNewBrowserHostForm::RemoveBrowser(int index) {
    if (index < 0 || index >= BrowserCount())
        return;
    m_pane->RemovePage(index);
    TBaseBrowserHostForm::RemoveBrowser(index);
}

void TNewBrowserHostForm::UpdatePageCaption(int index) {
    if (index >= 0 && index < BrowserCount())
        m_pane->SetPageCaption(index, DisplayText(Browser(index)->GetCaption()),
                               ToQString(Browser(index)->GetDisplayCaption()));
}

int TNewBrowserHostForm::GetActivePageIndex() { return m_pane ? m_pane->ActivePage() : -1; }

// A bad index is ignored here, so the current page stays; passed on, it would deactivate all
// pages.
void TNewBrowserHostForm::SetActivePageIndex(int index) {
    if (index >= 0 && index < BrowserCount())
        m_pane->SetActivePage(index);
}

} // namespace kestrova
