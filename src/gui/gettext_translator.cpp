/*
 * Sends Qt's string lookups to gettext. The constructor binds the catalogue before it installs the
 * translator, so a lookup by Qt finds the domain ready. Qt holds only a plain pointer, so the
 * destructor uninstalls the translator before the member frees it.
 */
#include "gui/gettext_translator.h"

#include "core/translate.h"

#include <QCoreApplication>
#include <QTranslator>

#include <libintl.h>

#include <filesystem>

namespace kestrova {

class TGettextTranslation::TTranslator final : public QTranslator {
public:
    // With no message file loaded, the base class would answer true, and Qt announces no language
    // change for an empty translator.
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* sourceText, const char* disambiguation,
                      int n) const override {
        if (!sourceText || !*sourceText)
            return {};
        // gettext returns the very pointer it was given when it has no translation, so comparing
        // addresses is enough.
        const char* translated = dgettext(kTextDomain, sourceText);
        // Qt falls back to the source text when a translator answers nothing.
        if (translated == sourceText)
            return {};
        return QString::fromUtf8(translated);
    }
};

std::string ChooseCatalogueFolder(const std::string& localSetting,
                                  const std::string& programFolder) {
    if (!localSetting.empty())
        return localSetting;
    // With an error code, a missing or unreadable folder answers false instead of throwing.
    // programFolder must end in a slash: "/app/" gives "/app/locale".
    std::error_code ec;
    std::string beside = programFolder + "locale";
    if (std::filesystem::is_directory(beside, ec))
        return beside;
    return KESTROVA_INSTALLED_LOCALE_FOLDER;
}

TGettextTranslation::TGettextTranslation(const std::string& catalogueFolder)
    : m_translator(std::make_unique<TTranslator>()) {
    InitTranslation(catalogueFolder);
    textdomain(kTextDomain);
    QCoreApplication::installTranslator(m_translator.get());
}

TGettextTranslation::~TGettextTranslation() {
    QCoreApplication::removeTranslator(m_translator.get());
}

} // namespace kestrova
