// Real constants as C++ literals.

#include "real_literals.h"

#include <cfloat>
#include <cstdio>
#include <cstring>

namespace hpp {

static_assert(LDBL_MANT_DIG == 64, "the compiler's reals are the x87 extended format");

std::string RealLiteralText(const void* extended10, std::int16_t scale) {
    long double value = 0;
    if (extended10) std::memcpy(&value, extended10, 10);
    for (std::int16_t i = 0; i < scale; ++i) value /= 10000.0L;
    char text[64];
#ifdef __MINGW32__
    // The C runtime of Windows has no long double formatting of its own.
    __mingw_snprintf(text, sizeof text, "%.6LE", value);
#else
    std::snprintf(text, sizeof text, "%.6LE", value);
#endif
    std::string result = text;
    // Two exponent digits at least, however many the runtime writes.
    std::size_t e = result.find('E');
    if (e != std::string::npos && e + 2 < result.size()) {
        std::size_t digits = e + 2;
        while (result.size() - digits > 2 && result[digits] == '0') result.erase(digits, 1);
    }
    return result;
}

}  // namespace hpp
