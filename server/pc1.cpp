#include "pc1.h"

#include <cstring>

namespace tarn {

TPc1Cipher::TPc1Cipher(const std::uint8_t (&key)[16]) { std::memcpy(key_, key, 16); }

// One round of the cipher's 16-bit generator over word i_ of the key schedule; all arithmetic is
// modulo 2^16.
void TPc1Cipher::Code() {
    std::uint16_t dx = std::uint16_t(x1a2_ + i_);
    std::uint16_t ax = x1a0_[i_];
    std::uint16_t cx = 0x015a;
    const std::uint16_t bx = 0x4e35;

    std::uint16_t tmp = ax;
    ax = si_;
    si_ = tmp;

    tmp = ax;
    ax = dx;
    dx = tmp;

    if (ax != 0) ax = std::uint16_t(ax * bx);

    tmp = ax;
    ax = cx;
    cx = tmp;

    if (ax != 0) {
        ax = std::uint16_t(ax * si_);
        cx = std::uint16_t(ax + cx);
    }

    tmp = ax;
    ax = si_;
    si_ = tmp;
    ax = std::uint16_t(ax * bx);
    dx = std::uint16_t(cx + dx);
    ax = std::uint16_t(ax + 1);

    x1a2_ = dx;
    x1a0_[i_] = ax;
    res_ = ax ^ dx;
    ++i_;
}

void TPc1Cipher::Assemble() {
    x1a0_[0] = std::uint16_t(key_[0] << 8 | key_[1]);
    Code();
    inter_ = res_;
    for (int k = 1; k < 8; ++k) {
        x1a0_[k] = std::uint16_t(x1a0_[k - 1] ^ (key_[2 * k] << 8 | key_[2 * k + 1]));
        Code();
        inter_ ^= res_;
    }
    i_ = 0;
}

std::uint8_t TPc1Cipher::Encrypt(std::uint8_t plain) {
    Assemble();
    std::uint8_t cfc = std::uint8_t(inter_ >> 8), cfd = std::uint8_t(inter_ & 0xff);
    for (auto& k : key_) k ^= plain;
    return std::uint8_t(plain ^ cfc ^ cfd);
}

std::string TPc1Cipher::Encrypt(const std::string& plain) {
    std::string out(plain.size(), '\0');
    for (std::size_t i = 0; i < plain.size(); ++i) out[i] = char(Encrypt(std::uint8_t(plain[i])));
    return out;
}

}  // namespace tarn
