#pragma once
// The program's version, fixed by the build (the project version in CMake).

#include <string>

namespace kestrova {

// "major.minor"; with withRelease also ".release", with both flags also " Build n".
std::string GetFileVersionText(bool withBuild, bool withRelease);
bool GetFileVersionNumbers(int& oMajor, int& oMinor, int& oRelease, int& oBuild);

// The product's web site; empty while it has none (the about box then shows no homepage button).
inline constexpr const char* kProductHomepage = "";

} // namespace kestrova
