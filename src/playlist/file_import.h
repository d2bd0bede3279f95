#pragma once
// The import of an audio file into a file item (the factory's CreateFilePlaylistItem): database
// lookup, title and cues from the file name, sidecar, tags, duration, "~" suffix, automatic cue
// detection and a neighbouring CUE sheet, each as the tasks ask.

#include "core/contracts/factory.h"
#include "core/contracts/playlist_item_kinds.h"

#include <string>

namespace kestrova {

// Failures of the tag, duration, tilde, auto-cue and CUE-sheet steps are dropped (the item is
// returned as far as it got); those before (name, sidecar) propagate.
TRef<IFilePlaylistItem> ImportFilePlaylistItem(const TInstanceRef& iInstance, IFactory& iFactory,
                                               const std::string& iFilename,
                                               TFileImportTasks iTasks);

} // namespace kestrova
