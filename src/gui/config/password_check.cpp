/*
 * Asks for a password in a small modal dialog and repeats the question until the answer matches or
 * the user cancels. CheckPassword gets each dialog from the form class passed in, so a caller can
 * show a subclass of the form with the same loop.
 */
#include "gui/config/password_check.h"

#include "core/translate.h"
#include "gui/message_dialog.h"
#include "gui/qt_text.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace kestrova {

TPasswordCheckForm::TPasswordCheckForm(QWidget* owner) : QDialog(owner) {
    setWindowTitle(ToQString(_("Password")));
    auto* layout = new QVBoxLayout(this);
    Label2 = new QLabel(ToQString(_("Please enter the password:")), this);
    layout->addWidget(Label2);
    edPassword = new QLineEdit(this);
    edPassword->setObjectName("edPassword");
    edPassword->setEchoMode(QLineEdit::Password);
    layout->addWidget(edPassword);
    auto* buttons = new QDialogButtonBox(this);
    pnlButtons = buttons;
    btnOk = buttons->addButton(ToQString(_("OK")), QDialogButtonBox::AcceptRole);
    btnOk->setObjectName("btnOk");
    btnOk->setDefault(true);
    btnCancel = buttons->addButton(ToQString(_("Cancel")), QDialogButtonBox::RejectRole);
    btnCancel->setObjectName("btnCancel");
    // Both buttons work through their roles in the box; the form itself does not judge the text,
    // which CheckPassword reads after the dialog has closed.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

std::string TPasswordCheckForm::GetPassword() const { return FromQString(edPassword->text()); }

bool CheckPassword(const TPasswordFormClass& formClass, const std::string& password) {
    if (password.empty())
        return true;
    for (;;) {
        // Each try gets a new form, so the field does not keep the previous wrong text.
        std::unique_ptr<TPasswordCheckForm> form(formClass());
        if (form->exec() != QDialog::Accepted)
            return false;
        const bool right = form->GetPassword() == password;
        // The comparison is done, so the form can be destroyed before the error message opens.
        form.reset();
        if (right)
            return true;
        MessageDlgEx(_("Invalid password. Try again."), mtError, "", {_("OK")}, 0, 0);
    }
}

bool CheckPassword(const std::string& password) {
    return CheckPassword([] { return new TPasswordCheckForm(nullptr); }, password);
}

} // namespace kestrova
