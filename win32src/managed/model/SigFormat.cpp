#include "SigFormat.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "DbkAssert.h"
#include "DbkTrace.h"
#include "KernelResStrings.h"
#include "WMCClass.h"
#include "WMCScopeLookup.h"

namespace {

constexpr int32_t sigFormatGrowStep = 256;
constexpr unsigned sigFormatUnknownTypeRes = 2071;
constexpr unsigned sigFormatUnknownClassRes = 2091;
// Nesting beyond this ends the text instead of the stack: a blob of pointer bytes would otherwise
// recurse once per byte.
constexpr int32_t sigFormatMaxNesting = 64;
constexpr uint32_t sigFormatTokenTables[4] = {0x02000000u, 0x01000000u, 0x1B000000u, 0x72000000u};

const char* sigFormatPrimitiveName(uint8_t element) {
    switch (element) {
        case 0x01: return "Void";
        case 0x02: return "Boolean";
        case 0x03: return "Char";
        case 0x04: return "SByte";
        case 0x05: return "Byte";
        case 0x06: return "Int16";
        case 0x07: return "UInt16";
        case 0x08: return "Int32";
        case 0x09: return "UInt32";
        case 0x0A: return "Int64";
        case 0x0B: return "UInt64";
        case 0x0C: return "Single";
        case 0x0D: return "Double";
        case 0x0E: return "String";
        case 0x16: return "TypedReference";
        case 0x18: return "Int";
        case 0x19: return "UInt";
        case 0x1C: return "Object";
        default: return nullptr;
    }
}

}  // namespace

SigFormat::SigFormat(uint32_t kind, WMCModule* module, const uint8_t* blob, uint32_t size, const char* name)
    : _kind(kind), _sigSize(blob ? size : 0), _module(module), _name(name) {
    _text = new (std::nothrow) char[sigFormatGrowStep];
    if (_text) {
        _capacity = sigFormatGrowStep;
        _text[0] = '\0';
    }
    if (_sigSize) {
        _sig = new uint8_t[_sigSize];
        memcpy(_sig, blob, _sigSize);
    }
    if (_sigSize && (_sig[0] == 0x14 || _sig[0] == 0x1D)) {
        nSubTypes = 1;
        _typeIndexCount = 1;
        _typeIndices = new TypeIndex[1]{};
    }
    formatAll();
}

SigFormat::SigFormat(const SigFormat& other)
    : haveRetTy(other.haveRetTy),
      callConv(other.callConv),
      nParams(other.nParams),
      nSubTypes(other.nSubTypes),
      rank(other.rank),
      modifierToken(other.modifierToken),
      _kind(other._kind),
      _capacity(other._capacity),
      _length(other._length),
      _sigSize(other._sigSize),
      _module(other._module),
      _name(other._name),
      _retOffset(other._retOffset),
      _retLength(other._retLength),
      _currTypeIx(other._currTypeIx),
      _depth(other._depth),
      _ended(other._ended),
      _typeIndexCount(other._typeIndexCount) {
    if (dbkDebugEnabled) dbkOds("SigFormat::SigFormat(copy ctor)");
    if (other._text) {
        _text = new char[size_t(_capacity)];
        memcpy(_text, other._text, size_t(_length) + 1);
    }
    dbkAssert(_sigSize);
    if (_sigSize) {
        _sig = new uint8_t[_sigSize];
        memcpy(_sig, other._sig, _sigSize);
    }
    if (other._typeIndices) {
        _typeIndices = new TypeIndex[size_t(_typeIndexCount)];
        memcpy(_typeIndices, other._typeIndices, sizeof(TypeIndex) * size_t(_typeIndexCount));
    }
}

SigFormat::~SigFormat() {
    delete[] _sig;
    delete[] _text;
    delete[] _typeIndices;
}

void SigFormat::subType(int32_t index, const uint8_t** bytes, uint32_t* length) const {
    if (index == -1 && haveRetTy) {
        *bytes = _sig + _retOffset;
        *length = _retLength;
        return;
    }
    if (index < 0 || index >= nSubTypes) return;
    dbkAssert(_typeIndices);
    if (!_typeIndices || index >= _typeIndexCount) return;
    *bytes = _sig + _typeIndices[index].offset;
    *length = uint32_t(_typeIndices[index].length);
}

