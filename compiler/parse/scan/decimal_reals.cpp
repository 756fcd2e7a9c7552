// Exact conversion of decimal real literals to the 80-bit extended format.

#include "decimal_reals.h"

#include <cstdint>
#include <vector>

namespace {

// Turns decimal text into a ten-byte extended value with integer arithmetic alone, so no host
// floating-point rounding enters. DecimalToExtended gathers the digits in a big number, expresses
// the value as the fraction num / den, finds the binary exponent, divides to get a 64-bit
// mantissa, rounds it and passes it to DecimalStore. The big-number helpers rely on there being no
// leading zero words. UInt64ToExtended and DecimalTimes10000 need no big numbers and work in 64
// bits.
constexpr std::int32_t kExtBias = 16383;
constexpr std::int32_t kExtMaxExponent = 16383;
constexpr std::int32_t kExtMinExponent = -16382;
// Decimal orders beyond which a literal is certainly an infinity or zero (the format's largest
// value is about 1.19e4932, its smallest denormal about 3.65e-4951).
constexpr std::int32_t kDecimalOrderMax = 4933;
constexpr std::int32_t kDecimalOrderMin = -4952;

// Little-endian magnitude in 32-bit words, without leading zero words.
using DecimalBigNum = std::vector<std::uint32_t>;

// Zero is the empty vector. Comparison and bit counting trust the size, so an operation that can
// clear top words must end with this.
void DecimalBigTrim(DecimalBigNum& a) {
    while (!a.empty() && a.back() == 0) a.pop_back();
}

// The 64-bit intermediate cannot overflow, as (2^32-1)^2 + (2^32-1) is below 2^64. An empty number
// with addend 5 becomes {5}; with addend 0 it stays empty.
void DecimalBigMulAdd(DecimalBigNum& a, std::uint32_t factor, std::uint32_t addend) {
    std::uint64_t carry = addend;
    for (std::uint32_t& w : a) {
        std::uint64_t t = static_cast<std::uint64_t>(w) * factor + carry;
        w = static_cast<std::uint32_t>(t);
        carry = t >> 32;
    }
    if (carry) a.push_back(static_cast<std::uint32_t>(carry));
}

void DecimalBigPow10(DecimalBigNum& a, std::int32_t count) {
    // 10^9 is the largest power of ten that fits a 32-bit word, so a count of 20 takes two of
    // these steps and one multiplication by 100.
    for (; count >= 9; count -= 9) DecimalBigMulAdd(a, 1000000000u, 0);
    static constexpr std::uint32_t kPow[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
    if (count > 0) DecimalBigMulAdd(a, kPow[count], 0);
}

std::int32_t DecimalBigBits(const DecimalBigNum& a) {
    if (a.empty()) return 0;
    // The words below the top one count in full and the top one up to its highest set bit: {0, 1}
    // has 33 bits.
    std::int32_t bits = static_cast<std::int32_t>(a.size() - 1) * 32;
    for (std::uint32_t top = a.back(); top; top >>= 1) ++bits;
    return bits;
}

DecimalBigNum DecimalBigShl(const DecimalBigNum& a, std::int32_t shift) {
    if (a.empty()) return a;
    // Whole words are shifted in as zeros and the remaining 0 to 31 bits are carried from word to
    // word; 35 gives one zero word and a shift by 3. A remainder of 0 is handled apart, because
    // shifting a 32-bit word by 32 is undefined.
    DecimalBigNum r(static_cast<std::size_t>(shift / 32), 0);
    std::int32_t bits = shift % 32;
    std::uint32_t carry = 0;
    for (std::uint32_t w : a) {
        r.push_back(bits ? (w << bits) | carry : w);
        carry = bits ? w >> (32 - bits) : 0;
    }
    if (carry) r.push_back(carry);
    return r;
}

int DecimalBigCompare(const DecimalBigNum& a, const DecimalBigNum& b) {
    // A longer number is the larger one only because neither has leading zero words.
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    for (std::size_t i = a.size(); i-- > 0;)
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    return 0;
}

// Needs a >= b, or the last borrow would be lost. A negative difference gets 2^32 added back: 0
// minus 1 stores 0xFFFFFFFF and borrows 1 from the next word.
void DecimalBigSub(DecimalBigNum& a, const DecimalBigNum& b) {
    std::int64_t borrow = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        std::int64_t t = static_cast<std::int64_t>(a[i]) - borrow - (i < b.size() ? b[i] : 0);
        borrow = t < 0;
        a[i] = static_cast<std::uint32_t>(t + (borrow << 32));
    }
    DecimalBigTrim(a);
}

// floor(num / den) when it is below 2^66, with whether a remainder is left and how it compares
// with half of den.
struct DecimalQuotient {
    std::uint64_t high;  // bits 64 and 65
    std::uint64_t low;
    int half;  // remainder against den / 2: -1, 0, 1
    bool inexact;
};

// Binary long division: den shifted by each bit position from 65 down is subtracted where it fits.
// num is a copy, since it is worn down to the remainder.
DecimalQuotient DecimalBigDivide(DecimalBigNum num, const DecimalBigNum& den) {
    DecimalQuotient q{0, 0, -1, false};
    for (std::int32_t bit = 65; bit >= 0; --bit) {
        DecimalBigNum part = DecimalBigShl(den, bit);
        if (DecimalBigCompare(num, part) < 0) continue;
        DecimalBigSub(num, part);
        if (bit >= 64)
            q.high |= std::uint64_t{1} << (bit - 64);
        else
            q.low |= std::uint64_t{1} << bit;
    }
    q.inexact = !num.empty();
    // Doubling the remainder avoids halving an odd den: 5 / 3 leaves 2, and 4 against 3 gives 1,
    // above half.
    q.half = DecimalBigCompare(DecimalBigShl(num, 1), den);
    return q;
}

void DecimalStore(std::uint64_t mantissa, std::int32_t biasedExponent, bool negative, std::uint8_t* out) {
    // Bytes are written from the lowest up by shifting, so the layout does not depend on the
    // host's byte order.
    for (int i = 0; i < 8; ++i) out[i] = static_cast<std::uint8_t>(mantissa >> (8 * i));
    auto se = static_cast<std::uint16_t>(biasedExponent | (negative ? 0x8000 : 0));
    out[8] = static_cast<std::uint8_t>(se);
    out[9] = static_cast<std::uint8_t>(se >> 8);
}

void DecimalInfinity(std::uint8_t* out) { DecimalStore(std::uint64_t{1} << 63, 0x7FFF, false, out); }

}  // namespace

