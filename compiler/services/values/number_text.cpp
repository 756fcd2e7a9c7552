// Number texts through std::to_chars, which follows the C rules for "%g" and "%f" (two-digit
// exponents at least) whatever runtime the program links.

#include "number_text.h"

#include <charconv>
#include <cstring>

#include "decimal_separator.h"

namespace {

char* Finish(char* out, std::to_chars_result r) {
    *r.ptr = 0;
    return out;
}

}  // namespace

char* SignedText(char* out, std::int64_t value) {
    return Finish(out, std::to_chars(out, out + kNumberTextSize - 1, value));
}

char* UnsignedText(char* out, std::uint64_t value) {
    return Finish(out, std::to_chars(out, out + kNumberTextSize - 1, value));
}

char* HexText(char* out, std::uint64_t value, int minDigits) {
    char digits[32];
    auto r = std::to_chars(digits, digits + sizeof digits, value, 16);
    int n = static_cast<int>(r.ptr - digits);
    int pad = minDigits > n ? minDigits - n : 0;
    if (pad > 32) pad = 32;
    std::memset(out, '0', static_cast<std::size_t>(pad));
    for (int i = 0; i < n; ++i) {
        char c = digits[i];
        out[pad + i] = c >= 'a' && c <= 'f' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    out[pad + n] = 0;
    return out;
}

char* GeneralRealText(char* out, double value, int digits) {
    if (digits < 1) digits = 1;
    return Finish(out, std::to_chars(out, out + kNumberTextSize - 1, value, std::chars_format::general, digits));
}

char* FixedRealText(char* out, double value, int decimals) {
    // Values too large for the buffer's fixed form are written in the general form instead.
    auto r = std::to_chars(out, out + kNumberTextSize - 1, value, std::chars_format::fixed, decimals);
    if (r.ec != std::errc{}) return GeneralRealText(out, value, 17);
    return Finish(out, r);
}

namespace {

char* Localised(char* out) {
    // A runtime with three-digit exponents writes e+010; the debugger shows e+10.
    if (char* e = std::strchr(out, 'e')) {
        char* d = e + 1;
        if (*d == '+' || *d == '-') ++d;
        if (d[0] == '0' && std::strlen(d) >= 3) std::memmove(d, d + 1, std::strlen(d));
    }
    char separator = DecimalSeparator();
    for (char* p = out; *p; ++p)
        if (*p == '.') *p = separator;
    return out;
}

}  // namespace

char* LocalRealText(char* out, double value, int digits) { return Localised(GeneralRealText(out, value, digits)); }

char* LocalExtendedText(char* out, long double value, int digits) {
    if (digits < 1) digits = 1;
    return Localised(
        Finish(out, std::to_chars(out, out + kNumberTextSize - 1, value, std::chars_format::general, digits)));
}
