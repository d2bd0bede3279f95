/*
 * Compares exactly, so "mp3file" passes unchanged; a second call leaves "File" as it is.
 */
#include "core/item_class_names.h"

namespace kestrova {

std::string ConvertLegacyItemClassName(const std::string& iClassName) {
    for (const char* legacy : {"MP3File", "MP2File", "OggFile", "WAVFile", "FLACFile"})
        if (iClassName == legacy)
            return "File";
    return iClassName;
}

} // namespace kestrova
