#pragma once
// Every user-visible text passes through _(): GNU gettext, text domain "Kestrova".

#include <string>

namespace kestrova {

inline constexpr const char* kTextDomain = "Kestrova";

// Binds the text domain to the folder of the catalogues (<folder>/<lang>/LC_MESSAGES/Kestrova.mo).
void InitTranslation(const std::string& catalogueFolder);

// The translation of an English text (the text itself when no catalogue has it).
std::string _(const char* text);
inline std::string _(const std::string& text) { return _(text.c_str()); }

} // namespace kestrova
