/*
 * Binds the gettext domain and looks up messages in it, with the language switchable while the
 * program runs.
 */
#include "core/translate.h"

#include <libintl.h>

#include <cstdlib>

// gettext caches its lookups; this counter tells it that the language changed.
extern "C" int _nl_msg_cat_cntr;

namespace kestrova {

void InitTranslation(const std::string& catalogueFolder) {
    bindtextdomain(kTextDomain, catalogueFolder.c_str());
    // Lookups then return UTF-8 whatever character set the locale uses.
    bind_textdomain_codeset(kTextDomain, "UTF-8");
}

void SetTranslationLanguage(const std::string& language) {
    if (language.empty())
        return;
    ::setenv("LANGUAGE", language.c_str(), 1);
    ++_nl_msg_cat_cntr;
}

std::string _(const char* text) {
    // gettext answers an empty message with the catalogue header, hence this early return.
    if (!text || !*text) return {};
    return dgettext(kTextDomain, text);
}

std::string CatalogueHeader() {
    const char* header = dgettext(kTextDomain, "");
    return header ? header : "";
}

} // namespace kestrova
