#pragma once
// The filter text of a dialog that opens playlists, built over every registered importer class.

#include "playlist/file_storage.h"

#include <string>
#include <vector>

namespace kestrova {

// "All supported files|<patterns>|<caption>|<pattern>|...|All files|*.*". oClasses gets the
// class of each entry between the first and the last, so the dialog's filter index N (from 1)
// belongs to oClasses[N - 2].
std::string GetPlaylistImportFilter(const TInstanceRef& iInstance,
                                    std::vector<TRef<IFileStorageClass>>& oClasses);
// The same text without the classes.
std::string GetPlaylistImportFilterText(const TInstanceRef& iInstance);

} // namespace kestrova
