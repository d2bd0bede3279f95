#pragma once
// A text file with one line per item, laid out by the user's template "[CustomTextExport]
// Format" (main settings category) with the variables of ExpandVariables.

#include "playlist/file_storage.h"

namespace kestrova {

class TCustomTextPlaylistExporter : public TBasePlaylistExporter {
    KESTROVA_CLASS(TCustomTextPlaylistExporter)
public:
    using TBasePlaylistExporter::TBasePlaylistExporter;
    static std::string GetClassID() { return "CustomText"; }
    static std::string GetClassDescription();
    static bool SupportsExtension(const std::string& iExtension);
    static TRef<IStrings> GetFileFilter();
    static TRef<IFactoryClass> FactoryClass() {
        return FactoryClassOf<TCustomTextPlaylistExporter>();
    }

    // Each line expands the template with the item, its duration as the number and its
    // calculated start as the date-time (-1, 1899-12-29, when none is calculated: the files'
    // readers expect a date in every line). UTF-8, CR LF line ends. The progress indicator is
    // not used.
    void SavePlaylist(const TRef<IPlaylist>& iPlaylist, const std::string& iFilename,
                      const TRef<IProgressIndicator>& iProgressIndicator) override;
};

} // namespace kestrova
