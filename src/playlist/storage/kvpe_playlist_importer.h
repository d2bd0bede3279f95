#pragma once
// Reads an exported playlist (.kvpe) from wherever its folder was copied to: its bare file names
// become names in the folder of the .kvpe file.

#include "playlist/file_storage.h"

namespace kestrova {

// Its class ID is spelled "KPVEImport": stored settings and scripts name the class by it.
class TKVPEPlaylistImporter : public TBasePlaylistImporter {
    KESTROVA_CLASS(TKVPEPlaylistImporter)
public:
    using TBasePlaylistImporter::TBasePlaylistImporter;
    static std::string GetClassID() { return "KPVEImport"; }
    static std::string GetClassDescription() { return "KVPE Import"; }
    static bool SupportsExtension(const std::string& iExtension);
    static TRef<IStrings> GetFileFilter();
    static TRef<IFactoryClass> FactoryClass() { return FactoryClassOf<TKVPEPlaylistImporter>(); }

    // The reference database and the progress indicator are not used.
    TRef<IPlaylist> LoadPlaylist(const std::string& iFilename,
                                 const TRef<IDatabase>& iReferenceDatabase,
                                 const TRef<IProgressIndicator>& iProgressIndicator) override;
};

// The dialog entry both directions offer.
TRef<IStrings> KVPEFileFilter();

} // namespace kestrova
