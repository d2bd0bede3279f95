#pragma once
// The audio engine's exception and the texts of the sound layer's error codes.

#include "core/exceptions.h"

#include <cstdint>
#include <string>

namespace kestrova {

KESTROVA_EXCEPTION(EBassAudio, Exception);

// The text of an error code; selects on the low 32 bits; not translated.
std::string BassErrorText(int64_t code);
// Raises EBassAudio "<functionName>: <text of the calling thread's last error>".
[[noreturn]] void RaiseBassError(const std::string& functionName);
// The usual check after a call: RaiseBassError(functionName) when success is false.
void CheckBass(const std::string& functionName, bool success);

} // namespace kestrova
