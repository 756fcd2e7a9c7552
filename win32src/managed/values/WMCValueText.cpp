// The text of a single value: its error, its element value, null, or by its type the class rules
// (enumerations, the Ostrel currency and string records, other references), objects and arrays.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "DbkAssert.h"
#include "DbkTrace.h"
#include "DbkTypes.h"
#include "ElementTypes.h"
#include "ElementVal.h"
#include "ExprEng.h"
#include "KernelResStrings.h"
#include "SigFormat.h"
#include "TextConversions.h"
#include "WMCAggrVal.h"
#include "WMCCallVals.h"
#include "WMCClass.h"
#include "WMCEvaluator.h"
#include "WMCMemberLookup.h"
#include "WMCModule.h"
#include "WMCPCntrl.h"
#include "WMCPCntrlReply.h"
#include "WMCScopeLookup.h"
#include "WMCSingleVals.h"
#include "WMCTextBuf.h"
#include "WMCVal.h"

namespace {

// These are metadata field attribute bits, tested against word 0 of a field record. Attributes
// 0x606 contain the special-name bit, as value__ has it; 0x8056 contains both the static and the
// literal bit, as an enumeration's named constants do.
constexpr uint32_t valueTextSpecialName = 0x200;
constexpr uint32_t valueTextStatic = 0x10;
constexpr uint32_t valueTextLiteral = 0x40;

// A name block of a reply as text: up to its first 0 or its size.
bool valueTextBlockIs(const PcBlock& b, const char* text) {
    if (b.size <= 0 || !b.data) return false;
    // The block need not end in a 0, so the search stops at its size. Comparing lengths first
    // keeps a mere prefix from matching and memcmp inside the block.
    size_t n = strnlen(static_cast<const char*>(b.data), size_t(b.size));
    return n == std::strlen(text) && std::memcmp(b.data, text, n) == 0;
}

std::vector<char> valueTextBlockName(const PcBlock& b) {
    size_t n = b.size > 0 && b.data ? strnlen(static_cast<const char*>(b.data), size_t(b.size)) : 0;
    // The extra byte ends the name for the %s formats; an empty or missing block gives an empty
    // string.
    std::vector<char> name(n + 1, '\0');
    if (n) std::memcpy(name.data(), b.data, n);
    return name;
}

// The first up to four bytes, little-endian, unsigned.
uint32_t valueTextLE(const void* data, int32_t n) {
    const auto* p = static_cast<const uint8_t*>(data);
    uint32_t v = 0;
    // The bytes 34 12 give 0x1234. Nothing is sign-extended: a one-byte -1 gives 255, so values
    // and literals are compared as bit patterns.
    for (int32_t i = 0; i < n && i < 4; ++i) v |= uint32_t(p[i]) << (8 * i);
    return v;
}

// The enumeration rule: the value's "value__" field read through an aggregate over the value.
void enumText(SingleVal& v, WMCClass* cls, WMCClassReply* info, bool asChar, WMCTextBuf& out, bool trace) {
    AggrVal aggr(v.evaluator, wmcValOriginField, &v);
    if (!aggr.getValue()) {
        out.set(kernelResString(wmcValEnumValueRes));
        return;
    }
    for (const WMCFieldRec& f : info->fields) {
        if (trace && dbkDebugEnabled) {
            std::vector<char> name = valueTextBlockName(f.name);
            dbkOds("SingleVal enum: field %s, attr 0x%x, litLen %d litVal 0x%x", name.data(), unsigned(f.w[0]),
                   int(f.constant.size), unsigned(f.constant.data ? valueTextLE(f.constant.data, f.constant.size) : 0));
        }
        // Only the instance field that holds the number passes; the literals are skipped. If no
        // field passes, the buffer keeps its unknown text and classRulesText supplies a reference
        // text instead.
        if (!(f.w[0] & valueTextSpecialName) || !valueTextBlockIs(f.name, "value__")) continue;
        WMCPCntrl* client = v.pcntrl();
        WMCValueReply* reply =
            client
                ? client->classGetFieldVal(
                      v.kernelProcId(), cls->module ? cls->module->moduleId : 0, uint32_t(aggr.aggrId), cls->token,
                      f.token, f.sig.size > 0 && f.sig.data ? *static_cast<const uint8_t*>(f.sig.data) : 0, f.w[0], 0)
                : nullptr;
        // The server could not read the field (the runtime refused it, or the server is gone):
        // the enumeration's value is unavailable, as when its aggregate cannot be had.
        if (!reply || !reply->rc.isOk()) {
            if (dbkDebugEnabled) dbkOds("SingleVal enum: value__ not read");
            out.set(kernelResString(wmcValEnumValueRes));
        } else {
            // valueStrEnum reads the number from the value's own bytes, so the reply has to be
            // stored in v first.
            v.setFromReply(*reply);
            v.valueStrEnum(cls, v.strBuf, v.strBufSize, asChar);
        }
        delete reply;
        return;
    }
}

// The single value of a named field of the value's class, read through an aggregate over the value.
// Null when the field is missing.
FieldVal* fieldOfValue(SingleVal& v, WMCClass* cls, const AggrVal& aggr, const char* name) {
    const WMCFieldRec* rec = nullptr;
    WMCClass* owner = nullptr;
    int32_t ix = 0;
    if (!findField(cls, name, &rec, &owner, &ix)) return nullptr;
    // The caller deletes the field, which is built on the aggregate; both callers keep the
    // aggregate alive until then. A failed fetch still returns the field, so callers test what it
    // holds.
    auto* f = new FieldVal(v.evaluator, owner, ix, rec, &aggr);
    f->getValue();
    return f;
}

void currencyText(SingleVal& v, WMCClass* cls, WMCTextBuf& out) {
    AggrVal aggr(v.evaluator, wmcValOriginField, &v);
    if (!aggr.getValue()) {
        out.set(kernelResString(wmcValNoCurrencyValueRes));
        return;
    }
    FieldVal* f = fieldOfValue(v, cls, aggr, "FValue");
    // A count of 123400 shows as 12.3400. Without the field or its element value nothing is
    // written, and classRulesText falls back to a reference text.
    if (f && f->elementVal) formatCurrency(f->elementVal, v.strBuf, v.strBufSize);
    delete f;
}

// Tries the enumeration, currency and string rules in turn. They share the value's buffer, and
// whether one of them wrote to it is judged by the text found there afterwards.
void classRulesText(SingleVal& v, const uint8_t* ty, int32_t tyLen, WMCTextBuf& out, bool trace) {
    WMCClass* cls = classFromSig(v.evaluator, ty, ty + tyLen, v.sigFormat->module());
    if (cls) {
        WMCClassReply* info = cls->classInfo();
        bool asChar = cls->name() && std::strcmp(cls->name(), "AnsiChar") == 0;
        const char* q = info ? cls->qualName() : nullptr;
        if (info && info->className && std::strcmp(info->className, "System.Enum") == 0) {
            enumText(v, cls, info, asChar, out, trace);
        } else if (q && std::strcmp(q, "Tovrandel.Ostrel.Currency") == 0) {
            currencyText(v, cls, out);
        } else if (q && (std::strcmp(q, "Tovrandel.Ostrel.ShortString") == 0 ||
                         std::strcmp(q, "Tovrandel.Ostrel.AnsiString") == 0)) {
            wmcOstrelStringText(v, cls, std::strcmp(q, "Tovrandel.Ostrel.ShortString") == 0, v.strBuf, v.strBufSize);
        }
    }
    // The unknown text that valueStr put in beforehand serves as the mark that no rule has
    // written. A rule that fails with its own message has replaced it, so that message stands.
    if (std::strcmp(v.strBuf, wmcValUnknownText) != 0) return;
    if (v.valClass) {
        out.set("");
        out.addf("%s&", v.valClass->name());
    } else {
        out.set(kernelResString(wmcValReferenceValueRes));
    }
}

}  // namespace

