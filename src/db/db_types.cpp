/*
 * Implements helpers shared by the database code: names and captions, option sets, the schema
 * version check, the weekly template grid and the rewriting of file paths. Option names come from
 * tables indexed by the enumeration value, and loading and saving walk the same table, so both use
 * the same keys. MapItemPaths and MapPlaylistPaths call each other to reach items nested in
 * containers.
 */
#include "db/db_types.h"

#include "core/contracts/playlist.h"
#include "core/contracts/playlist_item_kinds.h"
#include "core/enum_table.h"
#include "core/format.h"
#include "core/interface_cast.h"
#include "core/observable.h"
#include "core/translate.h"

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
    // Reached for a value outside the enumeration; DBUserLevelRoleName then answers the bare
    // prefix.
    return {};
}

std::string DBUserLevelRoleName(TDBUserLevel iLevel) {
    std::string name = DBUserLevelName(iLevel);
    // The parameter is unsigned char because tolower is undefined for most negative values.
    // ulFolderManager gives "kestrova_foldermanager".
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return "kestrova_" + name;
}

namespace {

struct TDBOptionEntry {
    const char* Name;
    const char* Caption;
};

// The position is the TDBOption value, so the entries must follow the order of the enumeration.
// The names are keys in stored settings: renaming one makes its saved value unreachable. N_ marks
// a caption for translation, and _ translates it when it is asked for.
constexpr std::array<TDBOptionEntry, 5> kDBOptionEntries = {{
    {"ManagementLogin", N_("Management software requires login")},
    {"DatabaseButtonInPlayoutWindow", N_("Show Database button in playout window")},
    {"UseExternalIDs", N_("Use external IDs for import and export")},
    {"ImportVoiceTracks", N_("Import new voice tracks recorded in the playlist editor")},
    {"ImportVoiceTracksPlayout", N_("Import new voice tracks recorded in the playout window")},
}};

constexpr std::array<TDBOptionEntry, 2> kDBSchedulerOptionEntries = {{
    {"ErrorWhenMissing", N_("Abort scheduling when no matching item can be found for a slot")},
    {"NoErrorsIfOptional", N_("Suppress errors and warnings for optional items")},
}};

template <size_t N>
const TDBOptionEntry* DBOptionEntry(const std::array<TDBOptionEntry, N>& iTable, size_t iIndex) {
    return iIndex < N ? &iTable[iIndex] : nullptr;
}

} // namespace

std::string DBOptionName(TDBOption iOption) {
    const TDBOptionEntry* entry = DBOptionEntry(kDBOptionEntries, iOption);
    return entry ? entry->Name : std::string();
}

std::string GetDBOptionCaption(TDBOption iOption) {
    const TDBOptionEntry* entry = DBOptionEntry(kDBOptionEntries, iOption);
    return entry ? _(entry->Caption) : "???";
}

TDBOptions LoadDBOptions(const TRef<IConfiguration>& iConfig, const std::string& iCategory,
                         const std::string& iSection, TDBOptions iDefaults) {
    TDBOptions result;
    for (size_t i = 0; i < kDBOptionEntries.size(); ++i) {
        const auto option = static_cast<TDBOption>(i);
        if (iConfig->ReadOnOff(iCategory, iSection, DBOptionName(option), iDefaults.Contains(option)))
            result.Include(option);
    }
    return result;
}

void SaveDBOptions(const TRef<IConfiguration>& iConfig, const std::string& iCategory,
                   const std::string& iSection, TDBOptions iOptions) {
    for (size_t i = 0; i < kDBOptionEntries.size(); ++i) {
        const auto option = static_cast<TDBOption>(i);
        // Options that are off are written too, or the next load would take its default for them.
        iConfig->WriteOnOff(iCategory, iSection, DBOptionName(option), iOptions.Contains(option));
    }
}

std::string GetDBSchedulerOptionName(TDBSchedulerOption iOption) {
    const TDBOptionEntry* entry = DBOptionEntry(kDBSchedulerOptionEntries, iOption);
    return entry ? entry->Name : std::string();
}

