#pragma once
// TiTunesDatabase: a music player's library file as a read-only database. The connect reads the
// whole file into memory; the browser walks its playlists, artists, albums, songs and genres, a
// search looks at names and artists, and the playlist of an hour is the library's playlist
// named after that hour. Track paths may be moved to another folder (SubstPathFrom/-To) for a
// library written on another computer.

#include "db/base_database.h"
#include "db/misc/itunes_library.h"

#include <functional>

namespace kestrova {

class IiTunesDatabase : public virtual IDatabase {
public:
    KESTROVA_INTERFACE("{C52A30B4-7311-4F32-BC30-6B2CE07B2A77}");
    virtual std::string GetMusicLibrary() = 0;
    virtual void SetMusicLibrary(const std::string& iValue) = 0;
    virtual std::string GetSubstPathFrom() = 0;
    virtual void SetSubstPathFrom(const std::string& iValue) = 0;
    virtual std::string GetSubstPathTo() = 0;
    virtual void SetSubstPathTo(const std::string& iValue) = 0;
    virtual std::string GetPlaylistPattern() = 0;
    virtual void SetPlaylistPattern(const std::string& iValue) = 0;
};

class TiTunesDatabase : public TBaseDatabase, public virtual IiTunesDatabase {
    KESTROVA_CLASS(TiTunesDatabase)
public:
    explicit TiTunesDatabase(const TInstanceRef& iInstance);
    static std::string GetClassID() { return "iTunes"; }
    static std::string GetClassDescription() { return "iTunes"; }

    // Node types of the browser tree below the database's own node (ntRoot).
    enum : TDatabaseTreeNodeType {
        kPlaylistsNode = 2,
        kPlaylistNode = 3,
        kArtistsNode = 129,
        kArtistNode = 130,
        kAlbumsNode = 131,
        kAlbumNode = 132,
        kSongsNode = 133,
        kArtistSongsNode = 134,
        kArtistAlbumNode = 135,
        kGenresNode = 136,
        kGenreNode = 137,
        kGenreAlbumsNode = 138,
        kGenreArtistNode = 139,
        kGenreArtistAlbumNode = 140,
        kGenreArtistSongsNode = 141,
        kGenreSongsNode = 142,
        kGenreAlbumNode = 143,
    };

    std::string GetUniqueID() override { return "iTunes:" + GetMusicLibrary(); }

    std::string GetMusicLibrary() override { return LockedGetString(m_musicLibrary); }
    void SetMusicLibrary(const std::string& iValue) override;
    std::string GetSubstPathFrom() override { return LockedGetString(m_substPathFrom); }
    void SetSubstPathFrom(const std::string& iValue) override;
    std::string GetSubstPathTo() override { return LockedGetString(m_substPathTo); }
    void SetSubstPathTo(const std::string& iValue) override;
    std::string GetPlaylistPattern() override { return LockedGetString(m_playlistPattern); }
    void SetPlaylistPattern(const std::string& iValue) override;

    // The path a track's location is played from: SubstPathFrom at its beginning (without regard
    // to case, "\" and "/" taken as equal) replaced by SubstPathTo.
    std::string SubstitutePath(const std::string& iPath);

protected:
    void DoLoadConfig(S iCategory, S iSection) override;
    void DoSaveConfig(S iCategory, S iSection) override;
    void DoConnect() override;
    void DoDisconnect() override;
    TRef<IPlaylistItem> DoCreatePlaylistItem(const std::string& iID) override;
    TRef<IPlaylist> DoGetPlaylist(TDateTime iSlot, int32_t iSubPlaylist) override;
    TRef<IPlaylist> DoGetPlaylistByID(const std::string& iID) override;
    TRef<IDatabaseSearchHandler> DoSearchItems(const std::string& iSearchString,
                                               const TRef<IPlaylist>& iResultPlaylist) override;
    void DoFillDatabaseTree(const TRef<IDatabaseTree>& iTree, uint32_t iParent,
                            const TDatabaseNodeData& iParentData) override;

private:
    TRef<IPlaylistItem> ItemOfTrack(const TiTunesTrack& iTrack);
    TRef<IPlaylist> PlaylistOf(const TiTunesPlaylist& iPlaylist);

    std::string m_musicLibrary;
    std::string m_substPathFrom;
    std::string m_substPathTo;
    std::string m_playlistPattern = "Kestrova-%Y-%M-%D-%h";
    TiTunesLibrary m_library;
};

// Reads an environment variable; empty when it is not set.
using TiTunesEnvironment = std::function<std::string(const char* iName)>;

// The library file in the user's music folder (XDG_MUSIC_DIR of the user's folder settings,
// else ~/Music) when it exists, else empty. Without iEnvironment the process's environment.
std::string DefaultiTunesMusicLibrary(const TiTunesEnvironment& iEnvironment = nullptr);

} // namespace kestrova
