#pragma once
// Encoders: a decoding channel's samples, after its DSP chain, fed to an outside encoder program
// (lame, oggenc, a user's command) on its standard input, or written to a WAV file. The program
// is started with an argument vector, never through a shell; its standard output goes to the
// caller's procedure, its standard error to a reader that keeps the last lines.
//
// Feeding blocks the thread that reads the channel (ChannelGetData, a mixer pull, a level
// query), so a file gets every sample. A program that dies never takes the process down: the
// writes see EPIPE, SIGPIPE is never delivered.

#include "sound/sound_constants.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kestrova::sound {

using HENCODE = uint32_t; // 0 is never a valid encoder

// Encode_Start flags.
inline constexpr uint32_t ENCODE_NOHEAD = 0x1;       // no WAV header before the samples
inline constexpr uint32_t ENCODE_FP_16BIT = 0x4;     // 16-bit samples (rounded, clipped), else float
inline constexpr uint32_t ENCODE_PCM = 0x40;         // write a WAV file instead of running a program
inline constexpr uint32_t ENCODE_CAST_NOLIMIT = 0x1000; // accepted: the pull threads pace
inline constexpr uint32_t ENCODE_AUTOFREE = 0x40000; // the encoder goes when its channel is freed

// Encode_SetNotify status: the program ended by itself, or the limit was reached.
inline constexpr uint32_t ENCODE_NOTIFY_ENCODER = 1;

inline constexpr int32_t ERROR_CREATE = 33; // a file that cannot be created

// What to start: the program and its arguments (found through PATH), and the command line the
// messages show for it. With ENCODE_PCM, text is the name of the WAV file and arguments unused.
struct TEncodeCommand {
    std::vector<std::string> arguments;
    std::string text;
};

// The program's standard output, block by block, on the encoder's own reader thread.
using ENCODEPROC = void (*)(HENCODE handle, HSTREAM channel, const void* buffer, uint32_t length, void* user);
// Called once on the encoder's reader thread when the program ended by itself or at the limit.
using ENCODENOTIFYPROC = void (*)(HENCODE handle, uint32_t status, void* user);

// 0 on failure: 5 an unknown channel, 20 a played channel or no program, 2 a program that cannot
// be started (not found, not executable), 33 a WAV file that cannot be created.
HENCODE Encode_Start(HSTREAM channel, const TEncodeCommand& command, uint32_t flags, ENCODEPROC proc, void* user);
// As Encode_Start; limit: the bytes the encoder takes (in its input format, without a header),
// 0 for none. At the limit the last block is cut, the input closed and the program waited for.
HENCODE Encode_StartLimit(HSTREAM channel, const TEncodeCommand& command, uint32_t flags, ENCODEPROC proc,
                          void* user, uint64_t limit);
// Closes the input and waits for the program to finish its file; after 5 s it is killed (and the
// log handler told). The handle is invalid afterwards.
bool Encode_Stop(HENCODE handle);
// ACTIVE_PLAYING while the program runs and takes data (a file: until the limit), ACTIVE_STOPPED
// after it ended, reached the limit or was stopped (an unknown handle: error 5).
uint32_t Encode_IsActive(HENCODE handle);
bool Encode_SetNotify(HENCODE handle, ENCODENOTIFYPROC proc, void* user);

// Ours: the last lines the program wrote to its standard error, joined by line feeds.
std::string Encode_GetErrorText(HENCODE handle);
// Ours: where the encoders tell what the log should hear (a program that had to be killed).
void Encode_SetLogHandler(std::function<void(const std::string&)> handler);
// Ours: the encoders alive (started and not yet stopped or freed with their channel).
size_t Encode_Count();

} // namespace kestrova::sound
