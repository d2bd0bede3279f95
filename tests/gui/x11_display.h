#pragma once
// Whether the X server of the clipboard tests runs; empty when it does.

#include <string>

namespace kestrova::test {
extern std::string g_noDisplayReason;
} // namespace kestrova::test
