#pragma once
// Writes a playlist as an M3U list: file items as their file names, which any player reads,
// and every other kind the M3U import knows as a "#Kestrova" directive, containers nested.

#include "playlist/file_storage.h"

#include <string>
#include <vector>

namespace kestrova {

class TM3UPlaylistExporter : public TBasePlaylistExporter {
    KESTROVA_CLASS(TM3UPlaylistExporter)
public:
    using TBasePlaylistExporter::TBasePlaylistExporter;
    static std::string GetClassID() { return "M3UExport"; }
    static std::string GetClassDescription() { return "M3U Export"; }
    static bool SupportsExtension(const std::string& iExtension);
    static TRef<IStrings> GetFileFilter();
    static TRef<IFactoryClass> FactoryClass() { return FactoryClassOf<TM3UPlaylistExporter>(); }

    // UTF-8 without byte-order mark, CR LF after every line. The progress indicator is not used.
    void SavePlaylist(const TRef<IPlaylist>& iPlaylist, const std::string& iFilename,
                      const TRef<IProgressIndicator>& iProgressIndicator) override;

    // The lines of the list. Colours, item types, fixed times and database references are not
    // written; kinds without a directive are left out.
    static std::vector<std::string> WriteLevel(const TRef<IPlaylist>& iPlaylist);
};

} // namespace kestrova
