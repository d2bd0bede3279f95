/*
 * Resolves a file name into a playlist item and inserts it at the playlist's next position,
 * starting playback if asked. Both concrete actions go through InsertFile and differ only in its
 * iStart argument. The remaining methods supply the translated captions and file filters, which
 * TFileAction narrows from all files to audio files.
 */
#include "playout/file_actions.h"

#include "core/contracts/instance_data.h"
#include "core/exceptions.h"
#include "core/file_filters.h"
#include "core/translate.h"
#include "playout/existing_file_item.h"

#include <algorithm>

namespace kestrova {

KESTROVA_CLASS_IMPL(TBaseFileAction)
KESTROVA_CLASS_IMPL(TFileAction)
KESTROVA_CLASS_IMPL(TPlayFileAction)
KESTROVA_CLASS_IMPL(TInsertFileAction)

std::string TBaseFileAction::GetDataCaption() {
    return _("Filename");
}

std::string TBaseFileAction::GetFileFilter() {
    return GetAllFilesFileFilter();
}

std::string TFileAction::GetClassCategory() {
    return _("File");
}

std::string TFileAction::GetFileFilter() {
    return GetAudioFileFilter(Instance());
}

void TFileAction::InsertFile(int32_t iPlaylist, int32_t iTimeOffset, bool iStart) {
    TRef<IPlaybackControl> control = GetPlaybackControl(iPlaylist);
    IFactory* factory = Instance()->GetFactory();
    if (!factory)
        throw Exception(_("No factory"));
    TUpdateBracket bracket(control.get());
    // Read before the insertion, so StartPlayback learns the state the playlist was in beforehand.
    // Without iStart the playlist is not asked.
    const bool wasPlaying = iStart && control->IsPlaying();
    // Taken before the item is built: the bracket keeps the place valid while the file is read.
    const int32_t index = control->GetNextIndex();
    TRef<IPlaylistItem> item =
        CreateItemOfExistingFile(*factory, ExpandVariables(GetData(), iTimeOffset));
    // A negative next index is raised to 0, which puts the item at the front.
    control->Insert(std::max(index, 0), IBaseList::TItem(item.get()));
    if (iStart)
        StartPlayback(*control, wasPlaying);
}

std::string TPlayFileAction::GetClassDescription() {
    return _("Play file");
}

std::string TInsertFileAction::GetClassDescription() {
    return _("Insert file");
}

} // namespace kestrova
