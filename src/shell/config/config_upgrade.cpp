/*
 * Finds the folders of older versions, chooses the files to take over and copies them below a new
 * root. ChooseUpgradeFiles first picks files by name from a walk through the source and then adds
 * the database files that config/database.ini names. Its result is a list of relative paths, which
 * CopyUpgradeFiles appends to both the source and the root, so the folder structure is kept. File
 * system errors are collected in error codes; while copying, they become a question to the user.
 */
#include "shell/config/config_upgrade.h"

#include "core/auto_save_mem_ini_file.h"
#include "core/dummy_progress_indicator.h"
#include "core/format.h"
#include "core/translate.h"

#include <algorithm>
#include <filesystem>
#include <regex>
#include <set>
#include <system_error>

namespace kestrova {

namespace fs = std::filesystem;

namespace {

const char* const kUpgradeDataFolderPrefix = "$DATAFOLDER";

std::string UpgradeWithSlash(std::string path) {
    if (!path.empty() && path.back() != '/')
        path += '/';
    return path;
}

// A relative path with "/" between levels and no "." or ".." left; empty when it is absolute or
// climbs above its base.
std::string UpgradeContainedPath(std::string path) {
    // Backslashes are turned first, since outside Windows std::filesystem takes them for ordinary
    // characters. "sub\..\db\a.dat" becomes "sub/../db/a.dat" and then "db/a.dat".
    std::replace(path.begin(), path.end(), '\\', '/');
    const fs::path normal = fs::path(path).lexically_normal();
    // The root name is tested separately because on Windows a path such as "C:a.dat" has a drive
    // but does not count as absolute.
    if (normal.empty() || normal.is_absolute() || normal.has_root_name())
        return {};
    const std::string text = normal.generic_string();
    // After normalising, a ".." that is left stands at the front, so looking at the start is
    // enough: "a/../../b" becomes "../b" and is refused. A trailing slash names a folder, not a
    // file.
    if (text == "." || text == ".." || text.rfind("../", 0) == 0 || text.back() == '/')
        return {};
    return text;
}

// Below config/ any depth passes, while the standard files must lie directly in the source folder.
// Case is ignored for the numbered ones, so "Standard12.KVP" passes; "standard.kvt" has to match
// exactly.
bool UpgradeChosenName(const std::string& relative) {
    static const std::regex kUpgradeStandardFiles("^standard\\d+\\.kv[pe]$",
                                                  std::regex::icase);
    if (relative.rfind("config/", 0) == 0)
        return true;
    return relative == "standard.kvt" || std::regex_search(relative, kUpgradeStandardFiles);
}

} // namespace

std::vector<TOldVersionFolder> FindOldVersionFolders(const std::string& baseFolder,
                                                     const std::string& currentRoot) {
    static const std::regex kUpgradeVersionName("^\\d+\\.\\d+");
    std::vector<TOldVersionFolder> result;
    std::error_code ec;
    // Canonical paths let two spellings of one folder compare equal. If this comes out empty, no
    // folder is left out as the current one.
    const fs::path current = fs::weakly_canonical(currentRoot, ec);
    // A base folder that cannot be opened gives an empty result instead of an exception.
    for (fs::directory_iterator it(baseFolder, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_directory(ec))
            continue;
        const std::string name = it->path().filename().string();
        if (!std::regex_search(name, kUpgradeVersionName))
            continue;
        std::error_code ec2;
        if (!current.empty() && fs::weakly_canonical(it->path(), ec2) == current)
            continue;
        result.push_back({name, UpgradeWithSlash(it->path().string())});
    }
    // Names are compared as text, so "10.0" comes before "4.2".
    std::sort(result.begin(), result.end(),
              [](const TOldVersionFolder& a, const TOldVersionFolder& b) { return a.Name < b.Name; });
    return result;
}

TUpgradeFileChoice ChooseUpgradeFiles(const std::string& sourceFolder) {
    TUpgradeFileChoice choice;
    std::set<std::string> seen;
    // A database file below config/ turns up in the walk and again in the database list; the set
    // keeps its second entry out.
    auto add = [&](const std::string& relative) {
        if (seen.insert(relative).second)
            choice.Files.push_back(relative);
    };
    const fs::path source(sourceFolder);
    std::error_code ec;
    std::vector<std::string> found;
    for (fs::recursive_directory_iterator it(source, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec))
            found.push_back(it->path().lexically_relative(source).generic_string());
    // A directory walk has no specified order; sorting makes the result repeatable.
    std::sort(found.begin(), found.end());
    for (const std::string& relative : found)
        if (UpgradeChosenName(relative))
            add(relative);

    TAutoSaveMemIniFile databases(UpgradeWithSlash(sourceFolder) + "config/database.ini");
    // Sections are read from Database0 upwards until one has no Type. After Database0 and
    // Database1, a Database3 would not be reached.
    for (int i = 0;; ++i) {
        const std::string section = Format("Database%d", i);
        std::string type;
        if (!databases.ReadValue(section, "Type", type))
            break;
        std::string fileName;
        if (type != "KestrovaDBLite" || !databases.ReadValue(section, "Filename", fileName))
            continue;
        const size_t prefix = std::string(kUpgradeDataFolderPrefix).size();
        // The prefix must be followed by a separator: "$DATAFOLDER\db\a.dat" goes on as
        // "db\a.dat", while "$DATAFOLDERS/a.dat" is passed over. Names passed over here do not
        // appear in Refused.
        if (fileName.rfind(kUpgradeDataFolderPrefix, 0) != 0 || fileName.size() <= prefix ||
            (fileName[prefix] != '\\' && fileName[prefix] != '/'))
            continue;
        const std::string relative = UpgradeContainedPath(fileName.substr(prefix + 1));
        if (relative.empty())
            choice.Refused.push_back(fileName);
        else
            add(relative);
    }
    // The list was opened just for reading, so there is nothing to write back into the source
    // folder.
    databases.DiscardChanges();
    return choice;
}

bool CopyUpgradeFiles(const std::string& sourceFolder, const std::string& rootFolder,
                      const std::vector<std::string>& files, IProgressIndicator& progress) {
    progress.SetMax(static_cast<int32_t>(files.size()));
    for (const std::string& relative : files) {
        const fs::path from = fs::path(UpgradeWithSlash(sourceFolder) + relative);
        const fs::path to = fs::path(UpgradeWithSlash(rootFolder) + relative);
        progress.SetCurrentItem(relative);
        // Repeats the same file until it is copied or skipped; an answer other than abort or skip
        // means another try. Files copied before an abort stay in place.
        for (;;) {
            std::error_code ec;
            fs::create_directories(to.parent_path(), ec);
            if (!ec)
                fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
            if (!ec)
                break;
            const TSkipRetryAbort answer = progress.SkipRetryAbort(
                Format(_("Error copying %s to %s: %s"), from.string(), to.string(), ec.message()));
            if (answer == srtAbort)
                return false;
            if (answer == srtSkip)
                break;
        }
        // Skipped files count as a step too, so the progress still reaches its maximum.
        progress.StepIt();
    }
    return true;
}

} // namespace kestrova
