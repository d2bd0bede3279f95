// The password check on the real dialog: no dialog for an empty password, a wrong text repeats
// it after the message, Cancel refuses, and the stored password is never the clear text.

#include "config_fixture.h"

#include "gui/config/password_check.h"
#include "support/test_files.h"

#include <QLabel>
#include <QLineEdit>

namespace kestrova::test {
namespace {

class PasswordCheck : public ConfigFixture {
protected:
    // Types text and presses OK once the password dialog shows.
    static void Enter(const char* text) {
        OnModalWith("edPassword", [text](QWidget& dialog) {
            auto* edit = dialog.findChild<QLineEdit*>("edPassword");
            edit->setText(text);
            ButtonNamed(dialog, "btnOk")->click();
        });
    }
};

TEST_F(PasswordCheck, AnEmptyPasswordShowsNoDialog) {
    bool shown = false;
    WhenIdle([&shown] { shown = QApplication::activeModalWidget() != nullptr; });
    EXPECT_TRUE(CheckPassword(config->ReadPassword(ccPasswords, "Passwords", "Config", "")));
    QApplication::processEvents();
    EXPECT_FALSE(shown);
}

TEST_F(PasswordCheck, AWrongPasswordRepeatsTheDialogUntilTheRightOne) {
    config->WritePassword(ccPasswords, "Passwords", "Config", "s3cret");
    const std::string password = config->ReadPassword(ccPasswords, "Passwords", "Config", "");
    ASSERT_EQ(password, "s3cret");
    std::string message;
    bool echoHidden = false;
    OnModal([&](QWidget& dialog) {
        auto* edit = dialog.findChild<QLineEdit*>("edPassword");
        echoHidden = edit->echoMode() == QLineEdit::Password;
        edit->setText("S3cret");
        ButtonNamed(dialog, "btnOk")->click();
        // The message follows; read it and press its button, then the dialog comes again.
        OnModalWith("Message", [&message](QWidget& box) {
            message = box.findChild<QLabel*>("Message")->text().toStdString();
            box.findChild<QPushButton*>("Button0")->click();
            Enter("s3cret");
        });
    });
    EXPECT_TRUE(CheckPassword(password));
    EXPECT_TRUE(echoHidden);
    EXPECT_EQ(message, "Invalid password. Try again.");
}

TEST_F(PasswordCheck, CancelRefuses) {
    OnModal([](QWidget& dialog) { ButtonNamed(dialog, "btnCancel")->click(); });
    EXPECT_FALSE(CheckPassword("s3cret"));
}

TEST_F(PasswordCheck, TheStoredPasswordIsProtected) {
    config->WritePassword(ccPasswords, "Passwords", "Shutdown", "s3cret");
    config->Flush();
    const std::string stored = ReadBytes(folder.File("passwords.ini"));
    EXPECT_EQ(stored.find("s3cret"), std::string::npos);
    EXPECT_NE(stored.find("Shutdown=protected:"), std::string::npos) << stored;
}

} // namespace
} // namespace kestrova::test
