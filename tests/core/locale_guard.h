#pragma once
// Switches the process locale (numbers and messages) for one test and restores it after.

#include "support/test_files.h"

#include <clocale>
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

// Skips locally and fails under CI=true when the locale is not installed.
#define KESTROVA_REQUIRE_LOCALE(guard)                                                             \
    if (!(guard).Active()) {                                                                       \
        const char* ci = std::getenv("CI");                                                        \
        if (ci && std::string(ci) == "true")                                                       \
            FAIL() << "locale de_DE.UTF-8 is not installed";                                       \
        GTEST_SKIP() << "locale de_DE.UTF-8 is not installed (scripts/install-deps.sh makes it)";  \
    }

} // namespace kestrova::test
