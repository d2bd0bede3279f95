/*
 * Turns a loaded property list into a TiTunesLibrary and offers small helpers for reading such
 * lists. ReadiTunesLibrary finds the top-level "Tracks" and "Playlists" keys and hands the element
 * that holds each value to a reader of its own. Tracks have to be read first: they fill
 * TrackIndex, through which the playlists turn track IDs into positions in Tracks. Keys and values
 * are siblings in the XML, so lookups work on lists of child elements and positions in them.
 */
#include "db/misc/itunes_library.h"

#include "core/exceptions.h"
#include "core/format.h"
#include "core/number_text.h"
#include "core/text_compare.h"
#include "core/translate.h"

#include <algorithm>
#include <array>
#include <map>

namespace kestrova {

namespace {

// The closing "/" belongs to the prefix, so a Unix path loses its leading slash when this is cut
// off; iTunesLocationToPath puts it back.
constexpr std::string_view kiTunesLocationPrefix = "file://localhost/";

// Returns -1 for a character that is no hexadecimal digit, which lets DecodeURLText tell a real
// escape from a plain "%".
int iTunesHexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The index of the first element named iName after position iFrom of iElements.
size_t iTunesNextNamed(const std::vector<XmlElement>& iElements, size_t iFrom,
                       const std::string& iName) {
    // Elements of other names in between are skipped. The size of the list means "not found", so
    // callers compare with it before they use the result as an index.
    for (size_t i = iFrom + 1; i < iElements.size(); ++i)
        if (iElements[i].NodeName() == iName)
            return i;
    return iElements.size();
}

// The value element of the first "key" child of iDict whose text is iKey.
XmlElement iTunesValueOf(const std::vector<XmlElement>& iChildren, const std::string& iKey) {
    // The value is the element directly behind the key, whatever its name. A matching key in last
    // place gives a null handle.
    for (size_t i = 0; i < iChildren.size(); ++i)
        if (iChildren[i].NodeName() == "key" && iChildren[i].Text() == iKey)
            return i + 1 < iChildren.size() ? iChildren[i + 1] : XmlElement();
    return {};
}

// An empty text counts as a missing field and gives 0. Other text that does not convert raises,
// and since the track reader does not catch it, one bad number ends the whole load.
int64_t iTunesNumber(const std::string& iText) {
    if (iText.empty())
        return 0;
    int64_t value = 0;
    if (!TryStrToInt64(iText, value))
        throw EConvertError(Format("'%s' is not a valid integer value", iText));
    return value;
}

// The fields of a track, read in one walk over its dictionary; the first key of a name counts.
enum TiTunesField : uint8_t {
    // These values index both kiTunesFieldKeys and the array from iTunesTrackFields, so their
    // order must match the keys below; tfCount stays last because it sizes the arrays.
    tfTrackID,
    tfName,
    tfArtist,
    tfAlbum,
    tfTrackNumber,
    tfTotalTime,
    tfLocation,
    tfGenre,
    tfCount
};
constexpr std::array<std::string_view, tfCount> kiTunesFieldKeys = {
    "Track ID", "Name", "Artist", "Album", "Track Number", "Total Time", "Location", "Genre"};

std::array<std::string, tfCount> iTunesTrackFields(const XmlElement& iDict) {
    std::array<std::string, tfCount> values;
    std::array<bool, tfCount> seen{};
    const std::vector<XmlElement> children = iDict.ChildElements();
    // Stopping one short of the end means that a key without an element behind it is ignored and
    // children[i + 1] exists.
    for (size_t i = 0; i + 1 < children.size(); ++i) {
        if (children[i].NodeName() != "key")
            continue;
        const std::string key = children[i].Text();
        for (size_t f = 0; f < tfCount; ++f)
            if (!seen[f] && key == kiTunesFieldKeys[f]) {
                // A separate flag is needed because the first value may be empty; testing the text
                // instead would let a later duplicate key replace it.
                seen[f] = true;
                values[f] = children[i + 1].Text();
            }
    }
    return values;
}

// The first top-level key of that name: "/plist/dict/key[.='<name>']".
XmlElement iTunesTopLevelKey(const TRef<XmlDocument>& iDocument, const std::string& iName,
                             std::vector<XmlElement>& oSiblings, size_t& oIndex) {
    XmlElement root = iDocument->DocumentElement();
    if (!root || root.NodeName() != "plist")
        return {};
    for (const XmlElement& dict : root.ChildElements()) {
        if (dict.NodeName() != "dict")
            continue;
        // The caller needs the siblings and the key's position to search on for the value. They
        // are meaningful only when a key is returned, as a failed search leaves the last state
        // behind.
        oSiblings = dict.ChildElements();
        for (oIndex = 0; oIndex < oSiblings.size(); ++oIndex)
            if (oSiblings[oIndex].NodeName() == "key" && oSiblings[oIndex].Text() == iName)
                return oSiblings[oIndex];
    }
    return {};
}

void ReadiTunesTracks(const XmlElement& iTracksDict, const TiTunesWarning& iWarning,
                      TiTunesLibrary& ioLibrary) {
    const std::vector<XmlElement> entries = iTracksDict.ChildElements();
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].NodeName() != "key")
            continue;
        // The text of the key is not used; the track's ID comes from the "Track ID" field inside
        // the dictionary.
        const size_t dictIndex = iTunesNextNamed(entries, i, "dict");
        if (dictIndex == entries.size())
            break;
        std::array<std::string, tfCount> fields = iTunesTrackFields(entries[dictIndex]);
        TiTunesTrack track;
        // The numbers are converted before the location is checked, so a malformed one raises even
        // for a track that would be left out.
        track.TrackNumber = static_cast<int32_t>(iTunesNumber(fields[tfTrackNumber]));
        track.TotalTime = iTunesNumber(fields[tfTotalTime]);
        track.Location = iTunesLocationToPath(fields[tfLocation]);
        if (track.Location.empty()) {
            if (iWarning)
                iWarning(Format(_("iTunes: No or invalid Location value: %s"), fields[tfLocation]));
            continue;
        }
        track.TrackID = std::move(fields[tfTrackID]);
        track.Name = std::move(fields[tfName]);
        track.Artist = std::move(fields[tfArtist]);
        track.Album = std::move(fields[tfAlbum]);
        track.Genre = std::move(fields[tfGenre]);
        // The index is taken before push_back, so it is the place the track is about to get, and
        // the ID is read before the track is moved away. emplace keeps an existing entry: of two
        // tracks with one ID both stand in Tracks, but lookups find the first.
        ioLibrary.TrackIndex.emplace(FoldText(track.TrackID), ioLibrary.Tracks.size());
        ioLibrary.Tracks.push_back(std::move(track));
    }
}

