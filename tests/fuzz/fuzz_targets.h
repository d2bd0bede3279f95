#pragma once
// The parsers' fuzz entries. Each takes one input as the outside world would hand it over (a
// file's bytes, a command text, a header) and returns 0; a parser that crashes, trips a
// sanitizer, raises what it promises not to raise, or does not read back what it wrote ends the
// process through FuzzFailure. The libFuzzer programs and the regression test link the same
// entries, so every input a fuzzer found stays a test.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace kestrova::fuzz {

using TFuzzEntry = int (*)(const uint8_t* data, size_t size);

struct TFuzzTarget {
    const char* Name; // the folder of its corpus and regressions under tests/fuzz
    TFuzzEntry Entry;
};

// Every target, in a fixed order.
std::span<const TFuzzTarget> FuzzTargets();

// Builds the instance, factory and folder the entries share; once per process, before the first
// input. EndFuzzWorld lets go of it (the regression test ends with no instance left).
void StartFuzzWorld();
void EndFuzzWorld();

// Reports a broken promise of a parser with the input's description and aborts.
[[noreturn]] void FuzzFailure(const std::string& what);

int FuzzKvpPlaylist(const uint8_t* data, size_t size);
int FuzzDesktopPlaylist(const uint8_t* data, size_t size);
int FuzzM3U(const uint8_t* data, size_t size);
int FuzzCueSheet(const uint8_t* data, size_t size);
int FuzzIniFile(const uint8_t* data, size_t size);
int FuzzZillenbiller(const uint8_t* data, size_t size);
int FuzzDigAS(const uint8_t* data, size_t size);
int FuzzPowergold(const uint8_t* data, size_t size);
int FuzzActionList(const uint8_t* data, size_t size);
int FuzzEventList(const uint8_t* data, size_t size);
int FuzzTexts(const uint8_t* data, size_t size);
int FuzzVariableExpansion(const uint8_t* data, size_t size);
int FuzzRemoteCommand(const uint8_t* data, size_t size);
int FuzzPlayerCommand(const uint8_t* data, size_t size);
int FuzzValueTree(const uint8_t* data, size_t size);
int FuzzRestRequest(const uint8_t* data, size_t size);
int FuzzMusicLibrary(const uint8_t* data, size_t size);

} // namespace kestrova::fuzz
