/*
 * Builds a modal message box by hand, with sizes derived from the font and the answer given as a
 * button index. CreateMessageDialogEx measures the text and buttons, fixes the window size and
 * then places the icon, label and buttons at computed positions without a layout. A click stores
 * its button's index, while closing the window stores the cancel index; MessageDlgEx reads the
 * result after exec returns.
 */
#include "gui/message_dialog.h"

#include "core/translate.h"
#include "gui/qt_text.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

#include <algorithm>
#include <cmath>

namespace kestrova {

namespace {

// a * b / c, rounded.
int MulDiv(int a, int b, int c) {
    // The product is formed in double, so it can't overflow int. Halves round away from zero: 10 *
    // 7 / 4 = 17.5 gives 18.
    return static_cast<int>(std::lround(static_cast<double>(a) * b / c));
}

// The base of the dialog units: the average width of the 52 Latin letters and the text height.
QSize GetAveCharSize(const QFontMetrics& metrics) {
    static const QString kLetters =
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    return {metrics.horizontalAdvance(kLetters) / 52, metrics.height()};
}

QStyle::StandardPixmap IconOf(TMsgDlgType type) {
    switch (type) {
    case mtWarning:
        return QStyle::SP_MessageBoxWarning;
    case mtError:
        return QStyle::SP_MessageBoxCritical;
    case mtInformation:
        return QStyle::SP_MessageBoxInformation;
    // Confirmations end up here. mtCustom doesn't, as the dialog shows no icon for it.
    default:
        return QStyle::SP_MessageBoxQuestion;
    }
}

QRect ScreenRect() {
    QScreen* screen = QGuiApplication::primaryScreen();
    // The fixed size stands in when there is no primary screen, so the layout always has a width
    // to wrap to.
    return screen ? screen->geometry() : QRect(0, 0, 1024, 768);
}

} // namespace

TMessageForm::TMessageForm(QWidget* owner) : QDialog(owner) {}

// The tag is the button's index in the caption list; it is set before accept ends the modal loop.
void TMessageForm::ButtonClick(int tag) {
    m_result = tag;
    accept();
}

void TMessageForm::reject() {
    // The close box and Esc answer the cancelling choice, never the first button.
    m_result = m_cancelButton;
    QDialog::reject();
}

void TMessageForm::keyPressEvent(QKeyEvent* event) {
    // The keypad flag is masked out because the test below wants Ctrl alone; Ctrl+Shift+C still
    // goes to QDialog.
    Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (modifiers == Qt::ControlModifier && event->key() == Qt::Key_C) {
        QApplication::beep();
        QGuiApplication::clipboard()->setText(ToQString(GetFormText()));
        return;
    }
    QDialog::keyPressEvent(event);
}

std::string TMessageForm::GetFormText() const {
    const std::string dashes = std::string(27, '-') + "\r\n";
    std::string buttons;
    // Each caption is copied on purpose, as the '&' mnemonic marks are erased from it: "&Yes" is
    // listed as "Yes" while m_buttonCaptions stays unchanged.
    for (std::string caption : m_buttonCaptions) {
        caption.erase(std::remove(caption.begin(), caption.end(), '&'), caption.end());
        buttons += caption + "   ";
    }
    return dashes + FromQString(windowTitle()) + "\r\n" + dashes + FromQString(m_message->text()) +
           "\r\n" + dashes + buttons + "\r\n" + dashes;
}

QDialog* CreateMessageDialogEx(const std::string& msg, TMsgDlgType dlgType,
                               const std::string& caption, const std::vector<std::string>& buttons,
                               int defaultButton, int cancelButton) {
    // The form has no parent, so the caller owns it and must delete it.
    auto* form = new TMessageForm(nullptr);
    form->setLayoutDirection(QApplication::layoutDirection());
    form->setFont(QApplication::font("QMessageBox"));
    const QFontMetrics metrics(form->font());
    const QSize unit = GetAveCharSize(metrics);
    // Sizes are in dialog units: a quarter of the average letter width across, an eighth of the
    // text height down. With letters of 6 by 16 pixels the margins are 12 and 16, the horizontal
    // spacing is 15 and a button is at least 75 by 28.
    const int horzMargin = MulDiv(8, unit.width(), 4);
    const int vertMargin = MulDiv(8, unit.height(), 8);
    const int horzSpacing = MulDiv(10, unit.width(), 4);
    const int vertSpacing = MulDiv(10, unit.height(), 8);
    const int buttonSpacing = MulDiv(4, unit.width(), 4);
    const int buttonHeight = MulDiv(14, unit.height(), 8);
    int buttonWidth = MulDiv(50, unit.width(), 4);
    // All buttons share one width, so the widest caption plus 8 pixels of padding sets it for the
    // whole row.
    for (const std::string& text : buttons)
        buttonWidth = std::max(buttonWidth, metrics.horizontalAdvance(ToQString(text)) + 8);

    const QRect screen = ScreenRect();
    const QString text = ToQString(msg);
    // Half the screen width is the wrapping limit; the zero height doesn't clip, and the returned
    // rectangle grows with the number of lines.
    const QRect textRect = metrics.boundingRect(QRect(0, 0, screen.width() / 2, 0),
                                                Qt::TextWordWrap | Qt::TextExpandTabs, text);
    const bool hasIcon = dlgType != mtCustom;
    int iconTextWidth = textRect.width();
    int iconTextHeight = textRect.height();
    if (hasIcon) {
        iconTextWidth += 32 + horzSpacing;
        iconTextHeight = std::max(iconTextHeight, 32);
    }
    const int count = static_cast<int>(buttons.size());
    // Gaps lie only between buttons: three of 75 with spacing 6 take 225 + 12 = 237. Zero buttons
    // are handled apart, since the formula would give a negative width.
    const int buttonGroupWidth = count == 0 ? 0 : count * buttonWidth + (count - 1) * buttonSpacing;
    const int clientWidth = std::max(iconTextWidth, buttonGroupWidth) + 2 * horzMargin;
    const int clientHeight = iconTextHeight + buttonHeight + vertSpacing + 2 * vertMargin;
    form->setFixedSize(clientWidth, clientHeight);
    // The screen's own origin is added because it need not be at 0, 0 on a desktop with several
    // screens.
    form->move(screen.x() + screen.width() / 2 - clientWidth / 2,
               screen.y() + screen.height() / 2 - clientHeight / 2);
    // A custom dialog ignores the caption passed in and shows the application's name.
    form->setWindowTitle(dlgType == mtCustom ? QApplication::applicationName()
                                             : ToQString(caption));

    const bool rightToLeft = form->layoutDirection() == Qt::RightToLeft;
    if (hasIcon) {
        auto* image = new QLabel(form);
        image->setObjectName(QStringLiteral("Image"));
        image->setPixmap(form->style()->standardIcon(IconOf(dlgType)).pixmap(32, 32));
        image->setGeometry(horzMargin, vertMargin, 32, 32);
    }
    auto* label = new QLabel(text, form);
    label->setObjectName(QStringLiteral("Message"));
    label->setWordWrap(true);
    // Keeps markup in a message from being interpreted, so the label shows the same characters
    // that were measured above.
    label->setTextFormat(Qt::PlainText);
    // The difference is the room taken by the icon: 0 without one, 32 plus the spacing with one.
    // In the example above the text starts at 12 + 32 + 15 = 59.
    int labelLeft = iconTextWidth - textRect.width() + horzMargin;
    if (rightToLeft)
        labelLeft = clientWidth - labelLeft - textRect.width();
    label->setGeometry(labelLeft, vertMargin, textRect.width(), textRect.height());
    form->m_message = label;

    form->m_buttonCaptions = buttons;
    form->m_cancelButton = cancelButton;
    int left = (clientWidth - buttonGroupWidth) / 2;
    const int top = iconTextHeight + vertMargin + vertSpacing;
    for (int i = 0; i < count; ++i) {
        auto* button = new QPushButton(ToQString(buttons[static_cast<size_t>(i)]), form);
        button->setObjectName(QStringLiteral("Button%1").arg(i));
        button->setGeometry(left, top, buttonWidth, buttonHeight);
        // In a QDialog an auto-default button becomes the default when it gets the focus;
        // switching that off keeps Enter on the button chosen by defaultButton.
        button->setAutoDefault(false);
        // The index is captured by value, as the loop variable is gone by the time of the click.
        QObject::connect(button, &QPushButton::clicked, form, [form, i] { form->ButtonClick(i); });
        if (i == defaultButton) {
            button->setDefault(true);
            button->setFocus();
        }
        left += buttonWidth + buttonSpacing;
    }
    return form;
}

int MessageDlgEx(const std::string& msg, TMsgDlgType dlgType, const std::string& caption,
                 const std::vector<std::string>& buttons, int defaultButton, int cancelButton) {
    std::unique_ptr<QDialog> dialog(
        CreateMessageDialogEx(msg, dlgType, caption, buttons, defaultButton, cancelButton));
    dialog->exec();
    // The cast holds because CreateMessageDialogEx builds a TMessageForm; the result is read while
    // the dialog still exists.
    return static_cast<TMessageForm*>(dialog.get())->Result();
}

bool ConfirmDlg(const std::string& msg, bool defaultYes) {
    // Index 0 is "Yes". The cancel index is 1, so Esc and the close box count as "No" even when
    // "Yes" is the default button.
    return MessageDlgEx(msg, mtConfirmation, _("Confirmation"), {_("Yes"), _("No")},
                        defaultYes ? 0 : 1, 1) == 0;
}

} // namespace kestrova
