#pragma once
// TDBPlaylistGenerator: the music scheduler. It makes the playlist of one hour from an hour
// template: items picked from folders under separation rules for tracks, artists and titles,
// week-hour restrictions and attribute filters; specific items; the hour's sub-playlists; openers
// and closers; fixed times. Optional slots only fill the hour up to a target, and unfixed slots
// are shuffled over the unfixed places.
//
// One generator serves a run of consecutive hours: templates, folder contents, item details and
// last uses are loaded once and kept, and every pick moves the last uses on in memory, so that
// separation also holds across the hours of the run. It reads the database through the
// connection's requests and item operations only, and writes nothing.

#include "core/contracts/database.h"
#include "core/contracts/playlist.h"
#include "db/db_types.h"
#include "db/templates/db_template.h"

#include <bitset>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace kestrova {

class IRandomDBTemplateItem;

// The generator's source of chance: its shuffles and choices, and nothing else, draw from it.
class IDBGeneratorRandom {
public:
    virtual ~IDBGeneratorRandom() = default;
    // At the start of every Generate.
    virtual void Reseed() = 0;
    // A uniformly distributed integer from 0 to iRange - 1; iRange is at least 1.
    virtual int32_t Next(int32_t iRange) = 0;
};

// Reseeded from the computer's clock at every Generate.
class TDBGeneratorClockRandom final : public IDBGeneratorRandom {
public:
    void Reseed() override;
    int32_t Next(int32_t iRange) override;

private:
    std::mt19937 m_engine;
};

// One sequence from a fixed seed, which Reseed does not restart: hour after hour of a run draws
// on, as it would from the clock, but the same seed gives the same run.
class TDBGeneratorSeededRandom final : public IDBGeneratorRandom {
public:
    explicit TDBGeneratorSeededRandom(uint32_t iSeed) : m_engine(iSeed) {}
    void Reseed() override {}
    int32_t Next(int32_t iRange) override;

private:
    std::mt19937 m_engine;
};

// The week's hours of an item: cell (weekday - 1) * 24 + hour, weekday 1 = Monday; set = allowed.
using TDBRestrictionGrid = std::bitset<168>;

// One database item seen in some folder.
struct TItemCacheEntry {
    std::string ID;
    TPlaylistItemType ItemType = pitUnknown;
    std::string Title;
    // Loaded on first need.
    std::optional<std::vector<std::string>> Artists;
    std::optional<std::unordered_map<std::string, std::string>> Attributes;
    // The latest use this generator knows of.
    TDateTime LastUse;
    // The database item, loaded on its first pick.
    TRef<IPlaylistItem> Item;
    TDBRestrictionGrid Restrictions = TDBRestrictionGrid().set();
};

// One item within one folder; Penalty -1 = not computed in this Generate.
struct TFolderCacheItemData {
    TItemCacheEntry* Entry = nullptr;
    int32_t Penalty = -1;
};

// One folder: its items, least recently used first, and its configured jingles.
struct TFolderCacheEntry {
    std::string FolderID;
    std::vector<TFolderCacheItemData> Items;
    TRef<IPlaylistItem> Opener;
    TRef<IPlaylistItem> Closer;
};

class TDBPlaylistGenerator {
public:
    // iStartTime is the first hour the caller will generate: uses before it count. Without
    // iRandom the generator draws from the clock-seeded source.
    TDBPlaylistGenerator(const TInstanceRef& iInstance, TDateTime iStartTime,
                         const TRef<IDBConnection>& iConnection,
                         std::unique_ptr<IDBGeneratorRandom> iRandom = nullptr);
    TDBPlaylistGenerator(const TDBPlaylistGenerator&) = delete;
    TDBPlaylistGenerator& operator=(const TDBPlaylistGenerator&) = delete;
    ~TDBPlaylistGenerator();

    // The hour that starts at iSlotTime from the template iTemplateID. oWarnings gets one text
    // per slot left unfilled; optional slots fill up to iTargetDuration seconds. On an exception
    // neither output is set, and the caches keep what was loaded and picked.
    void Generate(const std::string& iTemplateID, TRef<IStrings>& oWarnings,
                  TRef<IPlaylist>& oPlaylist, TTimeValue iTargetDuration, TDateTime iSlotTime);

    // The parts below serve Generate; they are open so that each rule can be checked alone.

