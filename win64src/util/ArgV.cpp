#include "ArgV.h"

#include <cstdlib>
#include <cstring>

#include "OsUtils.h"

namespace w64 {

namespace {

// The shared empty vector of a split that found nothing or ran out of memory.
char* nullV[1] = {nullptr};

bool isBlank(char ch) { return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n'; }

}  // namespace

bool ArgV::push(char* word) {
    // Room for the word and the closing null entry.
    if (c + 1 >= vsz) {
        int nsz = vsz + 4;
        auto* nv = static_cast<char**>(std::realloc(v == nullV ? nullptr : v, sizeof(char*) * size_t(nsz)));
        if (!nv) {
            if (v != nullV) std::free(v);
            v = nullV;
            c = 0;
            vsz = 0;
            return false;
        }
        v = nv;
        vsz = nsz;
    }
    v[c++] = word;
    v[c] = nullptr;
    return true;
}

ArgV::ArgV(const char* text, int32_t openSlots) {
    v = nullV;
    for (int32_t i = 0; i < openSlots; ++i)
        if (!push(nullptr)) return;

    size_t ssz = std::strlen(text ? text : "") + 1;
    s = static_cast<char*>(std::malloc(ssz));
    if (!s) {
        if (v != nullV) std::free(v);
        v = nullV;
        c = 0;
        return;
    }
    std::memcpy(s, text ? text : "", ssz);

    char* p = s;
    while (isBlank(*p)) ++p;
    char* cur = p;
    char qchar = 0;
    while (*p) {
        char ch = *p;
        if (ch == '"' || ch == '\'') {
            if (qchar == ch)
                qchar = 0;
            else if (!qchar)
                qchar = ch;
            ++p;
        } else if (!qchar && is_space(ch)) {
            *p++ = '\0';
            if (!push(cur)) return;
            while (isBlank(*p)) ++p;
            cur = p;
        } else {
            ++p;
        }
    }
    if (*cur && !push(cur)) return;
}

ArgV::~ArgV() {
    if (v != nullV) std::free(v);
    std::free(s);
}

}  // namespace w64
