/*
 * Turns a file name into a playlist item, after checking that it names an existing regular file; a
 * folder is refused as well.
 */
#include "playout/existing_file_item.h"

#include "core/exceptions.h"
#include "core/format.h"
#include "core/translate.h"

#include <filesystem>
#include <system_error>

namespace kestrova {

TRef<IPlaylistItem> CreateItemOfExistingFile(IFactory& iFactory, const std::string& iFilename) {
    // With an error code the check returns false instead of throwing, so a path that cannot be
    // examined ends in the same EInOutError.
    std::error_code error;
    if (!std::filesystem::is_regular_file(iFilename, error))
        throw EInOutError(Format(_("Cannot open file \"%s\"."), iFilename));
    return iFactory.CreatePlaylistItemFromFile(iFilename, kAllFileImportTasks);
}

} // namespace kestrova
