#include "SigFormat.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ClrMetaNames.h"
#include "ClrSigBytes.h"
#include "KernelResStrings.h"

namespace rellisten {

namespace {

constexpr unsigned sigFormatUnknownTypeMsg = 0x817;
constexpr unsigned sigFormatUnknownByteMsg = 0x818;
constexpr size_t sigFormatTextStep = 256;
constexpr uint8_t sigFormatGenericConv = 0x10;
constexpr int sigFormatMaxDepth = 64;

const char* const sigFormatBasicNames[] = {"Void",  "Boolean", "Char",  "SByte",  "Byte",   "Int16",  "UInt16",
                                           "Int32", "UInt32",  "Int64", "UInt64", "Single", "Double", "String"};

}  // namespace

SigFormat::SigFormat(int kind, ClrMetaNames* import, const uint8_t* sig, uint32_t sigLen, const char* name)
    : _kind(kind), _import(import), _sig(sig), _sigLen(sig ? sigLen : 0) {
    _text = static_cast<char*>(std::malloc(sigFormatTextStep));
    if (_text) {
        _textCap = sigFormatTextStep;
        _text[0] = 0;
    }
    if (_kind == SingleType) {
        printType(0);
        return;
    }
    if (_kind == Locals) {
        if (name) append(name);
        append(" lvars(");
    }
    printList(name);
    append(")");
}

SigFormat::~SigFormat() { std::free(_text); }

bool SigFormat::paramSig(int index, const uint8_t** typeBytes, uint32_t* typeLen) const {
    if (count < 1 || index < 0 || index >= count) return false;
    // A signature that ends early holds fewer types than it announces.
    if (size_t(index) >= _typeIndices.size()) return false;
    *typeBytes = _sig + _typeIndices[size_t(index)].offset;
    *typeLen = _typeIndices[size_t(index)].length;
    return true;
}

size_t SigFormat::append(const char* s) {
    if (!_text) return 0;
    size_t n = std::strlen(s);
    if (_textLen + n + 1 > _textCap) {
        size_t grow = n + 1 > sigFormatTextStep ? n + 1 : sigFormatTextStep;
        char* bigger = static_cast<char*>(std::realloc(_text, _textCap + grow));
        if (!bigger) return 0;
        _text = bigger;
        _textCap += grow;
    }
    std::memcpy(_text + _textLen, s, n + 1);
    _textLen += n;
    return n;
}

void SigFormat::appendUnknownType() { append(kernelResString(sigFormatUnknownTypeMsg)); }

void SigFormat::printList(const char* name) {
    const uint8_t* end = _sig + _sigLen;
    const uint8_t* p = _sig;
    uint32_t n = 0;
    if (p < end) _callConv = *p++;
    // A generic method's count of type parameters comes before its parameter count.
    if ((_callConv & sigFormatGenericConv) && _kind == Method) {
        uint32_t genericCount;
        sigReadCompressed(p, end, genericCount);
    }
    if (!sigReadCompressed(p, end, n)) n = 0;
    count = int(n & 0x7FFFFFFF);
    // Each type takes a byte at least: room for more than the bytes left is never used.
    _typeIndices.reserve(std::min<size_t>(n, size_t(end - p)));
    uint32_t at = uint32_t(p - _sig);
    if (_kind == Method) {
        at += printType(at);
        append(" ");
        append(name ? name : " ");
        append("(");
    }
    for (uint32_t i = 0; i < n; ++i) {
        if (i > 0) append(", ");
        if (at >= _sigLen) {
            appendUnknownType();  // the signature ends before this type
            break;
        }
        if (_kind == Locals) {
            if (at < _sigLen && _sig[at] == 0x45) ++at;  // pinned
            if (at < _sigLen && _sig[at] == 0x10) ++at;  // by reference
        }
        uint32_t len = printType(at);
        _typeIndices.push_back({at, len});
        at += len;
    }
}

uint32_t SigFormat::printType(uint32_t at) {
    if (at >= _sigLen) {
        appendUnknownType();
        return 0;
    }
    // Types nest a few levels in any real signature; deeper nesting ends the text, not the stack.
    if (_depth >= sigFormatMaxDepth) {
        appendUnknownType();
        return _sigLen - at;
    }
    ++_depth;
    uint32_t n = printTypeBody(at);
    --_depth;
    return n;
}

uint32_t SigFormat::printTypeBody(uint32_t at) {
    const uint8_t* end = _sig + _sigLen;
    const uint8_t* p = _sig + at;
    uint8_t et = *p++;
    char num[48];
    auto consumed = [&] { return uint32_t(p - (_sig + at)); };
    auto appendTokenName = [&](uint32_t token) {
        std::string name;
        if (_import && _import->nameFromToken(token, name))
            append(name.c_str());
        else
            appendUnknownType();
    };
    switch (et) {
        case 0x01:
        case 0x02:
        case 0x03:
        case 0x04:
        case 0x05:
        case 0x06:
        case 0x07:
        case 0x08:
        case 0x09:
        case 0x0A:
        case 0x0B:
        case 0x0C:
        case 0x0D:
        case 0x0E: append(sigFormatBasicNames[et - 1]); break;
        case 0x16: append("TypedReference"); break;
        case 0x18: append("Int"); break;
        case 0x19: append("UInt"); break;
        case 0x1C: append("Object"); break;
        case 0x0F:
            p += printType(consumed() + at);
            append("*");
            break;
        case 0x10:
            p += printType(consumed() + at);
            append(" ByRef");
            break;
        case 0x1D:
            p += printType(consumed() + at);
            append("[]");
            break;
        case 0x11:
        case 0x12: {
            uint32_t token;
            if (sigReadTypeToken(p, end, token))
                appendTokenName(token);
            else {
                appendUnknownType();
                p = end;
            }
            break;
        }
        case 0x13: {
            uint32_t v = 0;
            if (!sigReadCompressed(p, end, v)) p = end;
            std::snprintf(num, sizeof num, "VAR %d", int(v));
            append(num);
            break;
        }
        case 0x14: {
            p += printType(consumed() + at);
            uint32_t rank = 0, nSizes = 0, nLow = 0, v;
            int32_t sv;
            append("[");
            if (sigReadCompressed(p, end, rank) && rank > 0 && sigReadCompressed(p, end, nSizes)) {
                for (uint32_t i = 0; i < nSizes && sigReadCompressed(p, end, v); ++i)
                    if (i > 0) append(",");
                if (sigReadCompressed(p, end, nLow))
                    for (uint32_t i = 0; i < nLow && sigReadCompressedSigned(p, end, sv); ++i) {}
            }
            append("]");
            break;
        }
        case 0x15: {
            p += printType(consumed() + at);
            append("<");
            uint32_t n = 0;
            if (sigReadCompressed(p, end, n))
                for (uint32_t i = 0; i < n; ++i) {
                    if (p >= end) {
                        appendUnknownType();
                        break;
                    }
                    p += printType(consumed() + at);
                }
            append(">");
            break;
        }
        case 0x1F:
        case 0x20: {
            append(et == 0x1F ? "CMOD_REQD(" : "CMOD_OPT(");
            uint32_t token;
            if (sigReadTypeToken(p, end, token)) {
                std::snprintf(num, sizeof num, "0x%x->", unsigned(token));
                append(num);
                appendTokenName(token);
            } else {
                appendUnknownType();
                p = end;
            }
            append(")");
            p += printType(consumed() + at);
            break;
        }
        case 0x40: p += printType(consumed() + at); break;
        case 0x41: break;
        case 0x45:
            append("pinned");
            p += printType(consumed() + at);
            break;
        default:
            std::snprintf(num, sizeof num, kernelResString(sigFormatUnknownByteMsg), unsigned(et));
            append(num);
            break;
    }
    return consumed();
}

}  // namespace rellisten
