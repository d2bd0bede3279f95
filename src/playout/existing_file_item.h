#pragma once
// Items of files that commands and actions put into a playout playlist by name.

#include "core/contracts/factory.h"
#include "core/contracts/playlist_item.h"

#include <string>

namespace kestrova {

// Every task a file item can be imported with: a command or an action names only the file.
inline constexpr TFileImportTasks kAllFileImportTasks{
    fitKMD, fitTags, fitNativeTags, fitDuration, fitTilde, fitAutoCue, fitDatabaseLookup};

// The item of the file, imported with every task. The import makes an item of any name, so a
// file that is not there raises EInOutError "Cannot open file "<name>"." here, instead of an
// item that fails only when it comes to play.
TRef<IPlaylistItem> CreateItemOfExistingFile(IFactory& iFactory, const std::string& iFilename);

} // namespace kestrova