void ReadiTunesPlaylists(const XmlElement& iArray, TiTunesLibrary& ioLibrary) {
    // The map both sorts the playlists and detects repeated names without regard to case; of equal
    // names the first in the file stays, and the same holds for playlists without a name.
    std::map<std::string, TiTunesPlaylist, TTextLess> playlists;
    for (const XmlElement& dict : iArray.ChildElements()) {
        if (dict.NodeName() != "dict")
            continue;
        const std::vector<XmlElement> children = dict.ChildElements();
        TiTunesPlaylist playlist;
        playlist.Name = GetPlistString(dict, "Name");
        if (playlists.count(playlist.Name))
            continue;
        for (size_t i = 0; i < children.size(); ++i) {
            if (children[i].NodeName() != "key" || children[i].Text() != "Playlist Items")
                continue;
            const size_t arrayIndex = iTunesNextNamed(children, i, "array");
            if (arrayIndex < children.size())
                for (const XmlElement& entry : children[arrayIndex].ChildElements())
                    if (entry.NodeName() == "dict") {
                        // The ID is folded just as it was when TrackIndex was filled, or the
                        // lookup would miss. Entries for tracks that were left out are dropped,
                        // while a track listed twice stays twice.
                        auto found =
                            ioLibrary.TrackIndex.find(FoldText(GetPlistString(entry, "Track ID")));
                        if (found != ioLibrary.TrackIndex.end())
                            playlist.Tracks.push_back(found->second);
                    }
            break;
        }
        // The key gets its own copy because the playlist, its Name included, is moved into the map
        // by the same call.
        std::string name = playlist.Name;
        playlists.emplace(std::move(name), std::move(playlist));
    }
    // Walking the map gives the order by name that the Playlists vector promises.
    for (auto& [name, playlist] : playlists)
        ioLibrary.Playlists.push_back(std::move(playlist));
}

} // namespace

