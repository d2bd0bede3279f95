#pragma once
// Automation files of the Powergold music scheduler (.ptm): lines of planned times and song IDs
// of the music database.

#include "playlist/file_storage.h"

namespace kestrova {

class TPowergoldPlaylistImporter : public TBasePlaylistImporter {
    KESTROVA_CLASS(TPowergoldPlaylistImporter)
public:
    using TBasePlaylistImporter::TBasePlaylistImporter;
    // A stored identifier: never translated.
    static std::string GetClassID() { return "Powergold"; }
    static std::string GetClassDescription();
    static bool SupportsExtension(const std::string& iExtension);
    static TRef<IStrings> GetFileFilter();
    static TRef<IFactoryClass> FactoryClass() {
        return FactoryClassOf<TPowergoldPlaylistImporter>();
    }

    // The songs come from the reference database, else the instance's first database; raises
    // "Database not available." without one. A song that cannot be made becomes an error item
    // and the import goes on; a cancelled progress ends it, keeping the items read so far.
    TRef<IPlaylist> LoadPlaylist(const std::string& iFilename,
                                 const TRef<IDatabase>& iReferenceDatabase,
                                 const TRef<IProgressIndicator>& iProgressIndicator) override;
};

} // namespace kestrova
