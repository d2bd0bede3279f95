#pragma once
// Every user-visible text passes through _(): GNU gettext, text domain "Kestrova".

#include <string>

namespace kestrova {

inline constexpr const char* kTextDomain = "Kestrova";

// Binds the text domain to the folder of the catalogues (<folder>/<lang>/LC_MESSAGES/Kestrova.mo).
void InitTranslation(const std::string& catalogueFolder);

// Selects the catalogue language (a gettext language list such as "de" or "fr_CA:fr") through
// LANGUAGE, for the translations that follow; empty keeps the user's choice. Number formats
// stay untouched: only the messages change language.
void SetTranslationLanguage(const std::string& language);

// The translation of an English text (the text itself when no catalogue has it).
std::string _(const char* text);
inline std::string _(const std::string& text) { return _(text.c_str()); }

// The translation of the empty text: the header of the catalogue in use (its translators, team
// and language), "" without one. _("") answers "" instead.
std::string CatalogueHeader();

} // namespace kestrova
