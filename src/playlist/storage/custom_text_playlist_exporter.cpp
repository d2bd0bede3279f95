/*
 * Writes a playlist as text by expanding one template for every item. SavePlaylist reads the
 * template once, collects the finished lines under a read lock and writes the file in a single
 * step after that lock is released.
 */
#include "playlist/storage/custom_text_playlist_exporter.h"

#include "core/contracts/configuration.h"
#include "core/observable.h"
#include "core/text_file.h"
#include "core/translate.h"
#include "core/variable_expansion.h"

#include <vector>

namespace kestrova {

KESTROVA_CLASS_IMPL(TCustomTextPlaylistExporter)

std::string TCustomTextPlaylistExporter::GetClassDescription() {
    return _("Custom Text File Export");
}

bool TCustomTextPlaylistExporter::SupportsExtension(const std::string& iExtension) {
    return ExtensionIsOneOf(iExtension, {"TXT"});
}

TRef<IStrings> TCustomTextPlaylistExporter::GetFileFilter() {
    TRef<IStrings> filter = TBaseFileStorage::GetFileFilter();
    AddFilterEntry(filter, _("Custom Text File"), "*.txt");
    return filter;
}

void TCustomTextPlaylistExporter::SavePlaylist(const TRef<IPlaylist>& iPlaylist,
                                               const std::string& iFilename,
                                               const TRef<IProgressIndicator>& iProgressIndicator) {
    std::string format;
    if (TRef<IConfiguration> config = Instance()->GetConfig())
        format = config->ReadString("Kestrova", "CustomTextExport", "Format", "");
    std::vector<std::string> lines;
    {
        // One bracket spans the whole loop so that count, items and start times belong to the same
        // state. Otherwise the list could change between GetCount and GetItem, or the index could
        // point at another item's start time.
        TReadBracket<IPlaylist> bracket(iPlaylist.get());
        for (int32_t i = 0; i < iPlaylist->GetCount(); ++i) {
            TRef<IPlaylistItem> item = iPlaylist->GetItem(i);
            lines.push_back(ExpandVariables(format, Instance(), TRef<IInterface>(item.get()),
                                            item->GetDuration(),
                                            iPlaylist->GetStartTime(i, sttCalculated), ""));
        }
    }
    // Done outside the bracket, so slow file access does not keep the playlist locked.
    WriteFileReplacing(iFilename, JoinLinesCRLF(lines));
}

} // namespace kestrova
