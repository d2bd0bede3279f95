/*
 * Reads whole files into memory, cuts text into lines, and writes files either in place or by
 * replacement. The replacing form sends the producer's bytes through TReplacingFileWriter into a
 * temporary file, then syncs it, renames it over the target and syncs the folder, in that order.
 * System calls report through errno, which is saved before a cleanup call can overwrite it and
 * ends up in the EInOutError text.
 */
#include "core/text_file.h"

#include "core/exceptions.h"
#include "core/format.h"
#include "core/translate.h"
#include "core/utf8.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrova {

namespace {

[[noreturn]] void RaiseFileError(const char* text, const std::string& fileName, int error) {
    throw EInOutError(Format(_(text), fileName, std::strerror(error)));
}

// Writes everything, retrying short writes; false with errno set on failure.
bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// The rename lives in the folder's entries: until they reach the disk a power cut can bring back
// the old file, or leave no file at all. A file system that cannot sync a folder (EINVAL)
// keeps its entries safe by other means.
bool SyncFolderOf(const std::string& fileName, const TReplaceFileHooks& hooks) {
    size_t slash = fileName.rfind('/');
    // "a.txt" gives ".", "/a.txt" gives "/", and "/x/a.txt" gives "/x".
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : fileName.substr(0, slash);
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    int result = hooks.syncFolder ? hooks.syncFolder(fd) : ::fsync(fd);
    // close may change errno, which is still needed for the EINVAL test and for the caller's
    // message.
    int error = errno;
    ::close(fd);
    errno = error;
    return result == 0 || error == EINVAL;
}

} // namespace

std::vector<std::string> SplitTextLines(std::string_view text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n') continue;
        lines.emplace_back(text.substr(start, i - start));
        // Steps over the LF of a CR LF pair, so the pair ends one line and adds no empty one.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    // Adds a last line that has no break after it; empty text yields no lines.
    if (start < text.size()) lines.emplace_back(text.substr(start));
    return lines;
}

std::string ReadFileBytes(const std::string& fileName) {
    int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) RaiseFileError("Cannot open file \"%s\". %s", fileName, errno);
    std::string bytes;
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int error = errno;
            ::close(fd);
            RaiseFileError("Cannot read file \"%s\". %s", fileName, error);
        }
        if (n == 0) break;
        bytes.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return bytes;
}

std::vector<std::string> ReadTextFileLines(const std::string& fileName) {
    return SplitTextLines(DecodeTextBytes(ReadFileBytes(fileName)));
}

void WriteFileBytes(const std::string& fileName, std::string_view bytes) {
    // O_TRUNC empties an existing file at once, so a failed write loses its old contents;
    // WriteFileReplacing keeps them.
    int fd = ::open(fileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) RaiseFileError("Cannot create file \"%s\". %s", fileName, errno);
    bool written = WriteAll(fd, bytes);
    int error = errno;
    // close can report a delayed write error. It counts only when writing succeeded, so the first
    // error is the one reported.
    if (::close(fd) != 0 && written) written = false, error = errno;
    if (!written) RaiseFileError("Cannot write file \"%s\". %s", fileName, error);
}

void WriteFileReplacing(const std::string& fileName, std::string_view bytes, const TReplaceFileHooks& iHooks) {
    WriteFileReplacing(fileName, [bytes](const TByteSink& sink) { sink(bytes); }, iHooks);
}

namespace {
// Gathers small pieces into writes of a useful size; after the first failed write it only
// keeps the error, which the caller reports once everything was produced.
class TReplacingFileWriter {
public:
    explicit TReplacingFileWriter(int fd) : m_fd(fd) { m_buffer.reserve(kCapacity); }

    void Put(std::string_view bytes) {
        if (m_error != 0) return;
        if (m_buffer.size() + bytes.size() <= kCapacity) {
            m_buffer.append(bytes);
            return;
        }
        // Earlier bytes go out first to keep the order: with 60000 buffered, a piece of 10000
        // would exceed 65536, so the 60000 are written and the 10000 start the next batch.
        Flush();
        if (bytes.size() >= kCapacity) {
            if (m_error == 0 && !WriteAll(m_fd, bytes)) m_error = errno;
        } else {
            m_buffer.append(bytes);
        }
    }
    // False with errno set when a write failed.
    bool Finish() {
        Flush();
        errno = m_error;
        return m_error == 0;
    }

private:
    static constexpr size_t kCapacity = 1 << 16;

    void Flush() {
        if (m_error == 0 && !m_buffer.empty() && !WriteAll(m_fd, m_buffer)) m_error = errno;
        m_buffer.clear();
    }

    int m_fd;
    int m_error = 0;
    std::string m_buffer;
};
} // namespace

void WriteFileReplacing(const std::string& fileName, const std::function<void(const TByteSink&)>& produce,
                        const TReplaceFileHooks& iHooks) {
    static std::atomic<unsigned> counter{0};
    // Process id and counter keep concurrent writers apart, and O_EXCL refuses a name that already
    // exists.
    std::string temp = Format("%s.%d-%u.tmp", fileName, static_cast<int>(::getpid()), counter++);
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) RaiseFileError("Cannot create file \"%s\". %s", fileName, errno);
    struct stat existing {};
    // The rename puts a new file in the target's place, so the old permission bits are copied
    // beforehand; the mask drops the file type bits.
    if (::stat(fileName.c_str(), &existing) == 0) ::fchmod(fd, existing.st_mode & 07777);
    TReplacingFileWriter writer(fd);
    try {
        produce([&writer](std::string_view bytes) { writer.Put(bytes); });
    } catch (...) {
        ::close(fd);
        ::unlink(temp.c_str());
        throw;
    }
    // The data must be on disk before the rename, or a power cut could leave the target's name on
    // an empty or partial file.
    bool written = writer.Finish() && ::fsync(fd) == 0;
    int error = errno;
    if (::close(fd) != 0 && written) written = false, error = errno;
    if (written && ::rename(temp.c_str(), fileName.c_str()) != 0) written = false, error = errno;
    if (!written) {
        ::unlink(temp.c_str());
        RaiseFileError("Cannot write file \"%s\". %s", fileName, error);
    }
    // The new file is already in place here; the error tells that its name may not survive a power
    // cut.
    if (!SyncFolderOf(fileName, iHooks)) RaiseFileError("Cannot write file \"%s\". %s", fileName, errno);
}

std::string JoinLinesCRLF(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text.append(line).append("\r\n");
    return text;
}

} // namespace kestrova
