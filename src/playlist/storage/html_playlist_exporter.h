#pragma once
// A printable HTML page of a playlist: one table row per item with its position, title,
// artists, duration, ramp times and end type, between the page frame compiled into the
// program ("playlistexport_header.html", "playlistexport_footer.html").

#include "playlist/file_storage.h"

namespace kestrova {

class THTMLPlaylistExporter : public TBasePlaylistExporter {
    KESTROVA_CLASS(THTMLPlaylistExporter)
public:
    using TBasePlaylistExporter::TBasePlaylistExporter;
    static std::string GetClassID() { return "HTMLExport"; }
    static std::string GetClassDescription() { return "HTML Export"; }
    static bool SupportsExtension(const std::string& iExtension);
    static TRef<IStrings> GetFileFilter();
    static TRef<IFactoryClass> FactoryClass() { return FactoryClassOf<THTMLPlaylistExporter>(); }

    // UTF-8 (the page declares it), CR LF line ends. A missing frame resource raises
    // EResNotFound before anything is written. The progress indicator is not used.
    void SavePlaylist(const TRef<IPlaylist>& iPlaylist, const std::string& iFilename,
                      const TRef<IProgressIndicator>& iProgressIndicator) override;
};

} // namespace kestrova