void wmcOstrelStringText(SingleVal& v, WMCClass* cls, bool isShort, char* buf, int32_t size) {
    WMCTextBuf out(buf, size);
    // The failure text goes in first, so the early return and a field that is missing or not an
    // array need no handling of their own.
    out.set(kernelResString(wmcValNoStringValueRes));
    AggrVal aggr(v.evaluator, wmcValOriginField, &v);
    if (!aggr.getValue()) return;
    FieldVal* f = fieldOfValue(v, cls, aggr, "Data");
    const uint8_t* ty = f ? f->typeSig() : nullptr;
    if (ty && isArrayType(ty[0])) {
        ArrayVal av(v.evaluator, f);
        if (av.getValue()) av.getDims();
        // The runtime answers another rank than the declared one-dimensional array's: no text.
        if (av.aggrId >= 1 && av.dims && av.rank != 1 && dbkDebugEnabled)
            dbkOds("string data of rank %d", int(av.rank));
        if (av.aggrId >= 1 && av.dims && av.rank == 1) {
            int32_t length = 0;
            if (isShort) {
                ArrayItemVal first(v.evaluator, nullptr, &av);
                // Element 0 of a short string is its length byte. It is taken as unsigned, so 200
                // stays 200 and does not turn negative.
                if (first.getValue() && first.valBytes) length = uint8_t(first.valBytes[0]);
            } else {
                length = av.nElem;
            }
            if (dbkDebugEnabled) dbkOds("byteArray strLen %d", int(length));
            out.set("\"\"");
            std::vector<uint32_t> ix(size_t(av.rank > 0 ? av.rank : 1), 0);
            // A short string's characters start at index 1, after the length byte; an ANSI
            // string's start at index 0.
            ix[0] = isShort ? 1 : 0;
            WMCPCntrl* client = v.pcntrl();
            WMCValueReply* reply =
                client ? client->arrayGetVal(v.kernelProcId(), uint32_t(av.aggrId), av.rank, ix.data(),
                                             wmcValByteRunElemTy, 0, uint32_t(isShort ? length + 1 : length))
                       : nullptr;
            if (wmcReplyOk(reply)) {
                // A reply of kind OK can still carry a message, which is then shown in place of
                // the text.
                if (reply->msg && reply->msg[0]) {
                    if (dbkDebugEnabled) dbkOds("valReply error %s", reply->msg);
                    out.set(reply->msg);
                } else {
                    quotedReplyText(*reply, buf, size);
                }
            }
            delete reply;
        }
    }
    // The array value built on this field has gone out of scope by now, so the field can be
    // deleted.
    delete f;
}

