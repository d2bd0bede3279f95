#pragma once
// The exported playlist (.kvpe): the playlist document written next to copies of all the audio
// files it uses, with bare file names and without database references, so that the folder can
// be moved to another machine as a whole.

#include "playlist/file_storage.h"

namespace kestrova {

class TKVPEPlaylistExporter : public TBasePlaylistExporter {
    KESTROVA_CLASS(TKVPEPlaylistExporter)
public:
    using TBasePlaylistExporter::TBasePlaylistExporter;
    static std::string GetClassID() { return "KVPEExport"; }
    static std::string GetClassDescription() { return "KVPE Export"; }
    static bool SupportsExtension(const std::string& iExtension);
    static TRef<IStrings> GetFileFilter();
    static TRef<IFactoryClass> FactoryClass() { return FactoryClassOf<TKVPEPlaylistExporter>(); }

    // Each distinct source file gets its own name in the target folder: its bare name, else
    // "name (2).ext", "name (3).ext" ..., never the name of a file an item already uses there.
    // A failed copy is put to the progress indicator (skip, retry, abort); a skipped copy is
    // logged as a warning; abort raises "Process aborted." before the playlist is written.
    void SavePlaylist(const TRef<IPlaylist>& iPlaylist, const std::string& iFilename,
                      const TRef<IProgressIndicator>& iProgressIndicator) override;
};

} // namespace kestrova