void SigFormat::append(const char* s) {
    if (!_text) return;
    int32_t add = int32_t(strlen(s));
    if (_length + add + 1 > _capacity) {
        int32_t need = _length + add + 1;
        int32_t grown = _capacity + sigFormatGrowStep;
        if (need + sigFormatGrowStep > grown) grown = need + sigFormatGrowStep;
        char* bigger = new (std::nothrow) char[size_t(grown)];
        if (!bigger) return;
        memcpy(bigger, _text, size_t(_length) + 1);
        delete[] _text;
        _text = bigger;
        _capacity = grown;
    }
    memcpy(_text + _length, s, size_t(add) + 1);
    _length += add;
}

void SigFormat::appendSpace() { append(" "); }

void SigFormat::addTyStart(int32_t off) {
    if (_depth++ != 0) return;
    if (dbkDebugEnabled) dbkOds("addTyStart: off %d currTypeIx %d", int(off), int(_currTypeIx));
    if (_currTypeIx == -1) {
        _retOffset = off;
    } else if (_currTypeIx < nSubTypes && _currTypeIx < _typeIndexCount) {
        _typeIndices[_currTypeIx].offset = off;
    }
}

void SigFormat::addTyLen(int32_t len) {
    if (--_depth != 0) return;
    if (dbkDebugEnabled) dbkOds("addTyLen len %d currTyIx %d", int(len), int(_currTypeIx));
    if (_currTypeIx == -1) {
        _retLength = uint32_t(len);
    } else if (_currTypeIx < nSubTypes) {
        if (_currTypeIx < _typeIndexCount) _typeIndices[_currTypeIx].length = len;
        ++_currTypeIx;
    }
}

