#pragma once
// Protected passwords in the settings: libsodium secretbox with a random per-installation key
// kept in a key file (mode 0600) in the config folder. The stored text is "protected:" and the
// Base64 of nonce and sealed bytes.

#include <string>

namespace kestrova {

inline constexpr const char* kProtectedPrefix = "protected:";
inline constexpr const char* kPasswordKeyFileName = "passwords.key";

class TPasswordBox {
public:
    explicit TPasswordBox(std::string keyFileName) : m_keyFileName(std::move(keyFileName)) {}

    // Creates the key file on first use; raises EInOutError when it cannot be created.
    std::string Protect(const std::string& plain);
    // False when the text is not protected, the key file is missing or differs, or the text was
    // altered.
    bool Unprotect(const std::string& stored, std::string& oPlain);

private:
    bool ReadKey(std::string& oKey);
    std::string ReadOrCreateKey();

    std::string m_keyFileName;
};

} // namespace kestrova
