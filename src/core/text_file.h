#pragma once
// Reading and writing the text files of the system. Reading: a byte-order mark wins (UTF-8,
// UTF-16 LE or BE), else valid UTF-8, else CP1252; LF, CRLF and CR all end a line.
// Writing: UTF-8 without a byte-order mark, in the line endings the caller chose.

#include "core/utf8.h" // DecodeTextBytes

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova {

// Lines split at LF, CRLF or CR; a break after the last line adds no empty line.
std::vector<std::string> SplitTextLines(std::string_view text);

// Every line followed by CR LF: the line files the system writes (M3U, text exports).
std::string JoinLinesCRLF(const std::vector<std::string>& lines);

// These raise EInOutError naming the file when it cannot be read or written.
std::string ReadFileBytes(const std::string& fileName);
std::vector<std::string> ReadTextFileLines(const std::string& fileName);
void WriteFileBytes(const std::string& fileName, std::string_view bytes);
struct TReplaceFileHooks {
    // Makes the folder (an open descriptor) durable after the rename, as fsync does: 0, or -1
    // with errno set. Empty: fsync.
    std::function<int(int folderFd)> syncFolder;
};

// Writes a temporary file in the target's folder, syncs it, renames it over the target and
// syncs the folder, so a crash, a power cut or a full disk leaves the old file or the new one
// whole. An existing target keeps its access mode.
void WriteFileReplacing(const std::string& fileName, std::string_view bytes, const TReplaceFileHooks& iHooks = {});

// Takes a file's bytes piece by piece, in order.
using TByteSink = std::function<void(std::string_view bytes)>;
// The same, for bytes made piece by piece: produce hands them to the sink and they go to the
// temporary file as they come, so a large document is never held whole. When produce raises,
// the temporary file is removed, the target stays as it was and the exception passes on.
void WriteFileReplacing(const std::string& fileName, const std::function<void(const TByteSink&)>& produce,
                        const TReplaceFileHooks& iHooks = {});

} // namespace kestrova
