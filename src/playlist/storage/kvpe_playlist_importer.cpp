/*
 * Loads an exported playlist and makes its file names absolute again. LoadPlaylist builds the
 * playlist from the XML, then WalkExportedPlaylist reaches the plain file items at every nesting
 * level so that the folder of the .kvpe file can be put in front of their names. The same walk
 * clears database references.
 */
#include "playlist/storage/kvpe_playlist_importer.h"

#include "core/contracts/factory.h"
#include "core/paths.h"
#include "core/translate.h"
#include "core/xml.h"
#include "playlist/storage/kvpe_item_walk.h"

#include <filesystem>

namespace kestrova {

KESTROVA_CLASS_IMPL(TKVPEPlaylistImporter)

TRef<IStrings> KVPEFileFilter() {
    TRef<IStrings> filter = TBaseFileStorage::GetFileFilter();
    TBaseFileStorage::AddFilterEntry(filter, _("Kestrova exported playlist"), "*.kvpe");
    return filter;
}

bool TKVPEPlaylistImporter::SupportsExtension(const std::string& iExtension) {
    return ExtensionIsOneOf(iExtension, {"KVPE"});
}

TRef<IStrings> TKVPEPlaylistImporter::GetFileFilter() {
    return KVPEFileFilter();
}

TRef<IPlaylist>
TKVPEPlaylistImporter::LoadPlaylist(const std::string& iFilename,
                                    const TRef<IDatabase>& iReferenceDatabase,
                                    const TRef<IProgressIndicator>& iProgressIndicator) {
    // The path is made absolute first, so that a bare "show.kvpe" still has a folder. The trailing
    // delimiter is needed because names are appended directly: "/media/show/" and "song.mp3" give
    // "/media/show/song.mp3".
    const std::string folder = IncludeTrailingPathDelimiter(
        std::filesystem::absolute(iFilename).lexically_normal().parent_path().string());
    TRef<IPlaylist> playlist = Instance()->GetFactory()->CreatePlaylist();
    TRef<XmlDocument> document = LoadXMLFile(iFilename);
    playlist->LoadFromXML(document->DocumentElement());
    WalkExportedPlaylist(playlist, [&folder](const TRef<IFilePlaylistItem>& item) {
        item->SetFilename(folder + item->GetFilename());
    });
    return playlist;
}

} // namespace kestrova
