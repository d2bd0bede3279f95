#include "db/db_types.h"

#include <algorithm>
#include <cctype>

namespace kestrova {

std::string DBUserLevelName(TDBUserLevel iLevel) {
    switch (iLevel) {
    case ulReadOnly:
        return "ReadOnly";
    case ulStudio:
        return "Studio";
    case ulDJ:
        return "DJ";
    case ulFolderManager:
        return "FolderManager";
    case ulManager:
        return "Manager";
    case ulAdmin:
        return "Admin";
    }
    return {};
}

std::string DBUserLevelRoleName(TDBUserLevel iLevel) {
    std::string name = DBUserLevelName(iLevel);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return "kestrova_" + name;
}

} // namespace kestrova
