/*
 * Serves an iTunes library XML file as a music database. Connecting parses the file into
 * m_library; item lookups, playlists and searches then work on that copy until disconnecting
 * empties it. They all make their items through ItemOfTrack, which maps the track's location to a
 * local path, creates a file item and puts the library's own details on it.
 */
#include "db/misc/itunes_database.h"

#include "core/contracts/configuration.h"
#include "core/contracts/factory.h"
#include "core/contracts/logger.h"
#include "core/contracts/playlist_item_kinds.h"
#include "core/format.h"
#include "core/number_text.h"
#include "core/text_compare.h"
#include "core/translate.h"
#include "core/variable_expansion.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace kestrova {

KESTROVA_CLASS_IMPL(TiTunesDatabase)

namespace {

constexpr TFileImportTasks kiTunesImportTasks{fitTags, fitNativeTags, fitDuration, fitAutoCue,
                                              fitDatabaseLookup};

std::string iTunesProcessEnvironment(const char* iName) {
    // getenv returns null for an unset variable, and a std::string must not be built from null.
    // Callers therefore see unset and empty as the same.
    const char* value = std::getenv(iName);
    return value ? value : "";
}

// XDG_MUSIC_DIR from the user's folder settings, "$HOME" expanded; else ~/Music.
std::string iTunesUserMusicFolder(const TiTunesEnvironment& iEnvironment) {
    const std::string home = iEnvironment("HOME");
    std::string configHome = iEnvironment("XDG_CONFIG_HOME");
    if (configHome.empty())
        configHome = home + "/.config";
    // A file that cannot be opened needs no check: the first getline fails and the ~/Music
    // fallback applies.
    std::ifstream settings(configHome + "/user-dirs.dirs");
    std::string line;
    while (std::getline(settings, line)) {
        const std::string_view key = "XDG_MUSIC_DIR=";
        if (!line.starts_with(key))
            continue;
        std::string value = line.substr(key.size());
        // The size test keeps a lone quote from counting as both ends. Quotes go first so that
        // $HOME stands at the front: with HOME=/home/a, "$HOME/Songs" in quotes becomes
        // /home/a/Songs.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        if (value.starts_with("$HOME"))
            value = home + value.substr(5);
        // Only an absolute path is accepted; after an empty or relative one the search goes on
        // with the later lines.
        if (!value.empty() && value.front() == '/')
            return value;
    }
    return home + "/Music";
}

// Swaps one character for one, so the length stays the same; SubstitutePath relies on that when it
// cuts the prefix by size.
std::string iTunesSlashes(std::string iPath) {
    for (char& c : iPath)
        if (c == '\\')
            c = '/';
    return iPath;
}

} // namespace

std::string DefaultiTunesMusicLibrary(const TiTunesEnvironment& iEnvironment) {
    const std::string file =
        iTunesUserMusicFolder(iEnvironment ? iEnvironment : iTunesProcessEnvironment) +
        "/iTunes/iTunes Music Library.xml";
    // With the error code, a missing or unreachable file does not throw but gives the empty
    // string, meaning no library was found.
    std::error_code error;
    return std::filesystem::is_regular_file(file, error) ? file : std::string();
}

TiTunesDatabase::TiTunesDatabase(const TInstanceRef& iInstance)
    : TBaseDatabase(iInstance), m_musicLibrary(DefaultiTunesMusicLibrary()) {}

void TiTunesDatabase::SetMusicLibrary(const std::string& iValue) {
    LockedSetString(m_musicLibrary, iValue, cdAll);
}
void TiTunesDatabase::SetSubstPathFrom(const std::string& iValue) {
    LockedSetString(m_substPathFrom, iValue, cdAll);
}
void TiTunesDatabase::SetSubstPathTo(const std::string& iValue) {
    LockedSetString(m_substPathTo, iValue, cdAll);
}
void TiTunesDatabase::SetPlaylistPattern(const std::string& iValue) {
    LockedSetString(m_playlistPattern, iValue, cdAll);
}

void TiTunesDatabase::DoLoadConfig(S iCategory, S iSection) {
    TBaseDatabase::DoLoadConfig(iCategory, iSection);
    TRef<IConfiguration> config = Config();
    // The current value is passed as the default, which on a fresh object is the library path
    // found by the constructor.
    m_musicLibrary = config->ReadString(iCategory, iSection, "MusicLibrary", m_musicLibrary);
    m_substPathFrom = config->ReadString(iCategory, iSection, "SubstPathFrom", m_substPathFrom);
    m_substPathTo = config->ReadString(iCategory, iSection, "SubstPathTo", m_substPathTo);
    m_playlistPattern =
        config->ReadString(iCategory, iSection, "PlaylistPattern", m_playlistPattern);
}

void TiTunesDatabase::DoSaveConfig(S iCategory, S iSection) {
    TBaseDatabase::DoSaveConfig(iCategory, iSection);
    TRef<IConfiguration> config = Config();
    config->WriteString(iCategory, iSection, "MusicLibrary", m_musicLibrary);
    config->WriteString(iCategory, iSection, "SubstPathFrom", m_substPathFrom);
    config->WriteString(iCategory, iSection, "SubstPathTo", m_substPathTo);
    config->WriteString(iCategory, iSection, "PlaylistPattern", m_playlistPattern);
}