uint32_t optionsStrToDisplayFlags(const char* options) {
    if (dbkDebugEnabled) dbkOds("optionsStrToDisplayFlags(\"%s\")", options ? options : "");
    uint32_t flags = 0;
    // Letters add up, so "xc" sets both the hex and the character flag; letters without a case
    // here are ignored.
    for (const char* c = options; c && *c; ++c) {
        switch (*c) {
            case 'C':
            case 'c': flags |= IDF_AS_CHAR; break;
            case 'D':
            case 'd': flags |= IDF_INT_DECIMAL; break;
            case 'H':
            case 'h':
            case 'X':
            case 'x': flags |= IDF_INT_HEX; break;
            default: break;
        }
    }
    return flags;
}

// The first source that applies wins: stored error, element value, null, then the rules for the
// type. If none applies, the unknown text remains.
const char* SingleVal::valueStr(int32_t minSize, bool trace) {
    if (strBufSize < wmcValMinTextSize) strBufSize = wmcValMinTextSize;
    if (strBufSize < minSize) {
        // The old text is not needed, so the buffer is freed, not resized. This is why an earlier
        // returned pointer must not be used after another call.
        std::free(strBuf);
        strBuf = nullptr;
        strBufSize = minSize;
    }
    if (!strBuf) strBuf = static_cast<char*>(std::malloc(size_t(strBufSize)));
    if (!strBuf) {
        // With the size back at 0, the next call starts afresh and tries to allocate again.
        strBufSize = 0;
        return wmcValUnknownText;
    }
    WMCTextBuf out(strBuf, strBufSize);
    // classRulesText compares the buffer with this text, so it must be set before any rule runs.
    out.set(wmcValUnknownText);
    const uint8_t* raw = sigFormat ? sigFormat->sig() : nullptr;
    if (valErrStr[0]) {
        out.set(valErrStr);
    } else if (elementVal) {
        ExprEng* eng = exprEng();
        elementVal->valueStr(strBuf, int(strBufSize), optionsStrToDisplayFlags(eng ? eng->optStr : nullptr));
    } else if (raw && sigFormat->sigSize() == 1 && raw[0] == 0) {
        out.set("null");
    } else if (const uint8_t* ty = typeSig()) {
        if (isClassType(ty[0]) || isGenericInstType(ty[0])) {
            classRulesText(*this, ty, typeSigLen(), out, trace);
        } else if (isObjectType(ty[0])) {
            // A run-time element type marks a boxed value and is tested before the class, so a
            // boxed value is not shown by its class name.
            if (valElemTy != 0) {
                out.set(kernelResString(wmcValBoxedValueRes));
            } else if (valClass) {
                out.set("");
                out.addf("%s&", valClass->name());
            } else {
                out.set(kernelResString(wmcValObjectReferenceRes));
            }
        } else if (isArrayType(ty[0])) {
            bool shown = false;
            if (WMCClass* setClass = arrayIsSetOf())
                shown = valueStrSetOf(setClass, strBuf, strBufSize);
            else if (arrayIsByteStr())
                shown = valueStrByteStr(strBuf, strBufSize);
            // This covers both an ordinary array and a set or short string whose bytes could not
            // be had.
            if (!shown) out.set(kernelResString(wmcValArrayReferenceRes));
        }
    }
    if (trace && dbkDebugEnabled) dbkOds("SingleVal::valueStr() -> %s", strBuf);
    return strBuf;
}

