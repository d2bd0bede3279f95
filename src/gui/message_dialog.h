#pragma once
// The program's message dialog: a text, an icon of its type and buttons with the caller's
// captions; it answers the index of the pressed button. Laid out in dialog units of its font.
// Closing it with the window's close box or Esc answers the cancel button. Ctrl+C copies the
// dialog as text. GUI thread only.

#include <QDialog>

#include <string>
#include <vector>

class QLabel;

namespace kestrova {

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

class TMessageForm final : public QDialog {
public:
    explicit TMessageForm(QWidget* owner);

    // The index of the pressed button (the cancel button's when closed otherwise).
    int Result() const { return m_result; }
    // The dialog as plain text: caption, message and button captions between lines of dashes.
    std::string GetFormText() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override;

private:
    friend QDialog* CreateMessageDialogEx(const std::string&, TMsgDlgType, const std::string&,
                                          const std::vector<std::string>&, int, int);
    void ButtonClick(int tag);

    QLabel* m_message = nullptr;
    std::vector<std::string> m_buttonCaptions;
    int m_result = 0;
    int m_cancelButton = -1;
};

// Builds the dialog; the caller frees it.
QDialog* CreateMessageDialogEx(const std::string& msg, TMsgDlgType dlgType,
                               const std::string& caption, const std::vector<std::string>& buttons,
                               int defaultButton, int cancelButton);
// Shows the dialog modally and answers the 0-based index of the pressed button.
int MessageDlgEx(const std::string& msg, TMsgDlgType dlgType, const std::string& caption,
                 const std::vector<std::string>& buttons, int defaultButton, int cancelButton);
// "Yes" / "No" under the caption "Confirmation"; true for "Yes". Closing answers "No".
bool ConfirmDlg(const std::string& msg, bool defaultYes);

} // namespace kestrova
