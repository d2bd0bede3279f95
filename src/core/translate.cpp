#include "core/translate.h"

#include <libintl.h>

namespace kestrova {

void InitTranslation(const std::string& catalogueFolder) {
    bindtextdomain(kTextDomain, catalogueFolder.c_str());
    bind_textdomain_codeset(kTextDomain, "UTF-8");
}

std::string _(const char* text) {
    if (!text || !*text) return {};
    return dgettext(kTextDomain, text);
}

} // namespace kestrova
