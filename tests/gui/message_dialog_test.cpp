/*
 * Opens real message dialogs and checks their answers, their layout and the text they copy.
 * MessageDlgEx and ConfirmDlg block until the dialog closes, so OnModal has to queue the user's
 * action before the call. The layout and clipboard tests build a dialog with CreateMessageDialogEx
 * instead and never enter a modal loop.
 */
#include "gui/message_dialog.h"
#include "gui_test_support.h"

#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <memory>

namespace kestrova::test {
namespace {

const std::vector<std::string> kThree = {"&Skip", "Retry", "Abort"};

// Runs action on the dialog once it shows modally.
void OnModal(std::function<void(QWidget&)> action) {
    // The action is captured by copy, since this function returns before it runs. If no dialog
    // comes up, it is skipped.
    WhenIdle([action] {
        if (QWidget* dialog = WaitForModal())
            action(*dialog);
    });
}

QPushButton* Button(QWidget& dialog, int i) {
    // The buttons are found by object name, which carries their index: Button0, Button1 and so on.
    return dialog.findChild<QPushButton*>(QStringLiteral("Button%1").arg(i));
}

TEST(MessageDialogTest, PressingAButtonAnswersItsIndex) {
    for (int i = 0; i < 3; ++i) {
        OnModal([i](QWidget& dialog) { Button(dialog, i)->click(); });
        EXPECT_EQ(MessageDlgEx("Which?", mtConfirmation, "Question", kThree, 1, 2), i);
    }
}

TEST(MessageDialogTest, EscAndTheCloseBoxAnswerTheCancelButton) {
    // The last argument is the index of the cancel button: Esc answers 1 here, and closing the
    // dialog with 2 in that place answers 2.
    OnModal([](QWidget& dialog) { QTest::keyClick(&dialog, Qt::Key_Escape); });
    EXPECT_EQ(MessageDlgEx("Which?", mtWarning, "Question", kThree, 0, 1), 1);
    OnModal([](QWidget& dialog) { dialog.close(); });
    EXPECT_EQ(MessageDlgEx("Which?", mtError, "Question", kThree, 0, 2), 2);
    OnModal([](QWidget& dialog) { dialog.close(); });
    EXPECT_FALSE(ConfirmDlg("Delete everything?", true)) << "closing is never Yes";
    OnModal([](QWidget& dialog) { Button(dialog, 0)->click(); });
    EXPECT_TRUE(ConfirmDlg("Delete everything?", false));
}

TEST(MessageDialogTest, ADialogWithoutButtonsIsAsWideAsIconTextAndMargins) {
    std::unique_ptr<QDialog> dialog(
        CreateMessageDialogEx("Nothing to press here", mtInformation, "Note", {}, 0, 0));
    auto* image = dialog->findChild<QLabel*>(QStringLiteral("Image"));
    auto* message = dialog->findChild<QLabel*>(QStringLiteral("Message"));
    ASSERT_TRUE(image && message);
    // The icon's left edge gives the margin, which must come back to the right of the text.
    const int margin = image->x();
    EXPECT_GT(margin, 0);
    EXPECT_EQ(image->y(), message->y());
    EXPECT_GT(message->x(), image->x() + 32) << "the text stands right of the icon";
    EXPECT_EQ(dialog->width(), message->x() + message->width() + margin);

    std::unique_ptr<QDialog> custom(
        CreateMessageDialogEx("Nothing to press here", mtCustom, "Note", {}, 0, 0));
    auto* plain = custom->findChild<QLabel*>(QStringLiteral("Message"));
    EXPECT_EQ(custom->findChild<QLabel*>(QStringLiteral("Image")), nullptr);
    // Without an icon the text itself starts at the margin, so the width is the text plus that
    // margin twice.
    EXPECT_EQ(custom->width(), plain->width() + 2 * plain->x());
}

TEST(MessageDialogTest, CtrlCCopiesTheDialogAsTextAndShiftCtrlCNothing) {
    std::unique_ptr<QDialog> dialog(CreateMessageDialogEx(
        "Remove selected items?", mtConfirmation, "Confirmation", {"&Yes", "No"}, 0, 1));
    dialog->show();
    // A known text shows whether the first key press left the clipboard alone.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    QTest::keyClick(dialog.get(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "before");
    QTest::keyClick(dialog.get(), Qt::Key_C, Qt::ControlModifier);
    // Rules of 27 dashes enclose the title, the message and the buttons. Each caption loses its
    // "&" and is followed by three blanks.
    const std::string d = std::string(27, '-') + "\r\n";
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(),
              d + "Confirmation\r\n" + d + "Remove selected items?\r\n" + d + "Yes   No   \r\n" + d);
}

} // namespace
} // namespace kestrova::test
