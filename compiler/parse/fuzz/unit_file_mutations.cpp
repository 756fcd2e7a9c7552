// Mutations of compiled-unit files for the fuzzer.

#include "unit_file_mutations.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace {

constexpr std::size_t kHeaderSize = 16;

// Raw words and prefix-coded integers at the edges of their ranges: counts, lengths, indices and
// offsets taken from them are where a reader trusts too much.
const std::uint32_t kExtremeWords[] = {0x00000000u, 0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u,
                                       0x0000FFFFu, 0x00010000u, 0x7FFFu,     0x100u};

void PutWord(std::string* image, std::size_t at, std::uint32_t value) {
    for (std::size_t i = 0; i < 4 && at + i < image->size(); ++i)
        (*image)[at + i] = static_cast<char>(value >> (8 * i));
}

// A position past the header, most of the time; now and then one inside it.
std::size_t PickPosition(const std::string& image, FuzzRandom& random) {
    if (image.size() <= kHeaderSize || random.Below(32) == 0)
        return random.Below(static_cast<std::uint32_t>(std::max<std::size_t>(image.size(), 1)));
    return kHeaderSize + random.Below(static_cast<std::uint32_t>(image.size() - kHeaderSize));
}

std::size_t RunLength(FuzzRandom& random) { return 1 + random.Below(random.Below(4) == 0 ? 256 : 16); }

// A one-byte integer (an even byte) made another one of the same length: a reference to no entry
// or to another one, a count or a kind changed, while the entries around it still read.
void ChangeSmallInteger(std::string* image, FuzzRandom& random) {
    for (int tries = 0; tries < 64; ++tries) {
        std::size_t at = PickPosition(*image, random);
        if ((*image)[at] & 1) continue;
        (*image)[at] = static_cast<char>(random.Below(2) ? 0 : 2 * random.Below(128));
        return;
    }
}

void MutateOnce(std::string* image, const std::string& other, FuzzRandom& random) {
    if (image->empty()) return;
    std::size_t at = PickPosition(*image, random);
    switch (random.Below(12)) {
        case 9:
        case 10:
        case 11: ChangeSmallInteger(image, random); break;
        case 0:  // byte flips
            for (std::uint32_t n = 1 + random.Below(8); n > 0; --n)
                (*image)[PickPosition(*image, random)] = static_cast<char>(random.Below(256));
            break;
        case 1:  // bit flips
            for (std::uint32_t n = 1 + random.Below(4); n > 0; --n)
                (*image)[PickPosition(*image, random)] ^= static_cast<char>(1u << random.Below(8));
            break;
        case 2:  // truncation
            image->resize(at);
            break;
        case 3:  // an extreme raw word
            PutWord(image, at, kExtremeWords[random.Below(sizeof kExtremeWords / sizeof kExtremeWords[0])]);
            break;
        case 4: {  // an extreme prefix-coded integer: the 5-byte form, or the largest of a shorter one
            static const char* const kCoded[] = {"\x0F\xFF\xFF\xFF\xFF", "\x0F\x00\x00\x00\x80", "\xFE", "\xFD\xFF",
                                                 "\xFB\xFF\xFF",         "\xF7\xFF\xFF\xFF"};
            const char* coded = kCoded[random.Below(sizeof kCoded / sizeof kCoded[0])];
            std::size_t n = std::char_traits<char>::length(coded);
            if (coded[0] == '\x0F') n = 5;
            for (std::size_t i = 0; i < n && at + i < image->size(); ++i) (*image)[at + i] = coded[i];
            break;
        }
        case 5: {  // a zeroed run
            std::size_t n = std::min(RunLength(random), image->size() - at);
            std::fill_n(image->begin() + static_cast<std::ptrdiff_t>(at), n, '\0');
            break;
        }
        case 6: {  // a repeated run
            std::size_t n = std::min(RunLength(random), image->size() - at);
            std::string run = image->substr(at, n);
            image->insert(PickPosition(*image, random), run);
            break;
        }
        case 7: {  // a deleted run
            std::size_t n = std::min(RunLength(random), image->size() - at);
            image->erase(at, n);
            break;
        }
        default: {  // a piece of another file
            if (other.size() <= kHeaderSize) break;
            std::size_t from = kHeaderSize + random.Below(static_cast<std::uint32_t>(other.size() - kHeaderSize));
            std::size_t n = std::min(RunLength(random), other.size() - from);
            std::size_t replaced = std::min(n, image->size() - at);
            image->replace(at, replaced, other, from, n);
            break;
        }
    }
}

}  // namespace

std::string MutateUnitFile(const std::string& image, const std::string& other, FuzzRandom& random) {
    std::string out = image;
    for (std::uint32_t n = 1 + random.Below(4); n > 0; --n) MutateOnce(&out, other, random);
    // Mostly the header's length agrees, or every mutant would stop at the first check.
    if (out.size() >= 8 && random.Below(4) != 0) PutWord(&out, 4, static_cast<std::uint32_t>(out.size()));
    return out;
}
