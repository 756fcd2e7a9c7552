// Identifier character weights, name hashes and the case-insensitive name comparison.

#include "name_hash.h"

#include <cstring>

#include "code_pages.h"

// Gives every identifier byte a pseudo-random weight and builds the name hashes and the name
// comparison on top. Pure ASCII names are handled byte by byte; the first byte from 0x80 up
// restarts the whole name in the Utf8 variant, which works on lower-case UTF-16. Hash and
// comparison must keep agreeing: identifiers that NameCmp calls equal have to hash alike, which is
// why both cases of a letter share one weight.
std::uint8_t idCharUtf8[256];
std::uint8_t idChar[256];
std::uint8_t idCharAscii7[256];

namespace {

constexpr int kMaxUnits = 765;  // UTF-16 units of a name's Unicode form, terminator included
constexpr std::uint32_t kHashPrimes[8] = {3, 5, 7, 11, 13, 17, 19, 23};

std::uint32_t Rotl7(std::uint32_t h) { return h << 7 | h >> 25; }

// The lower-case UTF-16 form of a UTF-8 name, without terminator; -1 when it cannot be converted.
int LowerUnits(const char* name, char16_t* out) {
    int n = CpToWide(kCpUtf8, name, -1, out, kMaxUnits);
    if (n <= 0) return -1;
    // The count included the terminator, so an empty name gives 0 and stays distinct from the
    // failure value -1.
    --n;
    for (int i = 0; i < n; ++i) out[i] = CpLowerUnit(out[i]);
    return n;
}

// Fills the tables at start-up; initialisers in other files cannot count on it having run.
[[maybe_unused]] const bool weightsDrawn = (InitNameWeights(), true);

}  // namespace

std::uint8_t NameWeightRandom(std::uint32_t* state) {
    for (;;) {
        *state = *state * 1664525u + 1u;
        std::uint8_t r = static_cast<std::uint8_t>(*state >> 24);
        // Weight 0 marks a byte that is no identifier character, so a zero draw is repeated. The
        // very first draw does this: seed 1 gives 1664526, whose top byte is 0.
        if (r != 0) return r;
    }
}

void InitNameWeights() {
    std::uint32_t seed = 1;
    std::memset(idCharUtf8, 0, sizeof idCharUtf8);
    // The order of the draws fixes the weights. An extra or moved draw changes the later weights
    // and the hashes made from them.
    for (int c = '0'; c <= '9'; ++c) idCharUtf8[c] = NameWeightRandom(&seed);
    for (int c = 'A'; c <= 'Z'; ++c) idCharUtf8[c] = NameWeightRandom(&seed);
    for (int c = 'a'; c <= 'z'; ++c) idCharUtf8[c] = idCharUtf8[c - 32];
    for (int c = 128; c <= 255; ++c) idCharUtf8[c] = NameWeightRandom(&seed);
    idCharUtf8[static_cast<unsigned char>('_')] = NameWeightRandom(&seed);
    // Brings back the upper half of idChar as well, undoing what UpdateCurrentCodePage cleared for
    // a page other than UTF-8.
    std::memcpy(idChar, idCharUtf8, sizeof idChar);
    std::memset(idCharAscii7, 0, sizeof idCharAscii7);
    std::memcpy(idCharAscii7, idCharUtf8, 128);
}

std::uint8_t HashName(const char* name) {
    std::uint32_t sum = 0;
    for (const auto* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) {
        if (*p >= 0x80) return static_cast<std::uint8_t>(Utf8HashName(name));
        sum += idChar[*p];
    }
    // A plain sum ignores order, so ab and ba share this hash; HashName32 separates positions by
    // prime and rotation.
    return static_cast<std::uint8_t>(sum);
}

std::uint32_t HashName32(const char* name) {
    std::uint32_t h = 0;
    std::uint32_t i = 0;
    for (const auto* p = reinterpret_cast<const unsigned char*>(name); *p; ++p, ++i) {
        if (*p >= 0x80) return Utf8HashName32(name);
        h = Rotl7(h + idChar[*p] * kHashPrimes[i % 8]);
    }
    return h;
}

std::uint32_t HashBlob32(const void* bytes, std::int32_t n) {
    std::uint32_t h = 0;
    const auto* p = static_cast<const unsigned char*>(bytes);
    // Follows the current state of idChar: letter case does not count, bytes without a weight add
    // nothing but the rotation, and bytes from 128 up count only while their weights are present.
    for (std::int32_t i = 0; i < n; ++i) h = Rotl7(h + idChar[p[i]] * kHashPrimes[i % 8]);
    return h;
}

std::uint32_t Utf8HashName(const char* name) {
    char16_t units[kMaxUnits];
    int n = LowerUnits(name, units);
    std::uint32_t sum = 0;
    // A name that cannot be converted has n of -1, skips the loop and hashes to 0.
    for (int i = 0; i < n; ++i) sum += units[i];
    return sum;
}

std::uint32_t Utf8HashName32(const char* name) {
    char16_t units[kMaxUnits];
    int n = LowerUnits(name, units);
    std::uint32_t h = 0;
    for (int i = 0; i < n; ++i)
        h += units[i] + static_cast<std::uint32_t>(
                            static_cast<std::int32_t>(static_cast<std::int8_t>(idCharUtf8[units[i] & 0xFF])));
    return h;
}

int NameCmp(const char* a, const char* b) { return NameCmp_Bytes(a, b); }

bool AsciiNameKey(const char* name, std::string* key) {
    key->clear();
    for (const auto* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) {
        // On false the key is left holding the bytes before the first non-ASCII one and must not
        // be used.
        if (*p >= 0x80) return false;
        key->push_back(static_cast<char>(*p | 0x20));
    }
    return true;
}

// Byte by byte: the word-at-a-time form gives the same answers and reads nothing past a
// terminator only when both names are aligned, which this form never needs.
int NameCmp_Bytes(const char* a, const char* b) {
    const auto* p = reinterpret_cast<const unsigned char*>(a);
    const auto* q = reinterpret_cast<const unsigned char*>(b);
    for (;; ++p, ++q) {
        if (*p >= 0x80 || *q >= 0x80) return Utf8NameCmp(a, b);
        if (*p == 0 || *q == 0) return (*p == *q) ? 0 : 1;
        unsigned diff = *p ^ *q;
        // A difference of exactly 0x20 passes for letter case. It is not checked that the bytes
        // are letters, so @ and the grave accent also match.
        if (diff != 0 && diff != 0x20) return 1;
    }
}

int Utf8NameCmp(const char* a, const char* b) {
    char16_t ua[kMaxUnits];
    char16_t ub[kMaxUnits];
    int na = LowerUnits(a, ua);
    int nb = LowerUnits(b, ub);
    // A name that cannot be converted equals nothing, not even itself.
    if (na < 0 || nb < 0 || na != nb) return 1;
    return std::memcmp(ua, ub, static_cast<std::size_t>(na) * sizeof(char16_t)) == 0 ? 0 : 1;
}