    // The cached folder, loaded on its first use.
    TFolderCacheEntry& GetFolderCacheEntry(const std::string& iFolderID);
    // The entry of that ID, made with these values when the ID is new.
    TItemCacheEntry& GetItemCacheEntry(const std::string& iID, TPlaylistItemType iItemType,
                                       const std::string& iTitle, TDateTime iLastUse);
    // None when the ID was never seen.
    TItemCacheEntry* FindItemCacheEntry(const std::string& iID);
    void LoadItemArtists(TItemCacheEntry& ioEntry);
    void LoadItemAttributes(TItemCacheEntry& ioEntry);
    void LoadCachedItem(TItemCacheEntry& ioEntry);
    // The total penalty of the item at time iTime; oTrack gets its track part. Raises
    // EIntOverflow when a step leaves 32 bits. The item's artists must be loaded.
    int32_t CalculatePenalty(const TItemCacheEntry& iEntry, TDateTime iTime, int32_t& oTrack);
    // Whether the item passes the slot's item type, its own restrictions for the hour of iTime
    // and the slot's attribute filters (expanded for iTime); loads the attributes when needed.
    bool ItemMatches(const TRef<IRandomDBTemplateItem>& iSlot, TItemCacheEntry& ioEntry,
                     TDateTime iTime);

    int32_t ArtistSeparation() const { return m_artistSeparation; }
    int32_t ArtistSeparationPenalty() const { return m_artistSeparationPenalty; }
    int32_t TitleSeparation() const { return m_titleSeparation; }
    int32_t TitleSeparationPenalty() const { return m_titleSeparationPenalty; }
    int32_t TrackSeparation() const { return m_trackSeparation; }
    int32_t TrackSeparationPenalty() const { return m_trackSeparationPenalty; }
    TDBSchedulerOptions SchedulerOptions() const { return m_schedulerOptions; }

private:
    struct TSlotList;
    struct TAttributeFilter;
    class TRun;
    friend class TRun;

    TRef<IDBTemplate> GetTemplate(const std::string& iID);
    void LoadLastUse(const std::string& iPath, std::unordered_map<std::string, float>& oMap);
    TRef<IStrings> ReferenceParameters();
    TRef<IPlaylistItem> LoadFolderJingle(const std::string& iFolderID, const std::string& iItemID,
                                         bool iOpener);
    std::vector<TAttributeFilter> ExpandFilters(const TRef<IRandomDBTemplateItem>& iSlot,
                                                TDateTime iTime);
    bool PassesFilters(const std::vector<TAttributeFilter>& iFilters, TItemCacheEntry& ioEntry);
    bool TypeAndHourAllowed(const TRef<IRandomDBTemplateItem>& iSlot,
                            const TItemCacheEntry& iEntry, TDateTime iTime);
    // The slot's item of a random template item; oOpener and oCloser take the folder's jingles
    // when the slot has none.
    TRef<IPlaylistItem> PickRandomItem(const TRef<IRandomDBTemplateItem>& iSlot, TDateTime iTime,
                                       TRef<IPlaylistItem>& ioOpener,
                                       TRef<IPlaylistItem>& ioCloser);

    TInstanceRef m_instance;
    TRef<IDBConnection> m_connection;
    std::unique_ptr<IDBGeneratorRandom> m_random;
    TRef<IStrings> m_subPlaylistNames;
    TDateTime m_referenceTime;
    int32_t m_artistSeparation = 2;
    int32_t m_artistSeparationPenalty = 1;
    int32_t m_titleSeparation = 3;
    int32_t m_titleSeparationPenalty = 1;
    int32_t m_trackSeparation = 3;
    int32_t m_trackSeparationPenalty = 2;
    TDBSchedulerOptions m_schedulerOptions;
    std::vector<TRef<IDBTemplate>> m_templateCache;
    std::vector<std::unique_ptr<TItemCacheEntry>> m_itemCache;
    std::unordered_map<std::string, TItemCacheEntry*> m_itemMap;
    std::vector<std::unique_ptr<TFolderCacheEntry>> m_folderCache;
    // Day numbers in single precision: about 5.6 minutes at today's dates, finer than the whole
    // hours the penalties count.
    std::unordered_map<std::string, float> m_artistLastUse;
    std::unordered_map<std::string, float> m_titleLastUse;
};

} // namespace kestrova
