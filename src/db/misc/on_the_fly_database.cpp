/*
 * Keeps a playlist of the audio files below one directory in step with the disk. Connecting fills
 * the list from the cache file, from a folder scan or from both, and then writes the cache again
 * if caching is on. The scan strikes each file it meets off a table of known items, so what is
 * left in the table at the end has vanished from the disk. Browsing, searching and checking saved
 * items come from the base class, which works on the same list.
 */
#include "db/misc/on_the_fly_database.h"

#include "core/contracts/configuration.h"
#include "core/contracts/factory.h"
#include "core/contracts/logger.h"
#include "core/contracts/playlist_item_kinds.h"
#include "core/format.h"
#include "core/paths.h"
#include "core/text_compare.h"
#include "core/translate.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <unordered_set>

namespace kestrova {

KESTROVA_CLASS_IMPL(TOnTheFlyDatabase)

namespace {

// One directory entry after links are resolved, so a link to a folder counts as a folder here.
struct TOnTheFlyEntry {
    std::string Name;
    bool Folder = false;
};

// Every folder and regular file but "." and "..", links followed, in name order without regard
// to case; names that differ only in case (two files on Linux) keep a fixed order. Pipes,
// sockets and devices are left out: opening a pipe to read its tags would wait for a writer. A
// folder that cannot be read has no entries.
std::vector<TOnTheFlyEntry> ReadOnTheFlyFolder(const std::string& iPrefix) {
    std::vector<TOnTheFlyEntry> entries;
    // The handle closes on return, before ScanFolder descends, so a deep tree does not hold one
    // open directory per level.
    std::unique_ptr<DIR, int (*)(DIR*)> folder(opendir(iPrefix.c_str()), &closedir);
    if (!folder)
        return entries;
    while (const dirent* entry = readdir(folder.get())) {
        std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        unsigned char type = entry->d_type;
        // Some file systems report no type, and a link reports only that it is one; stat follows
        // the link and settles both. A dangling link makes stat fail, stays DT_UNKNOWN and is left
        // out.
        if (type == DT_LNK || type == DT_UNKNOWN) {
            struct stat info {};
            type = stat((iPrefix + name).c_str(), &info) != 0 ? DT_UNKNOWN
                   : S_ISDIR(info.st_mode)                    ? DT_DIR
                   : S_ISREG(info.st_mode)                    ? DT_REG
                                                              : DT_UNKNOWN;
        }
        if (type == DT_DIR || type == DT_REG)
            entries.push_back({std::move(name), type == DT_DIR});
    }
    std::sort(entries.begin(), entries.end(), [](const TOnTheFlyEntry& a, const TOnTheFlyEntry& b) {
        const int order = CompareText(a.Name, b.Name);
        // The exact comparison breaks ties: "A.mp3" and "a.mp3" compare equal without case, and
        // then "A.mp3" comes first by byte value. Without it their order could change from scan to
        // scan.
        return order != 0 ? order < 0 : a.Name < b.Name;
    });
    return entries;
}

// Applied only to files that are new to the list. Items that are already known keep their data and
// are not imported again.
constexpr TFileImportTasks kOnTheFlyImportTasks{fitKMD,   fitTags,    fitNativeTags,    fitDuration,
                                                fitTilde, fitAutoCue, fitDatabaseLookup};

} // namespace

// The state of one Rescan, passed down the recursion. Known holds bare pointers, which stay valid
// because the playlist keeps its items until the scan is over.
struct TOnTheFlyDatabase::TScan {
    // The items of files not met yet, by exact file name (two names that differ in case are two
    // files here).
    std::unordered_map<std::string, IPlaylistItem*> Known;
    std::unordered_set<std::string> Extensions;         // folded, with the dot
    std::vector<std::pair<uint64_t, uint64_t>> Folders; // device and inode of the open levels
    TRef<ILogger> Logger;
    IFactory* Factory = nullptr;
};

std::string TOnTheFlyDatabase::GetClassDescription() {
    return _("On The Fly");
}

// The base class stamps this text on each copy it hands out, so copies taken before a change of
// directory carry a different ID from later ones.
std::string TOnTheFlyDatabase::GetUniqueID() {
    return "OnTheFly: " + GetDirectory();
}

// Updating items is offered only with the cache on, since without it a change would be lost at the
// next connect, which clears the list and scans afresh.
TDatabaseCapabilities TOnTheFlyDatabase::GetCapabilities() {
    return GetCached() ? TDatabaseCapabilities{dcUpdateItem} : TDatabaseCapabilities{};
}

void TOnTheFlyDatabase::SetDirectory(const std::string& iValue) {
    LockedSetString(m_directory, iValue, cdDBConnectionDetails);
}

void TOnTheFlyDatabase::SetCached(bool iValue) {
    LockedSetBoolean(m_cached, iValue, cdDBConnectionDetails);
}

void TOnTheFlyDatabase::SetAutoRescan(bool iValue) {
    LockedSetBoolean(m_autoRescan, iValue, cdDBOther);
}

// The defaults for the two switches equal the member initialisers, so a section without these keys
// behaves like a newly made database.
void TOnTheFlyDatabase::DoLoadConfig(S iCategory, S iSection) {
    TPlaylistDatabase::DoLoadConfig(iCategory, iSection);
    m_directory = Config()->ReadString(iCategory, iSection, "Directory", "");
    m_cached = Config()->ReadOnOff(iCategory, iSection, "Cached", true);
    m_autoRescan = Config()->ReadOnOff(iCategory, iSection, "AutoRescan", true);
}

void TOnTheFlyDatabase::DoSaveConfig(S iCategory, S iSection) {
    TPlaylistDatabase::DoSaveConfig(iCategory, iSection);
    Config()->WriteString(iCategory, iSection, "Directory", m_directory);
    Config()->WriteOnOff(iCategory, iSection, "Cached", m_cached);
    Config()->WriteOnOff(iCategory, iSection, "AutoRescan", m_autoRescan);
}

std::string TOnTheFlyDatabase::DoGetCaption() {
    const std::string custom = GetCustomCaption();
    return custom.empty() ? GetDirectory() + " (on the fly)" : custom;
}

std::string TOnTheFlyDatabase::CacheFileName() const {
    return IncludeTrailingPathDelimiter(m_directory) + kCacheFileName;
}

// There are three ways to fill the list: scan only when not cached, load the cache and perhaps
// rescan, or scan because there is no cache yet. The list is cleared first, so a missing directory
// setting leaves it empty and not filled with old items.
void TOnTheFlyDatabase::DoConnect() {
    Items()->Clear();
    if (m_directory.empty())
        throw Exception(_("Directory not set."));
    // Returns before the cache code, so with Cached off no cache file is read or written.
    if (!m_cached) {
        Rescan();
        return;
    }
    std::error_code error;
    // The overload with an error code does not throw: a cache file that is missing or cannot be
    // examined simply leads to a full scan.
    if (std::filesystem::is_regular_file(CacheFileName(), error)) {
        Items()->LoadFromFile(CacheFileName());
        if (m_autoRescan)
            Rescan();
    } else {
        Rescan();
    }
    WriteCacheAtConnect();
}

void TOnTheFlyDatabase::WriteCacheAtConnect() {
    try {
        Items()->SaveToFile(CacheFileName());
    } catch (const std::exception& e) {
        Instance()->GetLogger()->SystemLog(
            lcWarning, Format(_("Error writing cache file %s: %s"), CacheFileName(), e.what()));
    }
}

// The base class checks and stores the item first; if it refuses, the exception skips the write
// and the cache file stays as it was.
void TOnTheFlyDatabase::DoSavePlaylistItem(const TRef<IPlaylistItem>& iItem) {
    TPlaylistDatabase::DoSavePlaylistItem(iItem);
    if (m_cached)
        Items()->SaveToFile(CacheFileName());
}

// Works in three steps: index the present items by file name, let ScanFolder strike off those
// found and append new ones, then delete the rest. With a, b, a, c in the list and a, b, d on
// disk, the second a is dropped at once, d is appended, c stays in Known, and the result is a, b,
// d.
void TOnTheFlyDatabase::Rescan() {
    TUpdateBracket bracket(this);
    const TRef<IPlaylist>& items = Items();
    TUpdateBracket itemsBracket(items.get());
    TScan scan;
    scan.Logger = Instance()->GetLogger();
    scan.Factory = Instance()->GetFactory();
    if (TRef<IStrings> extensions = Instance()->GetSupportedFileExtensions())
        for (int32_t i = 0; i < extensions->GetCount(); ++i)
            scan.Extensions.insert(FoldText(extensions->GetItem(i)));
    // A file listed twice in the cache keeps its first item; the others go with the missing.
    std::unordered_set<IPlaylistItem*> dropped;
    const int32_t count = items->GetCount();
    scan.Known.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        TRef<IPlaylistItem> item = items->GetItem(i);
        const std::string name = PlaylistDatabaseFileName(item);
        // emplace fails when the name is already there, which marks this item as the duplicate.
        // Items without a file name enter neither table and so stay in the list.
        if (!name.empty() && !scan.Known.emplace(name, item.get()).second)
            dropped.insert(item.get());
    }

