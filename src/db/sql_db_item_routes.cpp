// The item routes: lists, documents, search, reverse look-up, and the writes of items, their
// folders, restrictions and types.
#include "core/clock.h"
#include "core/contracts/factory.h"
#include "core/enum_names.h"
#include "core/format.h"
#include "core/number_text.h"
#include "core/persistent_storage.h"
#include "core/translate.h"
#include "db/sql_db_backend.h"
#include "db/sql_db_items.h"
#include "db/sql_db_request.h"

#include <functional>

namespace kestrova {

namespace {

// The text of an element of an uploaded ID list: IDs are string nodes; any other node is taken
// by its JSON text, which a number column converts or refuses.
std::string UploadedIDText(const TRef<IPersistentStorage>& iElement) {
    // IDs may arrive as strings or as numbers: both "12" and 12 come out as the text 12. Strings
    // are handled apart because their JSON text would carry the quotes along.
    if (iElement && iElement->GetType() == ptString)
        return iElement->AsString()->GetValue();
    // A null element yields an empty text, so the decision about it falls to the caller's
    // conversion or to the database.
    return iElement ? iElement->AsJSon(false, false) : std::string();
}

// Shared by the plain detail reads below. iSQL must hold exactly one placeholder, which receives
// the item ID from group 1 of the route; StrToInt makes it a number before it is bound.
TRef<ISQLResultSet> QueryByItem(TSQLDBRequest& ioRequest, const char* iSQL) {
    TRef<ISQLStatement> statement = ioRequest.Prepare(iSQL);
    statement->SetInt(1, StrToInt(ioRequest.Group(1)));
    return statement->ExecuteQuery();
}

// The item an upload document describes; "Invalid PlaylistItem Class: %s" when no class has
// its "Class".
TRef<IPlaylistItem> UploadedItem(TSQLDBRequest& ioRequest) {
    // Both writers of items call this ahead of their transaction, so an upload of an unknown class
    // fails before any row is touched.
    TRef<IPersistentObject> upload = ioRequest.UploadObject();
    TRef<IPlaylistItem> item =
        ioRequest.Backend.Instance()->GetFactory()->CreatePlaylistItemFromPersistentObject(upload);
    if (!item)
        throw Exception(
            Format(_("Invalid PlaylistItem Class: %s"), upload->FindString("Class", "")));
    return item;
}

// Runs the item list of iTail: iBindFilter binds the filter's values from parameter 5 on and
// answers the next free index.
void RunItemList(TSQLDBRequest& ioRequest, const std::string& iTail,
                 const std::function<int32_t(const TRef<ISQLStatement>&)>& iBindFilter,
                 const std::string& iID) {
    // iTail must already contain a WHERE when iID is set, because ItemIDCondition continues it
    // with AND. With the folder tail and the ID 7 the text ends in "WHERE i_f.folder=? AND i.idx=?
    // ORDER BY i.artists, i.title".
    TRef<ISQLStatement> statement = ioRequest.Prepare(ItemListSQL(iTail + ItemIDCondition(iID)));
    BindItemListHead(statement, ioRequest.Station, GetClock().Now());
    // The ID's placeholder comes last, so its index depends on the filter: no filter value leaves
    // 5, one gives 6, two give 7. An empty iBindFilter counts as no values.
    BindOptionalItemID(statement, iBindFilter ? iBindFilter(statement) : 5, iID);
    ioRequest.Answer = BuildItemList(statement);
}

// Variant for filters whose values are all bound as text. The lambda may capture by reference
// because it is called before this function returns.
void RunItemList(TSQLDBRequest& ioRequest, const std::string& iTail,
                 const std::vector<std::string>& iFilterValues, const std::string& iID) {
    RunItemList(
        ioRequest, iTail,
        [&](const TRef<ISQLStatement>& statement) {
            // Parameters 1 to 4 belong to BindItemListHead. The values must stand in the order of
            // their placeholders: an attribute and its value go to 5 and 6, and 7 is returned for
            // the ID.
            int32_t index = 5;
            for (const std::string& value : iFilterValues)
                statement->SetString(index++, value);
            return index;
        },
        iID);
}

} // namespace

// An item without artist rows gives an empty array, not an error; an ID that matches no item looks
// the same to the client.
void GetItemArtists(TSQLDBRequest& ioRequest) {
    TRef<IPersistentArray> answer = CreatePersistentArray();
    TRef<ISQLResultSet> rows =
        QueryByItem(ioRequest, "SELECT artist FROM item_artists WHERE item=?");
    while (rows->Next())
        answer->AddString(rows->GetString(1));
    ioRequest.Answer = answer;
}

// Attribute names become the keys of the answered object, so unlike artists and folders the result
// is not an array.
void GetItemAttributes(TSQLDBRequest& ioRequest) {
    TRef<IPersistentObject> answer = CreatePersistentObject();
    TRef<ISQLResultSet> rows =
        QueryByItem(ioRequest, "SELECT name, value FROM item_attributes WHERE item=?");
    while (rows->Next())
        answer->SetString(rows->GetString(1), rows->GetString(2));
    ioRequest.Answer = answer;
}

// Folder numbers are answered as strings, a form that PutItemFolders accepts when the list is sent
// back.
void GetItemFolders(TSQLDBRequest& ioRequest) {
    TRef<IPersistentArray> answer = CreatePersistentArray();
    TRef<ISQLResultSet> rows =
        QueryByItem(ioRequest, "SELECT folder FROM item_folders WHERE item=?");
    while (rows->Next())
        answer->AddString(rows->GetString(1));
    ioRequest.Answer = answer;
}

// Restrictions belong to a pair of item and station, so the same item can answer differently for
// another station. Without a row the answer is left unset, which differs from an empty text.
void GetItemRestrictions(TSQLDBRequest& ioRequest) {
    TRef<ISQLStatement> statement =
        ioRequest.Prepare("SELECT hours FROM item_restrictions WHERE item=? AND station=?");
    statement->SetInt(1, StrToInt(ioRequest.Group(1)));
    statement->SetInt(2, ioRequest.Station);
    TRef<ISQLResultSet> rows = statement->ExecuteQuery();
    if (rows->Next())
        ioRequest.Answer = CreatePersistentString(rows->GetString(1));
}

// Filters are tried in a fixed order and the first non-empty one wins: folder, artist, attribute,
// storage, type. With folder=3 and artist=X the artist is ignored. An ID next to a filter narrows
// the list to that item, and the answer is still an array.
void GetItems(TSQLDBRequest& ioRequest) {
    const std::string id = ioRequest.Group(1);
    const std::string folder = ioRequest.Parameter("folder");
    const std::string artist = ioRequest.Parameter("artist");
    const std::string attribute = ioRequest.Parameter("attribute");
    const std::string value = ioRequest.Parameter("value");
    const std::string storage = ioRequest.Parameter("storage");
    const std::string type = ioRequest.Parameter("type");
    // This word has to be tested before the conversion to a number below. The LEFT JOIN keeps
    // items that have no folder row and fills their folder with NULL, which is what the WHERE
    // selects.
    if (folder == "unsorted") {
        // The empty vector is spelled out because a bare {} would fit the std::function overload
        // equally well and make the call ambiguous.
        RunItemList(ioRequest,
                    " LEFT JOIN item_folders i_f ON i_f.item=i.idx WHERE i_f.folder IS NULL ",
                    std::vector<std::string>{}, id);
    } else if (!folder.empty()) {
        // The folder is a number; a text that is none fails here instead of listing nothing.
        const int32_t folderID = StrToInt(folder);
        // The folder is bound as an integer, which the text overload cannot do, hence a binder of
        // its own. It fills parameter 5 and answers 6 as the place of the optional ID.
        RunItemList(
            ioRequest, " JOIN item_folders i_f ON i_f.item=i.idx WHERE i_f.folder=? ",
            [&](const TRef<ISQLStatement>& statement) {
                statement->SetInt(5, folderID);
                return 6;
            },
            id);
    } else if (!artist.empty()) {
        RunItemList(ioRequest, " JOIN item_artists ia ON ia.item=i.idx WHERE ia.artist=? ",
                    {artist}, id);
    } else if (!attribute.empty() && value.empty()) {
        // Without a value, having the attribute is enough, whatever it is set to.
        RunItemList(ioRequest, " JOIN item_attributes ia ON ia.item=i.idx WHERE ia.name=? ",
                    {attribute}, id);
    } else if (!attribute.empty()) {
        RunItemList(ioRequest,
                    " JOIN item_attributes ia ON ia.item=i.idx WHERE ia.name=? AND ia.value=? ",
                    {attribute, value}, id);
    } else if (!storage.empty()) {
        RunItemList(ioRequest, " JOIN item_filenames ifo ON i.idx=ifo.item WHERE ifo.storage=? ",
                    {storage}, id);
    } else if (!type.empty()) {
        // A text that names no type becomes pitUnknown and lists the items without a type. They
        // need IS NULL, since the writers store pitUnknown as NULL and an equality test never
        // matches NULL.
        TPlaylistItemType itemType = StrToPlaylistItemType(type, pitUnknown);
        if (itemType == pitUnknown)
            RunItemList(ioRequest, " WHERE i.type IS NULL ", std::vector<std::string>{}, id);
        else
            RunItemList(ioRequest, " WHERE i.type=? ", {PlaylistItemTypeToStr(itemType)}, id);
    } else if (!id.empty()) {
        // An ID without a filter answers the complete saved item as one object, not a list. Any
        // non-empty "externalid" parameter sets the flag, even the text 0.
        ioRequest.Answer =
            ioRequest.Backend.LoadItem(id, !ioRequest.Parameter("externalid").empty())->Save();
    } else {
        // The ID is empty here, so no AND is added to a tail that has no WHERE. The single space
        // keeps the table alias apart from ORDER BY.
        RunItemList(ioRequest, " ", std::vector<std::string>{}, id);
    }
}

void GetSearch(TSQLDBRequest& ioRequest) {
    std::vector<std::string> values;
    // SearchTail returns the SQL and fills the values for its placeholders; both must be passed on
    // together and in the same order. The optional ID is group 2 in this route, not group 1.
    std::string tail = ioRequest.Backend.SearchTail(ioRequest.Parameter("term"), values);
    RunItemList(ioRequest, tail, values, ioRequest.Group(2));
}

// Finds the item stored under a location and answers it in full. If several rows match, the first
// one the database returns is used; if none does, the answer stays unset.
void GetReverseLookup(TSQLDBRequest& ioRequest) {
    TRef<ISQLStatement> statement =
        ioRequest.Prepare("SELECT item FROM item_filenames WHERE storage=? AND filename=?");
    statement->SetString(1, ioRequest.Parameter("storage"));
    statement->SetString(2, ioRequest.Parameter("filename"));
    TRef<ISQLResultSet> rows = statement->ExecuteQuery();
    if (!rows->Next())
        return;
    // The ID is copied out before the result set is released, and the release comes before
    // LoadItem so that no open cursor remains while the item is loaded.
    std::string id = rows->GetString(1);
    rows = nullptr;
    ioRequest.Answer = ioRequest.Backend.LoadItem(id, false)->Save();
}

// Replaces the whole folder list instead of adding to it, so an empty array takes the item out of
// all folders. The array and the item ID are read before the transaction starts.
void PutItemFolders(TSQLDBRequest& ioRequest) {
    TRef<IPersistentArray> folders = ioRequest.UploadArray();
    int32_t item = StrToInt(ioRequest.Group(1));
    ioRequest.Backend.Transaction([&] {
        TRef<ISQLStatement> remove = ioRequest.Prepare("DELETE FROM item_folders WHERE item=?");
        remove->SetInt(1, item);
        remove->ExecuteUpdate();
        TRef<ISQLStatement> insert =
            ioRequest.Prepare("INSERT INTO item_folders (item, folder) VALUES (?,?)");
        // One prepared insert serves all folders. An element that StrToInt refuses raises inside
        // the transaction, after the old rows have been deleted.
        for (int32_t i = 0; i < folders->GetCount(); ++i) {
            insert->SetInt(1, item);
            insert->SetInt(2, StrToInt(UploadedIDText(folders->GetItem(i))));
            insert->ExecuteUpdate();
        }
    });
}

// Replaces the restriction of one item for the current station and leaves the rows of other
// stations alone.
void PutItemRestrictions(TSQLDBRequest& ioRequest) {
    int32_t item = StrToInt(ioRequest.Group(1));
    ioRequest.Backend.Transaction([&] {
        TRef<ISQLStatement> remove =
            ioRequest.Prepare("DELETE FROM item_restrictions WHERE item=? AND station=?");
        remove->SetInt(1, item);
        remove->SetInt(2, ioRequest.Station);
        remove->ExecuteUpdate();
        // Only a string upload is stored. A missing upload or any other kind of node ends after
        // the delete, which is how a restriction is removed.
        if (ioRequest.Upload && ioRequest.Upload->GetType() == ptString) {
            TRef<ISQLStatement> insert = ioRequest.Prepare(
                "INSERT INTO item_restrictions (item, station, hours) VALUES(?,?,?)");
            insert->SetInt(1, item);
            insert->SetInt(2, ioRequest.Station);
            insert->SetString(3, ioRequest.Upload->AsString()->GetValue());
            insert->ExecuteUpdate();
        }
    });
}

// Sets one type on many items. A missing or unrecognised "Type" is not refused: it clears the type
// of the listed items, while a missing "Items" array raises.
void PutBatchItemType(TSQLDBRequest& ioRequest) {
    TRef<IPersistentObject> upload = ioRequest.UploadObject();
    TRef<IPersistentArray> items;
    if (!upload->FindArray("Items", items))
        throw EInvalidRequest(_("Invalid parameters"));
    TPlaylistItemType type = StrToPlaylistItemType(upload->FindString("Type", ""), pitUnknown);
    TRef<ISQLStatement> update = ioRequest.Prepare("UPDATE items SET type=? WHERE idx=?");
    // Parameter 1 is the same for all items and is bound once; the 2 passed to ExecuteForEachID is
    // the index of the ID.
    if (type == pitUnknown)
        update->SetNull(1, stString);
    else
        update->SetString(1, PlaylistItemTypeToStr(type));
    ioRequest.Backend.ExecuteForEachID(update, 2, items);
}

// Overwrites an existing item and rebuilds its detail rows. Folders, restrictions and playlist
// entries are not touched, and neither is the creation time, which the UPDATE leaves out.
void PutItem(TSQLDBRequest& ioRequest) {
    TRef<IPlaylistItem> item = UploadedItem(ioRequest);
    const std::string id = ioRequest.Group(1);
    const int64_t idx = SafeStrToInt64(id);
    TSQLDBBackend& backend = ioRequest.Backend;
    backend.Transaction([&] {
        TRef<ISQLStatement> update = ioRequest.Prepare(
            "UPDATE items SET title=?, duration=?, totalduration=?, comment=?, xmltype=?, "
            "xmldata=?, artists=?, type=?, fadeduration=?, endtype=?, color=?, amplification=?, "
            "pitch=?, tempo=?, externalid=? WHERE idx=?");
        // The null creation time makes BindItemRow skip that column. It fills parameters 1 to 15
        // and returns 16, the index of idx in the WHERE.
        int32_t next = BindItemRow(update, 1, item, nullptr);
        update->SetLong(next, idx);
        // Without this check the detail rows below would be written for an item that does not
        // exist, and no later request could reach or remove them.
        if (update->ExecuteUpdate() == 0)
            throw EInvalidItem(Format(_("Invalid item ID: %s"), id));
        // WriteItemDetails only inserts, so the old rows must go first or they would remain beside
        // the new ones. Container content is deleted by item, not by subitem: other containers
        // keep this item as a member.
        for (const char* sql :
             {"DELETE FROM item_artists WHERE item=?",
              "DELETE FROM item_containercontent WHERE item=?",
              "DELETE FROM item_filenames WHERE item=?", "DELETE FROM item_attributes WHERE item=?",
              "DELETE FROM item_cuemarkers WHERE item=?", "DELETE FROM item_cuedata WHERE item=?",
              "DELETE FROM item_icons WHERE item=?"}) {
            TRef<ISQLStatement> remove = ioRequest.Prepare(sql);
            remove->SetLong(1, idx);
            remove->ExecuteUpdate();
        }
        WriteItemDetails(ioRequest.Connection, idx, item);
        backend.IndexItemForSearch(idx, item->GetTitle(), item->GetArtistsString());
    });
}

void PostItem(TSQLDBRequest& ioRequest) {
    TRef<IPlaylistItem> item = UploadedItem(ioRequest);
    TSQLDBBackend& backend = ioRequest.Backend;
    // Declared outside the lambda so that the answer can be built once the transaction is over.
    int64_t id = 0;
    backend.Transaction([&] {
        TRef<ISQLStatement> insert = backend.PrepareStatement(
            "idx", "INSERT INTO items (title, duration, totalduration, comment, xmltype, xmldata, "
                   "artists, type, created, fadeduration, endtype, color, amplification, pitch, "
                   "tempo, externalid ) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
        TDateTime created = GetClock().Now();
        // With a creation time BindItemRow fills 16 parameters, one more than in PutItem; the
        // column list must keep "created" directly after "type".
        BindItemRow(insert, 1, item, &created);
        id = backend.GetLastInsertID(insert);
        // The detail rows and the search index refer to the new ID, so they can only be written
        // once it is known.
        WriteItemDetails(ioRequest.Connection, id, item);
        backend.IndexItemForSearch(id, item->GetTitle(), item->GetArtistsString());
    });
    ioRequest.Answer = CreatePersistentString(std::to_string(id));
}

// Deletes a batch of items with everything that refers to them, in all stations, and answers the
// file locations they had.
void DeleteItems(TSQLDBRequest& ioRequest) {
    TRef<IPersistentArray> ids = ioRequest.UploadArray();
    TRef<IPersistentArray> answer = CreatePersistentArray();
    TSQLDBBackend& backend = ioRequest.Backend;
    backend.Transaction([&] {
        std::string table;
        // The IDs go into a temporary table so that each statement below can select them with the
        // same subquery. Its name is joined into the SQL because a table name cannot be a bound
        // parameter.
        backend.CreateTempTable(table);
        TRef<ISQLStatement> insert = ioRequest.Prepare("INSERT INTO " + table + " VALUES (?)");
        for (int32_t i = 0; i < ids->GetCount(); ++i) {
            insert->SetString(1, UploadedIDText(ids->GetItem(i)));
            insert->ExecuteUpdate();
        }
        TRef<ISQLResultSet> rows =
            ioRequest
                .Prepare("SELECT storage, filename FROM item_filenames WHERE item IN (SELECT idx "
                         "FROM " +
                         table + ")")
                ->ExecuteQuery();
        while (rows->Next())
            answer->AddString(Format("storage:///%d/%s", rows->GetInt(1), rows->GetString(2)));
        // Closes the cursor on item_filenames before rows are deleted from that table.
        rows = nullptr;
        // Each text stops inside its subquery and is completed by the table name and a bracket.
        // Dependent rows go before the items themselves, and container content is removed twice:
        // where the item is the container and where it is a member.
        for (const char* sql :
             {"DELETE FROM playlist WHERE item IN (SELECT idx FROM ",
              "DELETE FROM item_folders WHERE item IN (SELECT idx FROM ",
              "DELETE FROM item_filenames WHERE item IN (SELECT idx FROM ",
              "DELETE FROM item_attributes WHERE item IN (SELECT idx FROM ",
              "DELETE FROM item_artists WHERE item IN (SELECT idx FROM ",
              "DELETE FROM item_cuemarkers WHERE item IN (SELECT idx FROM ",
              "DELETE FROM item_cuedata WHERE item IN (SELECT idx FROM ",
              "DELETE FROM item_restrictions WHERE item IN (SELECT idx FROM ",
              "DELETE FROM item_containercontent WHERE item IN (SELECT idx FROM ",
              "DELETE FROM item_containercontent WHERE subitem IN (SELECT idx FROM ",
              "DELETE FROM item_icons WHERE item IN (SELECT idx FROM ",
              "DELETE FROM playlistlog WHERE item IN (SELECT idx FROM ",
              "DELETE FROM items WHERE idx IN (SELECT idx FROM "})
            ioRequest.Connection->ExecutePlain(sql + table + ")");
        // The search index takes its IDs from the temporary table too, so this has to precede the
        // DROP.
        backend.RemoveFromSearchIndex(table);
        ioRequest.Connection->ExecutePlain("DROP TABLE " + table);
    });
    ioRequest.Answer = answer;
}

} // namespace kestrova
