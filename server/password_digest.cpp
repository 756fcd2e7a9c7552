#include "password_digest.h"

#include "md5.h"
#include "pc1.h"
#include "text.h"

namespace tarn {

std::wstring PasswordDigestWith(const std::wstring& text, const std::wstring& key, const std::wstring& suffix) {
    try {
        std::uint8_t keyBytes[16];
        for (std::size_t i = 0; i < 16; ++i) keyBytes[i] = i < key.size() ? std::uint8_t(key[i] & 0xff) : ' ';
        TPc1Cipher cipher(keyBytes);
        std::string hex = platform::Md5::hexUpper(platform::Md5::of(cipher.Encrypt(ToAnsi(text + suffix))));
        return std::wstring(hex.begin(), hex.end());
    } catch (...) {
        return text;
    }
}

}  // namespace tarn
