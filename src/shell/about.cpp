/*
 * Fills the information window from top to bottom and keeps its homepage button in step with the
 * stored address. The constructor only stores the first address; FormCreate then builds the
 * widgets in one vertical layout and ends with SetHomepage, which settles whether the button
 * shows. The same setter can change the address later, and a click opens what is stored at that
 * moment. The library credits come from a fixed table that is reached through a function of its
 * own.
 */
#include "shell/about.h"

#include "core/translate.h"
#include "core/version.h"
#include "gui/icons/png_store.h"
#include "gui/qt_text.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace kestrova {

namespace {

// The sign is spelled as its two UTF-8 bytes, so the text does not depend on the encoding of the
// source file. The space after \xA9 also ends the escape, which would swallow a following hex
// digit.
const char* const kAboutCopyright = "Copyright \xC2\xA9 The Kestrova developers";

} // namespace

const std::vector<TLibraryCredit>& LibraryCredits() {
    // Built once, on the first call, so the returned reference stays valid for later callers.
    static const std::vector<TLibraryCredit> credits = {
        {"Qt", "https://www.qt.io/"},
        {"FFmpeg", "https://ffmpeg.org/"},
        {"PulseAudio", "https://www.freedesktop.org/wiki/Software/PulseAudio/"},
        {"TagLib", "https://taglib.org/"},
        {"pugixml", "https://pugixml.org/"},
        {"PCRE2", "https://www.pcre.org/"},
        {"libcurl", "https://curl.se/libcurl/"},
        {"SoundTouch", "https://www.surina.net/soundtouch/"},
        {"libsoxr", "https://sourceforge.net/projects/soxr/"},
        {"{fmt}", "https://fmt.dev/"},
        {"libsodium", "https://libsodium.org/"},
        {"Boost.Asio", "https://www.boost.org/"},
        {"backward-cpp", "https://github.com/bombela/backward-cpp"},
        {"elfutils (libdw)", "https://sourceware.org/elfutils/"},
        {"zlib", "https://zlib.net/"},
    };
    return credits;
}

TAboutForm::TAboutForm(QWidget* owner, const TInstanceRef& instance)
    : TBaseInstanceForm(owner, instance), m_homepage(kProductHomepage) {}

void TAboutForm::FormCreate() {
    TBaseInstanceForm::FormCreate();
    setWindowTitle(ToQString(_("About Kestrova")));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    m_picture = new QLabel(this);
    m_picture->setAlignment(Qt::AlignCenter);
    m_picture->setPixmap(QPixmap::fromImage(GetImage("other__about", -1, false, false)));
    layout->addWidget(m_picture);
    m_version = new QLabel(ToQString(_("Version ") + GetFileVersionText(true, true)), this);
    layout->addWidget(m_version);
    m_copyright = new QLabel(ToQString(kAboutCopyright), this);
    layout->addWidget(m_copyright);

    m_credits = new QListWidget(this);
    m_credits->addItem(ToQString(_("Kestrova is written by the Kestrova developers.")));
    m_credits->addItem(QString());
    m_credits->addItem(ToQString(_("Icons and pictures drawn for Kestrova.")));
    m_credits->addItem(QString());
    m_credits->addItem(ToQString(_("Using code portions from the following projects:")));
    m_credits->addItem(QString());
    for (const TLibraryCredit& credit : LibraryCredits())
        m_credits->addItem(ToQString(std::string("* ") + credit.Name + " (" + credit.Address + ")"));
    layout->addWidget(m_credits, 1);

    // The catalogue's header names the translators of the language in use.
    m_localization = new QListWidget(this);
    // Empty lines of the header are dropped; an empty header leaves the list empty.
    const QString header = ToQString(CatalogueHeader());
    for (const QString& line : header.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        m_localization->addItem(line);
    layout->addWidget(m_localization);

    auto* buttons = new QHBoxLayout();
    m_homepageButton = new QPushButton(ToQString(_("Homepage")), this);
    connect(m_homepageButton, &QPushButton::clicked, this, [this] { HomepageClick(); });
    buttons->addWidget(m_homepageButton);
    buttons->addStretch(1);
    m_closeButton = new QPushButton(ToQString(_("Close")), this);
    // Enter presses the default button of a dialog.
    m_closeButton->setDefault(true);
    connect(m_closeButton, &QPushButton::clicked, this, [this] { close(); });
    buttons->addWidget(m_closeButton);
    layout->addLayout(buttons);
    // Assigns the member to itself, which std::string allows; the call is made for the button's
    // visibility.
    SetHomepage(m_homepage);
}

void TAboutForm::SetHomepage(const std::string& address) {
    m_homepage = address;
    // Before FormCreate there is no button, so the address is only stored; FormCreate applies it.
    if (m_homepageButton)
        m_homepageButton->setVisible(!m_homepage.empty());
}

void TAboutForm::HomepageClick() {
    if (!m_homepage.empty())
        QDesktopServices::openUrl(QUrl(ToQString(m_homepage)));
}

} // namespace kestrova