const char* FuncVal::valueStr(int32_t minSize, bool trace) {
    // The base is told not to trace, so the text is traced once, below. A void function skips the
    // base and with it any stored error.
    const char* text = isVoid ? "void" : SingleVal::valueStr(minSize, false);
    if (trace && dbkDebugEnabled) dbkOds("FuncVal::valueStr() -> %s", text);
    return text;
}

void SingleVal::valueStrEnum(WMCClass* cls, char* buf, int32_t size, bool asChar) {
    WMCTextBuf out(buf, size);
    uint32_t v = valBytes && nValBytes > 0 ? valueTextLE(valBytes, nValBytes) : 0;
    if (asChar) {
        // Only the low byte is shown as a character, while the hex number shows the whole value:
        // 0x41 gives 'A'(0x41).
        char ch[2] = {char(v & 0xFF), '\0'};
        char* u = ansiToUtf8(ch);
        out.addf("'%s'(0x%x)", u ? u : "", unsigned(v));
        freeText(u);
    } else if (WMCClassReply* info = cls ? cls->classInfo() : nullptr) {
        uint32_t rest = v;
        bool first = true, exact = false;
        for (const WMCFieldRec& f : info->fields) {
            bool literal = (f.w[0] & valueTextStatic) && (f.w[0] & valueTextLiteral);
            if (!literal || f.constant.size <= 0 || !f.constant.data) continue;
            uint32_t c = valueTextLE(f.constant.data, f.constant.size);
            std::vector<char> name = valueTextBlockName(f.name);
            if (c == v) {
                // An exact match discards the parts collected so far: for 3 with literals 1, 2 and
                // 3 in that order, only the literal 3 is shown.
                out.set("");
                out.addf("%d(0x%x) '%s'", int(v), unsigned(v), name.data());
                exact = true;
                break;
            }
            // A literal counts only if all its bits are still unnamed. For 3, Read (1) leaves 2,
            // which Write (2) then takes. Zero is excluded because it would match every value.
            if (c != 0 && (c & rest) == c) {
                if (!first) out.add(" | ");
                out.addf("%d(0x%x) '%s'", int(c), unsigned(c), name.data());
                rest &= ~c;
                first = false;
            }
        }
        // No literal matched at all, so the bare number is shown: 8 with literals 1 and 2 gives
        // 8(0x8).
        if (!exact && first) out.addf("%d(0x%x)", int(v), unsigned(v));
    }
    if (dbkDebugEnabled) dbkOds("SingleVal::valueStrEnum class %s -> %s", cls ? cls->name() : "", out.text());
}
