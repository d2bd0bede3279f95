// The configuration values and stations of the music database.
#include "core/number_text.h"
#include "core/persistent_storage.h"
#include "core/translate.h"
#include "db/sql_db_backend.h"
#include "db/sql_db_request.h"

namespace kestrova {

void GetConfigValues(TSQLDBRequest& ioRequest) {
    TRef<IPersistentObject> answer = CreatePersistentObject();
    TRef<ISQLResultSet> rows = ioRequest.Prepare("SELECT name, value FROM config")->ExecuteQuery();
    // Each setting becomes a member under its own name, with its value as text.
    while (rows->Next())
        answer->SetString(rows->GetString(1), rows->GetString(2));
    ioRequest.Answer = answer;
}

void GetConfigValue(TSQLDBRequest& ioRequest) {
    TRef<ISQLStatement> statement = ioRequest.Prepare("SELECT value FROM config WHERE name=?");
    statement->SetString(1, ioRequest.Group(1));
    TRef<ISQLResultSet> rows = statement->ExecuteQuery();
    // A value that does not exist answers the empty text, not null.
    ioRequest.Answer = CreatePersistentString(rows->Next() ? rows->GetString(1) : std::string());
}

void PostConfigValue(TSQLDBRequest& ioRequest) {
    TRef<IPersistentObject> upload = ioRequest.UploadObject();
    // Only the first member of the upload is stored and any others are ignored, so an empty object
    // leaves nothing to work with.
    if (upload->GetCount() == 0)
        throw EInvalidRequest(_("Invalid parameters"));
    std::string name = upload->GetName(0);
    TRef<IPersistentStorage> node = upload->GetValueFromIndex(0);
    // A text is stored as it is and anything else as its JSON. {"A": "5"} and {"A": 5} therefore
    // both store 5, and GetConfigValue answers a text for either.
    std::string value =
        node->GetType() == ptString ? node->AsString()->GetValue() : node->AsJSon(false, false);
    ioRequest.Backend.Transaction([&] {
        TRef<ISQLStatement> update = ioRequest.Prepare("UPDATE config SET value=? WHERE name=?");
        update->SetString(1, value);
        update->SetString(2, name);
        // Inserting only after an update that touched no row avoids the upsert syntax, which
        // differs between databases. This relies on ExecuteUpdate answering 0 just when the name
        // has no row yet.
        if (update->ExecuteUpdate() == 0) {
            TRef<ISQLStatement> insert =
                ioRequest.Prepare("INSERT INTO config (name, value) VALUES (?,?)");
            insert->SetString(1, name);
            insert->SetString(2, value);
            insert->ExecuteUpdate();
        }
    });
}

void GetStations(TSQLDBRequest& ioRequest) {
    TRef<IPersistentArray> answer = CreatePersistentArray();
    TRef<ISQLResultSet> rows =
        ioRequest.Prepare("SELECT idx, name FROM stations ORDER BY idx")->ExecuteQuery();
    while (rows->Next()) {
        TRef<IPersistentObject> station = answer->AddObject();
        station->SetString("_id", rows->GetString(1));
        station->SetString("Name", rows->GetString(2));
    }
    ioRequest.Answer = answer;
}

void PostStation(TSQLDBRequest& ioRequest) {
    std::string name = ioRequest.UploadObject()->FindString("Name", "");
    TRef<ISQLStatement> insert =
        ioRequest.Backend.PrepareStatement("idx", "INSERT INTO stations (name) VALUES (?)");
    insert->SetString(1, name);
    // Runs the prepared INSERT and reads the new key in one step. The single statement needs no
    // transaction of its own, as the commit at the end of the request covers it.
    int64_t id = ioRequest.Backend.GetLastInsertID(insert);
    TRef<IPersistentObject> answer = CreatePersistentObject();
    answer->SetString("_id", std::to_string(id));
    answer->SetString("Name", name);
    ioRequest.Answer = answer;
}

void PutStation(TSQLDBRequest& ioRequest) {
    std::string name = ioRequest.UploadObject()->FindString("Name", "");
    TRef<ISQLStatement> update = ioRequest.Prepare("UPDATE stations SET name=? WHERE idx=?");
    // The name is written in any case: an upload without "Name" stores the empty text, whereas
    // PutFolder treats an empty name as no change.
    update->SetString(1, name);
    update->SetInt(2, StrToInt(ioRequest.Group(1)));
    update->ExecuteUpdate();
}

void DeleteStation(TSQLDBRequest& ioRequest) {
    int32_t station = StrToInt(ioRequest.Group(1));
    ioRequest.Backend.Transaction([&] {
        // The rows that refer to the station go first and the station last. If the fourth DELETE
        // fails, the rollback restores what the first three removed. The folder settings for all
        // stations have a NULL station, which "station=?" does not match, so they survive.
        for (const char* sql : {"DELETE FROM folder_config WHERE station=?",
                                "DELETE FROM template_assignment WHERE station=?",
                                "DELETE FROM playlist_attributes WHERE station=?",
                                "DELETE FROM playlist WHERE station=?",
                                "DELETE FROM item_restrictions WHERE station=?",
                                "DELETE FROM stations WHERE idx=?"}) {
            TRef<ISQLStatement> statement = ioRequest.Prepare(sql);
            statement->SetInt(1, station);
            statement->ExecuteUpdate();
        }
    });
}

} // namespace kestrova
