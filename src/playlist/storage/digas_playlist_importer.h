#pragma once
// Show files of the DigAS system: an XML document "SHOW" whose "ITEM" children are the entries.

#include "playlist/file_storage.h"

namespace kestrova {

class TDigASPlaylistImporter : public TBasePlaylistImporter {
    KESTROVA_CLASS(TDigASPlaylistImporter)
public:
    using TBasePlaylistImporter::TBasePlaylistImporter;
    static std::string GetClassID() { return "DigASImport"; }
    static std::string GetClassDescription() { return "DigAS Import"; }
    static bool SupportsExtension(const std::string& iExtension);
    static TRef<IStrings> GetFileFilter();
    static TRef<IFactoryClass> FactoryClass() { return FactoryClassOf<TDigASPlaylistImporter>(); }

    // An entry without a file becomes an empty container; an error of one entry's file ends
    // the import. The reference database and the progress indicator are not used.
    TRef<IPlaylist> LoadPlaylist(const std::string& iFilename,
                                 const TRef<IDatabase>& iReferenceDatabase,
                                 const TRef<IProgressIndicator>& iProgressIndicator) override;
};

} // namespace kestrova
