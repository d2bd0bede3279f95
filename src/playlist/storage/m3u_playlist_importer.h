#pragma once
// M3U lists: plain file lists of other players, and the lists this program writes, whose
// "#Kestrova" directives carry the item kinds a file list cannot.

#include "playlist/file_storage.h"

namespace kestrova {

class TM3UPlaylistImporter : public TBasePlaylistImporter {
    KESTROVA_CLASS(TM3UPlaylistImporter)
public:
    using TBasePlaylistImporter::TBasePlaylistImporter;
    static std::string GetClassID() { return "M3UImport"; }
    static std::string GetClassDescription() { return "M3U Import"; }
    static bool SupportsExtension(const std::string& iExtension);
    static TRef<IStrings> GetFileFilter();
    static TRef<IFactoryClass> FactoryClass() { return FactoryClassOf<TM3UPlaylistImporter>(); }

    // Relative names are resolved against the list's own folder; the process's current folder
    // is left alone, since other threads resolve names against it. Any failure raises
    // "Error loading <file name>" and is logged with its reason. The progress indicator is not
    // used.
    TRef<IPlaylist> LoadPlaylist(const std::string& iFilename,
                                 const TRef<IDatabase>& iReferenceDatabase,
                                 const TRef<IProgressIndicator>& iProgressIndicator) override;
};

} // namespace kestrova
