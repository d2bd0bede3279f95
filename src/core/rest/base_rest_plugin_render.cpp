// The renderers of TBaseRESTPlugin: items and playout playlists as JSON and XML answers.

#include "core/rest/base_rest_plugin.h"

#include "core/enum_names.h"
#include "core/format_date_time.h"
#include "core/number_text.h"
#include "core/persistent_storage.h"
#include "core/time_text.h"

#include <algorithm>
#include <cctype>

namespace kestrova {

namespace {

// Used for the JSON positions only; the XML renderer writes the same values as plain numbers.
constexpr std::string_view kPositionFormat = "hh:nn:ss.zzz";

std::string LowerCase(std::string text) {
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char can hold for non-ASCII bytes.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The long time form of the system ("tt").
std::string TimeText(TDateTime time) { return FormatDateTimeEx("tt", time); }

} // namespace

TRef<IPersistentObject> TBaseRESTPlugin::ItemToJSON(const TRef<IPlaylistItem>& iItem) {
    TRef<IPersistentObject> json = CreatePersistentObject();
    // The ID goes out as hexadecimal text, not as a JSON number, since many JSON readers hold
    // numbers as doubles and lose digits above 2^53.
    json->SetString("ID", Int64ToHex16(iItem->GetObjectID()));
    json->SetString("Version", std::to_string(iItem->GetUpdateState()));
    json->SetString("Title", iItem->GetTitle());
    json->SetString("Artist", iItem->GetArtistsString());
    return json;
}

// Fills oInfo for one entry. iIndex must be valid, as the item and its metadata are used without a
// check.
void TBaseRESTPlugin::GetPlaybackInfo(const TRef<IActivePlaylist>& iPlaylist, int32_t iIndex,
                                      TPlaybackInfo& oInfo) {
    // State, item and metadata are fetched by index in separate calls; the lock keeps them about
    // the same entry. PlaylistToJSON and PlaylistItemToJSON already hold it when they get here, so
    // the read lock has to allow nesting in one thread.
    TReadBracket lock(iPlaylist.get());
    iPlaylist->GetItemPlaybackState(iIndex, oInfo.State, oInfo.PlayerIndex, oInfo.PlaybackPosition);
    TRef<IPlaylistItem> item = iPlaylist->GetItem(iIndex);
    TRef<IPlaylistItemMetadata> metadata = iPlaylist->GetMetadata(iIndex);
    oInfo.PlaybackEnd = item->GetEffectivePlaybackEnd();
    oInfo.DisplayEnd = item->GetEffectiveDisplayEnd();
    // Cleared first because the return for excluded or faulty entries below sets no time, and a
    // reused record would keep the old one.
    oInfo.TimeText.clear();
    // History takes precedence over the playback state: the text is "played" whatever oInfo.State
    // says, and the time is the real start.
    if (metadata->GetState() == pisHistory) {
        oInfo.StateText = "played";
        oInfo.TimeText = TimeText(metadata->GetStartTime(sttReal));
        return;
    }
    oInfo.StateText = LowerCase(PlaybackStateToStr(oInfo.State));
    // Excluded entries and entries with an error keep their state text but show an empty time.
    if (item->GetTiming() == timExcluded || metadata->GetStatusFlags().Contains(pisfError)) return;
    // An entry that has begun shows when it really started, and one still waiting shows its
    // calculated start. pbsEOF counts as begun.
    bool started = oInfo.State == pbsPlaying || oInfo.State == pbsFading || oInfo.State == pbsEOF;
    oInfo.TimeText = TimeText(metadata->GetStartTime(started ? sttReal : sttCalculated));
}

TRef<IPersistentObject> TBaseRESTPlugin::PlaylistItemToJSON(const TRef<IActivePlaylist>& iPlaylist,
                                                            int32_t iIndex) {
    // Held across both calls, so the title and the playback state describe the same entry.
    TReadBracket lock(iPlaylist.get());
    TRef<IPersistentObject> json = ItemToJSON(iPlaylist->GetItem(iIndex));
    TPlaybackInfo info;
    GetPlaybackInfo(iPlaylist, iIndex, info);
    json->SetString("State", info.StateText);
    json->SetString("Time", info.TimeText);
    // Position 0 counts as being in a player; only a negative one, such as the initial -1, leaves
    // out all three fields. Clients must therefore expect them to be absent.
    if (info.PlaybackPosition >= 0) {
        json->SetString("PlaybackPosition", FormatTimeValue(kPositionFormat, false, info.PlaybackPosition));
        json->SetString("PlaybackEnd", FormatTimeValue(kPositionFormat, false, info.PlaybackEnd));
        json->SetString("DisplayEnd", FormatTimeValue(kPositionFormat, false, info.DisplayEnd));
    }
    return json;
}

TRef<IPersistentObject> TBaseRESTPlugin::PlaylistToJSON(const TRef<IActivePlaylist>& iPlaylist) {
    // Held for the whole loop, so the count, the indexes and the version belong to one state of
    // the playlist.
    TReadBracket lock(iPlaylist.get());
    TRef<IPersistentObject> json = CreatePersistentObject();
    json->SetInteger("Version", iPlaylist->GetUpdateState());
    // Created before the loop, so an empty playlist still gets its "Items".
    TRef<IPersistentArray> items = json->CreateArray("Items");
    for (int32_t i = 0; i < iPlaylist->GetCount(); ++i)
        items->Add(TRef<IPersistentStorage>(PlaylistItemToJSON(iPlaylist, i).get()));
    return json;
}

XmlElement TBaseRESTPlugin::PlaylistItemToXML(const TRef<IActivePlaylist>& iPlaylist, int32_t iIndex,
                                              const TRef<XmlDocument>& iDocument) {
    TReadBracket lock(iPlaylist.get());
    XmlElement element = iPlaylist->GetItem(iIndex)->SaveAsXML(iDocument);
    TPlaybackInfo info;
    GetPlaybackInfo(iPlaylist, iIndex, info);
    // This is the update state of the playlist, whereas ItemToJSON writes that of the item under
    // the same name.
    element.SetAttribute("Version", std::to_string(iPlaylist->GetUpdateState()));
    element.SetAttribute("State", info.StateText);
    element.SetAttribute("Time", info.TimeText);
    // The player index appears only in the XML form, and only when a player holds the entry.
    if (info.PlayerIndex >= 0) element.SetAttribute("Player", std::to_string(info.PlayerIndex));
    if (info.PlaybackPosition >= 0) {
        element.SetAttribute("PlaybackPosition", FloatToStrDot3(info.PlaybackPosition));
        element.SetAttribute("PlaybackEnd", FloatToStrDot3(info.PlaybackEnd));
        element.SetAttribute("DisplayEnd", FloatToStrDot3(info.DisplayEnd));
    }
    return element;
}

// iDocument creates the root and the item elements alike; the caller still has to place the
// returned root in it.
XmlElement TBaseRESTPlugin::PlaylistToXML(const TRef<IActivePlaylist>& iPlaylist,
                                          const TRef<XmlDocument>& iDocument) {
    TReadBracket lock(iPlaylist.get());
    XmlElement element = iDocument->CreateElement("Playlist");
    element.SetAttribute("Version", std::to_string(iPlaylist->GetUpdateState()));
    for (int32_t i = 0; i < iPlaylist->GetCount(); ++i)
        element.AppendChild(PlaylistItemToXML(iPlaylist, i, iDocument));
    return element;
}

} // namespace kestrova