int32_t SigFormat::readCompressed(int32_t off, uint32_t* value) const {
    int32_t left = int32_t(_sigSize) - off;
    if (left <= 0) return -1;
    const uint8_t* p = _sig + off;
    if ((p[0] & 0x80) == 0) {
        *value = p[0];
        return 1;
    }
    if ((p[0] & 0xC0) == 0x80) {
        if (left < 2) return -1;
        *value = (uint32_t(p[0] & 0x3F) << 8) | p[1];
        return 2;
    }
    if ((p[0] & 0xE0) == 0xC0) {
        if (left < 4) return -1;
        *value = (uint32_t(p[0] & 0x1F) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
        return 4;
    }
    return -1;
}

int32_t SigFormat::readCompressedSigned(int32_t off, int32_t* value) const {
    uint32_t raw = 0;
    int32_t used = readCompressed(off, &raw);
    if (used < 0) return used;
    uint32_t magnitude = raw >> 1;
    if (raw & 1) magnitude |= used == 1 ? 0xFFFFFFC0u : used == 2 ? 0xFFFFE000u : 0xF0000000u;
    *value = int32_t(magnitude);
    return used;
}

int32_t SigFormat::endUnknown(int32_t off) {
    if (!_ended) append(kernelResString(sigFormatUnknownTypeRes));
    _ended = true;
    int32_t left = int32_t(_sigSize) - off;
    return left > 0 ? left : 0;
}

void SigFormat::formatAll() {
    if (_kind == 1) {
        uint32_t count = 0;
        int32_t used = _sigSize ? readCompressed(1, &count) : -1;
        if (used < 0) {
            endUnknown(0);
            return;
        }
        callConv = _sig[0];
        nParams = count;
        nSubTypes = int32_t(count);
        // Every parameter takes a byte at least: a larger count only names bytes the blob lacks.
        _typeIndexCount = int32_t(count < _sigSize ? count : _sigSize);
        delete[] _typeIndices;
        _typeIndices = _typeIndexCount ? new TypeIndex[size_t(_typeIndexCount)]{} : nullptr;
        dbkAssert(_currTypeIx == 0);
        _currTypeIx = -1;
        int32_t off = 1 + used;
        off += formatType(off);
        haveRetTy = true;
        _currTypeIx = 0;
        appendSpace();
        if (_name)
            append(_name);
        else
            appendSpace();
        append("(");
        for (uint32_t i = 0; i < count && !_ended; ++i) {
            if (i) append(", ");
            off += formatType(off);
        }
        if (_ended) return;
        if ((callConv & 0x0F) == 5) {
            if (count) append(", ");
            append("...");
        }
        append(")");
        return;
    }
    if (_kind != 0) return;
    if (!_sigSize) {
        endUnknown(0);
        return;
    }
    if (_sig[0] != 0x15) {
        formatType(0);
        return;
    }
    dbkAssert(_currTypeIx == 0);
    _currTypeIx = -1;
    int32_t off = 1;
    off += formatType(off);
    haveRetTy = true;
    _currTypeIx = 0;
    if (_ended) return;
    uint32_t count = 0;
    int32_t used = readCompressed(off, &count);
    if (used < 0) {
        endUnknown(off);
        return;
    }
    off += used;
    nSubTypes = int32_t(count);
    _typeIndexCount = int32_t(count < _sigSize ? count : _sigSize);
    _typeIndices = _typeIndexCount ? new TypeIndex[size_t(_typeIndexCount)]{} : nullptr;
    append("<");
    for (uint32_t i = 0; i < count && !_ended; ++i) {
        if (i) append(", ");
        off += formatType(off);
    }
    if (!_ended) append(">");
}

int32_t SigFormat::formatType(int32_t off) {
    if (_ended) return 0;
    if (off >= int32_t(_sigSize) || _nesting >= sigFormatMaxNesting) return endUnknown(off);
    bool recorded = off != 0;
    if (recorded) addTyStart(off);
    ++_nesting;
    int32_t used = formatElement(off);
    --_nesting;
    if (recorded) addTyLen(used);
    return used;
}

int32_t SigFormat::formatClassToken(int32_t off) {
    uint32_t coded = 0;
    int32_t used = readCompressed(off, &coded);
    if (used < 0) return endUnknown(off);
    uint32_t token = sigFormatTokenTables[coded & 3] | (coded >> 2);
    modifierToken = token;
    WMCClass* c = resolveClassToken(_module, token);
    append(c && c->name() ? c->name() : kernelResString(sigFormatUnknownClassRes));
    return used;
}

int32_t SigFormat::formatElement(int32_t off) {
    uint8_t element = _sig[off];
    if (const char* primitive = sigFormatPrimitiveName(element)) {
        append(primitive);
        return 1;
    }
    int32_t used = 1;
    switch (element) {
        case 0x0F:
            used += formatType(off + 1);
            if (!_ended) append("*");
            return used;
        case 0x10:
            used += formatType(off + 1);
            if (!_ended) append(" ByRef");
            return used;
        case 0x11:
        case 0x12: {
            uint32_t saved = modifierToken;
            used += formatClassToken(off + 1);
            modifierToken = saved;  // only a modifier's token is kept
            return used;
        }
        case 0x13: {
            uint32_t number = 0;
            int32_t n = readCompressed(off + 1, &number);
            if (n < 0) return 1 + endUnknown(off + 1);
            char buf[24];
            snprintf(buf, sizeof buf, "VAR %u", unsigned(number));
            append(buf);
            return 1 + n;
        }
        case 0x1D:
            used += formatType(off + 1);
            if (_ended) return used;
            append("[]");
            if (rank == -1) rank = 1;
            return used;
        case 0x14: {
            used += formatType(off + 1);
            if (_ended) return used;
            // Rank, the sizes and the lower bounds (signed), each count before its numbers; read
            // past, never shown.
            auto number = [&](bool isSigned, uint32_t* value) {
                int32_t bound = 0;
                int32_t n = isSigned ? readCompressedSigned(off + used, &bound) : readCompressed(off + used, value);
                if (n < 0) return false;
                used += n;
                return true;
            };
            uint32_t arrayRank = 0, numSizes = 0, numBounds = 0, ignored = 0;
            bool read = number(false, &arrayRank) && number(false, &numSizes);
            for (uint32_t i = 0; read && i < numSizes; ++i) read = number(false, &ignored);
            read = read && number(false, &numBounds);
            for (uint32_t i = 0; read && i < numBounds; ++i) read = number(true, &ignored);
            if (!read) return used + endUnknown(off + used);
            append("[");
            for (uint32_t i = 1; i < numSizes; ++i) append(",");
            append("]");
            rank = int32_t(arrayRank);
            return used;
        }
        case 0x15: {
            used += formatType(off + 1);
            if (_ended || _depth <= 0) return used;
            uint32_t count = 0;
            int32_t n = readCompressed(off + used, &count);
            if (n < 0) return used + endUnknown(off + used);
            used += n;
            append("<");
            for (uint32_t i = 0; i < count && !_ended; ++i) used += formatType(off + used);
            if (!_ended) append(">");
            return used;
        }
        case 0x1F:
        case 0x20:
            append(element == 0x1F ? "CMOD_REQD(" : "CMOD_OPT(");
            used += formatClassToken(off + 1);
            if (_ended) return used;
            append(") ");
            used += formatType(off + used);
            return used;
        case 0x45: append("pinned"); return used + formatType(off + 1);
        case 0x40: return used + formatType(off + 1);
        case 0x41: return 1;
        default: append(kernelResString(sigFormatUnknownTypeRes)); return 1;
    }
}
