// Rows back into items: the catalogue item with its details, and playlist or container entries.
#include "core/color_codec.h"
#include "core/contracts/cue_data.h"
#include "core/contracts/factory.h"
#include "core/contracts/playlist_item_kinds.h"
#include "core/enum_names.h"
#include "core/format.h"
#include "core/inline_data.h"
#include "core/interface_cast.h"
#include "core/item_class_names.h"
#include "core/module_lookup.h"
#include "core/translate.h"
#include "core/xml.h"
#include "db/sql_db_backend.h"

namespace kestrova {

namespace {

// Deeper than any sensible nesting of containers, far below what the stack holds.
constexpr int32_t kMaxItemLoadDepth = 32;

// Counts one level for as long as it lives, also when LoadItem is left by an exception. The
// counter belongs to the backend because the recursion runs from LoadItem through LoadItemDetails
// and LoadPlaylistRows back to LoadItem.
class TItemLoadDepth {
public:
    explicit TItemLoadDepth(int32_t& ioDepth) : m_depth(ioDepth) {
        // Tested before the increment: a constructor that throws gets no destructor call, so a
        // count raised earlier would never come down again. Depths 0 to 31 pass, and the 33rd
        // nested call raises.
        if (m_depth >= kMaxItemLoadDepth)
            throw Exception(_("Containers are nested too deeply."));
        ++m_depth;
    }
    ~TItemLoadDepth() { --m_depth; }
    TItemLoadDepth(const TItemLoadDepth&) = delete;
    TItemLoadDepth& operator=(const TItemLoadDepth&) = delete;

private:
    int32_t& m_depth;
};

// A cue data item of a stored row; none when its class is unknown or its XML does not load.
TRef<ICueDataItem> LoadStoredCueDataItem(const TInstanceRef& iInstance, IFactory& iFactory,
                                         const std::string& iClass, const std::string& iXML) {
    // A failure costs only this row: LoadItemDetails skips the null and goes on, so one unreadable
    // cue entry does not make the whole item fail.
    try {
        TRef<ICueDataItem> cue = Supports<ICueDataItem>(
            CreateInstanceOfClass(iInstance, iFactory.GetClasses(ICueDataItem::IID), iClass));
        if (!cue)
            return nullptr;
        TRef<XmlDocument> document = LoadXMLString(iXML);
        cue->LoadFromXML(document->DocumentElement());
        return cue;
    } catch (const Exception&) {
        return nullptr;
    }
}

} // namespace

TRef<IPlaylistItem> TSQLDBBackend::LoadItem(const std::string& iID, bool iByExternalID) {
    TItemLoadDepth depth(m_loadDepth);
    IFactory& factory = *Instance()->GetFactory();
    // The LEFT JOINs keep an item without a file or an icon in the result, with NULL in those
    // columns. The code below reads by column number, so the order of this list matters.
    TRef<ISQLStatement> statement = m_connection->PrepareStatement(
        std::string("SELECT i.xmldata, i.title, ifn.storage, ifn.filename, i.totalduration, "
                    "i.comment, i.xmltype, i.type, i.artists, i.fadeduration, i.endtype, "
                    "i.color, ii.filename, ii.data, i.amplification, i.pitch, i.tempo, "
                    "i.externalid, i.idx FROM items i LEFT JOIN item_filenames ifn ON "
                    "ifn.item=i.idx LEFT JOIN item_icons ii ON ii.item=i.idx ") +
        (iByExternalID ? "WHERE i.externalid=?" : "WHERE i.idx=?"));
    statement->SetString(1, iID);
    TRef<ISQLResultSet> row = statement->ExecuteQuery();
    if (!row->Next())
        throw EInvalidItem(Format(_("Invalid item ID: %s"), iID));
    TRef<IPlaylistItem> item;
    // Without stored XML the item starts as a new object of the class named in xmltype. Either way
    // the columns are laid over it afterwards, so a filled column wins over the same value in the
    // XML.
    if (row->IsNull(1)) {
        item = SupportsOrRaise<IPlaylistItem>(
            CreateInstanceOfClass(Instance(), factory.GetClasses(IPlaylistItem::IID),
                                  ConvertLegacyItemClassName(row->GetString(7))));
    } else {
        item = factory.CreatePlaylistItemFromXMLString(row->GetString(1));
    }
    // Taken from the row and not from iID, which may be an external ID, while the detail tables
    // are keyed by idx.
    const int64_t idx = row->GetLong(19);
    const std::string id = row->GetString(19);
    const bool playable = item->IsPlayable();
    const bool cueable = item->IsCueable();
    item->SetDatabaseID(id);
    item->SetPersistentDatabaseID(id);
    item->SetTitle(row->GetString(2));
    item->SetItemType(StrToPlaylistItemType(row->GetString(8), pitUnknown));
    // Here and below, a NULL column leaves the value the item already has from its XML or its
    // class.
    if (!row->IsNull(5))
        item->SetDuration(row->GetFloat(5));
    if (!row->IsNull(6))
        item->SetComment(row->GetString(6));
    if (!row->IsNull(10) && playable)
        item->SetFadeDuration(row->GetFloat(10));
    if (!row->IsNull(11))
        item->SetEndType(row->GetString(11));
    if (!row->IsNull(12)) {
        item->SetColored(true);
        item->SetColor(HTMLToColor(row->GetString(12), item->GetColor()));
    }
    item->SetIconFilename(row->GetString(13));
    if (!row->IsNull(14))
        item->GetIconData()->SetBase64String(row->GetString(14));
    if (!row->IsNull(15) && playable)
        item->SetAmplification(row->GetFloat(15));
    if (!row->IsNull(16) && cueable)
        item->SetPitch(row->GetFloat(16));
    if (!row->IsNull(17) && cueable)
        item->SetTempo(row->GetFloat(17));
    item->SetExternalID(row->GetString(18));
    item->SetDatabaseID(id);
    if (TRef<IFilePlaylistItem> file = Supports<IFilePlaylistItem>(item)) {
        if (row->IsNull(3))
            file->SetFilename(row->GetString(4));
        else
            file->SetFilename(Format("storage:///%d/%s", row->GetInt(3), row->GetString(4)));
    } else if (TRef<IURLPlaylistItem> url = Supports<IURLPlaylistItem>(item)) {
        if (!row->IsNull(4))
            url->SetURL(row->GetString(4));
    }
    // Releases the main row before the detail queries, which for a container include further
    // LoadItem calls.
    row = nullptr;
    LoadItemDetails(item, idx);
    return item;
}

void TSQLDBBackend::LoadItemDetails(const TRef<IPlaylistItem>& iItem, int64_t iIDX) {
    // The statement reference ends with the lambda, so the loops below depend on the result set
    // staying readable without it.
    auto query = [&](const char* sql) {
        TRef<ISQLStatement> statement = m_connection->PrepareStatement(sql);
        statement->SetLong(1, iIDX);
        return statement->ExecuteQuery();
    };
    TRef<IStrings> artists = iItem->GetArtists();
    // The XML may already have filled this list, and the attributes below as well. Clearing makes
    // the tables the only source and prevents doubles.
    artists->Clear();
    for (TRef<ISQLResultSet> rows =
             query("SELECT artist FROM item_artists WHERE item=? ORDER BY pos, artist");
         rows->Next();)
        artists->Add(rows->GetString(1));
    TRef<IStrings> attributes = iItem->GetAttributes();
    attributes->Clear();
    for (TRef<ISQLResultSet> rows =
             query("SELECT name, value FROM item_attributes WHERE item=? ORDER BY name, value");
         rows->Next();)
        attributes->Add(rows->GetString(1) + "=" + rows->GetString(2));
    if (iItem->IsCueable()) {
        TRef<ICueData> cueData = iItem->GetCueData();
        TUpdateBracket<ICueData> bracket(cueData.get());
        for (TRef<ISQLResultSet> rows =
                 query("SELECT type, value FROM item_cuemarkers WHERE item=?");
             rows->Next();) {
            std::string name = rows->GetString(1);
            // Looks for the type whose name equals the stored text; a marker that matches none is
            // skipped without an error.
            for (size_t t = 0; t < EnumCount<TCuePositionType>(); ++t) {
                auto type = static_cast<TCuePositionType>(t);
                if (CuePositionTypeToStr(type) == name) {
                    iItem->SetCuePosition(type, rows->GetFloat(2));
                    break;
                }
            }
        }
        IFactory& factory = *Instance()->GetFactory();
        for (TRef<ISQLResultSet> rows =
                 query("SELECT class, xmldata FROM item_cuedata WHERE item=?");
             rows->Next();) {
            if (TRef<ICueDataItem> cue = LoadStoredCueDataItem(
                    Instance(), factory, rows->GetString(1), rows->GetString(2)))
                cueData->Add(TRef<IInterface>(cue));
        }
    }
    if (TRef<IContainerPlaylistItem> container = Supports<IContainerPlaylistItem>(iItem)) {
        // The NULLs stand in the places of timing and fixtime. LoadPlaylistRows sees a NULL timing
        // and leaves each entry's own timing alone.
        TRef<IPlaylist> content = LoadPlaylistRows(
            query("SELECT subitem, xmldata, NULL, NULL, NULL FROM item_containercontent WHERE "
                  "item=? ORDER BY pos"));
        container->GetPlaylist()->Assign(TRef<IBaseList>(content));
    }
}

TRef<IPlaylist> TSQLDBBackend::LoadPlaylistRows(const TRef<ISQLResultSet>& iRows) {
    IFactory& factory = *Instance()->GetFactory();
    TRef<IPlaylist> playlist = factory.CreatePlaylist();
    while (iRows->Next()) {
        TRef<IPlaylistItem> entry;
        // A row without an item ID lives only in its XML. An ID without XML is the plain catalogue
        // item, and both together are a customised copy, built from the XML and linked by the ID.
        if (iRows->IsNull(1)) {
            entry = factory.CreatePlaylistItemFromXMLString(iRows->GetString(2));
        } else if (iRows->IsNull(2)) {
            entry = LoadItem(iRows->GetString(1), false);
        } else {
            entry = factory.CreatePlaylistItemFromXMLString(iRows->GetString(2));
            entry->SetDatabaseID(iRows->GetString(1));
            // A customised copy keeps its own data but follows the catalogue item's file.
            if (TRef<IFilePlaylistItem> file = Supports<IFilePlaylistItem>(entry)) {
                // An ID that the catalogue no longer has raises EInvalidItem here, which ends the
                // loading of the whole playlist.
                TRef<IPlaylistItem> catalogue = LoadItem(iRows->GetString(1), false);
                if (TRef<IFilePlaylistItem> catalogueFile = Supports<IFilePlaylistItem>(catalogue))
                    file->SetFilename(catalogueFile->GetFilename());
            }
        }
        if (!iRows->IsNull(3)) {
            entry->SetTiming(StrToTiming(iRows->GetString(3), timNormal));
            // Column 4 is read only for hard and soft timing, so it may be NULL for the others.
            if (entry->GetTiming() == timHard || entry->GetTiming() == timSoft)
                entry->SetFixTime(iRows->GetTime(4));
        }
        playlist->Add(TRef<IInterface>(entry));
    }
    return playlist;
}

} // namespace kestrova
