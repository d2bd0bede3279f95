/*
 * Creates uniquely named files and deletes each one when the TTempFileStream over it ends. The
 * file is filled through its descriptor, as Write on the stream only raises.
 */
#include "core/files/temp_file_stream.h"

#include "core/exceptions.h"
#include "core/format.h"
#include "core/guid.h"
#include "core/translate.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace kestrova {

TTempFile CreateTempFile(const std::string& folder, const std::string& suffix) {
    // A clash with an existing name is all but impossible; a few tries cover it anyway.
    for (int attempt = 0;; ++attempt) {
        std::string name = folder + "Kestrova-" + CreateGUIDString() + suffix;
        int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) return {fd, name};
        // Four attempts in all, 0 to 3, and only for a name clash; any other error raises at once.
        if (errno != EEXIST || attempt == 3)
            throw EInOutError(Format(_("Cannot create file \"%s\". %s"), name, SystemErrorText(errno)));
    }
}

TTempFileStream::TTempFileStream(const TTempFile& file) : TFileStream(file.fd, file.name) {
    Seek(0, TSeekOrigin::soBeginning);
}

// Runs before the base destructor, so FileName() is still valid; on Linux an unlinked file stays
// readable through descriptors still open.
TTempFileStream::~TTempFileStream() { ::unlink(FileName().c_str()); }

int32_t TTempFileStream::Write(const void*, int32_t) {
    throw EInOutError(Format(_("Error writing %s: %s"), FileName(), SystemErrorText(EBADF)));
}

} // namespace kestrova
