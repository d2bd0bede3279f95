#pragma once
// The clipboard tests' view from outside: another program (xclip) reading the X clipboard
// while this process, its owner, answers it.

#include "support/test_files.h"

#include <gtest/gtest.h>

#include <string>

namespace kestrova::test {

// Why the X clipboard cannot be read here (no X server, no xclip); empty when it can.
std::string X11ClipboardMissing();
// What xclip reads from the clipboard for target ("" for the default text).
std::string ReadWithXclip(const std::string& target);

} // namespace kestrova::test

// In SetUp: skips the test without an X clipboard, and fails it under CI.
#define KESTROVA_REQUIRE_X11_CLIPBOARD()                                                           \
    do {                                                                                           \
        const std::string missing_ = ::kestrova::test::X11ClipboardMissing();                     \
        if (!missing_.empty()) {                                                                   \
            if (::kestrova::test::UnderCI())                                                       \
                FAIL() << missing_;                                                                \
            GTEST_SKIP() << missing_;                                                              \
        }                                                                                          \
    } while (0)
