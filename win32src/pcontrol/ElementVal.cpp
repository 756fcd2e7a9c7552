// Element values: construction, wire form, display text and the numeric views.
#include "ElementVal.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Allocator.h"
#include "DbkAssert.h"
#include "ElementTypes.h"
#include "TextConversions.h"
#include "WMCPCntrlEndPoint.h"

ElementVal::ElementVal(uint8_t ty, uint32_t sz, const void* data) : elemTy(ty), size(sz) {
    if (!isElementType(&ty, 1)) dbkAssertFct("isElementType(&ty, 1 )", __FILE__, __LINE__);
    if (ty == ELEMENT_TYPE_STRING) {
        if (sz > 0) {
            strVal = static_cast<char*>(StdAlloc::get().alloc(int(sz)));
            if (strVal && data) std::memcpy(strVal, data, sz);
            if (!strVal) size = 0;
        }
    } else {
        if (size > sizeof inlineVal) size = sizeof inlineVal;  // nothing wider fits a primitive
        if (data) std::memcpy(inlineVal, data, size);
    }
}

ElementVal::ElementVal(const ElementVal& other) { copyFrom(other); }

ElementVal& ElementVal::operator=(const ElementVal& other) {
    if (this != &other) {
        release();
        copyFrom(other);
    }
    return *this;
}

ElementVal::~ElementVal() { release(); }

void ElementVal::release() {
    if (owns && strVal) StdAlloc::get().free(strVal);
    strVal = nullptr;
}

void ElementVal::copyFrom(const ElementVal& other) {
    owns = other.owns;
    elemTy = other.elemTy;
    size = other.size;
    std::memcpy(inlineVal, other.inlineVal, sizeof inlineVal);
    strVal = other.strVal;
    if (owns && other.strVal && size > 0) {
        strVal = static_cast<char*>(StdAlloc::get().alloc(int(size)));
        if (strVal)
            std::memcpy(strVal, other.strVal, size);
        else
            size = 0;
    }
}

void ElementVal::makeOwned() {
    if (owns) return;
    owns = true;
    if (!strVal || size == 0) {
        strVal = nullptr;
        return;
    }
    const char* shared = strVal;
    strVal = static_cast<char*>(StdAlloc::get().alloc(int(size)));
    if (strVal)
        std::memcpy(strVal, shared, size);
    else
        size = 0;
}

bool ElementVal::put(WMCPCntrlEndPoint& ep) const {
    if (!ep.putU32(elemTy) || !ep.putU32(size)) return false;
    if (elemTy == ELEMENT_TYPE_STRING) return size == 0 || ep.putBlock(strVal, int32_t(size));
    return ep.putBlock(inlineVal, int32_t(size));
}

bool ElementVal::read(WMCPCntrlEndPoint& ep) {
    release();
    owns = false;
    std::memset(inlineVal, 0, sizeof inlineVal);
    uint32_t ty, sz;
    if (!ep.getU32(ty) || !ep.getU32(sz)) return false;
    elemTy = uint8_t(ty);
    size = 0;
    if (elemTy == ELEMENT_TYPE_STRING && sz == 0) return true;
    PcBlock b;
    if (!ep.getBlock(b)) return false;
    // The block must hold what the size announces; a primitive has at most eight bytes.
    if (uint32_t(b.size) != sz || (elemTy != ELEMENT_TYPE_STRING && sz > sizeof inlineVal)) return false;
    size = sz;
    if (elemTy == ELEMENT_TYPE_STRING)
        strVal = static_cast<char*>(const_cast<void*>(b.data));
    else if (sz)
        std::memcpy(inlineVal, b.data, sz);
    return true;
}

uint64_t ElementVal::bits() const {
    uint64_t v = 0;
    for (uint32_t i = 0; i < size && i < sizeof inlineVal; ++i) v |= uint64_t(inlineVal[i]) << (8 * i);
    return v;
}

