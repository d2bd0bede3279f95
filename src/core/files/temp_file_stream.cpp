#include "core/files/temp_file_stream.h"

#include "core/exceptions.h"
#include "core/format.h"
#include "core/guid.h"
#include "core/translate.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

namespace kestrova {

namespace {

std::string NewGUIDText() {
    TGUID guid;
    size_t got = 0;
    while (got < guid.bytes.size()) {
        ssize_t n = ::getrandom(guid.bytes.data() + got, guid.bytes.size() - got, 0);
        if (n > 0) got += static_cast<size_t>(n);
        else if (errno != EINTR) throw EInOutError(SystemErrorText(errno));
    }
    guid.bytes[6] = static_cast<uint8_t>((guid.bytes[6] & 0x0F) | 0x40); // version 4
    guid.bytes[8] = static_cast<uint8_t>((guid.bytes[8] & 0x3F) | 0x80); // RFC 4122 variant
    return guid.ToString();
}

} // namespace

TTempFile CreateTempFile(const std::string& folder, const std::string& suffix) {
    // A clash with an existing name is all but impossible; a few tries cover it anyway.
    for (int attempt = 0;; ++attempt) {
        std::string name = folder + "Kestrova-" + NewGUIDText() + suffix;
        int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) return {fd, name};
        if (errno != EEXIST || attempt == 3)
            throw EInOutError(Format(_("Cannot create file \"%s\". %s"), name, SystemErrorText(errno)));
    }
}

TTempFileStream::TTempFileStream(const TTempFile& file) : TFileStream(file.fd, file.name) {
    Seek(0, TSeekOrigin::soBeginning);
}

TTempFileStream::~TTempFileStream() { ::unlink(FileName().c_str()); }

int32_t TTempFileStream::Write(const void*, int32_t) {
    throw EInOutError(Format(_("Error writing %s: %s"), FileName(), SystemErrorText(EBADF)));
}

} // namespace kestrova
