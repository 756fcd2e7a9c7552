#include "IlText.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "ClrMetaNames.h"
#include "ClrSigBytes.h"
#include "Utf16Text.h"

namespace rellisten {

namespace {

constexpr const char* ilTextEndedMarker = " <SIG ENDED PREMATURELY>";
constexpr size_t ilTextMaxSuffix = 1024;
constexpr int ilTextMaxDepth = 64;
constexpr uint32_t ilTextMemberRefTable = 0x0A000000;
constexpr uint32_t ilTextMaxUserStringUnits = 255;

const char* ilTextBasicName(uint8_t et) {
    switch (et) {
        case 0x01: return "void";
        case 0x02: return "bool";
        case 0x03: return "char";
        case 0x04: return "int8";
        case 0x05: return "unsigned int8";
        case 0x06: return "int16";
        case 0x07: return "unsigned int16";
        case 0x08: return "int32";
        case 0x09: return "unsigned int32";
        case 0x0A: return "int64";
        case 0x0B: return "unsigned int64";
        case 0x0C: return "float32";
        case 0x0D: return "float64";
        case 0x0E: return "string";
        case 0x16: return "typedref";
        case 0x18: return "native int";
        case 0x19: return "native unsigned int";
        case 0x1C: return "object";
        default: return nullptr;
    }
}

void ilTextMarkEnded(IlSigText& out) {
    if (!out.ended) out.text += ilTextEndedMarker;
    out.ended = true;
}

const uint8_t* ilTextArrayBounds(const uint8_t* p, const uint8_t* end, IlSigText& out) {
    uint32_t rank;
    if (!sigReadCompressed(p, end, rank)) {
        ilTextMarkEnded(out);
        return end;
    }
    if (rank == 0) {
        out.text += "[BAD: RANK == 0!]";
        return p;
    }
    // Sizes and lower bounds, each list at most one per dimension.
    uint32_t nSizes = 0, nLow = 0;
    uint32_t sizes[64] = {};
    int32_t lows[64] = {};
    bool ok = sigReadCompressed(p, end, nSizes);
    for (uint32_t i = 0; ok && i < nSizes; ++i) {
        uint32_t v;
        ok = sigReadCompressed(p, end, v);
        if (i < 64) sizes[i] = v;
    }
    ok = ok && sigReadCompressed(p, end, nLow);
    for (uint32_t i = 0; ok && i < nLow; ++i) {
        int32_t v;
        ok = sigReadCompressedSigned(p, end, v);
        if (i < 64) lows[i] = v;
    }
    if (!ok) {
        ilTextMarkEnded(out);
        return end;
    }
    nSizes = std::min({nSizes, rank, 64u});
    nLow = std::min({nLow, rank, 64u});
    out.text += '[';
    if (rank == 1 && nSizes == 0 && nLow == 0) {
        out.text += "...";
    } else {
        char num[40];
        for (uint32_t i = 0; i < rank && i < 64; ++i) {
            if (i > 0) out.text += ',';
            bool hasSize = i < nSizes, hasLow = i < nLow;
            if (hasLow && lows[i] == 0 && hasSize) {
                std::snprintf(num, sizeof num, "%d", int(sizes[i]));
                out.text += num;
            } else if (!hasLow && hasSize) {
                std::snprintf(num, sizeof num, "%d", int(sizes[i]));
                out.text += num;
            } else if (hasLow) {
                std::snprintf(num, sizeof num, "%d...", int(lows[i]));
                out.text += num;
                if (hasSize) {
                    std::snprintf(num, sizeof num, "%d", int(lows[i] + int32_t(sizes[i]) - 1));
                    out.text += num;
                }
            }
        }
    }
    out.text += ']';
    return p;
}

}  // namespace

namespace {
const uint8_t* printTypeNested(const uint8_t* sig, const uint8_t* end, IlSigText& out);
}  // namespace

std::string escapeStr(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '\a': out += "\\a"; break;
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\v': out += "\\v"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            case '"': out += "\\\""; break;
            case '\'': out += "\\'"; break;
            case '\\': out += "\\\\"; break;
            default: out += c; break;
        }
    }
    return out;
}

