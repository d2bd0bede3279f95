// The scheduling routes: hour templates and their assignments, sub-playlists, hour playlists
// with their counts and summary, and the play log.
#include "core/contracts/factory.h"
#include "core/contracts/playlist.h"
#include "core/enum_names.h"
#include "core/format.h"
#include "core/number_text.h"
#include "core/persistent_storage.h"
#include "core/time_text.h"
#include "core/translate.h"
#include "core/xml.h"
#include "db/sql_db_backend.h"
#include "db/sql_db_items.h"
#include "db/sql_db_request.h"
#include "db/templates/db_template.h"

namespace kestrova {

namespace {

// A NULL timestamp becomes an empty string, so the Time entry is present in the answer even when
// the column has no value.
std::string ScheduleISOText(const TRef<ISQLResultSet>& iRows, int32_t iColumn) {
    return iRows->IsNull(iColumn) ? std::string()
                                  : DateTimeToISO8601(true, iRows->GetTimestamp(iColumn));
}

// Reads one end of a time range, with TDateTime(0) as the fallback. When both ends fall back, the
// range "from 0 up to but not including 0" is empty and selects no slot.
TDateTime ScheduleParameterTime(TSQLDBRequest& ioRequest, const char* iName) {
    return ISO8601ToDateTime(ioRequest.Parameter(iName), TDateTime(0));
}

// The new template belongs to the backend's instance and is still blank; the callers fill it from
// an upload or from stored XML.
TRef<IDBTemplate> NewDBTemplate(TSQLDBRequest& ioRequest) {
    return TRef<IDBTemplate>(New<TDBTemplate>(ioRequest.Backend.Instance()));
}

// The XML a template is stored as: unformatted, without item metadata.
std::string StoredTemplateXML(const TRef<IDBTemplate>& iTemplate) {
    // Update and insert both store this form, which GetHourTemplate reads back with LoadFromXML.
    return iTemplate->GetXMLUTF8(ofNone, false);
}

// UploadObject raises when the document is missing or no object, so a handler that calls this
// first fails before it has prepared a statement.
TRef<IDBTemplate> UploadedTemplate(TSQLDBRequest& ioRequest) {
    TRef<IPersistentObject> upload = ioRequest.UploadObject();
    TRef<IDBTemplate> result = NewDBTemplate(ioRequest);
    result->Load(TRef<IPersistentStorage>(upload));
    return result;
}

// One group of a slot path as a number of 0 to 65535.
int32_t SlotPathNumber(const std::string& iGroup) {
    // The route patterns admit any run of digits, so the range is checked here: 70000 is refused,
    // while a month of 13 passes and is left to EncodeDateTime.
    int32_t value = StrToInt(iGroup);
    if (value < 0 || value > 65535)
        throw ERangeError(_("Range check error"));
    return value;
}

} // namespace

// The handlers that read, count and replace an hour playlist compare the slot for equality, so
// they have to derive it in this one way. For /playlists/2024/5/6/14 the groups give 6 May 2024,
// hour 14.
TDateTime SlotFromPath(const TSQLDBRequest& iRequest) {
    TDateTimeParts parts;
    parts.Year = SlotPathNumber(iRequest.Group(1));
    parts.Month = SlotPathNumber(iRequest.Group(2));
    parts.Day = SlotPathNumber(iRequest.Group(3));
    parts.Hour = SlotPathNumber(iRequest.Group(4));
    return EncodeDateTime(parts);
}

// Hour templates

void GetHourTemplates(TSQLDBRequest& ioRequest) {
    // The list carries only the names and descriptions; the stored XML is left to GetHourTemplate,
    // which loads one template at a time.
    TRef<IPersistentArray> answer = CreatePersistentArray();
    TRef<ISQLResultSet> rows =
        ioRequest.Prepare("SELECT idx, name, description FROM templates ORDER BY name")
            ->ExecuteQuery();
    while (rows->Next()) {
        TRef<IPersistentObject> entry = answer->AddObject();
        // The ID goes out as text, the same form in which assignments name their template.
        entry->SetString("_id", rows->GetString(1));
        entry->SetString("Name", rows->GetString(2));
        entry->SetString("Description", rows->GetString(3));
    }
    ioRequest.Answer = answer;
}

void GetHourTemplate(TSQLDBRequest& ioRequest) {
    TRef<ISQLStatement> statement =
        ioRequest.Prepare("SELECT name, description, xmldata FROM templates WHERE idx=?");
    statement->SetInt(1, StrToInt(ioRequest.Group(1)));
    TRef<ISQLResultSet> rows = statement->ExecuteQuery();
    // An unknown ID is an error here, unlike in the update and delete handlers, where it simply
    // touches no row.
    if (!rows->Next())
        throw EMessage(Format(_("Invalid ID: %s"), ioRequest.Group(1)));
    TRef<IDBTemplate> result = NewDBTemplate(ioRequest);
    // A template stored without XML has no items.
    if (!rows->IsNull(3) && !rows->GetString(3).empty())
        result->LoadFromXML(LoadXMLString(rows->GetString(3))->DocumentElement());
    // ID, name and description are set after the XML is loaded, so the values of the row win over
    // those the XML may carry.
    result->SetID(ioRequest.Group(1));
    result->SetName(rows->GetString(1));
    result->SetDescription(rows->GetString(2));
    ioRequest.Answer = result->Save();
}

// The path decides which row is changed, whatever ID the upload holds. The answer is left at its
// null node.
void PutHourTemplate(TSQLDBRequest& ioRequest) {
    TRef<IDBTemplate> uploaded = UploadedTemplate(ioRequest);
    TRef<ISQLStatement> update =
        ioRequest.Prepare("UPDATE templates SET name=?, description=?, xmldata=? WHERE idx=?");
    update->SetString(1, uploaded->GetName());
    update->SetString(2, uploaded->GetDescription());
    update->SetString(3, StoredTemplateXML(uploaded));
    update->SetInt(4, StrToInt(ioRequest.Group(1)));
    update->ExecuteUpdate();
}

void PostHourTemplate(TSQLDBRequest& ioRequest) {
    TRef<IDBTemplate> uploaded = UploadedTemplate(ioRequest);
    // The insert is prepared through the backend, not the request, because the backend needs to
    // know the key column to be able to report the new ID.
    TRef<ISQLStatement> insert = ioRequest.Backend.PrepareStatement(
        "idx", "INSERT INTO templates (name, description, xmldata) VALUES (?,?,?)");
    insert->SetString(1, uploaded->GetName());
    insert->SetString(2, uploaded->GetDescription());
    insert->SetString(3, StoredTemplateXML(uploaded));
    // GetLastInsertID executes the insert itself. An ExecuteUpdate before it would add the
    // template twice. The new ID is then put into the uploaded template, so the answer is the
    // complete stored object.
    uploaded->SetID(std::to_string(ioRequest.Backend.GetLastInsertID(insert)));
    ioRequest.Answer = uploaded->Save();
}

void DeleteHourTemplate(TSQLDBRequest& ioRequest) {
    TRef<ISQLStatement> remove = ioRequest.Prepare("DELETE FROM templates WHERE idx=?");
    remove->SetInt(1, StrToInt(ioRequest.Group(1)));
    remove->ExecuteUpdate();
}

void GetHourTemplateAssignments(TSQLDBRequest& ioRequest) {
    // -1 stands for "no filter" and is also what unreadable text yields, which leaves 0 free as a
    // real day or hour.
    const int32_t day = SafeStrToInt(ioRequest.Parameter("day"), -1);
    const int32_t hour = SafeStrToInt(ioRequest.Parameter("hour"), -1);
    // The join drops assignments whose template row does not exist, and DISTINCT folds repeated
    // rows into one entry.
    TRef<ISQLStatement> statement = ioRequest.Prepare(
        "SELECT DISTINCT ta.weekday, ta.hour, ta.template FROM template_assignment ta JOIN "
        "templates t ON t.idx=ta.template WHERE ta.station=? AND ta.subplaylist=?");
    statement->SetInt(1, ioRequest.Station);
    statement->SetInt(2, StrToInt(ioRequest.Group(1)));
    TRef<IPersistentArray> answer = CreatePersistentArray();
    TRef<ISQLResultSet> rows = statement->ExecuteQuery();
    while (rows->Next()) {
        // Each filter applies on its own: day=2 without an hour keeps every assigned hour of
        // weekday 2, and day=2 with hour=0 keeps only that one hour.
        if ((day != -1 && rows->GetInt(1) != day) || (hour != -1 && rows->GetInt(2) != hour))
            continue;
        TRef<IPersistentObject> entry = answer->AddObject();
        entry->SetInteger("Day", rows->GetInt(1));
        entry->SetInteger("Hour", rows->GetInt(2));
        entry->SetString("Template", rows->GetString(3));
    }
    ioRequest.Answer = answer;
}

void PutHourTemplateAssignments(TSQLDBRequest& ioRequest) {
    // The upload and the path number are read before the transaction starts, so a request without
    // a proper array removes nothing.
    TRef<IPersistentArray> assignments = ioRequest.UploadArray();
    const int32_t subPlaylist = StrToInt(ioRequest.Group(1));
    // The upload replaces the whole set of this station and sub-playlist; an empty array clears
    // it. Delete and inserts share one transaction so that the old set is not lost without the new
    // one in place.
    ioRequest.Backend.Transaction([&] {
        TRef<ISQLStatement> remove = ioRequest.Prepare(
            "DELETE FROM template_assignment WHERE station=? AND subplaylist=?");
        remove->SetInt(1, ioRequest.Station);
        remove->SetInt(2, subPlaylist);
        remove->ExecuteUpdate();
        TRef<ISQLStatement> insert =
            ioRequest.Prepare("INSERT INTO template_assignment (station, subplaylist, weekday, "
                              "hour, template) VALUES (?,?,?,?,?)");
        // One prepared insert serves all rows, so each round has to bind all five parameters
        // again.
        for (int32_t i = 0; i < assignments->GetCount(); ++i) {
            TRef<IPersistentObject> entry = assignments->GetItem(i)->AsObject();
            insert->SetInt(1, ioRequest.Station);
            insert->SetInt(2, subPlaylist);
            // A missing day or hour is stored as 0, while the template ID is converted without a
            // fallback value.
            insert->SetInt(3, static_cast<int32_t>(entry->FindInteger("Day", 0)));
            insert->SetInt(4, static_cast<int32_t>(entry->FindInteger("Hour", 0)));
            insert->SetInt(5, StrToInt(entry->FindString("Template", "")));
            insert->ExecuteUpdate();
        }
    });
}

// Sub-playlists

void GetSubPlaylists(TSQLDBRequest& ioRequest) {
    TRef<IPersistentArray> answer = CreatePersistentArray();
    // The master playlist has no row in the table, so it is made up here as element 0. The stored
    // ones follow from element 1.
    TRef<IPersistentObject> master = answer->AddObject();
    master->SetString("Name", _("Master Playlist"));
    master->SetString("Group", "");
    master->SetNumber("TargetDuration", 0);
    // The idx is not part of the answer; a client knows a sub-playlist by its position. The
    // ordering by idx keeps position and number in step, given that PutSubPlaylists numbers them
    // without gaps.
    TRef<ISQLResultSet> rows =
        ioRequest
            .Prepare("SELECT idx, name, groupname, target_duration FROM subplaylists ORDER BY idx")
            ->ExecuteQuery();
    while (rows->Next()) {
        TRef<IPersistentObject> entry = answer->AddObject();
        entry->SetString("Name", rows->GetString(2));
        entry->SetString("Group", rows->GetString(3));
        entry->SetNumber("TargetDuration", rows->GetDouble(4));
    }
    ioRequest.Answer = answer;
}

void PutSubPlaylists(TSQLDBRequest& ioRequest) {
    TRef<IPersistentArray> subPlaylists = ioRequest.UploadArray();
    ioRequest.Backend.Transaction([&] {
        // The list is common to all stations, so the whole table is emptied, not just the rows of
        // the request's station.
        ioRequest.Prepare("DELETE FROM subplaylists")->ExecuteUpdate();
        TRef<ISQLStatement> insert = ioRequest.Prepare(
            "INSERT INTO subplaylists (idx, name, groupname, target_duration) VALUES (?,?,?,?)");
        // Element 0 is the master playlist, which is not stored.
        for (int32_t i = 1; i < subPlaylists->GetCount(); ++i) {
            TRef<IPersistentObject> entry = subPlaylists->GetItem(i)->AsObject();
            // The position becomes the number: an upload of master, A, B stores A as 1 and B as 2.
            // Leaving out A on the next upload turns B into 1, the number by which playlist rows
            // and template assignments refer to it.
            insert->SetInt(1, i);
            insert->SetString(2, entry->FindString("Name", ""));
            insert->SetString(3, entry->FindString("Group", ""));
            insert->SetInt(4, static_cast<int32_t>(entry->FindInteger("TargetDuration", 0)));
            insert->ExecuteUpdate();
        }
    });
}

// Hour playlists

void GetPlaylistCount(TSQLDBRequest& ioRequest) {
    // The slot is worked out first, so an impossible date raises before the statement is prepared.
    const TDateTime slot = SlotFromPath(ioRequest);
    TRef<ISQLStatement> statement = ioRequest.Prepare(
        "SELECT COUNT(*) FROM playlist WHERE station=? AND slot=? AND subplaylist=?");
    statement->SetInt(1, ioRequest.Station);
    statement->SetTimestamp(2, slot);
    // In the count route the sub-playlist is a required part of the path and sits in group 5, not
    // in group 6 as in GetPlaylist.
    statement->SetInt(3, SafeStrToInt(ioRequest.Group(5), 0));
    TRef<ISQLResultSet> rows = statement->ExecuteQuery();
    // The count is the whole answer, a bare integer. A slot without entries gives 0, not an error.
    ioRequest.Answer = CreatePersistentInteger(rows->Next() ? rows->GetLong(1) : 0);
}

void GetPlaylist(TSQLDBRequest& ioRequest) {
    const TDateTime slot = SlotFromPath(ioRequest);
    // LoadPlaylistRows is handed the bare result set, so the columns selected here and their order
    // are an agreement with it. Sorting by pos restores the order in which PutPlaylist numbered
    // the entries.
    TRef<ISQLStatement> statement =
        ioRequest.Prepare("SELECT item, xmldata, timing, fixtime, metadata FROM playlist WHERE "
                          "station=? AND slot=? AND subplaylist=? ORDER BY pos");
    statement->SetInt(1, ioRequest.Station);
    statement->SetTimestamp(2, slot);
    // Group 5 would include the slash. When the path ends after the hour there is no number, and
    // the fallback 0 selects the master playlist.
    statement->SetInt(3, SafeStrToInt(ioRequest.Group(6), 0));
    ioRequest.Answer = ioRequest.Backend.LoadPlaylistRows(statement->ExecuteQuery())->Save();
}

void GetPlaylistSummary(TSQLDBRequest& ioRequest) {
    // An entry's own duration counts first and the catalogue's is used only when that is NULL: 180
    // stored plus a NULL entry whose item lasts 200 gives 380. The left join keeps entries that
    // refer to no catalogue item in the count.
    TRef<ISQLStatement> statement = ioRequest.Prepare(
        "SELECT p.slot, COUNT(p.pos), SUM(COALESCE(p.duration, i.duration)) FROM playlist p LEFT "
        "JOIN items i ON i.idx=p.item WHERE p.station=? AND p.subplaylist=? AND p.slot >= ? AND "
        "p.slot < ? GROUP BY p.slot");
    statement->SetInt(1, ioRequest.Station);
    statement->SetInt(2, SafeStrToInt(ioRequest.Parameter("subplaylist"), 0));
    // The end of the range is exclusive: from 10:00 to 12:00 covers the slots 10:00 and 11:00.
    // Slots without entries form no group and so do not appear at all.
    statement->SetTimestamp(3, ScheduleParameterTime(ioRequest, "from"));
    statement->SetTimestamp(4, ScheduleParameterTime(ioRequest, "to"));
    TRef<IPersistentArray> answer = CreatePersistentArray();
    TRef<ISQLResultSet> rows = statement->ExecuteQuery();
    while (rows->Next()) {
        TRef<IPersistentObject> entry = answer->AddObject();
        entry->SetString("Time", ScheduleISOText(rows, 1));
        entry->SetInteger("ItemCount", rows->GetLong(2));
        entry->SetNumber("Duration", rows->GetDouble(3));
    }
    ioRequest.Answer = answer;
}

void PutPlaylist(TSQLDBRequest& ioRequest) {
    // Slot, number and upload are all evaluated before the transaction, so a faulty request leaves
    // the stored hour as it was.
    const TDateTime slot = SlotFromPath(ioRequest);
    const int32_t subPlaylist = SafeStrToInt(ioRequest.Group(6), 0);
    TRef<IPlaylist> playlist = ioRequest.Backend.Instance()->GetFactory()->CreatePlaylist();
    playlist->Load(TRef<IPersistentStorage>(ioRequest.UploadObject()));
    ioRequest.Backend.Transaction([&] {
        // The old hour is removed as a whole and written anew, which also means that an empty
        // playlist clears the slot.
        TRef<ISQLStatement> remove = ioRequest.Prepare(
            "DELETE FROM playlist WHERE station=? AND slot=? AND subplaylist=?");
        remove->SetInt(1, ioRequest.Station);
        remove->SetTimestamp(2, slot);
        remove->SetInt(3, subPlaylist);
        remove->ExecuteUpdate();
        TRef<ISQLStatement> insert = ioRequest.Prepare(
            "INSERT INTO playlist (station, subplaylist, slot, pos, item, duration, xmltype, "
            "xmldata, timing, fixtime, starttime) VALUES(?,?,?,?,?,?,?,?,?,?,?)");
        // The read bracket is held over the whole loop, because the count is taken once and items
        // and metadata are then fetched by the same index.
        TReadBracket<IPlaylist> lock(playlist.get());
        for (int32_t i = 0, count = playlist->GetCount(); i < count; ++i) {
            TRef<IPlaylistItem> entry = playlist->GetItem(i);
            TPlaylistEntryColumns columns = EncodePlaylistEntry(entry);
            insert->SetInt(1, ioRequest.Station);
            insert->SetInt(2, subPlaylist);
            insert->SetTimestamp(3, slot);
            // The index in the playlist is stored as pos, counting from 0, and is what GetPlaylist
            // sorts by.
            insert->SetInt(4, i);
            // Columns the encoding leaves absent are bound to NULL explicitly; the statement is
            // reused, so a skipped binding could carry over the value of the previous entry.
            if (columns.Item)
                insert->SetLong(5, *columns.Item);
            else
                insert->SetNull(5, stInteger);
            // The effective duration of this entry is stored, so GetPlaylistSummary can add it up
            // without falling back to the catalogue's duration.
            insert->SetFloat(6, static_cast<float>(entry->GetEffectivePlaybackDuration()));
            if (columns.XMLType)
                insert->SetString(7, *columns.XMLType);
            else
                insert->SetNull(7, stString);
            if (columns.XMLData)
                insert->SetString(8, *columns.XMLData);
            else
                insert->SetNull(8, stString);
            const TTiming timing = entry->GetTiming();
            // Normal timing is stored as NULL, so only entries that deviate from it have a text in
            // this column.
            if (timing == timNormal)
                insert->SetNull(9, stString);
            else
                insert->SetString(9, TimingToStr(timing));
            // A fix time is written just for hard and soft timing; with other timings the column
            // is NULL.
            if (timing == timHard || timing == timSoft)
                insert->SetTime(10, entry->GetFixTime());
            else
                insert->SetNull(10, stTime);
            TRef<IPlaylistItemMetadata> metadata = playlist->GetMetadata(i);
            // -1 marks a missing start time, used when the entry has no metadata.
            const TDateTime start =
                metadata ? metadata->GetStartTime(sttCalculated) : TDateTime(-1);
            // No start time is stored for an entry without metadata, with a negative calculated
            // start or with the overflow flag. The entry itself is still written, with NULL in
            // that column.
            if (start.Value < 0 || !metadata ||
                metadata->GetStatusFlags().Contains(pisfOverflow))
                insert->SetNull(11, stTimestamp);
            else
                insert->SetTimestamp(11, start);
            insert->ExecuteUpdate();
        }
    });
}

// Removes the slots from "from" up to but not including "to", for one station and one
// sub-playlist. Without a subplaylist parameter that is number 0, the master playlist; the others
// stay.
void DeletePlaylists(TSQLDBRequest& ioRequest) {
    TRef<ISQLStatement> remove =
        ioRequest.Prepare("DELETE FROM playlist WHERE station = ? AND subplaylist = ? AND slot >= "
                          "? AND slot < ?");
    remove->SetInt(1, ioRequest.Station);
    remove->SetInt(2, SafeStrToInt(ioRequest.Parameter("subplaylist"), 0));
    remove->SetTimestamp(3, ScheduleParameterTime(ioRequest, "from"));
    remove->SetTimestamp(4, ScheduleParameterTime(ioRequest, "to"));
    remove->ExecuteUpdate();
    // The answer is an empty array instead of the default null node.
    ioRequest.Answer = CreatePersistentArray();
}

// The play log

void GetPlaylistLog(TSQLDBRequest& ioRequest) {
    const std::string item = ioRequest.Parameter("item");
    // The item filter is mandatory: without it the request is refused before a statement is
    // prepared.
    if (item.empty())
        throw Exception(_("Invalid filter"));
    TRef<ISQLStatement> statement = ioRequest.Prepare(
        "SELECT starttime, studio FROM playlistlog WHERE station=? AND item=? ORDER BY starttime");
    statement->SetInt(1, ioRequest.Station);
    statement->SetInt(2, StrToInt(item));
    TRef<IPersistentArray> answer = CreatePersistentArray();
    TRef<ISQLResultSet> rows = statement->ExecuteQuery();
    while (rows->Next()) {
        TRef<IPersistentObject> entry = answer->AddObject();
        entry->SetString("Time", ScheduleISOText(rows, 1));
        entry->SetString("Studio", rows->GetString(2));
    }
    ioRequest.Answer = answer;
}

void PostPlaylistLogStart(TSQLDBRequest& ioRequest) {
    // The station is taken from the uploaded document, not from the request's Station, and becomes
    // 0 when it is missing or unreadable.
    TRef<IPersistentObject> upload = ioRequest.UploadObject();
    TRef<ISQLStatement> insert =
        ioRequest.Prepare("INSERT INTO playlistlog (starttime, station, studio, item, uniqueid) "
                          "VALUES (?, ?, ?, ?, ?)");
    insert->SetTimestamp(1, ISO8601ToDateTime(upload->FindString("Time", ""), TDateTime(0)));
    insert->SetInt(2, SafeStrToInt(upload->FindString("Station", ""), 0));
    insert->SetString(3, upload->FindString("Studio", ""));
    insert->SetInt(4, StrToInt(upload->FindString("Item", "")));
    // The playback ID is stored as uniqueid. Together with the item it is the key by which
    // PostPlaylistLogStop finds this row again, so both calls must send the same pair.
    insert->SetString(5, upload->FindString("PlaybackID", ""));
    insert->ExecuteUpdate();
}

void PostPlaylistLogStop(TSQLDBRequest& ioRequest) {
    TRef<IPersistentObject> upload = ioRequest.UploadObject();
    // Completes the row written at the start of playback; duration is not set before this. If no
    // row has this item and playback ID, nothing changes and no error is raised.
    TRef<ISQLStatement> update =
        ioRequest.Prepare("UPDATE playlistlog SET duration=? WHERE item=? AND uniqueid=?");
    // An upload without a duration records 0.
    update->SetFloat(1, static_cast<float>(upload->FindNumber("Duration", 0)));
    update->SetInt(2, StrToInt(upload->FindString("Item", "")));
    update->SetString(3, upload->FindString("PlaybackID", ""));
    update->ExecuteUpdate();
}

} // namespace kestrova
