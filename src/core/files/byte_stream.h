#pragma once
// Plain stream objects: a position, Read, Write, Seek, Size, no lock and no reference count.
// TKestrovaStreamAdapter turns one into the program's IStream; TFileStream reads and writes a
// file through a descriptor, TBytesStream a growable block of memory.

#include "core/contracts/stream.h"

#include <cstdint>
#include <string>

namespace kestrova {

class TByteStream {
public:
    virtual ~TByteStream() = default;
    virtual int32_t Read(void* buffer, int32_t count) = 0;
    // Writes everything or raises.
    virtual int32_t Write(const void* buffer, int32_t count) = 0;
    virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
    virtual int64_t GetSize() = 0;
};

class TFileStream : public TByteStream {
public:
    struct TOpenOptions {
        bool writable = false;
        // An open-file-description read lock while the stream lives: programs that take a write
        // lock are refused (Linux locks are advisory; programs that write without locking are not).
        bool readLock = false;
    };
    // Opens fileName; raises EInOutError "Cannot open file "%s". %s".
    TFileStream(const std::string& fileName, TOpenOptions options);
    // Takes over an open descriptor.
    TFileStream(int fd, std::string fileName);
    ~TFileStream() override;
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;

    int32_t Read(void* buffer, int32_t count) override;
    int32_t Write(const void* buffer, int32_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t GetSize() override;

    const std::string& FileName() const { return m_fileName; }
    int Handle() const { return m_fd; }

private:
    int m_fd = -1;
    std::string m_fileName;
};

class TBytesStream : public TByteStream {
public:
    int32_t Read(void* buffer, int32_t count) override;
    int32_t Write(const void* buffer, int32_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t GetSize() override { return static_cast<int64_t>(m_data.size()); }
    const std::string& Bytes() const { return m_data; }

private:
    std::string m_data;
    int64_t m_position = 0;
};

// The error text of errno value code.
std::string SystemErrorText(int code);

} // namespace kestrova
