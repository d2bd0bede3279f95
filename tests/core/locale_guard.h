#pragma once
// Switches the process locale (numbers and messages) for one test and restores it after.

#include "support/test_files.h"

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace kestrova::test {

class TLocaleGuard {
public:
    // False from Active() when the system lacks the locale.
    explicit TLocaleGuard(const char* name, int category = LC_ALL)
        : m_category(category), m_saved(std::setlocale(category, nullptr)) {
        m_active = std::setlocale(category, name) != nullptr;
    }
    ~TLocaleGuard() { std::setlocale(m_category, m_saved.c_str()); }
    bool Active() const { return m_active; }

private:
    int m_category;
    std::string m_saved;
    bool m_active = false;
};

// Compiles a .po file with msgfmt as the "Kestrova" catalogue of language in folder (the folder
// InitTranslation takes); the tool's result.
inline TToolResult CompileCatalogue(const TTempFolder& folder, const std::string& language,
                                    const std::string& poFile) {
    const std::string messages = language + "/LC_MESSAGES";
    std::filesystem::create_directories(folder.File(messages));
    return RunTool("msgfmt -o " + ShellQuote(folder.File(messages + "/Kestrova.mo")) + " " +
                   ShellQuote(poFile));
}

// Clears LANGUAGE, which gettext prefers to the locale, for one test and restores it after.
class TLanguageGuard {
public:
    TLanguageGuard() {
        const char* language = std::getenv("LANGUAGE");
        m_had = language != nullptr;
        m_saved = language ? language : "";
        unsetenv("LANGUAGE");
    }
    ~TLanguageGuard() {
        if (m_had)
            setenv("LANGUAGE", m_saved.c_str(), 1);
    }
    TLanguageGuard(const TLanguageGuard&) = delete;
    TLanguageGuard& operator=(const TLanguageGuard&) = delete;

private:
    bool m_had = false;
    std::string m_saved;
};

// Skips locally and fails under CI=true when the locale is not installed.
#define KESTROVA_REQUIRE_LOCALE(guard)                                                             \
    if (!(guard).Active()) {                                                                       \
        const char* ci = std::getenv("CI");                                                        \
        if (ci && std::string(ci) == "true")                                                       \
            FAIL() << "locale de_DE.UTF-8 is not installed";                                       \
        GTEST_SKIP() << "locale de_DE.UTF-8 is not installed (scripts/install-deps.sh makes it)";  \
    }

} // namespace kestrova::test
