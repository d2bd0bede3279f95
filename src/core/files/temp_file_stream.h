#pragma once
// Temporary files: "<folder>Kestrova-{GUID}<suffix>", created exclusively with mode 0600 so
// nobody else can plant a file or a link under the name first, and TTempFileStream, a
// read-only file stream that deletes its file when it ends.

#include "core/files/byte_stream.h"

#include <string>

namespace kestrova {

struct TTempFile {
    int fd = -1; // open for reading and writing
    std::string name;
};

// folder ends with "/"; raises EInOutError when the file cannot be created.
TTempFile CreateTempFile(const std::string& folder, const std::string& suffix);

class TTempFileStream final : public TFileStream {
public:
    // Takes over the descriptor of a temporary file and reads it from the start.
    explicit TTempFileStream(const TTempFile& file);
    ~TTempFileStream() override;
    int32_t Write(const void* buffer, int32_t count) override; // raises: read-only
};

} // namespace kestrova
