#pragma once
// TOnTheFlyDatabase: the audio files of a folder tree as a database, for a station without a
// music database server. The connect scans the tree (or loads the cache file the last connect
// wrote into the folder and, with AutoRescan, brings it in line with the disk); the items stay in
// memory until the disconnect.

#include "db/misc/playlist_database.h"

#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kestrova {

class IOnTheFlyDatabase : public virtual IDatabase {
public:
    KESTROVA_INTERFACE("{C02E8D34-4046-4B02-8DAD-7EF3C8DAFF5B}");
    virtual std::string GetDirectory() = 0;
    virtual void SetDirectory(const std::string& iValue) = 0;
    virtual bool GetCached() = 0;
    virtual void SetCached(bool iValue) = 0;
    virtual bool GetAutoRescan() = 0;
    virtual void SetAutoRescan(bool iValue) = 0;
};

class TOnTheFlyDatabase : public TPlaylistDatabase, public virtual IOnTheFlyDatabase {
    KESTROVA_CLASS(TOnTheFlyDatabase)
public:
    using TPlaylistDatabase::TPlaylistDatabase;
    static std::string GetClassID() { return "OnTheFly"; }
    static std::string GetClassDescription();

    // The cache file's name inside Directory.
    static constexpr const char* kCacheFileName = "OnTheFlyCache.kvp";
    // Folders nested deeper than this are not scanned (the rule of the playlist's folder insert).
    static constexpr size_t kMaxScanDepth = 64;

    std::string GetUniqueID() override;
    TDatabaseCapabilities GetCapabilities() override;

    std::string GetDirectory() override { return LockedGetString(m_directory); }
    void SetDirectory(const std::string& iValue) override;
    bool GetCached() override { return LockedGetBoolean(m_cached); }
    void SetCached(bool iValue) override;
    bool GetAutoRescan() override { return LockedGetBoolean(m_autoRescan); }
    void SetAutoRescan(bool iValue) override;

    // Connect thread, under the lock: brings Items in line with the files on disk. Items of
    // files still there keep their place and data; new files are appended in scan order.
    void Rescan();

protected:
    void DoLoadConfig(S iCategory, S iSection) override;
    void DoSaveConfig(S iCategory, S iSection) override;
    std::string DoGetCaption() override;
    void DoConnect() override;
    // Then writes the cache when Cached; a failed write raises, the item stays changed in memory.
    void DoSavePlaylistItem(const TRef<IPlaylistItem>& iItem) override;

private:
    struct TScan;
    // One folder, depth first, entries in name order without regard to case.
    void ScanFolder(TScan& ioScan, const std::string& iFolder);
    std::string CacheFileName() const;
    // Logs a failure as a warning: the items are there, only the next connect scans again.
    void WriteCacheAtConnect();

    std::string m_directory;
    bool m_cached = true;
    bool m_autoRescan = true;
};

} // namespace kestrova
