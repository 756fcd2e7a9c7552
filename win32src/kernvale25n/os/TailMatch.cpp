#include "TailMatch.h"

#include <cctype>
#include <cstring>

namespace kvn {

uint32_t tailMatchLength(const char* a, const char* b) {
    size_t la = std::strlen(a);
    size_t lb = std::strlen(b);
    size_t n = la < lb ? la : lb;
    const char* pa = a + la;
    const char* pb = b + lb;
    size_t matched = 0;
    while (matched < n &&
           std::tolower(static_cast<unsigned char>(*pa)) == std::tolower(static_cast<unsigned char>(*pb))) {
        ++matched;
        --pa;
        --pb;
    }
    return uint32_t(matched);
}

}  // namespace kvn