char* ElementVal::valueStr(char* buf, int length, uint32_t flags) const {
    if (!buf || length <= 0) return buf;
    bool hex = (flags & hexFlag) != 0;
    bool both = hex && (flags & decimalFlag) != 0;
    uint64_t v = bits();
    auto out = [&](const char* fmt, auto... args) { std::snprintf(buf, size_t(length), fmt, args...); };
    std::snprintf(buf, size_t(length), "%s", "UNKNOWN VALUE");
    switch (elemTy) {
        case ELEMENT_TYPE_BOOLEAN: out("%s", v ? "true" : "false"); break;
        case ELEMENT_TYPE_CHAR: {
            char* u = wcharToUtf8Str(WmcWChar(v & 0xFFFF));
            unsigned code = unsigned(v & 0xFFFF);
            if (!u || !*u)
                out("(0x%x)", code);
            else if (hex)
                out("'%s'(0x%x)", u, code);
            else
                out("'%s'", u);
            freeText(u);
            break;
        }
        case ELEMENT_TYPE_I1:
        case ELEMENT_TYPE_I2:
        case ELEMENT_TYPE_I4:
        case ELEMENT_TYPE_I: {
            int w = elemTy == ELEMENT_TYPE_I1 ? 8 : elemTy == ELEMENT_TYPE_I2 ? 16 : 32;
            unsigned h = unsigned(v & (w == 32 ? 0xFFFFFFFFu : (1u << w) - 1));
            int d = w == 8 ? int(int8_t(v)) : w == 16 ? int(int16_t(v)) : int(int32_t(v));
            if (both)
                out("%d (0x%x)", d, h);
            else if (hex)
                out("0x%x", h);
            else
                out("%d", d);
            break;
        }
        case ELEMENT_TYPE_U2:
        case ELEMENT_TYPE_U4:
        case ELEMENT_TYPE_U: {
            unsigned d = elemTy == ELEMENT_TYPE_U2 ? unsigned(v & 0xFFFF) : unsigned(v & 0xFFFFFFFFu);
            if (both)
                out("%u (0x%x)", d, d);
            else if (hex)
                out("0x%x", d);
            else
                out("%u", d);
            break;
        }
        case ELEMENT_TYPE_U1: {
            unsigned d = unsigned(v & 0xFF);
            char ch[2] = {char(d), 0};
            char* u = ansiToUtf8(ch);
            const char* s = u ? u : "";
            if (both)
                out("%u (0x%x) '%s'", d, d, s);
            else if (hex)
                out("0x%x '%s'", d, s);
            else
                out("%u '%s'", d, s);
            freeText(u);
            break;
        }
        case ELEMENT_TYPE_I8:
            if (both)
                out("%" PRId64 " (0x%016" PRIx64 ")", int64_t(v), v);
            else if (hex)
                out("0x%016" PRIx64, v);
            else
                out("%" PRId64, int64_t(v));
            break;
        case ELEMENT_TYPE_U8:
            if (hex)
                out("0x%016" PRIx64, v);
            else
                out("%" PRIu64, v);
            break;
        case ELEMENT_TYPE_R4: {
            uint32_t pat = uint32_t(v);
            float f;
            std::memcpy(&f, &pat, 4);
            if (both)
                out("%.8g (0x%x)", double(f), unsigned(pat));
            else if (hex)
                out("0x%x", unsigned(pat));
            else
                out("%.8g", double(f));
            break;
        }
        case ELEMENT_TYPE_R8: {
            double d;
            std::memcpy(&d, &v, 8);
            if (both)
                out("%.8g (0x%016" PRIx64 ")", d, v);
            else if (hex)
                out("0x%016" PRIx64, v);
            else
                out("%.8g", d);
            break;
        }
        case ELEMENT_TYPE_STRING:
            // The bytes need not end in a NUL: print exactly the value's own.
            if (strVal && size > 0) {
                uint32_t n = size;
                if (strVal[n - 1] == 0) --n;
                out("\"%.*s\"", int(n), strVal);
            } else {
                out("\"\"");
            }
            break;
        default: break;
    }
    buf[length - 1] = 0;
    return buf;
}

bool ElementVal::isZero() const {
    uint64_t v = bits();
    switch (elemTy) {
        case ELEMENT_TYPE_BOOLEAN:
        case ELEMENT_TYPE_CHAR:
        case ELEMENT_TYPE_I1:
        case ELEMENT_TYPE_U1:
        case ELEMENT_TYPE_I2:
        case ELEMENT_TYPE_U2:
        case ELEMENT_TYPE_I4:
        case ELEMENT_TYPE_U4:
        case ELEMENT_TYPE_I8:
        case ELEMENT_TYPE_U8:
        case ELEMENT_TYPE_I:
        case ELEMENT_TYPE_U: return v == 0;
        case ELEMENT_TYPE_R4: {
            float f;
            uint32_t pat = uint32_t(v);
            std::memcpy(&f, &pat, 4);
            return f == 0.0f || std::isnan(f);
        }
        case ELEMENT_TYPE_R8: {
            double d;
            std::memcpy(&d, &v, 8);
            return d == 0.0 || std::isnan(d);
        }
        case ELEMENT_TYPE_STRING: return !strVal || size == 0 || strVal[0] == 0;
        default: return false;
    }
}

bool ElementVal::toInt64(int64_t* out) const {
    uint64_t v = bits();
    switch (elemTy) {
        case ELEMENT_TYPE_BOOLEAN:
        case ELEMENT_TYPE_I1: *out = int8_t(v); return true;
        case ELEMENT_TYPE_I2: *out = int16_t(v); return true;
        case ELEMENT_TYPE_I4:
        case ELEMENT_TYPE_I: *out = size >= 8 ? int64_t(v) : int64_t(int32_t(v)); return true;
        case ELEMENT_TYPE_CHAR:
        case ELEMENT_TYPE_U2: *out = int64_t(v & 0xFFFF); return true;
        case ELEMENT_TYPE_U1: *out = int64_t(v & 0xFF); return true;
        case ELEMENT_TYPE_U4:
        case ELEMENT_TYPE_U: *out = size >= 8 ? int64_t(v) : int64_t(v & 0xFFFFFFFFu); return true;
        case ELEMENT_TYPE_I8:
        case ELEMENT_TYPE_U8: *out = int64_t(v); return true;
        default: return false;
    }
}