void printToken(IlSigText& out, uint32_t token) {
    uint32_t table = token & 0xFF000000u;
    uint32_t row = token & 0x00FFFFFFu;
    char num[32];
    if (++out.depth > ilTextMaxDepth) {
        --out.depth;
        return;
    }
    if (table == 0x02000000 || table == 0x01000000) {
        uint32_t enclosing = 0;
        if (table == 0x02000000 && out.import && out.import->enclosingClass(token, enclosing) && enclosing != 0 &&
            enclosing != token) {
            printToken(out, enclosing);
            out.text += '/';
        }
        std::snprintf(num, sizeof num, "$%s$%X", table == 0x02000000 ? "TD" : "TR", unsigned(row));
        out.text += num;
    } else if (table == 0x1B000000) {
        const uint8_t* sig = nullptr;
        uint32_t len = 0;
        if (out.import && out.import->typeSpecSig(token, sig, len) && sig) printType(sig, sig + len, out);
    } else if (table == 0x1A000000) {
        std::string name;
        if (out.import && out.import->moduleRefName(token, name) && !name.empty())
            out.text += "[.module " + escapeStr(name) + "]";
    } else if (table == 0x20000000) {
        out.text += "[Assembly]";
    }
    --out.depth;
}

const uint8_t* printType(const uint8_t* sig, const uint8_t* end, IlSigText& out) {
    // Types nest a few levels in any real signature; deeper nesting ends the text, not the stack.
    if (out.depth >= ilTextMaxDepth) {
        ilTextMarkEnded(out);
        return end;
    }
    ++out.depth;
    const uint8_t* after = printTypeNested(sig, end, out);
    --out.depth;
    return after;
}

namespace {

const uint8_t* printTypeNested(const uint8_t* sig, const uint8_t* end, IlSigText& out) {
    // Modifiers wait in a suffix written after the type they modify.
    std::string suffix;
    const uint8_t* p = sig;
    auto prefixSuffix = [&](const std::string& s) {
        if (suffix.size() + s.size() <= ilTextMaxSuffix) suffix = s + suffix;
    };
    for (;;) {
        if (p >= end) {
            ilTextMarkEnded(out);
            out.text += suffix;
            return end;
        }
        uint8_t et = *p++;
        if (et == 0x0F) {
            prefixSuffix("*");
        } else if (et == 0x10) {
            prefixSuffix("&");
        } else if (et == 0x45) {
            prefixSuffix(" pinned");
        } else if (et == 0x1D) {
            if (suffix.size() + 2 <= ilTextMaxSuffix) suffix += "[]";
        } else if (et == 0x1F || et == 0x20) {
            uint32_t token;
            if (!sigReadTypeToken(p, end, token)) {
                ilTextMarkEnded(out);
                out.text += suffix;
                return end;
            }
            IlSigText mod;
            mod.import = out.import;
            mod.depth = out.depth;
            printToken(mod, token);
            prefixSuffix((et == 0x1F ? " modreq(" : " modopt(") + mod.text + ")");
        } else {
            --p;
            break;
        }
    }
    uint8_t et = *p++;
    if (const char* name = ilTextBasicName(et)) {
        out.text += name;
    } else if (et == 0x11 || et == 0x12) {
        uint32_t token;
        if (!sigReadTypeToken(p, end, token)) {
            ilTextMarkEnded(out);
            p = end;
        } else {
            out.text += et == 0x11 ? "valuetype " : "class ";
            printToken(out, token);
        }
    } else if (et == 0x14) {
        p = printType(p, end, out);
        if (!out.ended) p = ilTextArrayBounds(p, end, out);
    } else if (et == 0x1B) {
        out.text += "method ";
        p = printMethodSig(p, end, "*", out);
    } else if (et != 0x00) {
        char num[40];
        std::snprintf(num, sizeof num, "/* UNKNOWN TYPE (0x%X)*/", unsigned(et));
        out.text += num;
    }
    out.text += suffix;
    return p;
}

}  // namespace

