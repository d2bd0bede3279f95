// The browser tree of the music-library database: playlists, artists, albums, songs and genres.
// Folders of several texts carry them as one comma text in their data.

#include "core/number_text.h"
#include "core/string_list_ex.h"
#include "core/text_compare.h"
#include "core/translate.h"
#include "db/misc/itunes_database.h"

#include <algorithm>
#include <functional>

namespace kestrova {

namespace {

// The order of the texts is what gives them meaning: DoFillDatabaseTree reads them back by
// position. An album below a genre's artist is stored as genre, artist, album and comes back as
// texts[0], texts[1] and texts[2].
std::string iTunesJoinCommaText(const std::vector<std::string>& iTexts) {
    TStringListEx list;
    for (const std::string& text : iTexts)
        list.Add(text);
    return list.CommaText();
}

// Undoes iTunesJoinCommaText. Folders with a single text store it as it is and read it whole from
// the node's data, so the split result has a meaning just for folders whose data was joined.
std::vector<std::string> iTunesSplitCommaText(const std::string& iText) {
    TStringListEx list;
    list.SetCommaText(iText);
    std::vector<std::string> texts;
    for (int32_t i = 0; i < list.Count(); ++i)
        texts.push_back(list.Get(i));
    return texts;
}

using TiTunesTrackFilter = std::function<bool(const TiTunesTrack&)>;

// Adds the children of one tree node: parent, tree and database stay fixed for the object's life,
// so each AddNode call lands under the same parent. The library is borrowed by reference and must
// outlive the object, which DoFillDatabaseTree creates on the stack for a single call.
class TiTunesTreeFiller {
public:
    TiTunesTreeFiller(const TiTunesLibrary& iLibrary, const TRef<IDatabaseTree>& iTree,
                      uint32_t iParent, const TRef<IDatabase>& iDatabase)
        : m_library(iLibrary), m_tree(iTree), m_parent(iParent), m_database(iDatabase) {}

    void Folder(TDatabaseTreeNodeType iType, const std::string& iCaption,
                const std::string& iData) {
        m_tree->AddNode(m_parent, m_database, iType, iCaption, true, 0, iData);
    }
    // The caller chooses type and data, so an "All" entry can lead to a further level of folders
    // or straight to songs.
    void All(TDatabaseTreeNodeType iType, const std::string& iData) {
        Folder(iType, _("All"), iData);
    }

    // The distinct non-empty texts of the matching tracks, sorted without regard to case; of
    // texts equal without regard to case the first one met stays.
    std::vector<std::string> Names(const std::string TiTunesTrack::*iField,
                                   const TiTunesTrackFilter& iFilter) const {
        // iField selects the member to collect, so one routine serves artists, albums and genres.
        // With "abba", "Beatles", "ABBA" in file order, the sort gives "abba", "ABBA", "Beatles"
        // and the result is "abba", "Beatles".
        std::vector<std::string> names;
        for (const TiTunesTrack& track : m_library.Tracks)
            if (!(track.*iField).empty() && (!iFilter || iFilter(track)))
                names.push_back(track.*iField);
        // std::unique drops only neighbours, so the sort has to come first. It also has to be
        // stable, or the spelling that survives would no longer be the first one in file order.
        std::stable_sort(
            names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return CompareText(a, b) < 0; });
        names.erase(
            std::unique(names.begin(), names.end(),
                        [](const std::string& a, const std::string& b) { return SameText(a, b); }),
            names.end());
        return names;
    }

    // The matching tracks as song nodes, by name or by track number (duplicates kept).
    void Songs(const TiTunesTrackFilter& iFilter, bool iByTrackNumber) {
        std::vector<std::pair<std::string, const TiTunesTrack*>> songs;
        // Keys are compared as text, so the number is padded: track 2 becomes "0000000002 ..." and
        // sorts before "0000000010 ...", while unpadded "10" would come before "2". The name
        // behind it orders tracks that share a number, such as those left at 0. The pointers stay
        // valid because the library is not changed while the nodes are added.
        for (const TiTunesTrack& track : m_library.Tracks)
            if (!iFilter || iFilter(track))
                songs.emplace_back(iByTrackNumber ? IntToStrZeroPadded(track.TrackNumber, 10) +
                                                        " " + track.Name
                                                  : track.Name,
                                   &track);
        std::stable_sort(songs.begin(), songs.end(), [](const auto& a, const auto& b) {
            return CompareText(a.first, b.first) < 0;
        });
        for (const auto& [key, track] : songs)
            Song(*track);
    }
    void Song(const TiTunesTrack& iTrack) {
        // The length goes from milliseconds to seconds with its fraction kept: 215500 becomes
        // 215.5. The node's data is the track ID, not the name, as names may repeat.
        m_tree->AddNode(m_parent, m_database, ntItem, iTrack.Name, false,
                        static_cast<double>(iTrack.TotalTime) / 1000.0, iTrack.TrackID);
    }

private:
    const TiTunesLibrary& m_library;
    TRef<IDatabaseTree> m_tree;
    uint32_t m_parent;
    TRef<IDatabase> m_database;
};

} // namespace