// The pointer leads into Tracks and is valid only as long as that vector is not changed or
// destroyed.
const TiTunesTrack* TiTunesLibrary::FindTrack(const std::string& iTrackID) const {
    auto found = TrackIndex.find(FoldText(iTrackID));
    return found == TrackIndex.end() ? nullptr : &Tracks[found->second];
}

TiTunesLibrary ReadiTunesLibrary(const TRef<XmlDocument>& iDocument,
                                 const TiTunesWarning& iWarning) {
    TiTunesLibrary library;
    std::vector<XmlElement> siblings;
    size_t index = 0;
    if (!iTunesTopLevelKey(iDocument, "Tracks", siblings, index))
        throw Exception(_("iTunes: No Tracks node found."));
    const size_t tracksIndex = iTunesNextNamed(siblings, index, "dict");
    if (tracksIndex < siblings.size())
        ReadiTunesTracks(siblings[tracksIndex], iWarning, library);
    // A library without playlists is accepted and returned with its tracks, whereas a missing
    // "Tracks" key raises above.
    if (!iTunesTopLevelKey(iDocument, "Playlists", siblings, index))
        return library;
    const size_t arrayIndex = iTunesNextNamed(siblings, index, "array");
    if (arrayIndex < siblings.size())
        ReadiTunesPlaylists(siblings[arrayIndex], library);
    return library;
}

std::string GetPlistString(const XmlElement& iDict, const std::string& iKey) {
    XmlElement value = iTunesValueOf(iDict.ChildElements(), iKey);
    return value ? value.Text() : std::string();
}

int32_t GetPlistInteger(const XmlElement& iDict, const std::string& iKey) {
    const std::string text = GetPlistString(iDict, iKey);
    return text.empty() ? 0 : StrToInt(text);
}

int64_t GetPlistInt64(const XmlElement& iDict, const std::string& iKey) {
    return iTunesNumber(GetPlistString(iDict, iKey));
}

XmlElement FindNextSiblingNamed(const XmlElement& iNode, const std::string& iName) {
    // The position of iNode is found through its parent's children, so a node without a parent has
    // no siblings to search.
    XmlElement parent = iNode.Parent();
    if (!parent)
        return {};
    const std::vector<XmlElement> siblings = parent.ChildElements();
    auto at = std::find(siblings.begin(), siblings.end(), iNode);
    if (at == siblings.end())
        return {};
    const size_t found =
        iTunesNextNamed(siblings, static_cast<size_t>(at - siblings.begin()), iName);
    return found < siblings.size() ? siblings[found] : XmlElement();
}

std::string DecodeURLText(const std::string& iText) {
    std::string result;
    result.reserve(iText.size());
    for (size_t i = 0; i < iText.size(); ++i) {
        // Both digits must lie inside the text: "%41" passes with 0 + 2 < 3, while a trailing "%4"
        // is copied as it stands.
        if (iText[i] == '%' && i + 2 < iText.size()) {
            const int high = iTunesHexDigit(iText[i + 1]);
            const int low = iTunesHexDigit(iText[i + 2]);
            if (high >= 0 && low >= 0) {
                // "%20" gives 2 * 16 + 0 = 32, a space. Bytes are appended one by one, so "%C3%A9"
                // becomes the two UTF-8 bytes of one letter. The result is not decoded again:
                // "%2541" ends as "%41".
                result += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        result += iText[i];
    }
    return result;
}

std::string iTunesLocationToPath(const std::string& iLocation) {
    if (!iLocation.starts_with(kiTunesLocationPrefix))
        return {};
    // Decoding comes before the checks below, so they also see characters written as escapes, such
    // as "%00" or a drive colon as "%3A".
    const std::string path = DecodeURLText(iLocation.substr(kiTunesLocationPrefix.size()));
    // A NUL cannot stand in a file name: such a location names no local file.
    if (path.empty() || path.find('\0') != std::string::npos)
        return {};
    const bool drive = path.size() >= 2 && path[1] == ':' &&
                       ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
    return drive ? path : "/" + path;
}

} // namespace kestrova
