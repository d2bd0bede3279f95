#pragma once
// Switches the process locale (numbers and messages) for one test and restores it after.

#include "core/translate.h"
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

// A German catalogue in use for one scope: compiled, LANGUAGE cleared and the messages locale
// de_DE.UTF-8, all restored after. Declare it through KESTROVA_USE_GERMAN_CATALOGUE, which
// takes the test program's data/kestrova_de.po and checks what it needs.
class TGermanCatalogue {
public:
    explicit TGermanCatalogue(const std::string& poFile)
        : m_compiled(CompileCatalogue(m_folder, "de", poFile).exitCode == 0),
          m_locale("de_DE.UTF-8", LC_MESSAGES) {
        if (m_compiled && m_locale.Active()) InitTranslation(m_folder.Path());
    }
    bool Compiled() const { return m_compiled; }
    const TLocaleGuard& Locale() const { return m_locale; }

private:
    TTempFolder m_folder;
    bool m_compiled;
    TLanguageGuard m_language;
    TLocaleGuard m_locale;
};

// Skips without msgfmt or the German locale (fails under CI=true); fails when the catalogue
// does not compile.
#define KESTROVA_USE_GERMAN_CATALOGUE(name)                                                        \
    KESTROVA_REQUIRE_TOOL("msgfmt");                                                               \
    ::kestrova::test::TGermanCatalogue name(KESTROVA_TEST_DATA_DIR "/kestrova_de.po");             \
    ASSERT_TRUE((name).Compiled()) << "msgfmt failed";                                             \
    KESTROVA_REQUIRE_LOCALE((name).Locale())

} // namespace kestrova::test