const uint8_t* printMethodSig(const uint8_t* sig, const uint8_t* end, const char* name, IlSigText& out) {
    const uint8_t* p = sig;
    uint32_t conv;
    if (!sigReadCompressed(p, end, conv)) {
        ilTextMarkEnded(out);
        return end;
    }
    bool named = name && *name;
    if ((conv & 0x0F) == 6) {  // a field
        p = printType(p, end, out);
        if (named) out.text += std::string(" ") + name;
        return p;
    }
    if (conv & 0x40) out.text += "explicit ";
    if (conv & 0x20) out.text += "instance ";
    static const char* const conventions[] = {
        "", "unmanaged cdecl ", "unmanaged stdcall ", "unmanaged thiscall ", "unmanaged fastcall ", "vararg ", "", ""};
    out.text += conventions[conv & 7];
    uint32_t n = 0;
    // A generic method's count of type parameters comes before its parameter count.
    if ((conv & 0x10) && !sigReadCompressed(p, end, n)) {
        ilTextMarkEnded(out);
        return end;
    }
    if (!sigReadCompressed(p, end, n)) {
        ilTextMarkEnded(out);
        return end;
    }
    p = printType(p, end, out);
    if (named) out.text += std::string(" ") + name;
    out.text += '(';
    bool first = true;
    while (p < end && !out.ended) {
        if (*p == 0x41) {
            if (!first) out.text += ',';
            out.text += "...";
            ++p;
        } else if (n > 0) {
            if (!first) out.text += ',';
            p = printType(p, end, out);
            --n;
        } else {
            break;
        }
        first = false;
    }
    if (n > 0) ilTextMarkEnded(out);
    out.text += ')';
    return p;
}

void instrText(const IlOperand& operand, const IlCursor& cursor, char* buffer, size_t size, ClrMetaNames* import) {
    if (size == 0) return;
    const ILInstrDescr* d = cursor.descr;
    char head[64];
    std::snprintf(head, sizeof head, "IL_%04X:\t%s ", unsigned(cursor.instrStart - cursor.codeStart),
                  d ? d->name : "unused");
    IlSigText out;
    out.import = import;
    out.text = head;
    static const char* const kindTexts[] = {
        "", "InlineVar", "InlineI",   "InlineR",   "InlineBrTarget", "InlineI8",  "", "InlineField", "InlineType",
        "", "InlineSig", "InlineRVA", "InlineTok", "InlineSwitch",   "InlinePhi", ""};
    int kind = d ? (d->argKind & 0x0F) : InlineNone;
    uint32_t token = uint32_t(operand.i4);
    if (operand.kind == IlOperand::None && kind != InlineNone) {
        // The operand runs past the code: the mnemonic ends the line.
    } else if (kind == InlineMethod) {
        out.text += "<InlineMethod>";
        std::string name;
        const uint8_t* sig = nullptr;
        uint32_t sigLen = 0;
        if ((token & 0xFF000000u) == ilTextMemberRefTable && import &&
            import->memberRefProps(token, name, sig, sigLen) && sig)
            printMethodSig(sig, sig + sigLen, name.c_str(), out);
    } else if (kind == InlineString) {
        char num[32];
        std::snprintf(num, sizeof num, "InlineString(0x%x) ", unsigned(token));
        out.text += num;
        std::u16string units;
        std::string utf8;
        if (import && import->userString(token, units, ilTextMaxUserStringUnits + 1)) {
            if (units.size() > ilTextMaxUserStringUnits) units.resize(ilTextMaxUserStringUnits);
            appendUtf16AsUtf8(utf8, units.data(), units.size());
        }
        out.text += '"' + escapeStr(utf8) + "\" ";
    } else {
        out.text += kindTexts[kind];
    }
    size_t n = std::min(out.text.size(), size - 1);
    std::memcpy(buffer, out.text.data(), n);
    buffer[n] = 0;
}

}  // namespace rellisten
