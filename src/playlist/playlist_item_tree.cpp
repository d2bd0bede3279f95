// The item's value tree: the parts of its XML element under the same conditions, except that
// "Database" and "ID" (the database ID itself) stand each on its own and "Options" keeps every
// option whatever the filter.

#include "core/color_codec.h"
#include "core/enum_names.h"
#include "core/persistent_storage.h"
#include "playlist/envelope.h"
#include "playlist/internal/item_texts.h"
#include "playlist/playlist_item.h"
#include "playlist/playlist_item_icon_data.h"

namespace kestrova {

// Begins with the base class's object and adds a key only for a part that has content or differs
// from its default. iFilter names the parts to leave out, hence the negation in wanted.
// ExternalID, VolumeEnvelope and both action lists do not consult it.
TRef<IPersistentObject> TPlaylistItem::DoSaveFiltered(TPlaylistItemDataFilter iFilter) {
    TRef<IPersistentObject> result = TPersistentListItem::DoSave();
    auto wanted = [&](TPlaylistItemData part) { return !iFilter.Contains(part); };

    if (!m_title.empty() && wanted(pidTitle))
        result->SetString("Title", m_title);
    if (m_artistsList->Count() > 0 && wanted(pidArtist)) {
        TRef<IPersistentArray> artists = result->CreateArray("Artists");
        for (int32_t i = 0; i < m_artistsList->Count(); ++i)
            artists->AddString(m_artistsList->Get(i));
    }
    if (!m_comment.empty() && wanted(pidComment))
        result->SetString("Comment", m_comment);
    if (m_itemType != pitUnknown && wanted(pidItemType))
        result->SetString("Type", PlaylistItemTypeToStr(m_itemType));
    // Zero stands for no duration, so neither it nor a negative value gets a key.
    if (m_duration > 0 && wanted(pidDuration))
        result->SetNumber("Duration", m_duration);
    if (!m_endType.empty() && wanted(pidEndType))
        result->SetString("EndType", m_endType);
    if (wanted(pidDatabaseLink)) {
        if (!m_database.empty())
            result->SetString("Database", m_database);
        if (!m_databaseID.empty())
            result->SetString("ID", m_databaseID);
    }
    if (!m_externalID.empty())
        result->SetString("ExternalID", m_externalID);
    if (m_colored && wanted(pidColor))
        result->SetString("Color", ColorToHTML(m_color));
    if (m_attributesList->Count() > 0 && wanted(pidAttributes))
        result->SetObject("Attributes", m_attributes->SaveMap());
    if (wanted(pidIcon)) {
        if (!m_iconFilename.empty())
            result->SetString("IconFilename", m_iconFilename);
        // The icon is fetched with IfMade and tested for null before HasData, since an item may
        // have no icon object yet.
        if (TPlaylistItemIconData* icon = m_iconData.IfMade(); icon && icon->HasData())
            result->SetString("IconData", icon->GetBase64String());
    }
    if (wanted(pidTiming)) {
        if (m_timing != timNormal)
            result->SetString("Timing", TimingToStr(m_timing));
        // Only hard and soft timing carry a time of day to keep. An excluded item, for example,
        // writes Timing and no FixTime.
        if (m_timing == timHard || m_timing == timSoft)
            result->SetString("FixTime", FixTimeToStr(m_fixTime));
    }
    if (!m_options.Empty()) {
        TRef<IPersistentArray> options = result->CreateArray("Options");
        // Walking the enum rather than the set gives the names in enum order, however the options
        // were switched on.
        for (size_t i = 0; i < EnumCount<TPlaylistItemOption>(); ++i)
            if (m_options.Contains(static_cast<TPlaylistItemOption>(i)))
                options->AddString(PlaylistItemOptionToStr(static_cast<TPlaylistItemOption>(i)));
    }
    if (m_envelope->GetCount() > 0)
        result->SetValue("VolumeEnvelope", m_envelope->Save());
    // A list that exists but holds no action is left out, just like one that was never made.
    if (IActionList* actions = m_startActions.IfMade(); actions && actions->GetCount() > 0)
        result->SetValue("StartActions", actions->Save());
    if (IActionList* actions = m_stopActions.IfMade(); actions && actions->GetCount() > 0)
        result->SetValue("StopActions", actions->Save());
    return result;
}

// The parts emptied first would otherwise keep their old content when the source lacks their key,
// because saving writes no key for an empty part. They are emptied even when iSource is null.
void TPlaylistItem::DoLoad(const TRef<IPersistentObject>& iSource) {
    m_attributes->Clear();
    m_artists->Clear();
    m_options = {};
    m_itemType = pitUnknown;
    m_envelope->Clear();
    m_iconFilename.clear();
    if (TPlaylistItemIconData* icon = m_iconData.IfMade())
        icon->Clear();
    TPersistentListItem::DoLoad(iSource);
    // This first call covers the return for a null source; the one further down follows the
    // loading of the envelope.
    NoteEnvelopeState(); // Load reports every change
    if (!iSource)
        return;
    // The XML save writes m_persistentDatabaseID, not m_databaseID. Without this copy it would
    // still use the ID the item had before the load.
    m_persistentDatabaseID = m_databaseID;
    m_itemType = StrToPlaylistItemType(iSource->FindString("Type", ""), pitUnknown);
    if (TRef<IPersistentStorage> icon = iSource->FindValue("IconData"))
        IconData()->SetBase64String(icon->AsString()->GetValue());
    // Saving omits Timing for timNormal, so a missing key has to come back as timNormal.
    m_timing = StrToTiming(iSource->FindString("Timing", ""), timNormal);
    m_fixTime = StrToFixTime(iSource->FindString("FixTime", ""));
    TRef<IPersistentArray> array;
    if (iSource->FindArray("Artists", array))
        for (int32_t i = 0; i < array->GetCount(); ++i)
            m_artists->Add(array->GetItem(i)->AsString()->GetValue());
    // Saving writes Color for a coloured item only, so the presence of the text decides m_colored,
    // and the present m_color is handed to the conversion.
    const std::string color = iSource->FindString("Color", "");
    m_color = HTMLToColor(color, m_color);
    m_colored = !color.empty();
    if (TRef<IPersistentStorage> attributes = iSource->FindValue("Attributes"))
        m_attributes->LoadMap(attributes);
    if (iSource->FindArray("Options", array))
        for (int32_t i = 0; i < array->GetCount(); ++i) {
            // A name that matches no option is passed over and the rest of the array is still
            // read.
            TPlaylistItemOption option;
            if (TryStrToEnum(array->GetItem(i)->AsString()->GetValue(), option))
                m_options.Include(option);
        }
    if (TRef<IPersistentStorage> envelope = iSource->FindValue("VolumeEnvelope"))
        m_envelope->Load(envelope);
    NoteEnvelopeState();
    // StartActions() is called only when the key exists, so loading an item without actions does
    // not ask for the list.
    if (TRef<IPersistentStorage> actions = iSource->FindValue("StartActions"))
        StartActions()->Load(actions);
    if (TRef<IPersistentStorage> actions = iSource->FindValue("StopActions"))
        StopActions()->Load(actions);
}

} // namespace kestrova
