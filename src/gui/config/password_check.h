#pragma once
// The password dialog that guards the configuration, the control panel and shut-down, and the
// check that repeats it until the right password is typed or the user cancels. The passwords
// are "[Passwords] Config" and "[Passwords] Shutdown" of the category "passwords", read with
// ReadPassword. GUI thread only.

#include <QDialog>

#include <functional>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace kestrova {

class TPasswordCheckForm : public QDialog {
public:
    explicit TPasswordCheckForm(QWidget* owner);
    std::string GetPassword() const;

    QLineEdit* edPassword = nullptr;
    QLabel* Label2 = nullptr;
    QWidget* pnlButtons = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;
};

// Makes the dialog to show (a subclass of the password form); no owner.
using TPasswordFormClass = std::function<TPasswordCheckForm*()>;

// True at once for an empty password; otherwise shows the dialog until the typed text equals
// password exactly (true) or the dialog is cancelled (false). A wrong text shows "Invalid
// password. Try again." first; there is no limit on tries.
bool CheckPassword(const TPasswordFormClass& formClass, const std::string& password);
bool CheckPassword(const std::string& password);

} // namespace kestrova
