/*
 * Builds a pane filled by a single tree view, styles it from the skin settings and turns keys and
 * navigation commands into actions on it. FormCreate asks the subclass for the tree through
 * CreateTree, watches its key presses and then applies colours, font and row height, which all
 * need the tree to exist. Enter ends in InsertItems, while arrow commands are replayed as key
 * presses, so the tree moves just as it does for the keyboard.
 */
#include "window/browsers/base_vt_browser.h"

#include "gui/options/option_values.h"
#include "gui/qt_colors.h"
#include "gui/qt_text.h"

#include <QApplication>
#include <QFontInfo>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <QVBoxLayout>

#include <cmath>

namespace kestrova {

namespace {

// Rows of one height, whatever the model suggests.
class TBrowserRowDelegate : public QStyledItemDelegate {
public:
    TBrowserRowDelegate(QObject* parent, int height) : QStyledItemDelegate(parent), m_height(height) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // Only the height is replaced; the width stays as the standard delegate measures it.
        size.setHeight(m_height);
        return size;
    }

private:
    int m_height;
};

// The height of the font in pixels, as the skin's font sizes are meant on the screen.
int BrowserFontPixels(const QFont& font, const QWidget& widget) {
    // A font set in points reports a pixel size of -1 and is converted through the widget's
    // resolution: 9 points at 96 dpi give 9 * 96 / 72 = 12 pixels.
    if (font.pixelSize() > 0)
        return font.pixelSize();
    return static_cast<int>(std::lround(font.pointSizeF() * widget.logicalDpiY() / 72.0));
}

} // namespace

void TBaseVTBrowserForm::FormCreate() {
    TBaseBrowserForm::FormCreate();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("pnlTree"));
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(panel);
    m_tree = CreateTree(panel);
    // With the filter on the tree, the pane sees Enter before the tree handles it.
    m_tree->installEventFilter(this);
    panelLayout->addWidget(m_tree);
    ApplyBrowserAppearance();
}

void TBaseVTBrowserForm::ApplyBrowserAppearance() {
    IConfiguration& config = *Instance()->GetConfig();
    // Works on a copy of the tree's palette. Its present colours serve as the defaults for the
    // settings read below, and the copy is put back once the text colour is known too.
    QPalette palette = m_tree->palette();
    const TColor background = config.ReadColor(kBrowserSkinCategory, "Browser", "BackgroundColor",
                                               QColorToColor(palette.color(QPalette::Base)));
    palette.setColor(QPalette::Base, ColorToQColor(background));
    TTreeColors colors;
    colors.FocusedSelectionColor = QColorToColor(palette.color(QPalette::Active, QPalette::Highlight));
    colors.UnfocusedSelectionColor =
        QColorToColor(palette.color(QPalette::Inactive, QPalette::Highlight));
    colors.HotColor = QColorToColor(palette.color(QPalette::Text));
    colors.DisabledColor = QColorToColor(palette.color(QPalette::Disabled, QPalette::Text));
    ReadTreeColors(config, kBrowserSkinCategory, {"Browser"}, colors);
    ApplyTreeColors(colors, palette);

    const QFont current = m_tree->font();
    // The style is a bit set: 1 bold, 2 italic, 4 underline, 8 strikeout, so bold italic is 3. A
    // font sized in pixels has a point size of -1, for which 9 is used.
    TFontRecord record{FromQString(current.family()),
                       current.pointSize() > 0 ? current.pointSize() : 9,
                       (current.bold() ? 1 : 0) | (current.italic() ? 2 : 0) |
                           (current.underline() ? 4 : 0) | (current.strikeOut() ? 8 : 0),
                       QColorToColor(palette.color(QPalette::Text))};
    config.ReadFont(kBrowserSkinCategory, "Browser", "", record);
    const QFont font = FontRecordToQFont(record);
    m_tree->setFont(font);
    // The text colour comes with the font record, so the palette can only be set after the font
    // was read.
    palette.setColor(QPalette::Text, ColorToQColor(record.Color));
    m_tree->setPalette(palette);
    m_tree->viewport()->setAutoFillBackground(true);

    // Unless configured, a row is the font height plus 7 pixels: a 12 pixel font gives 19.
    m_nodeHeight = config.ReadInteger(kBrowserSkinCategory, "Browser", "NodeHeight",
                                      BrowserFontPixels(font, *m_tree) + 7);
    m_tree->setItemDelegate(new TBrowserRowDelegate(m_tree, m_nodeHeight));
    // Lets the view measure one row for all of them, which holds because the delegate gives every
    // row the same height.
    m_tree->setUniformRowHeights(true);
}

bool TBaseVTBrowserForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_tree && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && InsertsOnEnter()) {
            InsertItems();
            // Consumes the key, so the tree doesn't act on it as well. When InsertsOnEnter says
            // no, the key goes on to the tree.
            return true;
        }
    }
    return TBaseBrowserForm::eventFilter(watched, event);
}

void TBaseVTBrowserForm::ExecuteNavigation(uint8_t command, const std::string&) {
    if (!m_tree)
        return;
    static constexpr Qt::Key kArrows[] = {Qt::Key_Up, Qt::Key_Down, Qt::Key_Left, Qt::Key_Right};
    switch (command) {
    case 0:
        m_tree->setFocus();
        break;
    case 3:
    case 4:
    case 5:
    case 6: {
        m_tree->setFocus();
        // Commands 3 to 6 index the arrow table from 0, so 4 is Key_Down. sendEvent delivers
        // before it returns, which is why the event may live on the stack.
        QKeyEvent press(QEvent::KeyPress, kArrows[command - 3], Qt::NoModifier);
        QApplication::sendEvent(m_tree, &press);
        QKeyEvent release(QEvent::KeyRelease, kArrows[command - 3], Qt::NoModifier);
        QApplication::sendEvent(m_tree, &release);
        break;
    }
    case 9: {
        // Toggles the whole row of the current item and leaves the keyboard focus where it is;
        // without a current item nothing happens.
        const QModelIndex focused = m_tree->currentIndex();
        if (focused.isValid() && m_tree->selectionModel())
            m_tree->selectionModel()->select(
                focused, QItemSelectionModel::Toggle | QItemSelectionModel::Rows);
        break;
    }
    default:
        break;
    }
}

} // namespace kestrova
