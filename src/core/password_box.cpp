/*
 * Seals and opens short texts with a secret key kept in a file. Protect creates the key when there
 * is none, whereas Unprotect only reads it, since a new key could not open old texts. Both load
 * the key afresh on each call and wipe their copy after use, so the object holds nothing but the
 * file name.
 */
#include "core/password_box.h"

#include "core/base64.h"
#include "core/exceptions.h"
#include "core/format.h"
#include "core/text_file.h"
#include "core/translate.h"

#include <sodium.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace kestrova {

namespace {

void InitSodium() {
    // sodium_init returns 1 when it has already run, so repeated calls are fine and only a
    // negative result is a failure.
    if (sodium_init() < 0) throw Exception("libsodium could not be initialised");
}

} // namespace

bool TPasswordBox::ReadKey(std::string& oKey) {
    try {
        oKey = ReadFileBytes(m_keyFileName);
    } catch (const EInOutError&) {
        return false;
    }
    // A file of the wrong length is treated like a missing one; oKey then still holds its bytes.
    return oKey.size() == crypto_secretbox_KEYBYTES;
}

std::string TPasswordBox::ReadOrCreateKey() {
    std::string key;
    if (ReadKey(key)) return key;
    key.resize(crypto_secretbox_KEYBYTES);
    randombytes_buf(key.data(), key.size());
    // O_EXCL: a key file that exists but is unreadable or damaged is never overwritten, since
    // that would make every value protected with it unreadable.
    int fd = ::open(m_keyFileName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        throw EInOutError(Format(_("Cannot create file \"%s\". %s"), m_keyFileName, std::strerror(errno)));
    // A short write counts as failure, and fsync makes sure the key has reached the disk before
    // anything is sealed with it.
    bool written = ::write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size()) && ::fsync(fd) == 0;
    // Saved at once because close and unlink may overwrite errno.
    int error = errno;
    ::close(fd);
    // A partial file left behind would block later calls: ReadKey refuses its length and O_EXCL
    // refuses to replace it.
    if (!written) {
        ::unlink(m_keyFileName.c_str());
        throw EInOutError(Format(_("Cannot write file \"%s\". %s"), m_keyFileName, std::strerror(error)));
    }
    return key;
}

std::string TPasswordBox::Protect(const std::string& plain) {
    InitSodium();
    std::string key = ReadOrCreateKey();
    // Layout: nonce (24 bytes), authentication tag (16), then the encrypted text, as long as the
    // plain one. Five characters take 45 bytes before Base64.
    std::string sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(), '\0');
    auto* out = reinterpret_cast<unsigned char*>(sealed.data());
    // A fresh nonce for each call; the same password sealed twice gives different texts.
    randombytes_buf(out, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(out + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char*>(plain.data()),
                          plain.size(), out, reinterpret_cast<const unsigned char*>(key.data()));
    sodium_memzero(key.data(), key.size());
    return kProtectedPrefix + EncodeBase64(sealed);
}

bool TPasswordBox::Unprotect(const std::string& stored, std::string& oPlain) {
    std::string_view prefix = kProtectedPrefix;
    if (!stored.starts_with(prefix)) return false;
    InitSodium();
    std::string sealed;
    try {
        sealed = DecodeBase64(std::string_view(stored).substr(prefix.size()));
    } catch (const EConvertError&) {
        return false;
    }
    // Must precede the subtraction below, which would wrap around for shorter input. Exactly 40
    // bytes is valid and stands for an empty text.
    if (sealed.size() < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) return false;
    std::string key;
    if (!ReadKey(key)) return false;
    const auto* in = reinterpret_cast<const unsigned char*>(sealed.data());
    std::string plain(sealed.size() - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES, '\0');
    int result = crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()),
                                            in + crypto_secretbox_NONCEBYTES,
                                            sealed.size() - crypto_secretbox_NONCEBYTES, in,
                                            reinterpret_cast<const unsigned char*>(key.data()));
    sodium_memzero(key.data(), key.size());
    // Opening fails when the key differs or any byte was altered. oPlain is assigned only past
    // this point, so it keeps its old value on every failure.
    if (result != 0) return false;
    oPlain = std::move(plain);
    return true;
}

} // namespace kestrova