void UInt64ToExtended(std::uint64_t value, std::uint8_t* extended10) {
    // Zero has no top bit to find, so the normalizing loop below would not end. The value 1 is
    // shifted 63 times, giving exponent 0 and a stored 16383.
    if (value == 0) return DecimalStore(0, 0, false, extended10);
    std::int32_t exponent = 63;
    while (!(value >> 63)) {
        value <<= 1;
        --exponent;
    }
    DecimalStore(value, exponent + kExtBias, false, extended10);
}

void DecimalToExtended(const char* text, std::uint8_t* extended10) {
    DecimalBigNum digits;
    std::int32_t decimalExponent = 0;
    std::int32_t significant = 0;  // digits after the leading zeros
    bool fraction = false;
    const char* p = text;
    for (; (*p >= '0' && *p <= '9') || *p == '.'; ++p) {
        if (*p == '.') {
            fraction = true;
            continue;
        }
        // The point is folded into the exponent: "12.50" gives digits 1250 and exponent -2. Zeros
        // before the first significant digit are not stored but still count here, so "0.005" gives
        // 5 and -3.
        if (fraction) --decimalExponent;
        if (significant == 0 && *p == '0') continue;
        ++significant;
        DecimalBigMulAdd(digits, 10, static_cast<std::uint32_t>(*p - '0'));
    }
    if (*p == 'e' || *p == 'E') {
        ++p;
        bool negative = *p == '-';
        if (*p == '-' || *p == '+') ++p;
        std::int32_t e = 0;
        for (; *p >= '0' && *p <= '9'; ++p)
            if (e < 100000) e = e * 10 + (*p - '0');
        decimalExponent += negative ? -e : e;
    }
    DecimalBigTrim(digits);
    if (digits.empty()) return DecimalStore(0, 0, false, extended10);
    // The power of ten of the first significant digit: for "12.50" it is -2 + 4 - 1 = 1. Testing
    // it early also keeps huge exponents from building enormous numbers.
    std::int32_t order = decimalExponent + significant - 1;
    if (order > kDecimalOrderMax) return DecimalInfinity(extended10);
    if (order < kDecimalOrderMin) return DecimalStore(0, 0, false, extended10);

    // value = num / den exactly.
    DecimalBigNum num = digits;
    DecimalBigNum den{1};
    if (decimalExponent >= 0)
        DecimalBigPow10(num, decimalExponent);
    else
        DecimalBigPow10(den, -decimalExponent);
    // The binary exponent e with 2^e <= value < 2^(e+1) is this estimate or one below it.
    std::int32_t exponent = DecimalBigBits(num) - DecimalBigBits(den);
    DecimalQuotient q{};
    // Corrects the estimate by trial. For 0.1 it is 1 - 4 = -3, but 2^66 / 10 lies below 2^63, so
    // the exponent drops to -4 and the next quotient fills 64 bits.
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Scale so that the quotient has 64 bits; a denormal keeps fewer.
        std::int32_t scaleExponent = exponent < kExtMinExponent ? kExtMinExponent : exponent;
        std::int32_t shift = 63 - scaleExponent;
        q = shift >= 0 ? DecimalBigDivide(DecimalBigShl(num, shift), den)
                       : DecimalBigDivide(num, DecimalBigShl(den, -shift));
        if (q.high != 0) {
            ++exponent;
            continue;
        }
        // At the minimum exponent a clear top bit is accepted instead of corrected; that result is
        // a denormal.
        if (!(q.low >> 63) && exponent > kExtMinExponent) {
            --exponent;
            continue;
        }
        break;
    }
    std::uint64_t mantissa = q.low;
    // Above half rounds up; an exact tie rounds up only from an odd mantissa, which makes the
    // result even.
    if (q.half > 0 || (q.half == 0 && (mantissa & 1))) {
        ++mantissa;
        if (mantissa == 0) {  // carried out of the top bit
            mantissa = std::uint64_t{1} << 63;
            ++exponent;
        }
    }
    // The denormal quotient was scaled with the minimum exponent, so that is its true one. If
    // rounding carried it into bit 63, the biased value becomes 1, the smallest normal exponent.
    if (exponent < kExtMinExponent) exponent = kExtMinExponent;
    if (exponent > kExtMaxExponent) return DecimalInfinity(extended10);
    // A denormal (integer bit clear) has the biased exponent 0.
    std::int32_t biased = (mantissa >> 63) ? exponent + kExtBias : 0;
    DecimalStore(mantissa, biased, false, extended10);
}

bool DecimalTimes10000(const char* text, std::uint64_t* units) {
    std::uint64_t value = 0;
    // -1 means no point seen yet; from 0 up it counts the digits after the point. "1.25" reaches
    // 125 with 2 decimals, and two more factors of ten give 12500.
    std::int32_t decimals = -1;
    for (const char* p = text; *p; ++p) {
        if (*p == '.') {
            if (decimals >= 0) return false;
            decimals = 0;
            continue;
        }
        if (*p < '0' || *p > '9') return false;
        if (decimals >= 0 && ++decimals > 4) return false;
        auto digit = static_cast<std::uint64_t>(*p - '0');
        // The limit is tested before multiplying, since a wrapped product could no longer be
        // recognized. On failure *units is left unwritten.
        if (value > (~std::uint64_t{0} - digit) / 10) return false;
        value = value * 10 + digit;
    }
    for (std::int32_t d = decimals < 0 ? 0 : decimals; d < 4; ++d) {
        if (value > ~std::uint64_t{0} / 10) return false;
        value *= 10;
    }
    *units = value;
    return true;
}
