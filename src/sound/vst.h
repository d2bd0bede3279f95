#pragma once
// Effect plug-ins on channels: LV2 plug-ins hosted through lilv, under the names the engine calls
// them by. An effect sits in the channel's DSP chain at a priority like any DSP. Its parameters
// are the plug-in's control inputs in port-index order, in the ports' own units. All calls are
// control-side calls; the render path only runs the effect. Every call sets the calling thread's
// last error (ErrorGetCode); a failed VST_ChannelSetDSP also leaves its reason in
// VST_ErrorGetText.

#include "sound/sound_constants.h"

#include <cstdint>
#include <string>

namespace kestrova::sound {

using HVST = uint32_t;

struct TVstInfo {
    std::string effectName; // the plug-in's name
    bool hasEditor = false; // it has control inputs, which the generic editor edits
    uint32_t editorWidth = 0; // the generic editor sizes itself
    uint32_t editorHeight = 0;
};

// Editor callback: answers 0. Called on the thread that reports (VST_DispatchCallback).
using VSTPROC = int32_t (*)(HVST vst, uint32_t action, uint32_t param1, uint32_t param2, void* user);
inline constexpr uint32_t VST_EDITOR_RESIZED = 2;

// Loads the plug-in named by file onto channel at priority (higher runs first): file is the
// plug-in's URI, or a bundle folder (beginning with "/") whose first plug-in is used. flags are
// reserved (0). 0 on failure: ERROR_HANDLE (no such channel), ERROR_FILEOPEN (no such plug-in or
// bundle), ERROR_NOTAVAIL (it needs a feature this host does not give, or a port of another
// kind), ERROR_FORMAT (its audio ports fit the channel neither per channel nor as a whole),
// ERROR_INIT (it failed to start); VST_ErrorGetText says which.
HVST VST_ChannelSetDSP(HSTREAM channel, const std::string& file, uint32_t flags, int32_t priority);
// Takes the effect off the channel and frees it once no render runs it any longer. A channel
// freed meanwhile has already let go of it: the effect is freed all the same.
bool VST_ChannelRemoveDSP(HSTREAM channel, HVST vst);
// -1 for an unknown handle.
int32_t VST_GetParamCount(HVST vst);
// The value the next render uses; 0 with ERROR_HANDLE or ERROR_ILLPARAM.
float VST_GetParam(HVST vst, int32_t index);
// Kept within the port's range; picked up by the next block. ERROR_ILLPARAM for an index out of
// range or a value that is no number.
bool VST_SetParam(HVST vst, int32_t index, float value);
bool VST_GetInfo(HVST vst, TVstInfo& info);
// The procedure reports of the editor reach (null: none).
bool VST_SetCallback(HVST vst, VSTPROC proc, void* user);
// For the generic editor: calls the effect's procedure with action and its parameters on the
// calling thread and answers what it answers (0 without one).
int32_t VST_DispatchCallback(HVST vst, uint32_t action, uint32_t param1, uint32_t param2);
// The reason the calling thread's last VST_ChannelSetDSP failed; empty after a success.
std::string VST_ErrorGetText();
// How many plug-in instances exist in the process now.
int32_t VST_InstanceCount();

} // namespace kestrova::sound