// Fills one level per call: the type and data of the parent decide which children are added. What
// one case passes to Folder is what another case reads from iParentData, so a change to the form
// of a folder's data must be made in both.
void TiTunesDatabase::DoFillDatabaseTree(const TRef<IDatabaseTree>& iTree, uint32_t iParent,
                                         const TDatabaseNodeData& iParentData) {
    TiTunesTreeFiller fill(m_library, iTree, iParent, TRef<IDatabase>(this));
    const std::string& data = iParentData.Data;
    const std::vector<std::string> texts = iTunesSplitCommaText(data);
    const auto isArtist = [&](const std::string& a) {
        // The returned filter holds its own copy of the name and so does not depend on the
        // lifetime of the argument.
        return [a](const TiTunesTrack& t) { return t.Artist == a; };
    };
    const auto isGenre = [&](const std::string& g) {
        return [g](const TiTunesTrack& t) { return t.Genre == g; };
    };
    switch (iParentData.NodeType) {
    case ntRoot:
        fill.Folder(kPlaylistsNode, _("Playlists"), "");
        fill.Folder(kArtistsNode, _("Artists"), "");
        fill.Folder(kAlbumsNode, _("Albums"), "");
        fill.Folder(kSongsNode, _("Songs"), "");
        fill.Folder(kGenresNode, _("Genres"), "");
        return;
    case kPlaylistsNode:
        // The data is the position in Playlists, not the name; kPlaylistNode turns it back into a
        // number.
        for (size_t i = 0; i < m_library.Playlists.size(); ++i)
            fill.Folder(kPlaylistNode, m_library.Playlists[i].Name, std::to_string(i));
        return;
    case kPlaylistNode: {
        int32_t position = -1;
        // Data that is no number, is negative or lies past the last playlist leaves the node
        // without children. The track indexes need no such check here, since ReadiTunesPlaylists
        // takes them from TrackIndex.
        if (TryStrToInt(data, position) && position >= 0 &&
            static_cast<size_t>(position) < m_library.Playlists.size())
            for (size_t index : m_library.Playlists[static_cast<size_t>(position)].Tracks)
                fill.Song(m_library.Tracks[index]);
        return;
    }
    case kArtistsNode:
        // kSongsNode applies no filter and so needs no data; the root's "Songs" and the "All" of
        // the albums lead to the same case.
        fill.All(kSongsNode, "");
        for (const std::string& artist : fill.Names(&TiTunesTrack::Artist, nullptr))
            fill.Folder(kArtistNode, artist, artist);
        return;
    case kArtistNode:
        fill.All(kArtistSongsNode, data);
        for (const std::string& album : fill.Names(&TiTunesTrack::Album, isArtist(data)))
            fill.Folder(kArtistAlbumNode, album, iTunesJoinCommaText({data, album}));
        return;
    case kAlbumsNode:
        fill.All(kSongsNode, "");
        for (const std::string& album : fill.Names(&TiTunesTrack::Album, nullptr))
            fill.Folder(kAlbumNode, album, album);
        return;
    case kAlbumNode:
        // Only the album title is compared, so a compilation stays together whoever its artists
        // are, and albums of the same title by two artists share one node.
        fill.Songs([&](const TiTunesTrack& t) { return t.Album == data; }, true);
        return;
    case kSongsNode:
        fill.Songs(nullptr, false);
        return;
    case kArtistSongsNode:
        fill.Songs(isArtist(data), false);
        return;
    case kArtistAlbumNode:
        // The count is checked before texts[0] and texts[1] are read; data that splits differently
        // adds no songs.
        if (texts.size() == 2)
            fill.Songs(
                [&](const TiTunesTrack& t) { return t.Artist == texts[0] && t.Album == texts[1]; },
                true);
        return;
    case kGenresNode:
        // This "All" opens the artist list of the whole library, not narrowed to a genre.
        fill.All(kArtistsNode, "");
        for (const std::string& genre : fill.Names(&TiTunesTrack::Genre, nullptr))
            fill.Folder(kGenreNode, genre, genre);
        return;
    case kGenreNode:
        // A genre's "All" lists its albums, and the "All" found there lists its songs; both carry
        // the bare genre as data.
        fill.All(kGenreAlbumsNode, data);
        for (const std::string& artist : fill.Names(&TiTunesTrack::Artist, isGenre(data)))
            fill.Folder(kGenreArtistNode, artist, iTunesJoinCommaText({data, artist}));
        return;
    case kGenreAlbumsNode:
        fill.All(kGenreSongsNode, data);
        for (const std::string& album : fill.Names(&TiTunesTrack::Album, isGenre(data)))
            fill.Folder(kGenreAlbumNode, album, iTunesJoinCommaText({data, album}));
        return;
    case kGenreArtistNode:
        if (texts.size() != 2)
            return;
        // The data already holds genre and artist joined, so it is passed on unchanged and splits
        // into the same two texts in kGenreArtistSongsNode.
        fill.All(kGenreArtistSongsNode, data);
        for (const std::string& album :
             fill.Names(&TiTunesTrack::Album, [&](const TiTunesTrack& t) {
                 return t.Genre == texts[0] && t.Artist == texts[1];
             }))
            fill.Folder(kGenreArtistAlbumNode, album,
                        iTunesJoinCommaText({texts[0], texts[1], album}));
        return;
    case kGenreArtistAlbumNode:
        if (texts.size() == 3)
            fill.Songs(
                [&](const TiTunesTrack& t) {
                    return t.Genre == texts[0] && t.Artist == texts[1] && t.Album == texts[2];
                },
                true);
        return;
    case kGenreArtistSongsNode:
        if (texts.size() == 2)
            fill.Songs(
                [&](const TiTunesTrack& t) { return t.Genre == texts[0] && t.Artist == texts[1]; },
                false);
        return;
    case kGenreSongsNode:
        // The genre is taken from data, not from texts, so a comma in its name cannot break it
        // apart.
        fill.Songs(isGenre(data), false);
        return;
    case kGenreAlbumNode:
        if (texts.size() == 2)
            fill.Songs(
                [&](const TiTunesTrack& t) { return t.Genre == texts[0] && t.Album == texts[1]; },
                true);
        return;
    default:
        return;
    }
}

} // namespace kestrova
