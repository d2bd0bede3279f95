#pragma once
// Opening a desktop (.kvd) or desktop template (.kvt) as a playlist gives the first playout
// playlist stored in it; the rest of the desktop is ignored.

#include "playlist/file_storage.h"

namespace kestrova {

class TKVDPlaylistImporter : public TBasePlaylistImporter {
    KESTROVA_CLASS(TKVDPlaylistImporter)
public:
    using TBasePlaylistImporter::TBasePlaylistImporter;
    static std::string GetClassID() { return "KVDImport"; }
    static std::string GetClassDescription() { return "KVD Import"; }
    static bool SupportsExtension(const std::string& iExtension);
    static TRef<IStrings> GetFileFilter();
    static TRef<IFactoryClass> FactoryClass() { return FactoryClassOf<TKVDPlaylistImporter>(); }

    // Raises "Cannot find playlist in desktop file." for a desktop without a playout playlist.
    TRef<IPlaylist> LoadPlaylist(const std::string& iFilename,
                                 const TRef<IDatabase>& iReferenceDatabase,
                                 const TRef<IProgressIndicator>& iProgressIndicator) override;
};

} // namespace kestrova
