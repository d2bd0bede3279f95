// The catalogue routes: artists, titles and attributes, folders with their settings and items,
// and storages.
#include "core/format.h"
#include "core/number_text.h"
#include "core/persistent_storage.h"
#include "core/time_text.h"
#include "core/translate.h"
#include "db/sql_db_backend.h"
#include "db/sql_db_request.h"

namespace kestrova {

namespace {

// How deep the folder tree may nest. The table holds parent links only, so nothing but this
// limit stops a loop that another program wrote into it (a folder 0, whose children are the
// top level, for example).
constexpr int32_t kMaxFolderDepth = 64;

[[noreturn]] void RaiseFoldersTooDeep() {
    throw Exception(_("Folders are nested too deeply."));
}

// A NULL time becomes the empty text. MAX over no playlist rows gives NULL, so in GetFolderItems
// an item with no use before the reference answers "LastUse" as "".
std::string CatalogueISOText(const TRef<ISQLResultSet>& iRows, int32_t iColumn) {
    return iRows->IsNull(iColumn) ? std::string()
                                  : DateTimeToISO8601(true, iRows->GetTimestamp(iColumn));
}

// TDateTime(0) is handed over as the default for a parameter that holds no time. The statements
// bind the result as slot<?, so an entry exactly at the reference does not count as a use.
TDateTime CatalogueParameterTime(TSQLDBRequest& ioRequest, const char* iName) {
    return ISO8601ToDateTime(ioRequest.Parameter(iName), TDateTime(0));
}

// Runs the statement at once, so the caller must have bound its parameters. The order is the one
// the SQL asks for, and no rows give an empty array.
TRef<IPersistentArray> CatalogueTexts(const TRef<ISQLStatement>& iStatement) {
    TRef<IPersistentArray> answer = CreatePersistentArray();
    TRef<ISQLResultSet> rows = iStatement->ExecuteQuery();
    while (rows->Next())
        answer->AddString(rows->GetString(1));
    return answer;
}

// The {"Name", "LastUse"} list of the last-use statements: station, then "reference".
void CatalogueLastUse(TSQLDBRequest& ioRequest, const char* iSQL) {
    // iSQL must take exactly these two parameters in this order and select the name first and the
    // time second.
    TRef<ISQLStatement> statement = ioRequest.Prepare(iSQL);
    statement->SetInt(1, ioRequest.Station);
    statement->SetTimestamp(2, CatalogueParameterTime(ioRequest, "reference"));
    TRef<IPersistentArray> answer = CreatePersistentArray();
    TRef<ISQLResultSet> rows = statement->ExecuteQuery();
    while (rows->Next()) {
        TRef<IPersistentObject> entry = answer->AddObject();
        entry->SetString("Name", rows->GetString(1));
        entry->SetString("LastUse", CatalogueISOText(rows, 2));
    }
    ioRequest.Answer = answer;
}

// Adds the children of iParent to oFolders and calls itself for each of them, with the new
// "Subfolders" array to fill. iParent 0 stands for the top level. GetFolders starts at depth 1, so
// a folder on level n is descended into at depth n + 1: level 63 still works, but a folder on
// level 64 leads to depth 65 and the error, even when it has no children.
void FolderTree(TSQLDBRequest& ioRequest, int32_t iParent, int32_t iDepth,
                const TRef<IPersistentArray>& oFolders) {
    if (iDepth > kMaxFolderDepth)
        RaiseFoldersTooDeep();
    // The top level is stored as parent NULL, which "parent=?" can never match, so it needs a
    // statement of its own without a parameter.
    TRef<ISQLStatement> statement =
        iParent == 0
            ? ioRequest.Prepare("SELECT idx, name FROM folders WHERE parent IS NULL ORDER BY name")
            : ioRequest.Prepare("SELECT idx, name FROM folders WHERE parent=? ORDER BY name");
    if (iParent != 0)
        statement->SetInt(1, iParent);
    // Read to the end before descending, so that one statement is open at a time.
    std::vector<std::pair<int32_t, std::string>> folders;
    TRef<ISQLResultSet> rows = statement->ExecuteQuery();
    while (rows->Next())
        folders.emplace_back(rows->GetInt(1), rows->GetString(2));
    rows = nullptr;
    for (const auto& [id, name] : folders) {
        TRef<IPersistentObject> folder = oFolders->AddObject();
        folder->SetString("_id", std::to_string(id));
        folder->SetString("Name", name);
        FolderTree(ioRequest, id, iDepth + 1, folder->CreateArray("Subfolders"));
    }
}

// Refuses to make iFolder a child of iNewParent when iNewParent is iFolder or lies below it.
void CheckFolderMove(TSQLDBRequest& ioRequest, int32_t iFolder, int32_t iNewParent) {
    // Climbs from the new parent towards the top and looks for iFolder on the way. With folders 1
    // > 2 > 3, moving 1 under 3 visits 3, 2 and then 1, and is refused. Moving 3 under 1 visits
    // only 1, whose parent is NULL, and is allowed.
    TRef<ISQLStatement> parentOf = ioRequest.Prepare("SELECT parent FROM folders WHERE idx=?");
    int32_t current = iNewParent;
    for (int32_t steps = 0;; ++steps) {
        if (current == iFolder)
            throw EInvalidRequest(
                _("A folder cannot be moved into itself or one of its subfolders."));
        // A stored loop above iNewParent that does not contain iFolder would never reach a NULL
        // parent, so the climb gives up after 64 lookups.
        if (steps >= kMaxFolderDepth)
            RaiseFoldersTooDeep();
        parentOf->SetInt(1, current);
        TRef<ISQLResultSet> rows = parentOf->ExecuteQuery();
        if (!rows->Next() || rows->IsNull(1))
            return;
        current = rows->GetInt(1);
    }
}

// The column numbers follow kStorageSelect, so the two must change together. The caller has
// already moved iRows to a row.
void FillStorage(const TRef<IPersistentObject>& iStorage, const TRef<ISQLResultSet>& iRows) {
    iStorage->SetString("_id", iRows->GetString(1));
    iStorage->SetString("Name", iRows->GetString(2));
    iStorage->SetString("Description", iRows->GetString(3));
    iStorage->SetString("DefaultLocation", iRows->GetString(4));
    iStorage->SetString("ImportFolder", iRows->GetString(5));
    iStorage->SetInteger("ItemCount", iRows->GetLong(6));
}

// Ends in a blank because the callers append their own WHERE or ORDER BY. The count is a
// subselect, so a storage without files still gives a row, with 0.
constexpr const char* kStorageSelect =
    "SELECT s.idx, s.name, s.description, s.defaultLocation, s.importfolder,  (SELECT COUNT(*) "
    "FROM item_filenames WHERE storage=s.idx) FROM storages s ";

// The four stored fields of a storage from the upload, bound as parameters 1 to 4.
void BindStorageFields(const TRef<ISQLStatement>& iStatement,
                       const TRef<IPersistentObject>& iUpload) {
    // The order of the names must match the columns in PutStorage and PostStorage. A field missing
    // from the upload is bound as the empty text, so an update does not keep its old value.
    int32_t index = 1;
    for (const char* name : {"Name", "Description", "DefaultLocation", "ImportFolder"})
        iStatement->SetString(index++, iUpload->FindString(name, ""));
}

} // namespace

// Catalogues

void GetArtists(TSQLDBRequest& ioRequest) {
    // The condition on p.slot leaves out artists without an entry on this station before the
    // reference; the plain list below has no such condition.
    if (ioRequest.Parameter("get") == "lastuse") {
        CatalogueLastUse(ioRequest,
                         "SELECT DISTINCT ia.artist, MAX(p.slot) FROM item_artists ia LEFT JOIN "
                         "playlist p ON p.station=? AND p.item=ia.item WHERE p.slot<? GROUP BY "
                         "ia.artist");
        return;
    }
    ioRequest.Answer = CatalogueTexts(
        ioRequest.Prepare("SELECT DISTINCT artist FROM item_artists ORDER BY artist"));
}

void GetTitles(TSQLDBRequest& ioRequest) {
    if (ioRequest.Parameter("get") != "lastuse")
        throw EInvalidRequest(_("Invalid parameters"));
    // Grouped by the text of the title: if two items called "Intro" were last used at 10:00 and
    // 12:00, there is one entry with 12:00.
    CatalogueLastUse(ioRequest, "SELECT DISTINCT i.title, MAX(p.slot) FROM items i LEFT JOIN "
                                "playlist p ON p.station=? AND p.item=i.idx WHERE p.slot<? GROUP "
                                "BY i.title");
}

void GetAttributes(TSQLDBRequest& ioRequest) {
    ioRequest.Answer = CatalogueTexts(
        ioRequest.Prepare("SELECT DISTINCT name FROM item_attributes ORDER BY name"));
}

void GetAttributeValues(TSQLDBRequest& ioRequest) {
    TRef<ISQLStatement> statement = ioRequest.Prepare(
        "SELECT DISTINCT value FROM item_attributes WHERE name=? ORDER BY value");
    statement->SetString(1, ioRequest.Parameter("attribute"));
    ioRequest.Answer = CatalogueTexts(statement);
}

// Folders

void GetFolders(TSQLDBRequest& ioRequest) {
    // Empty asks for the whole nested tree, "root" for the top level alone, and anything else is
    // the ID of a folder whose direct children are listed. The last two answer "SubfolderCount"
    // instead of nested arrays.
    const std::string parent = ioRequest.Parameter("parent");
    TRef<IPersistentArray> answer = CreatePersistentArray();
    if (parent.empty()) {
        FolderTree(ioRequest, 0, 1, answer);
        ioRequest.Answer = answer;
        return;
    }
    const bool root = parent == "root";
    // COUNT(cf.idx) skips the NULL that the LEFT JOIN supplies for a folder without children, so
    // such a folder answers 0, where COUNT(*) would answer 1. Three children make three joined
    // rows, which the grouping folds into one with the count 3.
    TRef<ISQLStatement> statement = ioRequest.Prepare(
        std::string("SELECT f.idx, f.name, COUNT(cf.idx) FROM folders f LEFT JOIN folders cf ON "
                    "cf.parent=f.idx WHERE ") +
        (root ? "f.parent IS NULL" : "f.parent=?") + " GROUP BY f.idx, f.name ORDER BY f.name");
    if (!root)
        statement->SetString(1, parent);
    TRef<ISQLResultSet> rows = statement->ExecuteQuery();
    while (rows->Next()) {
        TRef<IPersistentObject> folder = answer->AddObject();
        folder->SetString("_id", rows->GetString(1));
        folder->SetString("Name", rows->GetString(2));
        folder->SetInteger("SubfolderCount", rows->GetLong(3));
    }
    ioRequest.Answer = answer;
}

void GetFolderConfig(TSQLDBRequest& ioRequest) {
    TRef<IPersistentObject> answer = CreatePersistentObject();
    // Set before the ID is checked, so that an ID below 1, or a text that gives none, answers an
    // empty object.
    ioRequest.Answer = answer;
    const int32_t folder = SafeStrToInt(ioRequest.Group(1), 0);
    if (folder < 1)
        return;
    // The rows for all stations first, so that the station's own row of a name replaces them.
    TRef<ISQLStatement> statement = ioRequest.Prepare(
        "SELECT name, value FROM folder_config WHERE (station IS NULL OR station=?) AND folder=? "
        "ORDER BY CASE WHEN station IS NULL THEN 0 ELSE 1 END");
    statement->SetInt(1, ioRequest.Station);
    statement->SetInt(2, folder);
    // CASE spells the order out because databases differ in where they sort NULL. If a name has
    // "red" for all stations and "blue" for this one, the loop sets red first and then overwrites
    // it with blue.
    TRef<ISQLResultSet> rows = statement->ExecuteQuery();
    while (rows->Next())
        answer->SetString(rows->GetString(1), rows->GetString(2));
}

void GetFolderItems(TSQLDBRequest& ioRequest) {
    // 0 selects the items that lie in no folder: the LEFT JOIN gives them a NULL folder, which the
    // second form of the WHERE looks for.
    const int32_t folder = SafeStrToInt(ioRequest.Group(1), 0);
    TRef<ISQLStatement> statement = ioRequest.Prepare(
        std::string("SELECT i.idx, i.type, i.title, ir.hours,   (SELECT MAX(slot) FROM playlist "
                    "WHERE station=? AND slot<? AND item=i.idx)FROM items i LEFT JOIN "
                    "item_folders i_f ON i_f.item=i.idx LEFT JOIN item_restrictions ir ON "
                    "ir.item=i.idx AND ir.station=? WHERE ") +
        (folder != 0 ? "i_f.folder=?" : "i_f.folder IS NULL"));
    // The parameters follow the question marks in the text: station and reference for the last
    // use, station again for the restrictions, then the folder, which is bound only when the WHERE
    // has a place for it.
    statement->SetInt(1, ioRequest.Station);
    statement->SetTimestamp(2, CatalogueParameterTime(ioRequest, "reference"));
    statement->SetInt(3, ioRequest.Station);
    if (folder != 0)
        statement->SetInt(4, folder);
    TRef<IPersistentArray> answer = CreatePersistentArray();
    TRef<ISQLResultSet> rows = statement->ExecuteQuery();
    while (rows->Next()) {
        TRef<IPersistentObject> item = answer->AddObject();
        item->SetString("_id", rows->GetString(1));
        item->SetString("Type", rows->GetString(2));
        item->SetString("Title", rows->GetString(3));
        item->SetString("Restrictions", rows->GetString(4));
        item->SetString("LastUse", CatalogueISOText(rows, 5));
    }
    ioRequest.Answer = answer;
}

void PutFolderConfig(TSQLDBRequest& ioRequest) {
    TRef<IPersistentObject> upload = ioRequest.UploadObject();
    const int32_t folder = StrToInt(ioRequest.Group(1));
    // The upload replaces the station's whole set, and a failed insert brings the old one back.
    // Rows for all stations have station NULL, which "station=?" does not match, so they stay.
    ioRequest.Backend.Transaction([&] {
        TRef<ISQLStatement> remove =
            ioRequest.Prepare("DELETE FROM folder_config WHERE station=? AND folder=?");
        remove->SetInt(1, ioRequest.Station);
        remove->SetInt(2, folder);
        remove->ExecuteUpdate();
        TRef<ISQLStatement> insert = ioRequest.Prepare(
            "INSERT INTO folder_config (station, folder, name, value) VALUES (?, ?, ?, ?)");
        for (int32_t i = 0; i < upload->GetCount(); ++i) {
            TRef<IPersistentStorage> node = upload->GetValueFromIndex(i);
            // Empty texts and values that are not texts are not stored. As the old rows are
            // already deleted, sending a name with "" removes the station's own value, and
            // GetFolderConfig then shows the one for all stations, if there is one.
            if (!node || node->GetType() != ptString || node->AsString()->GetValue().empty())
                continue;
            insert->SetInt(1, ioRequest.Station);
            insert->SetInt(2, folder);
            insert->SetString(3, upload->GetName(i));
            insert->SetString(4, node->AsString()->GetValue());
            insert->ExecuteUpdate();
        }
    });
}

void PutFolder(TSQLDBRequest& ioRequest) {
    TRef<IPersistentObject> upload = ioRequest.UploadObject();
    const int32_t folder = StrToInt(ioRequest.Group(1));
    // An empty or missing field means no change, so one request can rename, move or do both. That
    // is why the top level has to be asked for with the word "root".
    const std::string name = upload->FindString("Name", "");
    const std::string parent = upload->FindString("Parent", "");
    ioRequest.Backend.Transaction([&] {
        // Checked before anything is written: a refused move changes nothing.
        const bool toRoot = parent == "root";
        const int32_t newParent = parent.empty() || toRoot ? 0 : StrToInt(parent);
        // A move to the top level cannot put a folder below itself and needs no check. Any other
        // move could close a loop that is cut off from the top level, and FolderTree, which starts
        // there, would no longer reach its folders.
        if (!parent.empty() && !toRoot)
            CheckFolderMove(ioRequest, folder, newParent);
        if (!name.empty()) {
            TRef<ISQLStatement> rename = ioRequest.Prepare("UPDATE folders SET name=? WHERE idx=?");
            rename->SetString(1, name);
            rename->SetInt(2, folder);
            rename->ExecuteUpdate();
        }
        if (!parent.empty()) {
            TRef<ISQLStatement> move = ioRequest.Prepare("UPDATE folders SET parent=? WHERE idx=?");
            if (toRoot)
                move->SetNull(1, stInteger);
            else
                move->SetInt(1, newParent);
            move->SetInt(2, folder);
            move->ExecuteUpdate();
        }
    });
}

void PostFolder(TSQLDBRequest& ioRequest) {
    TRef<IPersistentObject> upload = ioRequest.UploadObject();
    const std::string parent = upload->FindString("Parent", "");
    const std::string name = upload->FindString("Name", "");
    int64_t id = 0;
    TSQLDBBackend& backend = ioRequest.Backend;
    backend.Transaction([&] {
        TRef<ISQLStatement> insert =
            backend.PrepareStatement("idx", "INSERT INTO folders (parent, name) VALUES (?,?)");
        // An empty parent and "root" both fall back to 0 and so make a top-level folder, stored as
        // NULL.
        const int32_t parentID = SafeStrToInt(parent, 0);
        if (parentID < 1)
            insert->SetNull(1, stInteger);
        else
            insert->SetInt(1, parentID);
        insert->SetString(2, name);
        // GetLastInsertID runs the INSERT itself; an ExecuteUpdate before it would add the folder
        // twice.
        id = backend.GetLastInsertID(insert);
    });
    TRef<IPersistentObject> answer = CreatePersistentObject();
    answer->SetString("_id", std::to_string(id));
    // Sends back the uploaded text, not the stored value: "root" stays "root" although the column
    // holds NULL.
    answer->SetString("Parent", parent);
    answer->SetString("Name", name);
    ioRequest.Answer = answer;
}

void PostFolderItems(TSQLDBRequest& ioRequest) {
    TRef<IPersistentArray> items = ioRequest.UploadArray();
    TRef<ISQLStatement> insert =
        ioRequest.Prepare("INSERT INTO item_folders (item, folder) VALUES (?,?)");
    // Bound once, since ExecuteForEachID sets only parameter 1 before each run. It uses a single
    // transaction, so one failing ID undoes the whole list.
    insert->SetInt(2, StrToInt(ioRequest.Group(1)));
    ioRequest.Backend.ExecuteForEachID(insert, 1, items);
}

void DeleteFolder(TSQLDBRequest& ioRequest) {
    const int32_t folder = StrToInt(ioRequest.Group(1));
    ioRequest.Backend.Transaction([&] {
        // The rows that refer to the folder go before the folder itself. Only links are deleted
        // from item_folders; the items stay in the catalogue.
        for (const char* sql : {"DELETE FROM item_folders WHERE folder=?",
                                "DELETE FROM folder_config WHERE folder=?",
                                "DELETE FROM folders WHERE idx=?"}) {
            TRef<ISQLStatement> statement = ioRequest.Prepare(sql);
            statement->SetInt(1, folder);
            statement->ExecuteUpdate();
        }
    });
}

void DeleteFolderItems(TSQLDBRequest& ioRequest) {
    TRef<IPersistentArray> items = ioRequest.UploadArray();
    TRef<ISQLStatement> remove =
        ioRequest.Prepare("DELETE FROM item_folders WHERE item=? AND folder=?");
    // Limits the deletion to this folder, so the items keep their links to others.
    remove->SetInt(2, StrToInt(ioRequest.Group(1)));
    ioRequest.Backend.ExecuteForEachID(remove, 1, items);
}

void DeleteAllFolderItems(TSQLDBRequest& ioRequest) {
    TRef<IPersistentArray> items = ioRequest.UploadArray();
    // Without a folder condition each item leaves all its folders, and GetFolderItems then lists
    // it under folder 0.
    ioRequest.Backend.ExecuteForEachID(ioRequest.Prepare("DELETE FROM item_folders WHERE item=?"),
                                       1, items);
}

// Storages

void GetStorages(TSQLDBRequest& ioRequest) {
    TRef<IPersistentArray> answer = CreatePersistentArray();
    TRef<ISQLResultSet> rows =
        ioRequest.Prepare(std::string(kStorageSelect) + "ORDER BY s.idx")->ExecuteQuery();
    while (rows->Next())
        FillStorage(answer->AddObject(), rows);
    ioRequest.Answer = answer;
}

void GetStorage(TSQLDBRequest& ioRequest) {
    TRef<ISQLStatement> statement =
        ioRequest.Prepare(std::string(kStorageSelect) + "WHERE s.idx=? ORDER BY s.idx");
    statement->SetString(1, ioRequest.Group(1));
    TRef<ISQLResultSet> rows = statement->ExecuteQuery();
    // An unknown ID is an error here, not an empty object as in GetFolderConfig.
    if (!rows->Next())
        throw E404(_("Invalid storage ID"));
    TRef<IPersistentObject> answer = CreatePersistentObject();
    FillStorage(answer, rows);
    ioRequest.Answer = answer;
}

void PutStorage(TSQLDBRequest& ioRequest) {
    TRef<IPersistentObject> upload = ioRequest.UploadObject();
    TRef<ISQLStatement> update = ioRequest.Prepare(
        "UPDATE storages SET name=?, description=?, defaultlocation=?, importfolder=? WHERE idx=?");
    BindStorageFields(update, upload);
    update->SetInt(5, StrToInt(ioRequest.Group(1)));
    update->ExecuteUpdate();
}

void PostStorage(TSQLDBRequest& ioRequest) {
    TRef<IPersistentObject> upload = ioRequest.UploadObject();
    TRef<ISQLStatement> insert = ioRequest.Backend.PrepareStatement(
        "idx", "INSERT INTO storages (name, description, defaultlocation, importfolder) VALUES "
               "(?, ?, ?, ?)");
    BindStorageFields(insert, upload);
    int64_t id = ioRequest.Backend.GetLastInsertID(insert);
    // The answer is the uploaded object itself with "_id" added, so further members the client
    // sent come back as well.
    upload->SetString("_id", std::to_string(id));
    ioRequest.Answer = upload;
}

void DeleteStorage(TSQLDBRequest& ioRequest) {
    const int32_t storage = StrToInt(ioRequest.Group(1));
    ioRequest.Backend.Transaction([&] {
        TRef<ISQLStatement> count =
            ioRequest.Prepare("SELECT COUNT(*) FROM item_filenames WHERE storage=?");
        count->SetInt(1, storage);
        TRef<ISQLResultSet> rows = count->ExecuteQuery();
        // COUNT gives a row even for an unused storage, so its value decides. Counting inside the
        // transaction keeps the check and the delete together, and the exception below makes
        // Transaction roll back.
        const bool inUse = rows->Next() && rows->GetLong(1) != 0;
        // Ends the read before the DELETE runs on the same connection.
        rows = nullptr;
        if (inUse)
            throw EInvalidRequest(_("The storage cannot be removed because it is in use."));
        TRef<ISQLStatement> remove = ioRequest.Prepare("DELETE FROM storages WHERE idx=?");
        remove->SetInt(1, storage);
        remove->ExecuteUpdate();
    });
}

} // namespace kestrova
