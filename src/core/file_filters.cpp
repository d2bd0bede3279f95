/*
 * Builds translated filter texts by joining caption and pattern pairs with "|". Each one ends with
 * the pair from GetAllFilesFileFilter, so that pair must neither start nor end with a separator of
 * its own. Only the audio filter depends on data, the extension list; the others are fixed but for
 * their captions.
 */
#include "core/file_filters.h"

#include "core/contracts/instance_data.h"
#include "core/translate.h"

namespace kestrova {

std::string GetAllFilesFileFilter() {
    return _("All files") + "|*.*";
}

std::string GetAudioFileFilter(const std::vector<std::string>& extensions) {
    std::string patterns;
    for (const auto& extension : extensions) {
        if (!patterns.empty())
            patterns += ';';
        // The extension brings its own dot, so ".mp3" becomes "*.mp3".
        patterns += "*" + extension;
    }
    return _("Audio files") + " (" + patterns + ")|" + patterns + "|" + GetAllFilesFileFilter();
}

std::string GetAudioFileFilter(const TRef<IInstanceData>& instance) {
    std::vector<std::string> extensions;
    // A null list counts as an empty one.
    if (TRef<IStrings> list = instance->GetSupportedFileExtensions())
        for (int32_t i = 0, count = list->GetCount(); i < count; ++i)
            extensions.push_back(list->GetItem(i));
    return GetAudioFileFilter(extensions);
}

std::string GetDesktopFileFilter() {
    return _("All supported files") + "|*.kvd;*.kvt|" + _("Kestrova desktop or template") +
           " (*.kvd;*.kvt)|*.kvd;*.kvt|" + _("Kestrova desktop") + " (*.kvd)|*.kvd|" +
           _("Kestrova desktop template") + " (*.kvt)|*.kvt|" + GetAllFilesFileFilter();
}

std::string GetDesktopSaveFileFilter() {
    // Unlike the open filter this has no combined entry: each Kestrova entry names exactly one
    // extension.
    return _("Kestrova desktop") + " (*.kvd)|*.kvd|" + _("Kestrova desktop template") +
           " (*.kvt)|*.kvt|" + GetAllFilesFileFilter();
}

std::string GetScriptFileFilter() {
    return _("KestrovaScript files") + " (*.kvs)|*.kvs|" + GetAllFilesFileFilter();
}

std::string GetActionListFileFilter() {
    return _("Kestrova Action List") + " (*.kva)|*.kva|" + GetAllFilesFileFilter();
}

} // namespace kestrova
