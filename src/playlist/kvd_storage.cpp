/*
 * Opens a desktop file as a playlist: it looks up one playlist element by its path and lets a
 * newly created playlist load itself from that element. The reference database and the progress
 * indicator are not used.
 */
#include "playlist/kvd_storage.h"

#include "core/contracts/factory.h"
#include "core/translate.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TKVDPlaylistImporter)

bool TKVDPlaylistImporter::SupportsExtension(const std::string& iExtension) {
    return ExtensionIsOneOf(iExtension, {"KVD", "KVT"});
}

TRef<IStrings> TKVDPlaylistImporter::GetFileFilter() {
    TRef<IStrings> filter = TBaseFileStorage::GetFileFilter();
    AddFilterEntry(filter, _("Kestrova desktop"), "*.kvd");
    AddFilterEntry(filter, _("Kestrova desktop template"), "*.kvt");
    return filter;
}

TRef<IPlaylist>
TKVDPlaylistImporter::LoadPlaylist(const std::string& iFilename,
                                   const TRef<IDatabase>& iReferenceDatabase,
                                   const TRef<IProgressIndicator>& iProgressIndicator) {
    TRef<IPlaylist> playlist = Instance()->GetFactory()->CreatePlaylist();
    TRef<XmlDocument> document = LoadXMLFile(iFilename);
    // The path starts at the document's root, so a well-formed XML file with another root element
    // finds nothing and ends in the error below.
    XmlElement element = document->SelectFirstElement("/Kestrova/PlaybackControl/Playlist");
    if (!element)
        throw EMessage("Cannot find playlist in desktop file.");
    playlist->LoadFromXML(element);
    return playlist;
}

} // namespace kestrova
