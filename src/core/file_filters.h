#pragma once
// The filter texts of open and save dialogs: "caption|patterns|caption|patterns...".

#include "core/interface.h"

#include <string>
#include <vector>

namespace kestrova {

class IInstanceData;

// "Audio files (*.mp3;*.wav)|*.mp3;*.wav|All files|*.*" from the supported extensions
// (".mp3", ".wav", ...), captions translated.
std::string GetAudioFileFilter(const std::vector<std::string>& extensions);
// The same over the instance's supported file extensions.
std::string GetAudioFileFilter(const TRef<IInstanceData>& instance);
// "All files|*.*", caption translated.
std::string GetAllFilesFileFilter();
std::string GetDesktopFileFilter();
std::string GetDesktopSaveFileFilter();
std::string GetScriptFileFilter();
std::string GetActionListFileFilter();

} // namespace kestrova
