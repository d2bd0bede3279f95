#pragma once
// The program's own playlist file (.kvp): the playlist document as the file's document element.

#include "playlist/file_storage.h"

namespace kestrova {

class TKVPPlaylistImporter : public TBasePlaylistImporter, public virtual IPlaylistInPlaceImporter {
    KESTROVA_CLASS(TKVPPlaylistImporter)
public:
    using TBasePlaylistImporter::TBasePlaylistImporter;
    static std::string GetClassID() { return "KVPImport"; }
    static std::string GetClassDescription() { return "KVP Import"; }
    static bool SupportsExtension(const std::string& iExtension);
    static TRef<IStrings> GetFileFilter();
    static TRef<IFactoryClass> FactoryClass() { return FactoryClassOf<TKVPPlaylistImporter>(); }

    // The reference database and the progress indicator are not used.
    TRef<IPlaylist> LoadPlaylist(const std::string& iFilename,
                                 const TRef<IDatabase>& iReferenceDatabase,
                                 const TRef<IProgressIndicator>& iProgressIndicator) override;
    // A file that does not parse, a child that is not an element or an item class that is not
    // registered raises before iTarget changes.
    void LoadPlaylistInto(const TRef<IPlaylist>& iTarget, const std::string& iFilename,
                          const TRef<IDatabase>& iReferenceDatabase,
                          const TRef<IProgressIndicator>& iProgressIndicator) override;
};

// Writes UTF-8, indented, without declaration and without item metadata.
class TKVPPlaylistExporter : public TBasePlaylistExporter, public virtual IReadOnlyPlaylistExporter {
    KESTROVA_CLASS(TKVPPlaylistExporter)
public:
    using TBasePlaylistExporter::TBasePlaylistExporter;
    static std::string GetClassID() { return "KVPExport"; }
    static std::string GetClassDescription() { return "KVP Export"; }
    static bool SupportsExtension(const std::string& iExtension);
    static TRef<IStrings> GetFileFilter();
    static TRef<IFactoryClass> FactoryClass() { return FactoryClassOf<TKVPPlaylistExporter>(); }

    void SavePlaylist(const TRef<IPlaylist>& iPlaylist, const std::string& iFilename,
                      const TRef<IProgressIndicator>& iProgressIndicator) override;
};

} // namespace kestrova
