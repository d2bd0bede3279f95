/*
 * Keeps one folder per directory kind in the configuration and puts it before relative file names;
 * reading and writing use the same category, section and key, so a stored folder is found again.
 */
#include "core/default_directory.h"

#include "core/enum_names.h"
#include "core/paths.h"

namespace kestrova {

namespace {
constexpr const char* kDefaultDirectoriesSection = "DefaultDirectories";
}

std::string GetDefaultDirectory(IConfiguration& config, TDefaultDirectory directory,
                                const std::string& iDefault) {
    return config.ReadString(ccDefaultDirectories, kDefaultDirectoriesSection,
                             DefaultDirectoryToStr(directory), iDefault);
}

void SetDefaultDirectory(IConfiguration& config, TDefaultDirectory directory,
                         const std::string& folder) {
    config.WriteString(ccDefaultDirectories, kDefaultDirectoriesSection,
                       DefaultDirectoryToStr(directory), folder);
}

std::string ResolveInDefaultDirectory(IConfiguration& config, TDefaultDirectory directory,
                                      const std::string& name) {
    // Empty and absolute names come back unchanged, without a look at the configuration.
    if (name.empty() || name.front() == '/')
        return name;
    std::string folder = GetDefaultDirectory(config, directory, "");
    if (folder.empty())
        return name;
    // With the folder /music, the name a.wav becomes /music/a.wav.
    return IncludeTrailingPathDelimiter(folder) + name;
}

} // namespace kestrova
