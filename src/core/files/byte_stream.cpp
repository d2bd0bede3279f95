/*
 * Implements the plain streams over a file descriptor and over a block of memory. The file stream
 * leaves its position to the kernel and turns failed system calls into EInOutError with the
 * system's text; the memory stream keeps its own position and grows when written past its end.
 * Neither locks, so callers sharing one stream between threads must take turns themselves.
 */
#include "core/files/byte_stream.h"

#include "core/realtime_mark.h"

#include "core/exceptions.h"
#include "core/format.h"
#include "core/translate.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrova {

std::string SystemErrorText(int code) {
    char buffer[256];
    // The returned text need not lie in buffer; the conversion to std::string copies it before
    // buffer goes away.
    return strerror_r(code, buffer, sizeof buffer); // the GNU form returns the text
}

namespace {

[[noreturn]] void RaiseFileError(const std::string& fileName, int code) {
    throw EInOutError(Format(_("Cannot open file \"%s\". %s"), fileName, SystemErrorText(code)));
}

int Whence(TSeekOrigin origin) {
    switch (origin) {
    case TSeekOrigin::soCurrent: return SEEK_CUR;
    case TSeekOrigin::soEnd: return SEEK_END;
    default: return SEEK_SET;
    }
}

} // namespace

TFileStream::TFileStream(const std::string& fileName, TOpenOptions options) : m_fileName(fileName) {
    // Without O_CREAT a missing file is an error, also when opening for writing. O_CLOEXEC keeps
    // the descriptor from programs this process starts.
    m_fd = ::open(fileName.c_str(), (options.writable ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    if (m_fd < 0) RaiseFileError(fileName, errno);
    struct stat info {};
    // Linux opens a directory read-only without complaint, so it has to be refused here. The
    // descriptor is closed by hand because the destructor does not run when a constructor throws.
    if (::fstat(m_fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        ::close(m_fd);
        RaiseFileError(fileName, EISDIR);
    }
    if (options.readLock) {
        struct flock lock {};
        lock.l_type = F_RDLCK;
        lock.l_whence = SEEK_SET; // start 0, length 0: the whole file, also as it grows
        // The lock belongs to this open file description, not to the process, so closing another
        // descriptor of the same file does not drop it; TCachedFileStream opens its source twice.
        // The call does not wait: a conflicting write lock fails it at once.
        if (::fcntl(m_fd, F_OFD_SETLK, &lock) != 0) {
            // Saved first, since close may overwrite errno.
            int code = errno;
            ::close(m_fd);
            RaiseFileError(fileName, code);
        }
    }
}

TFileStream::TFileStream(int fd, std::string fileName) : m_fd(fd), m_fileName(std::move(fileName)) {}

TFileStream::~TFileStream() {
    if (m_fd >= 0) ::close(m_fd);
}

int32_t TFileStream::Read(void* buffer, int32_t count) {
    CheckNotRealTime("IStream.Read");
    if (count <= 0) return 0;
    ssize_t done;
    // A signal that interrupts the call before any data arrives only repeats it. The result may be
    // less than count; 0 means the end of the file.
    do done = ::read(m_fd, buffer, static_cast<size_t>(count));
    while (done < 0 && errno == EINTR);
    if (done < 0) throw EInOutError(Format(_("Error reading %s: %s"), m_fileName, SystemErrorText(errno)));
    return static_cast<int32_t>(done);
}

int32_t TFileStream::Write(const void* buffer, int32_t count) {
    const char* bytes = static_cast<const char*>(buffer);
    int32_t written = 0;
    // The kernel may take only part of a block: if 10000 of 16384 bytes are accepted, the next
    // round offers the remaining 6384.
    while (written < count) {
        ssize_t done = ::write(m_fd, bytes + written, static_cast<size_t>(count - written));
        if (done < 0 && errno == EINTR) continue;
        // A result of 0 sets no errno, so EIO stands in for it and the loop cannot spin forever.
        if (done <= 0)
            throw EInOutError(Format(_("Error writing %s: %s"), m_fileName, SystemErrorText(done < 0 ? errno : EIO)));
        written += static_cast<int32_t>(done);
    }
    return written;
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
    off_t position = ::lseek(m_fd, offset, Whence(origin));
    if (position < 0) throw EInOutError(Format(_("Error seeking %s: %s"), m_fileName, SystemErrorText(errno)));
    return position;
}

int64_t TFileStream::GetSize() {
    struct stat info {};
    if (::fstat(m_fd, &info) != 0) throw EInOutError(Format(_("Error reading %s: %s"), m_fileName, SystemErrorText(errno)));
    return info.st_size;
}

int32_t TBytesStream::Read(void* buffer, int32_t count) {
    CheckNotRealTime("IStream.Read");
    int64_t available = static_cast<int64_t>(m_data.size()) - m_position;
    // Seek may have put the position past the end, which makes available negative and the result
    // 0. With 10 bytes, position 8 and count 5, n is 2.
    int32_t n = static_cast<int32_t>(std::clamp<int64_t>(available, 0, std::max(count, 0)));
    if (n > 0) std::memcpy(buffer, m_data.data() + m_position, static_cast<size_t>(n));
    m_position += n;
    return n;
}

int32_t TBytesStream::Write(const void* buffer, int32_t count) {
    if (count <= 0) return 0;
    size_t end = static_cast<size_t>(m_position) + static_cast<size_t>(count);
    // Writing past the end fills the gap with zero bytes: 4 bytes of data, position 10 and count 3
    // give 13 bytes, of which 4 to 9 are zero.
    if (end > m_data.size()) m_data.resize(end);
    std::memcpy(m_data.data() + m_position, buffer, static_cast<size_t>(count));
    m_position = static_cast<int64_t>(end);
    return count;
}

int64_t TBytesStream::Seek(int64_t offset, TSeekOrigin origin) {
    int64_t base = origin == TSeekOrigin::soCurrent ? m_position
                   : origin == TSeekOrigin::soEnd   ? static_cast<int64_t>(m_data.size())
                                                    : 0;
    // A target before the start becomes 0, where the file stream raises; a target past the end is
    // kept, and the data grows only on Write.
    m_position = std::max<int64_t>(0, base + offset);
    return m_position;
}

} // namespace kestrova
