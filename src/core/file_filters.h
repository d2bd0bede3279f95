#pragma once
// The filter texts of open and save dialogs: "caption|patterns|caption|patterns...".

#include <string>
#include <vector>

namespace kestrova {

// "Audio files (*.mp3;*.wav)|*.mp3;*.wav|All files|*.*" from the supported extensions
// (".mp3", ".wav", ...), captions translated.
std::string GetAudioFileFilter(const std::vector<std::string>& extensions);
std::string GetDesktopFileFilter();
std::string GetDesktopSaveFileFilter();
std::string GetScriptFileFilter();
std::string GetActionListFileFilter();

} // namespace kestrova
