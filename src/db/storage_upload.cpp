/*
 * Copies one file into a storage folder with plain POSIX calls and turns a failed call into an
 * exception with the system's text. The copy creates no folders, so CreateStorageSubfolders has to
 * run before CopyFileToStorageFolder where a subfolder of the target may be missing.
 * StorageTargetInside holds the rule for which relative paths count as below a folder, and
 * CreateStorageSubfolders relies on it.
 */
#include "db/storage_upload.h"

#include "core/exceptions.h"
#include "core/format.h"
#include "core/paths.h"
#include "core/translate.h"

#include <cerrno>
#include <filesystem>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace kestrova {

namespace {

[[noreturn]] void RaiseUploadSystemError(int iError) {
    throw Exception(std::strerror(iError));
}

// Closes the descriptor when the copy ends, whichever way.
class TUploadDescriptor {
public:
    explicit TUploadDescriptor(int iDescriptor) : m_descriptor(iDescriptor) {}
    ~TUploadDescriptor() {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
    }
    // A second owner of the same descriptor would close it twice, so copying is ruled out.
    TUploadDescriptor(const TUploadDescriptor&) = delete;
    TUploadDescriptor& operator=(const TUploadDescriptor&) = delete;
    int Get() const { return m_descriptor; }
    // Closes now; the error of close, or 0.
    int Close() {
        int result = ::close(m_descriptor) == 0 ? 0 : errno;
        // Forgotten even when close failed, so that the destructor does not close a number that
        // may belong to another file by then.
        m_descriptor = -1;
        return result;
    }

private:
    int m_descriptor;
};

// Copies everything of iIn to iOut; the error number of the first failure, or 0.
int CopyUploadContent(int iIn, int iOut) {
    char buffer[65536];
    for (;;) {
        ssize_t count = ::read(iIn, buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (count == 0)
            return 0;
        // write may take less than it was given: if it takes 40000 of 65536 bytes, the next round
        // sends the other 25536 from offset 40000.
        for (ssize_t written = 0; written < count;) {
            ssize_t n = ::write(iOut, buffer + written, static_cast<size_t>(count - written));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return errno;
            }
            written += n;
        }
    }
}

} // namespace

void CopyFileToStorageFolder(const std::string& iSource, const std::string& iStorage,
                             const std::string& iFolder, const std::string& iRelativePath) {
    if (GetLocationKind(iFolder) != lkFile)
        throw Exception(Format("Invalid location for storage %s: %s", iStorage, iFolder));
    const std::string target = IncludeTrailingPathDelimiter(iFolder) + iRelativePath;
    // The source is opened first, so an unreadable source leaves no empty target behind.
    TUploadDescriptor in(::open(iSource.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.Get() < 0)
        RaiseUploadSystemError(errno);
    TUploadDescriptor out(
        ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (out.Get() < 0) {
        if (errno == EEXIST)
            throw Exception(Format(_("Cannot copy to %s: file exists."), target));
        RaiseUploadSystemError(errno);
    }
    int error = CopyUploadContent(in.Get(), out.Get());
    // Closed here and not by the destructor, because some file systems report a failed write as
    // late as close. An earlier copy error keeps precedence.
    int closeError = out.Close();
    if (error == 0)
        error = closeError;
    if (error != 0) {
        // The target was made by this copy, so nothing of another file is removed.
        ::unlink(target.c_str());
        RaiseUploadSystemError(error);
    }
}

bool StorageTargetInside(const std::string& iFolder, const std::string& iRelativePath) {
    namespace fs = std::filesystem;
    if (iRelativePath.empty())
        return false;
    const fs::path folder = fs::path(IncludeTrailingPathDelimiter(iFolder)).lexically_normal();
    const fs::path target = (folder / fs::path(iRelativePath)).lexically_normal();
    // With the folder "/music/", "a/../b.mp3" gives "b.mp3" and is inside, while "a/../../x.mp3"
    // gives "../x.mp3" and is not. The folder itself gives "." and is refused as well.
    const fs::path rest = target.lexically_relative(folder);
    return !rest.empty() && !rest.is_absolute() && *rest.begin() != ".." && *rest.begin() != ".";
}

void CreateStorageSubfolders(const std::string& iFolder, const std::string& iRelativePath) {
    namespace fs = std::filesystem;
    if (GetLocationKind(iFolder) != lkFile || iFolder.empty() ||
        !StorageTargetInside(iFolder, iRelativePath))
        return;
    const fs::path parent = (fs::path(IncludeTrailingPathDelimiter(iFolder)) / iRelativePath)
                                .lexically_normal()
                                .parent_path();
    std::error_code error;
    fs::create_directories(parent, error);
    if (error)
        throw Exception(error.message());
}

} // namespace kestrova