void TiTunesDatabase::DoConnect() {
    // Emptied before loading, so that an exception from a missing or broken file does not leave
    // the previous library in use.
    m_library = {};
    TRef<XmlDocument> document = LoadXMLFile(m_musicLibrary);
    TRef<ILogger> logger = Instance()->GetLogger();
    m_library = ReadiTunesLibrary(
        document, [&](const std::string& warning) { logger->SystemLog(lcWarning, warning); });
}

void TiTunesDatabase::DoDisconnect() {
    m_library = {};
}

std::string TiTunesDatabase::SubstitutePath(const std::string& iPath) {
    TUpdateBracket bracket(this);
    // An empty prefix would match every path and put m_substPathTo in front of it, so it means no
    // substitution.
    if (m_substPathFrom.empty())
        return iPath;
    const std::string from = iTunesSlashes(m_substPathFrom);
    // Both sides are compared with forward slashes, but the rest of the path is kept as it was.
    // From C:\Music to /mnt/music, the path C:/Music/a.mp3 loses its first 8 characters and
    // becomes /mnt/music/a.mp3.
    if (iPath.size() < from.size() || !SameText(iTunesSlashes(iPath.substr(0, from.size())), from))
        return iPath;
    return m_substPathTo + iPath.substr(from.size());
}

TRef<IPlaylistItem> TiTunesDatabase::ItemOfTrack(const TiTunesTrack& iTrack) {
    TRef<IFilePlaylistItem> item = Instance()->GetFactory()->CreateFilePlaylistItem(
        SubstitutePath(iTrack.Location), kiTunesImportTasks);
    if (!item)
        throw Exception(Format(_("Cannot open file %s"), iTrack.Location));
    TUpdateBracket bracket(item.get());
    // Set after the item is created, so the library's title, artist and duration replace whatever
    // the item got from its file.
    item->SetTitle(iTrack.Name);
    item->GetArtists()->SetText(iTrack.Artist);
    // The library counts in milliseconds, the item in seconds: 215500 becomes 215.5.
    item->SetDuration(static_cast<double>(iTrack.TotalTime) / 1000.0);
    // The two IDs lead back to the track: DoCreatePlaylistItem finds it again by this track ID.
    item->SetDatabase(GetUniqueID());
    item->SetDatabaseID(iTrack.TrackID);
    return TRef<IPlaylistItem>(item.get());
}

TRef<IPlaylist> TiTunesDatabase::PlaylistOf(const TiTunesPlaylist& iPlaylist) {
    TRef<IPlaylist> playlist = Instance()->GetFactory()->CreatePlaylist();
    TUpdateBracket bracket(playlist.get());
    // Tracks holds positions in m_library.Tracks, not track IDs. A track whose item cannot be made
    // raises an exception and ends the whole playlist.
    for (size_t index : iPlaylist.Tracks)
        playlist->Add(IBaseList::TItem(ItemOfTrack(m_library.Tracks[index]).get()));
    return playlist;
}

TRef<IPlaylistItem> TiTunesDatabase::DoCreatePlaylistItem(const std::string& iID) {
    const TiTunesTrack* track = m_library.FindTrack(iID);
    if (!track)
        throw Exception(Format(_("Invalid track id: %s"), iID));
    return ItemOfTrack(*track);
}

TRef<IPlaylist> TiTunesDatabase::DoGetPlaylist(TDateTime iSlot, int32_t) {
    // The pattern is expanded for the slot's time, so one setting can name a different playlist
    // for each slot. The first playlist of that name wins, and no match gives an empty playlist,
    // not an exception.
    const std::string name = ExpandVariables(m_playlistPattern, Instance(), nullptr, 0, iSlot, "");
    for (const TiTunesPlaylist& playlist : m_library.Playlists)
        if (SameText(playlist.Name, name))
            return PlaylistOf(playlist);
    return Instance()->GetFactory()->CreatePlaylist();
}

TRef<IPlaylist> TiTunesDatabase::DoGetPlaylistByID(const std::string& iID) {
    int32_t position = 0;
    // The ID is the playlist's zero-based position in the library: with 3 playlists, 0 to 2 are
    // valid. Positions follow the loaded file, so an ID may mean another playlist after the
    // library changes.
    if (!TryStrToInt(iID, position) || position < 0 ||
        static_cast<size_t>(position) >= m_library.Playlists.size())
        throw Exception(Format(_("Invalid playlist id: %s"), iID));
    return PlaylistOf(m_library.Playlists[static_cast<size_t>(position)]);
}

TRef<IDatabaseSearchHandler>
TiTunesDatabase::DoSearchItems(const std::string& iSearchString,
                               const TRef<IPlaylist>& iResultPlaylist) {
    // Folded once here, as the names and artists are folded below, so both sides compare alike. An
    // empty search text matches every track.
    const std::string part = FoldText(iSearchString);
    TUpdateBracket bracket(iResultPlaylist.get());
    for (const TiTunesTrack& track : m_library.Tracks)
        if (part.empty() || FoldText(track.Name).find(part) != std::string::npos ||
            FoldText(track.Artist).find(part) != std::string::npos)
            iResultPlaylist->Add(IBaseList::TItem(ItemOfTrack(track).get()));
    // The search has already finished at this point and the result playlist is filled; the handler
    // only meets the interface.
    return New<TSyncDatabaseSearchHandler>(Instance());
}

} // namespace kestrova
