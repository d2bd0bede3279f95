#pragma once
// Item class IDs as older documents and databases wrote them.

#include <string>

namespace kestrova {

// The class ID with the per-format names of the file item ("MP3File", "MP2File", "OggFile",
// "WAVFile", "FLACFile") replaced by "File"; any other ID unchanged.
std::string ConvertLegacyItemClassName(const std::string& iClassName);

} // namespace kestrova
