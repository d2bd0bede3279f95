/*
 * Loads an M3U file into a new playlist. LoadPlaylist settles the path, reads the lines and leaves
 * their meaning to TM3ULevelReader, which fills the playlist while an update bracket is open.
 */
#include "playlist/storage/m3u_playlist_importer.h"

#include "core/contracts/factory.h"
#include "core/contracts/logger.h"
#include "core/observable.h"
#include "core/text_file.h"
#include "core/translate.h"
#include "playlist/storage/import_nesting.h"
#include "playlist/storage/m3u_level_reader.h"

#include <filesystem>

namespace kestrova {

KESTROVA_CLASS_IMPL(TM3UPlaylistImporter)

bool TM3UPlaylistImporter::SupportsExtension(const std::string& iExtension) {
    return ExtensionIsOneOf(iExtension, {"M3U"});
}

TRef<IStrings> TM3UPlaylistImporter::GetFileFilter() {
    TRef<IStrings> filter = TBaseFileStorage::GetFileFilter();
    AddFilterEntry(filter, _("M3U playlist"), "*.m3u");
    return filter;
}

TRef<IPlaylist>
TM3UPlaylistImporter::LoadPlaylist(const std::string& iFilename,
                                   const TRef<IDatabase>& iReferenceDatabase,
                                   const TRef<IProgressIndicator>& iProgressIndicator) {
    try {
        // The reader needs an absolute folder, which parent_path yields only from an absolute
        // path. Normalising also removes detours: "/a/b/../c.m3u" becomes "/a/c.m3u".
        const std::filesystem::path path = std::filesystem::absolute(iFilename).lexically_normal();
        // Set up before the file is read and kept until the function is left, by return or by
        // exception.
        TImportNesting nesting(path.string());
        std::vector<std::string> lines = ReadTextFileLines(path.string());
        TRef<IPlaylist> playlist = Instance()->GetFactory()->CreatePlaylist();
        TUpdateBracket bracket(playlist.get());
        TM3ULevelReader(Instance(), path.parent_path().string(), iReferenceDatabase)
            .Read(std::move(lines), playlist);
        return playlist;
    } catch (const std::exception& error) {
        // The logger may be none; the caller gets the exception either way.
        if (TRef<ILogger> logger = Instance()->GetLogger())
            logger->SystemLog(lcError, error.what());
        throw EMessage(_("Error loading ") + iFilename);
    }
}

} // namespace kestrova
