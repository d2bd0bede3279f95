#pragma once
// Playlists of the Zillenbiller playout system: a .pl1 file of music, jingles and top-of-the-hour
// marks, and beside it an optional .sa1 file whose commercial blocks become containers placed by
// the calculated start times.

#include "playlist/file_storage.h"

namespace kestrova {

class TZillenbillerPlaylistImporter : public TBasePlaylistImporter {
    KESTROVA_CLASS(TZillenbillerPlaylistImporter)
public:
    using TBasePlaylistImporter::TBasePlaylistImporter;
    static std::string GetClassID() { return "Zillenbiller"; }
    static std::string GetClassDescription() { return "Zillenbiller"; }
    static bool SupportsExtension(const std::string& iExtension);
    static TRef<IStrings> GetFileFilter();
    static TRef<IFactoryClass> FactoryClass() {
        return FactoryClassOf<TZillenbillerPlaylistImporter>();
    }

    // Music and jingle items are made without import tasks: their files are not read. Errors
    // reading either file pass to the caller.
    TRef<IPlaylist> LoadPlaylist(const std::string& iFilename,
                                 const TRef<IDatabase>& iReferenceDatabase,
                                 const TRef<IProgressIndicator>& iProgressIndicator) override;
};

} // namespace kestrova
