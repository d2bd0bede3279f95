#pragma once
// The music player's library file read into memory: its tracks with their local file paths and
// its playlists. The file is an XML property list; a dictionary there is a run of "key"
// elements, each followed by the element holding its value.

#include "core/xml.h"

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace kestrova {

struct TiTunesTrack {
    std::string TrackID;
    std::string Name;
    std::string Artist;
    std::string Album;
    int32_t TrackNumber = 0;
    int64_t TotalTime = 0; // milliseconds
    std::string Location;  // the decoded local path
    std::string Genre;
};

struct TiTunesPlaylist {
    std::string Name;
    std::vector<size_t> Tracks; // indexes into the library's tracks, in playlist order
};

struct TiTunesLibrary {
    std::vector<TiTunesTrack> Tracks; // in file order
    // Folded track ID -> index of the first track with that ID.
    std::unordered_map<std::string, size_t> TrackIndex;
    // Sorted by name without regard to case; names unique without regard to case.
    std::vector<TiTunesPlaylist> Playlists;

    // The track with that ID (without regard to case), or null.
    const TiTunesTrack* FindTrack(const std::string& iTrackID) const;
};

// Told once per track that is left out, with the text to log.
using TiTunesWarning = std::function<void(const std::string&)>;

// Reads the tracks and playlists of a loaded library. Raises "iTunes: No Tracks node found."
// when the file has no track dictionary, and a conversion error for a number field that is no
// number. A track whose location is not a local file is left out and told to iWarning.
TiTunesLibrary ReadiTunesLibrary(const TRef<XmlDocument>& iDocument,
                                 const TiTunesWarning& iWarning);

// The value text of a key in a property-list dictionary: the element after the first "key"
// child whose text is iKey; empty when there is none or it holds no text (true and false).
std::string GetPlistString(const XmlElement& iDict, const std::string& iKey);
// The same read as a whole number; 0 for a missing key, EConvertError for another text.
int32_t GetPlistInteger(const XmlElement& iDict, const std::string& iKey);
int64_t GetPlistInt64(const XmlElement& iDict, const std::string& iKey);

// The first element after iNode at its level whose name is iName; a null handle when none.
XmlElement FindNextSiblingNamed(const XmlElement& iNode, const std::string& iName);

// "%" and two hexadecimal digits become that byte; everything else is copied, "+" too (file
// URLs keep it literally) and a "%" without two hexadecimal digits behind it.
std::string DecodeURLText(const std::string& iText);

// The local path of a library location, or empty for one that is not a local file:
// "file://localhost/" followed by a Unix path (its leading "/" kept) or a drive path.
std::string iTunesLocationToPath(const std::string& iLocation);

} // namespace kestrova