    ScanFolder(scan, m_directory);

    // Whatever the scan did not erase from Known has no matching file any more.
    for (const auto& [name, item] : scan.Known)
        dropped.insert(item);
    if (dropped.empty())
        return;
    // Runs backwards so that a deletion does not shift the positions still to be visited. It
    // starts at the count taken before the scan, because the items appended since then are new and
    // never in the dropped set.
    for (int32_t i = count - 1; i >= 0; --i)
        if (dropped.count(items->GetItem(i).get()))
            items->Delete(i);
}

void TOnTheFlyDatabase::ScanFolder(TScan& ioScan, const std::string& iFolder) {
    struct stat info {};
    if (stat(iFolder.c_str(), &info) != 0)
        return;
    // Device and inode identify a folder whatever path led to it. Only the levels now open are
    // compared, so a link back to a parent is refused, while two links to one folder side by side
    // are both scanned.
    const std::pair<uint64_t, uint64_t> key(info.st_dev, info.st_ino);
    // The size test counts the top folder as well: with 64 levels open, the next one is refused
    // with the same warning as a loop.
    if (ioScan.Folders.size() >= kMaxScanDepth ||
        std::find(ioScan.Folders.begin(), ioScan.Folders.end(), key) != ioScan.Folders.end()) {
        ioScan.Logger->SystemLog(lcWarning, Format(_("Folder loop at %s"), iFolder));
        return;
    }
    const std::string prefix = IncludeTrailingPathDelimiter(iFolder);
    const std::vector<TOnTheFlyEntry> entries = ReadOnTheFlyFolder(prefix);
    ioScan.Folders.push_back(key);
    for (const TOnTheFlyEntry& entry : entries) {
        const std::string path = prefix + entry.Name;
        if (entry.Folder) {
            ScanFolder(ioScan, path);
            continue;
        }
        // Both sides are folded, so "Song.MP3" matches a supported ".mp3".
        if (!ioScan.Extensions.count(FoldText(ExtractFileExt(entry.Name))))
            continue;
        // Erasing does two jobs: it tells that the file is already in the list, and it saves the
        // item from the deletion at the end of Rescan. The match is on the exact path, so a tree
        // moved to another directory is imported anew.
        if (ioScan.Known.erase(path) != 0)
            continue;
        ioScan.Logger->SystemLog(lcStatus, Format(_("Adding to database: %s"), entry.Name));
        try {
            TRef<IFilePlaylistItem> item =
                ioScan.Factory->CreateFilePlaylistItem(path, kOnTheFlyImportTasks);
            if (item)
                Items()->Add(IBaseList::TItem(item.get()));
        } catch (const std::exception&) {
            // A file the program cannot make an item of is not offered.
        }
    }
    // Closes this level again; otherwise a sibling that links to the same folder would be reported
    // as a loop.
    ioScan.Folders.pop_back();
}

} // namespace kestrova
