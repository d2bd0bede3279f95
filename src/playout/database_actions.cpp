/*
 * Turns a database ID, a sub-playlist number and a set of options into the playlist of one hour.
 * Executing an action leads to PlaceDatabasePlaylist, which gives PlacePlaylist two callbacks, one
 * for the target and one for the content; the latter, RetrievePlaylist, works out the hour, asks
 * the database and adjusts the first entry. The options live in one byte as a bit set but are
 * stored by name, both in XML and in persistent objects. Each level of the class hierarchy calls
 * its base first when it assigns, loads or saves.
 */
#include "playout/database_actions.h"

#include "core/contracts/configuration.h"
#include "core/contracts/factory.h"
#include "core/contracts/instance_data.h"
#include "core/contracts/playlist_item_kinds.h"
#include "core/enum_names.h"
#include "core/exceptions.h"
#include "core/format.h"
#include "core/interface_cast.h"
#include "core/number_text.h"
#include "core/persistent_storage.h"
#include "core/time_text.h"
#include "core/translate.h"

#include <cmath>

namespace kestrova {

KESTROVA_CLASS_IMPL(TBaseDatabaseAction)
KESTROVA_CLASS_IMPL(TBaseDatabasePlaylistAction)
KESTROVA_CLASS_IMPL(TDatabaseLoadPlaylistAction)
KESTROVA_CLASS_IMPL(TDatabaseLoadAndPlayPlaylistAction)
KESTROVA_CLASS_IMPL(TDatabaseInsertPlaylistAction)
KESTROVA_CLASS_IMPL(TDatabaseInsertAndPlayPlaylistAction)
KESTROVA_CLASS_IMPL(TDatabaseAppendPlaylistAction)

namespace {

// The option with that stored name; false for a name that is none.
bool TryPlaylistActionOption(std::string_view iName, TPlaylistActionOption& oValue) {
    // The enumerator count is one past the last valid value, so as the fallback it cannot be
    // confused with a real option. On failure oValue stays untouched.
    const auto none = static_cast<TPlaylistActionOption>(EnumCount<TPlaylistActionOption>());
    const TPlaylistActionOption value = StrToEnum(iName, none);
    if (value == none)
        return false;
    oValue = value;
    return true;
}

// Goes through the enumerators from 0 upwards, so the stored order follows the enum and not the
// order in which options were set.
template <class F> void ForEachPlaylistActionOption(TPlaylistActionOptions iOptions, F&& f) {
    for (size_t i = 0; i < EnumCount<TPlaylistActionOption>(); ++i) {
        const auto option = static_cast<TPlaylistActionOption>(i);
        if (iOptions.Contains(option))
            f(option);
    }
}

} // namespace

// The result is also the stored name that TryPlaylistActionOption looks up. If it changed, options
// stored under the former name would be skipped on loading.
std::string PlaylistActionOptionToStr(TPlaylistActionOption iValue) {
    return GetEnumNameWithoutPrefix(iValue);
}

std::string PlaylistActionOptionCaption(TPlaylistActionOption iValue) {
    return EnumCaption(iValue);
}

// TBaseDatabaseAction

const TPropertyTable& TBaseDatabaseAction::Properties() {
    using T = TBaseDatabaseAction;
    // Built once, on the first call, and linked to the table of the base class, so inherited
    // properties are found through it too.
    static const TPropertyTable table(
        &TBaseAction::Properties(),
        {
            Property<T>("DatabaseID", &T::GetDatabaseID, &T::SetDatabaseID),
            Property<T>("SubPlaylist", &T::GetSubPlaylist, &T::SetSubPlaylist),
        });
    return table;
}

std::string TBaseDatabaseAction::GetClassCategory() {
    return _("Database");
}

std::string TBaseDatabaseAction::GetDatabaseID() {
    return LockedGetString(m_databaseID);
}
void TBaseDatabaseAction::SetDatabaseID(const std::string& iValue) {
    LockedSetString(m_databaseID, iValue, cdAll);
}
int32_t TBaseDatabaseAction::GetSubPlaylist() {
    return LockedGetInteger(m_subPlaylist);
}
void TBaseDatabaseAction::SetSubPlaylist(int32_t iValue) {
    LockedSetInteger(m_subPlaylist, iValue, cdAll);
}

void TBaseDatabaseAction::DoAssign(const TRef<IPersistentListItem>& iItem) {
    TBaseAction::DoAssign(iItem);
    // An item that is no database action still passes on what TBaseAction copies; the two fields
    // here then keep their values.
    if (auto source = Supports<IDatabaseAction>(iItem)) {
        m_databaseID = source->GetDatabaseID();
        m_subPlaylist = source->GetSubPlaylist();
    }
}

void TBaseDatabaseAction::DoLoadFromXML(const XmlNode& iXML) {
    TBaseAction::DoLoadFromXML(iXML);
    // Reset first, so an element that is missing gives an empty ID or 0 and not the value from
    // before the load. If both "SubPlaylist" and "Category" are present, the later valid one wins.
    m_databaseID.clear();
    m_subPlaylist = 0;
    for (const XmlElement& child : iXML.ChildElements()) {
        const std::string name = child.NodeName();
        if (name == "DatabaseID")
            m_databaseID = child.Text();
        else if (name == "SubPlaylist" || name == "Category") // the older name
            TryStrToInt(child.Text(), m_subPlaylist);
    }
}

XmlElement TBaseDatabaseAction::DoSaveAsXML(const TRef<XmlDocument>& iDocument) {
    XmlElement element = TBaseAction::DoSaveAsXML(iDocument);
    XMLAddTextElement(element, "DatabaseID", m_databaseID);
    // Leaving out 0 loses nothing, because DoLoadFromXML starts from 0.
    if (m_subPlaylist > 0)
        XMLAddTextElement(element, "SubPlaylist", std::to_string(m_subPlaylist));
    return element;
}

// Never returns null: a missing database list and an ID that is not in the list end in the same
// exception, so callers can use the result directly.
TRef<IDatabase> TBaseDatabaseAction::GetDatabase() {
    const std::string id = GetDatabaseID();
    TRef<IDatabaseList> databases = Instance()->GetDatabases();
    TRef<IDatabase> database = databases ? databases->FindByUniqueID(id) : nullptr;
    if (!database)
        throw Exception(Format(_("Unknown database: %s"), id));
    return database;
}

// TBaseDatabasePlaylistAction

TPlaylistActionOptions TBaseDatabasePlaylistAction::GetPlaylistOptions() {
    return TPlaylistActionOptions::FromBits(LockedGetByte(m_playlistOptions));
}

void TBaseDatabasePlaylistAction::SetPlaylistOptions(TPlaylistActionOptions iValue) {
    // The set has to fit into eight bits; the cast drops anything above them.
    LockedSetByte(m_playlistOptions, static_cast<uint8_t>(iValue.Bits()), cdAll);
}

// Without paoNextPlaylist 14:20 gives 14:00. With it 14:20 becomes 15:20 and gives 15:00, and
// 23:40 becomes 0:40 and gives 0:00 of the following day, so the date moves on as well.
TDateTime TBaseDatabasePlaylistAction::PlaylistSlot(TDateTime iNow,
                                                    TPlaylistActionOptions iOptions) {
    // The hour after the one that holds iNow starts where the hour that holds iNow + 1 h does.
    if (iOptions.Contains(paoNextPlaylist))
        iNow = iNow + TDateTime(1.0 / 24);
    return TruncToHour(iNow);
}

void TBaseDatabasePlaylistAction::DoAssign(const TRef<IPersistentListItem>& iItem) {
    TBaseDatabaseAction::DoAssign(iItem);
    if (auto source = Supports<IDatabasePlaylistAction>(iItem))
        m_playlistOptions = static_cast<uint8_t>(source->GetPlaylistOptions().Bits());
}

void TBaseDatabasePlaylistAction::DoLoadFromXML(const XmlNode& iXML) {
    TBaseDatabaseAction::DoLoadFromXML(iXML);
    // Starts empty and replaces the old set at the end, so XML without a "PlaylistOptions" group
    // clears the options.
    TPlaylistActionOptions options;
    for (const XmlElement& group : iXML.ChildElements()) {
        if (group.NodeName() != "PlaylistOptions")
            continue;
        for (const XmlElement& child : group.ChildElements()) {
            TPlaylistActionOption option;
            // Only the exact value "on" counts, and a name that is no option is skipped without an
            // error, so the other options still load.
            if (child.NodeName() == "PlaylistOption" && child.GetAttribute("Value") == "on" &&
                TryPlaylistActionOption(child.GetAttribute("Name"), option))
                options.Include(option);
        }
    }
    m_playlistOptions = static_cast<uint8_t>(options.Bits());
}

XmlElement TBaseDatabasePlaylistAction::DoSaveAsXML(const TRef<XmlDocument>& iDocument) {
    XmlElement element = TBaseDatabaseAction::DoSaveAsXML(iDocument);
    const auto options = TPlaylistActionOptions::FromBits(m_playlistOptions);
    if (options.Empty())
        return element;
    XmlElement group = element.AddElement("PlaylistOptions");
    ForEachPlaylistActionOption(options, [&](TPlaylistActionOption option) {
        XmlElement child = group.AddElement("PlaylistOption");
        child.SetAttribute("Name", PlaylistActionOptionToStr(option));
        child.SetAttribute("Value", "on");
    });
    return element;
}

void TBaseDatabasePlaylistAction::DoLoad(const TRef<IPersistentObject>& iSource) {
    TBaseDatabaseAction::DoLoad(iSource);
    // A null source or a missing array leaves this set empty, which matches DoSave writing no
    // array for an empty set.
    TPlaylistActionOptions options;
    TRef<IPersistentArray> array;
    if (iSource && iSource->FindArray("PlaylistOptions", array))
        for (int32_t i = 0; i < array->GetCount(); ++i) {
            TRef<IPersistentStorage> entry = array->GetItem(i);
            TPlaylistActionOption option;
            // The type is checked before AsString, so entries of another kind are passed over. A
            // name that occurs twice has no further effect.
            if (entry && entry->GetType() == ptString &&
                TryPlaylistActionOption(entry->AsString()->GetValue(), option))
                options.Include(option);
        }
    m_playlistOptions = static_cast<uint8_t>(options.Bits());
}

TRef<IPersistentObject> TBaseDatabasePlaylistAction::DoSave() {
    TRef<IPersistentObject> result = TBaseDatabaseAction::DoSave();
    const auto options = TPlaylistActionOptions::FromBits(m_playlistOptions);
    if (!options.Empty()) {
        TRef<IPersistentArray> array = result->CreateArray("PlaylistOptions");
        ForEachPlaylistActionOption(options, [&](TPlaylistActionOption option) {
            array->AddString(PlaylistActionOptionToStr(option));
        });
    }
    return result;
}

TRef<IPlaylist> TBaseDatabasePlaylistAction::RetrievePlaylist(int32_t iTimeOffset) {
    // Read once, so the hour and the later checks use the same set even if the options are changed
    // meanwhile.
    const TPlaylistActionOptions options = GetPlaylistOptions();
    // The offsets are seconds, added as a fraction of a day.
    const TDateTime now =
        Instance()->FakeNow() +
        TDateTime((static_cast<double>(iTimeOffset) + GetTimeOffset()) / kSecondsPerDay);
    // Both offsets count before the hour is cut. At 13:58:00 with offsets of 90 and 60 seconds the
    // time is 14:00:30, so the slot is 14:00 and not 13:00.
    const TDateTime slot = PlaylistSlot(now, options);
    TRef<IPlaylist> playlist = GetDatabase()->GetPlaylist(slot, GetSubPlaylist());
    IFactory* factory = Instance()->GetFactory();
    if (!factory)
        throw Exception(_("No factory"));
    if (!playlist) // a database that has nothing for the hour
        playlist = factory->CreatePlaylist();
    // An empty playlist has no first entry to carry a fixed time, so it either raises or is
    // returned as it is, before GetItem(0) is reached.
    if (playlist->GetCount() == 0) {
        if (options.Contains(paoErrorIfEmpty))
            throw EMessage(_("The retrieved database playlist is empty."));
        return playlist;
    }
    // paoFixedTimeDummy and paoSoftFixedTime take effect only together with paoFixedTime, since
    // this return comes before both are looked at.
    if (!options.Contains(paoFixedTime))
        return playlist;
    // The dummy must go in before the first entry is fetched below: it then is entry 0 and takes
    // the fixed time, and the database's own first entry keeps its timing.
    if (options.Contains(paoFixedTimeDummy)) {
        TRef<IDummyPlaylistItem> dummy = factory->CreateDummyPlaylistItem();
        std::string title = _("Top of the hour");
        if (TRef<IConfiguration> config = Instance()->GetConfig())
            title = config->ReadString("Kestrova", "Options", "FixTimeDummyTitle", title);
        dummy->SetTitle(title);
        playlist->Insert(0, IBaseList::TItem(dummy.get()));
    }
    TRef<IPlaylistItem> first = playlist->GetItem(0);
    first->SetTiming(options.Contains(paoSoftFixedTime) ? timSoft : timHard);
    // Taking off the whole days leaves the time of day: a slot value of 45000.625 gives 0.625,
    // which is 15:00.
    first->SetFixTime(TDateTime(slot.Value - std::floor(slot.Value)));
    return playlist;
}

void TBaseDatabasePlaylistAction::PlaceDatabasePlaylist(TPlaylistPlacement iPlacement,
                                                        int32_t iPlaylist, int32_t iTimeOffset) {
    // The lambdas capture the parameters by reference, so they are valid only while this call runs
    // and must not be kept for later.
    PlacePlaylist(
        iPlacement, [&] { return GetPlaybackControl(iPlaylist); },
        [&] { return RetrievePlaylist(iTimeOffset); });
}

// The concrete classes add just their descriptions here. What they do is fixed by the placement in
// their template argument, so the text and that argument have to agree.
std::string TDatabaseLoadPlaylistAction::GetClassDescription() {
    return _("Load database playlist");
}

std::string TDatabaseLoadAndPlayPlaylistAction::GetClassDescription() {
    return _("Load and play database playlist");
}

std::string TDatabaseInsertPlaylistAction::GetClassDescription() {
    return _("Insert database playlist");
}

std::string TDatabaseInsertAndPlayPlaylistAction::GetClassDescription() {
    return _("Insert and play database playlist");
}

std::string TDatabaseAppendPlaylistAction::GetClassDescription() {
    return _("Append database playlist");
}

} // namespace kestrova
