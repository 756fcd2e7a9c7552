#pragma once
// The PC1 stream cipher in its 128-bit-key form (16 key bytes). Each enciphered byte feeds back into
// the key, so one object enciphers one message from its start.

#include <cstdint>
#include <string>

namespace tarn {

class TPc1Cipher {
public:
    explicit TPc1Cipher(const std::uint8_t (&key)[16]);
    std::uint8_t Encrypt(std::uint8_t plain);
    std::string Encrypt(const std::string& plain);

private:
    void Assemble();
    void Code();

    std::uint8_t key_[16];
    std::uint16_t x1a0_[8] = {};
    std::uint16_t x1a2_ = 0, si_ = 0, inter_ = 0, res_ = 0, i_ = 0;
};

}  // namespace tarn
