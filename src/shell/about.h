#pragma once
// TAboutForm: the modal information window: the program picture, the version, the copyright, the
// libraries the program is built with, the translators of the current language and a button that
// opens the product's web site. GUI thread only.

#include "gui/base_instance_form.h"

#include <string>
#include <vector>

class QLabel;
class QListWidget;
class QPushButton;

namespace kestrova {

struct TLibraryCredit {
    const char* Name;
    const char* Address;
};

// The libraries linked into the program, in the order the credits list them.
const std::vector<TLibraryCredit>& LibraryCredits();

class TAboutForm : public TBaseInstanceForm {
    KESTROVA_FORM(TAboutForm)
public:
    TAboutForm(QWidget* owner, const TInstanceRef& instance);

    void FormCreate() override;

    // The web site the homepage button opens; the button shows only with one.
    void SetHomepage(const std::string& address);
    const std::string& Homepage() const { return m_homepage; }

    QLabel* VersionLabel() const { return m_version; }
    QLabel* CopyrightLabel() const { return m_copyright; }
    QListWidget* Credits() const { return m_credits; }
    QListWidget* Localization() const { return m_localization; }
    QPushButton* HomepageButton() const { return m_homepageButton; }
    QPushButton* CloseButton() const { return m_closeButton; }

private:
    void HomepageClick();

    std::string m_homepage;
    QLabel* m_picture = nullptr;
    QLabel* m_version = nullptr;
    QLabel* m_copyright = nullptr;
    QListWidget* m_credits = nullptr;
    QListWidget* m_localization = nullptr;
    QPushButton* m_homepageButton = nullptr;
    QPushButton* m_closeButton = nullptr;
};

} // namespace kestrova
