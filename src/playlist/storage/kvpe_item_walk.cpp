/*
 * Visits the items of a playlist recursively, clearing database references in place and passing
 * plain files to iVisit. The given playlist itself is changed, so a caller that must keep its own
 * passes a copy.
 */
#include "playlist/storage/kvpe_item_walk.h"

#include "core/paths.h"

namespace kestrova {

void WalkExportedPlaylist(const TRef<IPlaylist>& iPlaylist, const TPlainFileVisitor& iVisit) {
    for (int32_t i = 0; i < iPlaylist->GetCount(); ++i) {
        TRef<IPlaylistItem> item = iPlaylist->GetItem(i);
        item->SetDatabase("");
        item->SetDatabaseID("");
        if (auto file = Supports<IFilePlaylistItem>(item)) {
            // Names of any other location kind are not handed over, so callers neither copy nor
            // rename them.
            if (GetLocationKind(file->GetFilename()) == lkFile)
                iVisit(file);
        } else if (auto regions = Supports<IRegionContainerPlaylistItem>(item)) {
            // Region containers are tested before plain containers, so an item offering both
            // interfaces is walked region by region. HasContent is asked first, so GetContent is
            // called only for regions that have some.
            for (int region = 1; region <= 255; ++region)
                if (regions->HasContent(static_cast<TRegion>(region)))
                    WalkExportedPlaylist(regions->GetContent(static_cast<TRegion>(region)),
                                         iVisit);
        } else if (auto container = Supports<IContainerPlaylistItem>(item)) {
            WalkExportedPlaylist(container->GetPlaylist(), iVisit);
        }
    }
}

} // namespace kestrova
