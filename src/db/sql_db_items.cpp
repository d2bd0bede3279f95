/*
 * Translates playlist items into database rows and builds the item lists that are read back. An
 * item is spread over one main row, bound by BindItemRow, and several detail tables, filled by
 * WriteItemDetails once the item's ID is known. Both work on the caller's statement or connection
 * and open no transaction, so the caller has to group them. The list functions form a set:
 * ItemListSQL fixes parameters 1 to 4 and nine columns, BindItemListHead fills those parameters,
 * the filter and optional ID follow from 5 on, and BuildItemList reads the columns by position.
 */
#include "db/sql_db_items.h"

#include "core/color_codec.h"
#include "core/contracts/cue_data.h"
#include "core/contracts/playlist.h"
#include "core/contracts/playlist_item_kinds.h"
#include "core/enum_names.h"
#include "core/format.h"
#include "core/inline_data.h"
#include "core/interface_cast.h"
#include "core/kestrova_reg_expr.h"
#include "core/number_text.h"
#include "core/paths.h"
#include "core/persistent_storage.h"
#include "core/time_text.h"
#include "core/translate.h"

namespace kestrova {

namespace {

// An absent value becomes NULL, whereas a present but empty text is stored as an empty text.
void BindOptionalText(const TRef<ISQLStatement>& iStatement, int32_t iIndex,
                      const std::optional<std::string>& iValue) {
    if (iValue)
        iStatement->SetString(iIndex, *iValue);
    else
        iStatement->SetNull(iIndex, stString);
}

// The caller decides through iPresent what counts as absent. Values are narrowed to single
// precision, so a stored number can differ slightly from the item's own.
void BindOptionalSingle(const TRef<ISQLStatement>& iStatement, int32_t iIndex, bool iPresent,
                        double iValue) {
    if (iPresent)
        iStatement->SetFloat(iIndex, static_cast<float>(iValue));
    else
        iStatement->SetNull(iIndex, stFloat);
}

// A file location in a storage, as items carry it.
const TCompiledRegExpr& StorageLocationPattern() {
    static const TCompiledRegExpr pattern("^storage:///(\\d+)/(.*)$");
    return pattern;
}

// Stores the one location of an item. The INSERT names no columns, so the values rely on the
// table's order: item, storage, file name.
void WriteItemFilename(const TRef<ISQLConnection>& iConnection, int64_t iItemID,
                       const std::string& iLocation) {
    TRef<ISQLStatement> insert =
        iConnection->PrepareStatement("INSERT INTO item_filenames VALUES(?,?,?)");
    insert->SetLong(1, iItemID);
    switch (GetLocationKind(iLocation)) {
    case lkFile: {
        std::vector<std::string> groups;
        // A file location that does not have the storage form is refused, since there would be no
        // storage number to record.
        if (!StorageLocationPattern().Match(iLocation, groups))
            throw Exception(Format(_("Invalid filename: %s"), iLocation));
        insert->SetInt(2, StrToInt(groups[1]));
        insert->SetString(3, groups[2]);
        break;
    }
    case lkNetwork:
        // A network location belongs to no storage: the number is NULL and the complete URL goes
        // where the path would be.
        insert->SetNull(2, stInteger);
        insert->SetString(3, iLocation);
        break;
    default:
        throw Exception(_("Invalid location type"));
    }
    insert->ExecuteUpdate();
}

} // namespace

// Apart from the database link, the values named here have a column or detail table of their own,
// filled by BindItemRow or WriteItemDetails. Keep the three in step when a value is added.
TPlaylistItemDataFilter ItemRowXMLFilter() {
    return {pidArtist,        pidTitle,        pidDuration, pidItemType, pidFilename,
            pidAttributes,    pidDatabaseLink, pidComment,  pidCueData,  pidFadeDuration,
            pidAmplification, pidEndType,      pidColor,    pidIcon,     pidPitch,
            pidTempo,         pidExternalID};
}

std::optional<std::string> ItemRowXML(const TRef<IPlaylistItem>& iItem) {
    TRef<XmlDocument> document = XmlDocument::Create();
    XmlElement element = iItem->SaveAsFilteredXML(document, ItemRowXMLFilter());
    document->SetDocumentElement(element);
    // An element without children counts as having nothing to store, even if it carries
    // attributes; the caller then writes NULL. The class is not lost, as BindItemRow stores it
    // separately.
    if (element.ChildNodes().empty())
        return std::nullopt;
    return XMLToUTF8Text(document, ofNone);
}

// Binds the main row from iFirst on and returns the next free index. The order of the calls is the
// contract with the column lists of PutItem and PostItem: moving one here without changing both
// puts values into the wrong columns.
int32_t BindItemRow(const TRef<ISQLStatement>& iStatement, int32_t iFirst,
                    const TRef<IPlaylistItem>& iItem, const TDateTime* iCreated) {
    int32_t n = iFirst;
    const bool playable = iItem->IsPlayable();
    const bool cueable = iItem->IsCueable();
    iStatement->SetString(n++, iItem->GetTitle());
    // Two lengths are kept: the effective playback duration first, then the full duration. Lists
    // show the first one.
    iStatement->SetFloat(n++, static_cast<float>(iItem->GetEffectivePlaybackDuration()));
    iStatement->SetFloat(n++, static_cast<float>(iItem->GetDuration()));
    iStatement->SetString(n++, iItem->GetComment());
    iStatement->SetString(n++, iItem->GetObjectClassID());
    BindOptionalText(iStatement, n++, ItemRowXML(iItem));
    iStatement->SetString(n++, iItem->GetArtistsString());
    TPlaylistItemType type = iItem->GetItemType();
    BindOptionalText(iStatement, n++,
                     type == pitUnknown ? std::nullopt
                                        : std::optional<std::string>(PlaylistItemTypeToStr(type)));
    // The only conditional parameter: from here on the indexes are one higher for an insert than
    // for an update, hence the running counter.
    if (iCreated)
        iStatement->SetTimestamp(n++, *iCreated);
    // Items that cannot play or cue raise when asked for these values.
    const TTimeValue fade = playable ? iItem->GetFadeDuration() : 0;
    const float amplification = playable ? iItem->GetAmplification() : 0;
    const float pitch = cueable ? iItem->GetPitch() : 0;
    const float tempo = cueable ? iItem->GetTempo() : 0;
    // Zero stands for "not set" in fade, amplification, pitch and tempo and is stored as NULL. A
    // fade must be above zero, while the other three may be negative.
    BindOptionalSingle(iStatement, n++, fade > 0, fade);
    iStatement->SetString(n++, iItem->GetEndType());
    BindOptionalText(iStatement, n++,
                     iItem->GetColored()
                         ? std::optional<std::string>(ColorToHTML(iItem->GetColor()))
                         : std::nullopt);
    BindOptionalSingle(iStatement, n++, amplification != 0, amplification);
    BindOptionalSingle(iStatement, n++, pitch != 0, pitch);
    BindOptionalSingle(iStatement, n++, tempo != 0, tempo);
    std::string externalID = iItem->GetExternalID();
    BindOptionalText(iStatement, n++,
                     externalID.empty() ? std::nullopt : std::optional<std::string>(externalID));
    return n;
}

// Writes the rows that hang on an item. It deletes nothing, so for an existing item the caller
// must clear the old rows first, as PutItem does. Each insert is prepared only when there is
// something to write.
void WriteItemDetails(const TRef<ISQLConnection>& iConnection, int64_t iItemID,
                      const TRef<IPlaylistItem>& iItem) {
    TRef<IStrings> artists = iItem->GetArtists();
    if (artists->GetCount() > 0) {
        TRef<ISQLStatement> insert = iConnection->PrepareStatement(
            "INSERT INTO item_artists (item, pos, artist) VALUES (?,?,?)");
        for (int32_t i = 0; i < artists->GetCount(); ++i) {
            insert->SetLong(1, iItemID);
            // The index is stored as the position, which records the order of the artists.
            insert->SetInt(2, i);
            insert->SetString(3, artists->GetItem(i));
            insert->ExecuteUpdate();
        }
    }
    std::string iconFilename = iItem->GetIconFilename();
    if (!iconFilename.empty()) {
        TRef<ISQLStatement> insert = iConnection->PrepareStatement(
            "INSERT INTO item_icons (item, filename, data) VALUES (?,?,?)");
        insert->SetLong(1, iItemID);
        insert->SetString(2, iconFilename);
        TRef<IInlineData> icon = iItem->GetIconData();
        // An icon can be known by its file name alone; the row is then written with NULL as data.
        if (icon && icon->HasData())
            insert->SetString(3, icon->GetBase64String());
        else
            insert->SetNull(3, stString);
        insert->ExecuteUpdate();
    }
    // An item gets at most one location, and the file interface is asked first. A location that
    // WriteItemFilename refuses raises and ends the whole write.
    if (TRef<IFilePlaylistItem> file = Supports<IFilePlaylistItem>(iItem)) {
        WriteItemFilename(iConnection, iItemID, file->GetFilename());
    } else if (TRef<IURLPlaylistItem> url = Supports<IURLPlaylistItem>(iItem)) {
        // Streams keep their URL in the location table too, so that the reverse look-up and the
        // deletion's list of locations see them; a stream without URL has no location.
        std::string location = url->GetURL();
        if (!location.empty())
            WriteItemFilename(iConnection, iItemID, location);
    }
    TRef<IStrings> attributes = iItem->GetAttributes();
    if (attributes->GetCount() > 0) {
        TRef<ISQLStatement> insert = iConnection->PrepareStatement(
            "INSERT INTO item_attributes (item, name, value) VALUES(?,?,?)");
        for (int32_t i = 0; i < attributes->GetCount(); ++i) {
            insert->SetLong(1, iItemID);
            insert->SetString(2, attributes->GetName(i));
            insert->SetString(3, attributes->GetValueFromIndex(i));
            insert->ExecuteUpdate();
        }
    }
    if (iItem->IsCueable()) {
        TRef<ISQLStatement> marker = iConnection->PrepareStatement(
            "INSERT INTO item_cuemarkers (item, type, value) VALUES(?,?,?)");
        // Walks through the enum by number, which requires its values to run from 0 without gaps.
        for (size_t t = 0; t < EnumCount<TCuePositionType>(); ++t) {
            auto type = static_cast<TCuePositionType>(t);
            TTimeValue position = iItem->GetCuePosition(type);
            // Positions of zero or below count as unset and get no row, so a marker at the very
            // start of an item is not stored.
            if (position <= 0)
                continue;
            marker->SetLong(1, iItemID);
            marker->SetString(2, CuePositionTypeToStr(type));
            marker->SetFloat(3, static_cast<float>(position));
            marker->ExecuteUpdate();
        }
        TRef<ICueData> cueData = iItem->GetCueData();
        if (cueData) {
            // The read bracket covers both the count and the loop, so the cue list cannot change
            // between them.
            TReadBracket<ICueData> lock(cueData.get());
            if (cueData->GetCount() > 0) {
                TRef<ISQLStatement> insert = iConnection->PrepareStatement(
                    "INSERT INTO item_cuedata (item, class, xmldata) VALUES(?,?,?)");
                for (int32_t i = 0; i < cueData->GetCount(); ++i) {
                    TRef<ICueDataItem> cue = cueData->GetItem(i);
                    insert->SetLong(1, iItemID);
                    insert->SetString(2, cue->GetObjectClassID());
                    insert->SetString(3, cue->GetXMLUTF8(ofNone));
                    insert->ExecuteUpdate();
                }
            }
        }
    }
    if (TRef<IContainerPlaylistItem> container = Supports<IContainerPlaylistItem>(iItem)) {
        TRef<IPlaylist> content = container->GetPlaylist();
        TReadBracket<IPlaylist> lock(content.get());
        if (content->GetCount() > 0) {
            TRef<ISQLStatement> insert = iConnection->PrepareStatement(
                "INSERT INTO item_containercontent (item, pos, subitem, xmldata) VALUES (?,?,?,?)");
            for (int32_t i = 0; i < content->GetCount(); ++i) {
                // Members are stored by reference, by value or both, as EncodePlaylistEntry
                // decides. A member without a database ID gets NULL as subitem and lives only in
                // its XML.
                TPlaylistEntryColumns entry = EncodePlaylistEntry(content->GetItem(i));
                insert->SetLong(1, iItemID);
                insert->SetInt(2, i);
                if (entry.Item)
                    insert->SetLong(3, *entry.Item);
                else
                    insert->SetNull(3, stInteger);
                BindOptionalText(insert, 4, entry.XMLData);
                insert->ExecuteUpdate();
            }
        }
    }
}

// Three outcomes: without a database ID the class and full XML are set and Item stays empty; with
// the ID 42 only Item is set, to 42; with 42 and the customized option, Item is accompanied by
// class and filtered XML.
TPlaylistEntryColumns EncodePlaylistEntry(const TRef<IPlaylistItem>& iItem) {
    TPlaylistEntryColumns columns;
    std::string databaseID = iItem->GetDatabaseID();
    if (databaseID.empty()) {
        columns.XMLType = iItem->GetObjectClassID();
        columns.XMLData = iItem->GetXMLUTF8(ofNone);
        return columns;
    }
    columns.Item = StrToInt(databaseID);
    if (iItem->GetOptions().Contains(pioCustomized)) {
        columns.XMLType = iItem->GetObjectClassID();
        columns.XMLData = iItem->GetFilteredXML({pidFilename, pidDatabaseLink});
    }
    return columns;
}

// Must agree with BindOptionalItemID: both test for an empty ID, so the placeholder exists exactly
// when a value is bound. The trailing space separates it from ORDER BY.
std::string ItemIDCondition(const std::string& iID) {
    return iID.empty() ? std::string() : std::string("AND i.idx=? ");
}

void BindOptionalItemID(const TRef<ISQLStatement>& iStatement, int32_t iIndex,
                        const std::string& iID) {
    if (!iID.empty())
        iStatement->SetString(iIndex, iID);
}

// iTail is inserted as it stands, so it must begin and end with a space. A slot exactly at the
// given time counts as both last and next use; an item without slots gets NULL from MAX and MIN.
std::string ItemListSQL(const std::string& iTail) {
    return "SELECT i.idx, i.externalid, i.title, i.artists, i.type, i.duration, i.color, "
           "(SELECT MAX(slot) FROM playlist WHERE station=? AND item=i.idx AND slot <= ?), "
           "(SELECT MIN(slot) FROM playlist WHERE station=? AND item=i.idx AND slot >= ?) "
           "FROM items i" +
           iTail + "ORDER BY i.artists, i.title";
}

// Both subqueries get the same iNow, so last and next use are measured from one moment.
void BindItemListHead(const TRef<ISQLStatement>& iStatement, int32_t iStation, TDateTime iNow) {
    iStatement->SetInt(1, iStation);
    iStatement->SetTimestamp(2, iNow);
    iStatement->SetInt(3, iStation);
    iStatement->SetTimestamp(4, iNow);
}

TRef<IPersistentArray> BuildItemList(const TRef<ISQLStatement>& iStatement) {
    TRef<IPersistentArray> answer = CreatePersistentArray();
    TRef<ISQLResultSet> rows = iStatement->ExecuteQuery();
    // Reads the current row through the captured result set, so it is valid only inside the loop.
    // An item never used, or not scheduled again, gets an empty text.
    auto useText = [&](int32_t column) {
        return rows->IsNull(column) ? std::string()
                                    : DateTimeToISO8601(true, rows->GetTimestamp(column));
    };
    while (rows->Next()) {
        TRef<IPersistentObject> item = answer->AddObject();
        item->SetString("_id", rows->GetString(1));
        item->SetString("ExternalID", rows->GetString(2));
        item->SetString("Title", rows->GetString(3));
        item->SetString("Artists", rows->GetString(4));
        item->SetString("Type", rows->GetString(5));
        item->SetNumber("Duration", rows->GetDouble(6));
        item->SetString("Color", rows->GetString(7));
        item->SetString("LastUse", useText(8));
        item->SetString("NextUse", useText(9));
    }
    return answer;
}

} // namespace kestrova
