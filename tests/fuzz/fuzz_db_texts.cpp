// Fuzz entries of the database library's file readers: the music player's library file.

#include "core/exceptions.h"
#include "core/text_compare.h"
#include "core/xml.h"
#include "db/misc/itunes_library.h"
#include "fuzz_targets.h"

#include <string>

namespace kestrova::fuzz {

// Any bytes as a library file: the reader raises only the program's own exceptions, every track
// it keeps has a local path without NUL, and the playlists are sorted, unique without regard to
// case and refer to kept tracks only. Decoding a location never makes it longer.
int FuzzMusicLibrary(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (DecodeURLText(text).size() > text.size())
        FuzzFailure("music library: decoding made the text longer");
    TRef<XmlDocument> document;
    try {
        document = LoadXMLString(text);
    } catch (const Exception&) {
        return 0;
    }
    TiTunesLibrary library;
    try {
        library = ReadiTunesLibrary(document, [](const std::string&) {});
    } catch (const Exception&) {
        return 0;
    }
    for (const TiTunesTrack& track : library.Tracks)
        if (track.Location.empty() || track.Location.find('\0') != std::string::npos)
            FuzzFailure("music library: the track " + track.TrackID + " was kept without a path");
    for (size_t i = 0; i < library.Playlists.size(); ++i) {
        if (i > 0 && CompareText(library.Playlists[i - 1].Name, library.Playlists[i].Name) >= 0)
            FuzzFailure("music library: the playlists are not sorted and unique at " +
                        library.Playlists[i].Name);
        for (size_t index : library.Playlists[i].Tracks)
            if (index >= library.Tracks.size())
                FuzzFailure("music library: a playlist refers to no track");
    }
    return 0;
}

} // namespace kestrova::fuzz
