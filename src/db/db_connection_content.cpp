// The connection's content operations that read: items, the playlists of hour slots, hour
// templates and the sub-playlists, and the generation of one hour.
#include "core/container_items.h"
#include "core/contracts/factory.h"
#include "core/contracts/playlist_item_kinds.h"
#include "core/format.h"
#include "core/interface_cast.h"
#include "core/persistent_storage.h"
#include "core/strings_adapter.h"
#include "core/time_text.h"
#include "core/translate.h"
#include "db/db_connection.h"
#include "db/generator/db_playlist_generator.h"
#include "db/templates/db_template.h"

namespace kestrova {

namespace {

// Sub-playlist 0 is the master playlist that the base class supplies, so these categories run from
// 1 to 64 and the offline list has 65 entries.
constexpr int32_t kOfflineSubPlaylistCategories = 64;
constexpr int32_t kOfflineSubPlaylistSeconds = 3600;

} // namespace

// The cast yields null for an item that is not a file item, so other kinds pass through unchanged.
void MapFileItemPath(const TRef<IPlaylistItem>& iItem, const TRef<IStrings>& iMap) {
    if (TRef<IFilePlaylistItem> file = Supports<IFilePlaylistItem>(iItem))
        file->SetFilename(MapPathPrefix(file->GetFilename(), iMap));
}

// An item without a database ID stays unlinked, because a link without an ID would not lead to any
// stored item.
void LinkItemToDatabase(const TRef<IPlaylistItem>& iItem, const std::string& iUniqueID) {
    if (!iItem->GetDatabaseID().empty())
        iItem->SetDatabase(iUniqueID);
}

// Takes no bracket and makes no connection check of its own; CreatePlaylistItemEx does both before
// it calls this.
TRef<IPlaylistItem> TBaseDBConnection::ReadPlaylistItem(const std::string& iID, bool iExternal) {
    TRef<IStrings> parameters;
    // Both kinds of ID use the same route. Only the extra parameter externalid=1 tells the backend
    // to read the ID as an external one; otherwise the parameters stay null.
    if (iExternal) {
        parameters = TStringsAdapter::Create();
        parameters->AddValue("externalid", "1");
    }
    TRef<IPersistentStorage> answer = ProcessRequest("GET", "/items/" + iID, nullptr, parameters);
    // An ID that reaches another route answers something else than an item.
    if (!answer || answer->GetType() != ptObject)
        throw EInvalidItem(Format(_("Invalid item ID: %s"), iID));
    TRef<IPersistentObject> document = answer->AsObject();
    TRef<IPlaylistItem> item =
        Instance()->GetFactory()->CreatePlaylistItemFromPersistentObject(document);
    // The factory chooses the class from the document and gives null when it has none for it, so
    // the error names the document's "Class" value.
    if (!item)
        throw Exception(
            Format(_("Invalid PlaylistItem Class: %s"), document->FindString("Class", "")));
    // Set without testing the item's ID, unlike in FetchPlaylist, since this item was just read
    // from this database.
    item->SetDatabase(GetUniqueID());
    TRef<IStrings> localPaths = CopyOf(m_localPathMap);
    MapItemPaths(item, localPaths);
    return item;
}

TRef<IPlaylistItem> TBaseDBConnection::CreatePlaylistItemEx(const std::string& iID,
                                                            bool iExternal) {
    TUpdateBracket bracket(this);
    CheckConnected();
    return ReadPlaylistItem(iID, iExternal);
}

TRef<IPlaylistItem> TBaseDBConnection::DoCreatePlaylistItem(const std::string& iID) {
    return ReadPlaylistItem(iID, false);
}

// Only the date and hour of the slot reach the request: 5 March 2024 14:25 with sub-playlist 0
// asks for /playlists/2024/03/05/14/0.
TRef<IPlaylist> TBaseDBConnection::FetchPlaylist(TDateTime iSlot, int32_t iSubPlaylist) {
    TRef<IPlaylist> playlist = Instance()->GetFactory()->CreatePlaylist();
    const TDateTimeParts slot = DecodeDateTime(iSlot);
    TRef<IPersistentStorage> answer =
        ProcessRequest("GET",
                       Format("/playlists/%.4d/%.2d/%.2d/%.2d/%d", slot.Year, slot.Month, slot.Day,
                              slot.Hour, iSubPlaylist),
                       nullptr, nullptr);
    // Checked before Load so that a missing or wrong answer raises an error instead of passing for
    // an hour's playlist.
    if (!answer || answer->GetType() != ptObject)
        throw Exception(_("Invalid playlist"));
    playlist->Load(answer);
    // Fetched once and captured by reference, which is enough because the lambda runs only within
    // this call.
    const std::string uniqueID = GetUniqueID();
    ForEachPlaylistItem(playlist,
                        [&](const TRef<IPlaylistItem>& item) { LinkItemToDatabase(item, uniqueID); });
    TRef<IStrings> localPaths = CopyOf(m_localPathMap);
    ForEachPlaylistItem(playlist,
                        [&](const TRef<IPlaylistItem>& item) { MapFileItemPath(item, localPaths); });
    return playlist;
}

// The station argument is ignored; slot and sub-playlist alone select the playlist.
TRef<IPlaylist> TBaseDBConnection::GetPlaylistEx(TDateTime iSlot, const std::string&,
                                                 int32_t iSubPlaylist) {
    TUpdateBracket bracket(this);
    TRef<IPlaylist> playlist = FetchPlaylist(iSlot, iSubPlaylist);
    // Only the master playlist is anchored to the clock, at the start of its hour: a slot of 14:25
    // gives 14:00. Other sub-playlists keep what loading gave them.
    if (iSubPlaylist == 0)
        playlist->SetBaseTime(TruncToHour(iSlot));
    return playlist;
}

TRef<IDBTemplate> TBaseDBConnection::LoadTemplate(const std::string& iID) {
    TRef<IDBTemplate> result = New<TDBTemplate>(Instance());
    result->Load(ProcessRequest("GET", "/hourtemplates/" + iID, nullptr, nullptr));
    return result;
}

TRef<IPlaylist> TBaseDBConnection::GeneratePlaylist(const std::string& iTemplateID,
                                                    TTimeValue iTargetDuration) {
    TUpdateBracket bracket(this);
    CheckConnected();
    // The generator works through this same connection and holds a counted reference to it while
    // it runs.
    TDBPlaylistGenerator generator(Instance(), TDateTime(0), TRef<IDBConnection>(this));
    // Generate hands back warnings as well, but they are dropped here and the caller gets only the
    // playlist.
    TRef<IStrings> warnings;
    TRef<IPlaylist> result;
    generator.Generate(iTemplateID, warnings, result, iTargetDuration, TDateTime(0));
    return result;
}

TRef<IStrings> TBaseDBConnection::GetSubPlaylists() {
    if (GetState() != dsConnected) {
        TRef<IStrings> result = TBaseDatabase::GetSubPlaylists();
        for (int32_t i = 1; i <= kOfflineSubPlaylistCategories; ++i)
            result->AddObject(Format(_("Category %d"), i), kOfflineSubPlaylistSeconds);
        return result;
    }
    TRef<IStrings> result = TStringsAdapter::Create();
    TRef<IPersistentStorage> answer = ProcessRequest("GET", "/subplaylists/", nullptr, nullptr);
    // Anything but an array gives an empty list, not an exception as in FetchPlaylist.
    if (!answer || answer->GetType() != ptArray)
        return result;
    TRef<IPersistentArray> list = answer->AsArray();
    for (int32_t i = 0, count = list->GetCount(); i < count; ++i) {
        TRef<IPersistentStorage> element = list->GetItem(i);
        if (!element || element->GetType() != ptObject) {
            // A blank entry holds the place of an unusable element, so each later entry keeps the
            // index it has in the answer.
            result->AddObject("", 0);
            continue;
        }
        TRef<IPersistentObject> entry = element->AsObject();
        // The cast drops fractions, so 3599.9 becomes 3599. Zero, negative values, NaN and
        // anything from 2^32 up become 0, because converting a double outside the range of
        // uint32_t is undefined.
        const double seconds = entry->FindNumber("TargetDuration", 0);
        result->AddObject(entry->FindString("Name", ""),
                          seconds > 0 && seconds < 4294967296.0 ? static_cast<uint32_t>(seconds)
                                                                : 0);
    }
    return result;
}

} // namespace kestrova
