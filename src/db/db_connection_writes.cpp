// The connection's content operations that write or browse: saving, deleting and uploading
// items, saving the playlist of an hour slot, the folder list, the browser tree, the search and
// the look-up of a file's item.
#include "core/container_items.h"
#include "core/contracts/factory.h"
#include "core/contracts/playlist_item_kinds.h"
#include "core/dummy_progress_indicator.h"
#include "core/enum_names.h"
#include "core/format.h"
#include "core/interface_cast.h"
#include "core/paths.h"
#include "core/persistent_storage.h"
#include "core/strings_adapter.h"
#include "core/translate.h"
#include "core/variable_expansion.h"
#include "db/database_search_handler.h"
#include "db/db_connection.h"
#include "db/storage_upload.h"

namespace kestrova {

namespace {

// Stands in for a folder id wherever items without a folder are meant: GetFolders and the tree
// offer it as an entry, and WritePlaylistItem sends no folder request for it.
constexpr const char* kDBWritesUnsortedFolder = "unsorted";

// The text after the last "/" or "\".
std::string DBWritesFileNameOf(const std::string& iPath) {
    // Both separators count, whatever the platform: "C:\Music\a.mp3" and "/music/a.mp3" both give
    // "a.mp3". A path that ends in a separator gives an empty name.
    const size_t slash = iPath.find_last_of("/\\");
    return slash == std::string::npos ? iPath : iPath.substr(slash + 1);
}

// Builds the name and value list that goes to ProcessRequest as its last argument, in the order
// given.
TRef<IStrings>
DBWritesParameters(std::initializer_list<std::pair<const char*, std::string>> iValues) {
    TRef<IStrings> result = TStringsAdapter::Create();
    for (const auto& [name, value] : iValues)
        result->AddValue(name, value);
    return result;
}

// A missing answer, or one of another type, becomes an empty array. Callers can loop without a
// check, but they cannot tell a wrong answer from an empty list.
TRef<IPersistentArray> DBWritesArray(const TRef<IPersistentStorage>& iAnswer) {
    if (!iAnswer || iAnswer->GetType() != ptArray)
        return CreatePersistentArray();
    return iAnswer->AsArray();
}

// Walks the folders depth first, so the subfolders follow directly after their parent, and the
// depth is stored as the object of the entry. A folder "4" named Rock with a subfolder "9" named
// Live gives "4=Rock" with 0, then "9=Live" with 1. An element that is not an object is skipped.
void DBWritesAddFolderEntries(const TRef<IStrings>& ioList, const TRef<IPersistentArray>& iFolders,
                              uint32_t iDepth) {
    for (int32_t i = 0, count = iFolders->GetCount(); i < count; ++i) {
        TRef<IPersistentStorage> element = iFolders->GetItem(i);
        if (!element || element->GetType() != ptObject)
            continue;
        TRef<IPersistentObject> folder = element->AsObject();
        ioList->AddObject(
            Format("%s=%s", folder->FindString("_id", ""), folder->FindString("Name", "")), iDepth);
        TRef<IPersistentArray> subfolders;
        if (folder->FindArray("Subfolders", subfolders) && subfolders)
            DBWritesAddFolderEntries(ioList, subfolders, iDepth + 1);
    }
}

} // namespace

// An id has a meaning only in the database that issued it, so the database mark and the id are
// cleared together. An item of this database keeps both.
void UnlinkForeignItem(const TRef<IPlaylistItem>& iItem, const std::string& iUniqueID) {
    if (iItem->GetDatabase() != iUniqueID) {
        iItem->SetDatabase("");
        iItem->SetDatabaseID("");
    }
}

// ---- items

TRef<IPlaylistItem> TBaseDBConnection::ItemFromAnswer(const TRef<IPersistentStorage>& iAnswer) {
    // AsObject is called without a test, so the caller must have checked that the answer is an
    // object, as DoReverseLookup does.
    TRef<IPersistentObject> document = iAnswer->AsObject();
    TRef<IPlaylistItem> item =
        Instance()->GetFactory()->CreatePlaylistItemFromPersistentObject(document);
    if (!item)
        throw Exception(
            Format(_("Invalid PlaylistItem Class: %s"), document->FindString("Class", "")));
    // The mark has to be this connection's own id, because WritePlaylistItem and DeleteItem
    // compare it to decide whether the item belongs here. The paths are then mapped to the form
    // used on this computer.
    item->SetDatabase(GetUniqueID());
    MapItemPaths(item, CopyOf(m_localPathMap));
    return item;
}

// Everything happens on a clone, so the caller's item keeps its paths and ids, and the new id is
// found only in the returned copy. An item that carries this database's mark and an id is updated
// by PUT; any other item is added by POST, which needs soAddItem.
TRef<IPlaylistItem> TBaseDBConnection::WritePlaylistItem(const TRef<IPlaylistItem>& iItem,
                                                         TDBSaveOptions iOptions,
                                                         const std::string& iDefaultFolder) {
    TRef<IPlaylistItem> copy = Supports<IPlaylistItem>(iItem->Clone());
    if (!copy)
        throw EInvalidItem("Invalid item.");
    // The request must carry the storage form of the paths, since a local path may mean nothing on
    // another computer. The last step before the return maps the copy back for use here.
    MapItemPaths(copy, CopyOf(m_storageURLMap));
    const std::string uniqueID = GetUniqueID();
    // Both tests are needed: an id with the mark of another database could name a different item
    // here, and without an id there is no address for the PUT.
    if (copy->GetDatabase() == uniqueID && !copy->GetDatabaseID().empty()) {
        ProcessRequest("PUT", "/items/" + copy->GetDatabaseID(), copy->Save(), nullptr);
    } else {
        if (!iOptions.Contains(soAddItem))
            throw EInvalidItem("Invalid item.");
        TRef<IPersistentStorage> answer = ProcessRequest("POST", "/items/", copy->Save(), nullptr);
        // The answer to an added item has to be a string, which is taken as its new id.
        if (!answer || answer->GetType() != ptString)
            throw EInvalidItem("Invalid item.");
        const std::string id = answer->AsString()->GetValue();
        copy->SetDatabase(uniqueID);
        copy->SetDatabaseID(id);
        // Joining a folder is a second request, which is possible only now that the id is known.
        // For id "57" and folder "12" it posts an array holding "57" to "/folders/12/items/".
        if (!iDefaultFolder.empty() && iDefaultFolder != kDBWritesUnsortedFolder) {
            TRef<IPersistentArray> ids = CreatePersistentArray();
            ids->AddString(id);
            ProcessRequest("POST", "/folders/" + iDefaultFolder + "/items/",
                           TRef<IPersistentStorage>(ids), nullptr);
        }
    }
    MapItemPaths(copy, CopyOf(m_localPathMap));
    return copy;
}

TRef<IPlaylistItem> TBaseDBConnection::SavePlaylistItemEx(const TRef<IPlaylistItem>& iItem,
                                                          TDBSaveOptions iOptions,
                                                          const std::string& iDefaultFolder) {
    // WritePlaylistItem opens no update bracket itself, so it is opened here. UploadFile calls the
    // same method inside its own bracket.
    TUpdateBracket bracket(this);
    return WritePlaylistItem(iItem, iOptions, iDefaultFolder);
}

// Empty options allow an update only: an item without this database's mark and an id makes
// WritePlaylistItem throw. The returned copy is dropped.
void TBaseDBConnection::DoSavePlaylistItem(const TRef<IPlaylistItem>& iItem) {
    WritePlaylistItem(iItem, {}, "");
}

// Sends all ids in one request. The strings in the answer are mapped to local paths and handed to
// the caller; this method removes no file itself. oFilenames is replaced before iIDs is read, so
// the two must not be the same variable.
void TBaseDBConnection::DeleteItemsByID(const TRef<IStrings>& iIDs, TRef<IStrings>& oFilenames) {
    oFilenames = TStringsAdapter::Create();
    TRef<IPersistentStorage> answer = ProcessRequest("DELETE", "/items/", iIDs->Save(), nullptr);
    TRef<IPersistentArray> files = DBWritesArray(answer);
    TRef<IStrings> localPaths = CopyOf(m_localPathMap);
    for (int32_t i = 0, count = files->GetCount(); i < count; ++i) {
        TRef<IPersistentStorage> element = files->GetItem(i);
        if (element && element->GetType() == ptString)
            oFilenames->Add(MapPathPrefix(element->AsString()->GetValue(), localPaths));
    }
}

// Wraps the one id in a list and drops the file names that come back.
void TBaseDBConnection::DeleteItemByID(const std::string& iID) {
    TRef<IStrings> ids = TStringsAdapter::Create();
    ids->Add(iID);
    TRef<IStrings> filenames;
    DeleteItemsByID(ids, filenames);
}

// The id alone does not tell which database it came from. Without this check, an item "57" of
// another database would delete item "57" of this one.
void TBaseDBConnection::DeleteItem(const TRef<IPlaylistItem>& iItem) {
    if (iItem->GetDatabase() != GetUniqueID())
        throw EMessage("DeleteItem: Invalid database");
    DeleteItemByID(iItem->GetDatabaseID());
}

TRef<IFilePlaylistItem>
TBaseDBConnection::UploadFile(const TRef<IFilePlaylistItem>& iItem, const std::string& iStorage,
                              const std::string& iDefaultFolder,
                              const TRef<IProgressIndicator>& iProgressIndicator) {
    // Nothing reports progress yet; the indicator is kept for callers that pass one.
    const TRef<IProgressIndicator> progress =
        iProgressIndicator ? iProgressIndicator
                           : TRef<IProgressIndicator>(new TDummyProgressIndicator());
    // The bracket covers the whole upload, from the checks to the new database entry. The work is
    // done on a clone, so the caller's item keeps its original file name.
    TUpdateBracket bracket(this);
    CheckConnected();
    TRef<IFilePlaylistItem> item = Supports<IFilePlaylistItem>(iItem->Clone());
    if (!item)
        throw Exception(_("Invalid item."));
    // An item can be known here in two ways: by its own mark, tested first without a request, or
    // by its file, which ReverseLookup finds even when the item itself carries no mark.
    if (item->GetDatabase() == GetUniqueID())
        throw Exception(_("Item is already registered in this database."));
    const std::string source = item->GetFilename();
    if (ReverseLookup(source))
        throw Exception(_("Item is already registered in this database"));
    // Only a plain file location can serve as the source of the copy; other kinds of location are
    // refused before the storage is asked for.
    if (GetLocationKind(source) != lkFile)
        throw Exception(Format(_("Cannot upload %s"), source));

    TRef<IPersistentStorage> storage =
        ProcessRequest("GET", "/storages/" + iStorage, nullptr, nullptr);
    // When the answer is not an object or has no ImportFolder, the pattern is empty and the file
    // goes directly into the storage's top folder.
    const std::string pattern = storage && storage->GetType() == ptObject
                                    ? storage->AsObject()->FindString("ImportFolder", "")
                                    : std::string();
    std::string relative = DBWritesFileNameOf(source);
    // Every value a plain name: a tag cannot add folders or climb out of the storage.
    const std::string subfolder =
        pattern.empty() ? std::string()
                        : ExpandVariables(pattern, Instance(), TRef<IInterface>(item), 0,
                                          Instance()->FakeNow(), "",
                                          TExpandOptions{.Escaping = vePath});
    if (!subfolder.empty())
        relative = IncludeTrailingPathDelimiter(subfolder) + relative;
    // A pattern or a file name can still climb out ("../" in the pattern itself).
    const std::string folder = [&] {
        // The lambda keeps the read bracket to this one look-up, so it is released before the file
        // is copied.
        TReadBracket read(this);
        return m_storageLocations->GetValue(iStorage);
    }();
    if (relative.empty() || (!folder.empty() && !StorageTargetInside(folder, relative)))
        throw Exception(Format(_("Cannot upload %s"), source));

    item->SetFilename(Format("storage:///%s/", iStorage) + relative);
    // The copy comes before the database entry, so an exception during the copy leaves no item
    // that points to a missing file.
    DoUploadFile(source, item, iStorage, relative);
    // The clone does not carry this database's mark, as checked above, so WritePlaylistItem takes
    // the POST branch and soAddItem is required.
    return Supports<IFilePlaylistItem>(
        WritePlaylistItem(TRef<IPlaylistItem>(item), TDBSaveOptions{soAddItem}, iDefaultFolder));
}

// ---- playlists and folders

void TBaseDBConnection::SavePlaylist(TDateTime iSlot, int32_t iSubPlaylist,
                                     const TRef<IPlaylist>& iPlaylist) {
    // The playlist is cloned, so dropping foreign ids and changing paths below does not reach the
    // caller's playlist.
    TUpdateBracket bracket(this);
    TRef<IPlaylist> copy = Supports<IPlaylist>(iPlaylist->Clone(true));
    const std::string uniqueID = GetUniqueID();
    // Items from other databases stay in the playlist but lose their link, so their ids are not
    // taken for ids of this database.
    ForEachPlaylistItem(
        copy, [&](const TRef<IPlaylistItem>& item) { UnlinkForeignItem(item, uniqueID); });
    TRef<IStrings> storageForms = CopyOf(m_storageURLMap);
    ForEachPlaylistItem(
        copy, [&](const TRef<IPlaylistItem>& item) { MapFileItemPath(item, storageForms); });
    const TDateTimeParts slot = DecodeDateTime(iSlot);
    // The numbers are padded with zeros, except the sub-playlist: month 3, day 5, hour 7 and
    // sub-playlist 2 end the path in "/03/05/07/2". Minutes are not part of it, so 7:00 and 7:30
    // name the same slot.
    ProcessRequest("PUT",
                   Format("/playlists/%.4d/%.2d/%.2d/%.2d/%d", slot.Year, slot.Month, slot.Day,
                          slot.Hour, iSubPlaylist),
                   copy->Save(), nullptr);
}

// Each entry is "id=name" with its depth as the object. The unsorted entry comes last, at depth 0,
// and is added even when the server lists no folders.
TRef<IStrings> TBaseDBConnection::GetFolders(bool iIncludeUnsorted) {
    TRef<IStrings> result = TStringsAdapter::Create();
    DBWritesAddFolderEntries(
        result, DBWritesArray(ProcessRequest("GET", "/folders/", nullptr, nullptr)), 0);
    if (iIncludeUnsorted)
        result->AddObject(std::string(kDBWritesUnsortedFolder) + "=" + _("Unsorted"), 0);
    return result;
}

// ---- browser tree

void TBaseDBConnection::AddFolderNodes(const TRef<IDatabaseTree>& iTree, uint32_t iParent,
                                       const std::string& iParentFolder) {
    // Asks for the direct subfolders of one parent only. Each node keeps its folder id as data,
    // which comes back as iParentData.Data when that node is filled in turn.
    TRef<IPersistentArray> folders = DBWritesArray(ProcessRequest(
        "GET", "/folders/", nullptr, DBWritesParameters({{"parent", iParentFolder}})));
    const TRef<IDatabase> self(this);
    for (int32_t i = 0, count = folders->GetCount(); i < count; ++i) {
        TRef<IPersistentStorage> element = folders->GetItem(i);
        if (!element || element->GetType() != ptObject)
            continue;
        TRef<IPersistentObject> folder = element->AsObject();
        iTree->AddNode(iParent, self, ntFolder, folder->FindString("Name", ""), true, 0,
                       folder->FindString("_id", ""));
    }
}

// Items become leaf nodes with their id as data; a missing duration counts as 0. With iWithArtists
// the caption reads "Artist - Title", otherwise it is the title alone.
void TBaseDBConnection::AddItemNodes(const TRef<IDatabaseTree>& iTree, uint32_t iParent,
                                     const TRef<IStrings>& iParameters, bool iWithArtists) {
    TRef<IPersistentArray> items =
        DBWritesArray(ProcessRequest("GET", "/items/", nullptr, iParameters));
    const TRef<IDatabase> self(this);
    for (int32_t i = 0, count = items->GetCount(); i < count; ++i) {
        TRef<IPersistentStorage> element = items->GetItem(i);
        if (!element || element->GetType() != ptObject)
            continue;
        TRef<IPersistentObject> item = element->AsObject();
        const std::string title = item->FindString("Title", "");
        const std::string caption =
            iWithArtists ? Format("%s - %s", item->FindString("Artists", ""), title) : title;
        iTree->AddNode(iParent, self, ntItem, caption, false, item->FindNumber("Duration", 0),
                       item->FindString("_id", ""));
    }
}

// Adds one level below the given node. What the next level needs for its request travels in the
// caption or data of the nodes added here, so changing either one in a case also changes what the
// matching child case sends.
void TBaseDBConnection::DoFillDatabaseTree(const TRef<IDatabaseTree>& iTree, uint32_t iParent,
                                           const TDatabaseNodeData& iParentData) {
    const TRef<IDatabase> self(this);
    // Group and value nodes: children expected, no duration.
    auto addGroup = [&](TDatabaseTreeNodeType iKind, const std::string& iCaption,
                        const std::string& iData) {
        iTree->AddNode(iParent, self, iKind, iCaption, true, 0, iData);
    };
    // The strings of a list answer, each a node of that kind.
    auto addStrings = [&](const TRef<IPersistentStorage>& iAnswer, TDatabaseTreeNodeType iKind,
                          const std::string& iData) {
        TRef<IPersistentArray> values = DBWritesArray(iAnswer);
        for (int32_t i = 0, count = values->GetCount(); i < count; ++i) {
            TRef<IPersistentStorage> element = values->GetItem(i);
            if (element && element->GetType() == ptString)
                addGroup(iKind, element->AsString()->GetValue(), iData);
        }
    };
    switch (iParentData.NodeType) {
    case ntRoot:
        addGroup(ntFolderRoot, _("Folders"), "");
        addGroup(ntArtistRoot, _("Artists"), "");
        addGroup(ntTypeRoot, _("Types"), "");
        addGroup(ntAttributeRoot, _("Attributes"), "");
        break;
    case ntFolderRoot:
        // "root" is the parent value that asks for the top-level folders.
        AddFolderNodes(iTree, iParent, "root");
        addGroup(ntFolder, _("Unsorted"), kDBWritesUnsortedFolder);
        break;
    case ntFolder:
        // The unsorted entry is not a real folder and has no subfolders, so only its items are
        // requested.
        if (iParentData.Data != kDBWritesUnsortedFolder)
            AddFolderNodes(iTree, iParent, iParentData.Data);
        AddItemNodes(iTree, iParent, DBWritesParameters({{"folder", iParentData.Data}}), true);
        break;
    case ntArtistRoot:
        addStrings(ProcessRequest("GET", "/artists/", nullptr, nullptr), ntArtist, "");
        break;
    case ntArtist:
        // The caption is the search key here, since artist nodes carry no data. The item captions
        // leave out the artist, which the parent node already shows.
        AddItemNodes(iTree, iParent, DBWritesParameters({{"artist", iParentData.Caption}}), false);
        break;
    case ntAttributeRoot:
        addStrings(ProcessRequest("GET", "/attributes/", nullptr, nullptr), ntAttribute, "");
        break;
    case ntAttribute:
        // Each value node keeps the attribute's name as data, because the value alone would not be
        // enough for the item request. Value "Calm" under "Mood" later asks for attribute "Mood"
        // and value "Calm".
        addStrings(ProcessRequest("GET", "/attributevalues/", nullptr,
                                  DBWritesParameters({{"attribute", iParentData.Caption}})),
                   ntAttributeValue, iParentData.Caption);
        break;
    case ntAttributeValue:
        AddItemNodes(
            iTree, iParent,
            DBWritesParameters({{"attribute", iParentData.Data}, {"value", iParentData.Caption}}),
            true);
        break;
    case ntTypeRoot:
        // Every type but the first, "unknown".
        for (size_t type = 1; type < EnumCount<TPlaylistItemType>(); ++type) {
            const auto value = static_cast<TPlaylistItemType>(type);
            // The caption is for display; the string form of the type goes into the data and is
            // what the item request sends.
            addGroup(ntType, PlaylistItemTypeCaption(value), PlaylistItemTypeToStr(value));
        }
        break;
    case ntType:
        AddItemNodes(iTree, iParent, DBWritesParameters({{"type", iParentData.Data}}), true);
        break;
    default:
        break;
    }
}

// ---- search and reverse look-up

TRef<IDatabaseSearchHandler>
TBaseDBConnection::DoSearchItems(const std::string& iSearchString,
                                 const TRef<IPlaylist>& iResultPlaylist) {
    // Only the ids are collected from the hits. No item is loaded here: the search handler
    // receives the ids together with the result playlist and this database.
    TRef<IPersistentArray> hits = DBWritesArray(
        ProcessRequest("GET", "/search", nullptr, DBWritesParameters({{"term", iSearchString}})));
    TRef<IStrings> ids = TStringsAdapter::Create();
    for (int32_t i = 0, count = hits->GetCount(); i < count; ++i) {
        TRef<IPersistentStorage> element = hits->GetItem(i);
        if (element && element->GetType() == ptObject)
            ids->Add(element->AsObject()->FindString("_id", ""));
    }
    return New<TDatabaseSearchHandler>(Instance(), iResultPlaylist, TRef<IDatabase>(this), ids);
}

TRef<IPlaylistItem> TBaseDBConnection::DoReverseLookup(const std::string& iFilename) {
    std::string storage;
    std::string rest;
    {
        // The bracket guards the walk through the storage list and ends before the request, so the
        // list is not held while the server answers.
        TReadBracket bracket(this);
        for (int32_t i = 0, count = m_storageLocations->GetCount(); i < count; ++i) {
            const std::string folder = m_storageLocations->GetValueFromIndex(i);
            // The first folder in list order that begins the file name wins, and empty folders are
            // passed over because they would match every file. With folder "/music/" the file
            // "/music/rock/a.mp3" leaves "rock/a.mp3". The comparison is case-sensitive.
            if (!folder.empty() && iFilename.compare(0, folder.size(), folder) == 0) {
                storage = m_storageLocations->GetName(i);
                rest = iFilename.substr(folder.size());
                break;
            }
        }
    }
    // A file outside the listed folders cannot be named to the server, so the result is null
    // without a request.
    if (storage.empty())
        return nullptr;
    TRef<IPersistentStorage> answer =
        ProcessRequest("GET", "/reverselookup", nullptr,
                       DBWritesParameters({{"storage", storage}, {"filename", rest}}));
    // An answer that is not an object counts as not found, which also meets the condition
    // ItemFromAnswer needs.
    if (!answer || answer->GetType() != ptObject)
        return nullptr;
    return ItemFromAnswer(answer);
}

} // namespace kestrova