std::string GetDBSchedulerOptionCaption(TDBSchedulerOption iOption) {
    const TDBOptionEntry* entry = DBOptionEntry(kDBSchedulerOptionEntries, iOption);
    return entry ? _(entry->Caption) : "???";
}

void ReadTemplateAssignments(const TRef<IPersistentArray>& iDocument,
                             TTemplateAssignmentGrid& oGrid) {
    // Cleared first, so a grid used before keeps no old cells, even when the document is null.
    for (auto& day : oGrid)
        day.fill(std::string());
    if (!iDocument)
        return;
    for (int32_t i = 0; i < iDocument->GetCount(); ++i) {
        TRef<IPersistentStorage> element = iDocument->GetItem(i);
        if (!element || element->GetType() != ptObject)
            continue;
        TRef<IPersistentObject> entry = element->AsObject();
        // Both defaults lie outside the accepted ranges, so an element lacking either number is
        // skipped below. Day 7, hour 23 goes to [6][23]; of two elements for one cell, the later
        // wins.
        const int64_t day = entry->FindInteger("Day", 0);
        const int64_t hour = entry->FindInteger("Hour", -1);
        if (day < 1 || day > 7 || hour < 0 || hour > 23)
            continue;
        oGrid[static_cast<size_t>(day - 1)][static_cast<size_t>(hour)] =
            entry->FindString("Template", "");
    }
}

// With DBSchemaVersion at 19, version 18 asks for a newer database and 20 for newer software; 19
// passes.
void CheckDBSchemaVersion(int32_t iVersion) {
    if (iVersion < DBSchemaVersion)
        throw ESchemaVersion(
            Format(_("Invalid schema version (found %d, need %d). Please upgrade your database."),
                   iVersion, DBSchemaVersion));
    if (iVersion > DBSchemaVersion)
        throw ESchemaVersion(
            Format(_("Invalid schema version (found %d, need %d). Please upgrade the Kestrova "
                     "software on this computer."),
                   iVersion, DBSchemaVersion));
}

std::string MapPathPrefix(const std::string& iPath, const TRef<IStrings>& iMap) {
    for (int32_t i = 0, count = iMap->GetCount(); i < count; ++i) {
        const std::string name = iMap->GetName(i);
        if (name.empty() || iPath.compare(0, name.size(), name) != 0)
            continue;
        std::string rest = iPath.substr(name.size());
        // A location of the database may come from a station that writes "\" between folders.
        if (name.starts_with(kStoragePrefixScheme))
            std::replace(rest.begin(), rest.end(), '\\', '/');
        return iMap->GetValueFromIndex(i) + rest;
    }
    return iPath;
}

namespace {

// A null playlist is passed over, so callers hand on what a container or region answers without
// testing it.
void MapPlaylistPaths(const TRef<IPlaylist>& iPlaylist, const TRef<IStrings>& iMap) {
    if (!iPlaylist)
        return;
    TUpdateBracket<IPlaylist> lock(iPlaylist.get());
    for (int32_t i = 0, count = iPlaylist->GetCount(); i < count; ++i)
        MapItemPaths(iPlaylist->GetItem(i), iMap);
}

} // namespace

void MapItemPaths(const TRef<IPlaylistItem>& iItem, const TRef<IStrings>& iMap) {
    // The three tests are independent, so an item that supports several of the interfaces has each
    // of those parts mapped.
    if (TRef<IFilePlaylistItem> file = Supports<IFilePlaylistItem>(iItem))
        file->SetFilename(MapPathPrefix(file->GetFilename(), iMap));
    if (TRef<IContainerPlaylistItem> container = Supports<IContainerPlaylistItem>(iItem))
        MapPlaylistPaths(container->GetPlaylist(), iMap);
    // Regions 1 to 255 are visited; region 0 is not reached through this branch.
    if (TRef<IRegionContainerPlaylistItem> regions = Supports<IRegionContainerPlaylistItem>(iItem))
        for (int region = 1; region <= 255; ++region)
            if (regions->HasContent(static_cast<TRegion>(region)))
                MapPlaylistPaths(regions->GetContent(static_cast<TRegion>(region)), iMap);
}

} // namespace kestrova
