#pragma once
// How items and playlist entries map to rows of the music database: the items row and its detail
// rows, the encoding of a playlist or container entry (catalogue reference, customised copy,
// free item), and the item list query.

#include "core/contracts/playlist_item.h"
#include "sql/sql_connection.h"

#include <optional>
#include <string>

namespace kestrova {

class TSQLDBBackend;
struct TSQLDBRequest;

// The filter of the XML kept in items.xmldata: everything that columns and detail rows hold.
TPlaylistItemDataFilter ItemRowXMLFilter();
// The item's XML without the data of its columns and detail tables; none when nothing is left.
std::optional<std::string> ItemRowXML(const TRef<IPlaylistItem>& iItem);

// Binds the columns of the items row from iItem, starting at iFirst, in the order title,
// duration, totalduration, comment, xmltype, xmldata, artists, type; then, when iCreated is
// given, created; then fadeduration, endtype, color, amplification, pitch, tempo, externalid.
// The next free index is answered.
int32_t BindItemRow(const TRef<ISQLStatement>& iStatement, int32_t iFirst,
                    const TRef<IPlaylistItem>& iItem, const TDateTime* iCreated);

// Inserts the detail rows of iItem under iItemID: artists, icon, file location, attributes, cue
// markers, cue data, container content. The caller has removed old ones. A local location that
// is no storage location raises "Invalid filename: %s"; another kind "Invalid location type".
void WriteItemDetails(const TRef<ISQLConnection>& iConnection, int64_t iItemID,
                      const TRef<IPlaylistItem>& iItem);

// The columns of a playlist or container entry: the catalogue item it refers to, its class ID
// and its own XML, each absent where the encoding leaves it NULL.
struct TPlaylistEntryColumns {
    std::optional<int64_t> Item;
    std::optional<std::string> XMLType;
    std::optional<std::string> XMLData;
};
TPlaylistEntryColumns EncodePlaylistEntry(const TRef<IPlaylistItem>& iItem);

// " AND i.idx=? " when iID is not empty, else "".
std::string ItemIDCondition(const std::string& iID);
// Binds iID as text at iIndex when it is not empty.
void BindOptionalItemID(const TRef<ISQLStatement>& iStatement, int32_t iIndex,
                        const std::string& iID);

// The item list statement: the head with the last and next use, iTail, then the ordering.
std::string ItemListSQL(const std::string& iTail);
// Binds the head's station and current date-time (parameters 1 to 4); the filter's follow from 5.
void BindItemListHead(const TRef<ISQLStatement>& iStatement, int32_t iStation, TDateTime iNow);
// Runs a prepared item list statement and answers the array of item summary objects.
TRef<IPersistentArray> BuildItemList(const TRef<ISQLStatement>& iStatement);

} // namespace kestrova
