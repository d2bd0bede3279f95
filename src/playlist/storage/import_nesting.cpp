/*
 * Keeps playlist imports from including each other without end. Each thread has its own stack of
 * canonical file names: constructing a TImportNesting checks and pushes a name, and the destructor
 * pops the last one. The objects therefore have to end in reverse order of creation, as local
 * variables do. CheckInclude by itself leaves the stack unchanged.
 */
#include "playlist/storage/import_nesting.h"

#include "core/exceptions.h"
#include "core/format.h"
#include "core/translate.h"

#include <algorithm>
#include <filesystem>
#include <vector>

namespace kestrova {

namespace {

thread_local std::vector<std::string> tFilesBeingRead;

} // namespace

std::string TImportNesting::CanonicalName(const std::string& iFilename) {
    std::error_code error;
    std::filesystem::path path = std::filesystem::weakly_canonical(iFilename, error);
    // The fallback cleans the path as text only, so links stay unresolved.
    if (error)
        path = std::filesystem::absolute(iFilename, error).lexically_normal();
    return path.string();
}

void TImportNesting::CheckInclude(const std::string& iFilename) {
    const std::string name = CanonicalName(iFilename);
    if (std::find(tFilesBeingRead.begin(), tFilesBeingRead.end(), name) != tFilesBeingRead.end())
        throw EMessage(Format(_("Include cycle: %s"), iFilename));
    // With kMaxDepth at 16, a 17th file is refused while 16 are being read.
    if (tFilesBeingRead.size() >= kMaxDepth)
        throw EMessage(Format(_("Include nesting too deep: %s"), iFilename));
}

TImportNesting::TImportNesting(const std::string& iFilename) {
    // The check has to come before the push, or the file would find itself and be reported as a
    // cycle. If it throws, the destructor does not run, so nothing is popped.
    CheckInclude(iFilename);
    tFilesBeingRead.push_back(CanonicalName(iFilename));
}

TImportNesting::~TImportNesting() {
    tFilesBeingRead.pop_back();
}

} // namespace kestrova
