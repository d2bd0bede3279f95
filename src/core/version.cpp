/*
 * Gives the version constants as text or as numbers; the build number shows only together with the
 * release, so withBuild alone changes nothing: "2.1", "2.1.3" or "2.1.3 Build 45".
 */
#include "core/version.h"

#include "core/format.h"
#include "core/version_constants.h"

namespace kestrova {

std::string GetFileVersionText(bool withBuild, bool withRelease) {
    std::string text = Format("%d.%d", kVersionMajor, kVersionMinor);
    if (withRelease) {
        text += Format(".%d", kVersionRelease);
        if (withBuild)
            text += Format(" Build %d", kVersionBuild);
    }
    return text;
}

bool GetFileVersionNumbers(int& oMajor, int& oMinor, int& oRelease, int& oBuild) {
    oMajor = kVersionMajor;
    oMinor = kVersionMinor;
    oRelease = kVersionRelease;
    oBuild = kVersionBuild;
    return true;
}

} // namespace kestrova
