// The Ostrel runtime's values that the language shows in its own way: sets and short strings
// stored as byte arrays (marked by the class of their type's custom modifier) and currency counts.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <vector>

#include "DbkAssert.h"
#include "DbkTrace.h"
#include "ElementVal.h"
#include "KernelResStrings.h"
#include "SigFormat.h"
#include "TextConversions.h"
#include "WMCAggrVal.h"
#include "WMCClass.h"
#include "WMCPCntrl.h"
#include "WMCPCntrlReply.h"
#include "WMCScopeLookup.h"
#include "WMCSingleVals.h"
#include "WMCTextBuf.h"
#include "WMCVal.h"

// Fetches the array before its dimensions, and refuses it when either is missing. The callers here
// read nElem and aggrId only after this has returned true.
bool wmcArrayReady(ArrayVal& av) {
    if (!av.getValue()) return false;
    av.getDims();
    if (!av.dims) return false;
    // The runtime answers another rank than the declared one-dimensional array's: not read.
    if (av.rank != 1) {
        if (dbkDebugEnabled) dbkOds("array of rank %d where one dimension is declared", int(av.rank));
        return false;
    }
    return true;
}

// The index list has one entry per dimension: start goes into the first and the others stay 0. The
// result is null without a client; otherwise the caller deletes the reply, whether or not it
// succeeded.
WMCValueReply* wmcArrayByteRun(ArrayVal& av, int32_t start, int32_t count) {
    std::vector<uint32_t> ix(size_t(av.rank > 0 ? av.rank : 1), 0);
    ix[0] = uint32_t(start);
    WMCPCntrl* client = av.pcntrl();
    return client ? client->arrayGetVal(av.kernelProcId(), uint32_t(av.aggrId), av.rank, ix.data(), wmcValByteRunElemTy,
                                        0, uint32_t(count))
                  : nullptr;
}

namespace {

// One character of the system code page as UTF-8.
void ostrelAddChar(WMCTextBuf& out, uint32_t code) {
    // Only the low byte counts, and the 0 after it ends the one-character string for ansiToUtf8.
    // Code 0 therefore makes an empty string.
    char ch[2] = {char(code & 0xFF), '\0'};
    char* u = ansiToUtf8(ch);
    out.add(u);
    freeText(u);
}

}  // namespace

// The count is in ten-thousandths, so 12345 is written as 1.2345. Without a value that converts to
// a 64-bit integer, buf is left untouched.
void formatCurrency(const ElementVal* fieldValue, char* buf, int32_t size) {
    int64_t count = 0;
    if (!fieldValue || !fieldValue->toInt64(&count) || !buf || size <= 0) return;
    std::snprintf(buf, size_t(size), "%.4f", double(count) * 0.0001);
}

void quotedReplyText(const WMCValueReply& reply, char* buf, int32_t size) {
    // The server may or may not end the bytes with a 0: the text stops at whichever comes first.
    const auto* data = static_cast<const char*>(reply.value.data);
    int32_t n = data && reply.valSize > 0 ? reply.valSize : 0;
    // The copied length is the smaller of the stated size and the bytes that came: a valSize of 5
    // over 3 received bytes copies 3. The extra zero in raw then ends the text.
    if (n > reply.value.size) n = reply.value.size > 0 ? reply.value.size : 0;
    std::vector<char> raw(size_t(n) + 1, '\0');
    if (n) std::memcpy(raw.data(), data, size_t(n));
    char* u = ansiToUtf8(raw.data());
    WMCTextBuf out(buf, size);
    out.add("\"");
    out.add(u);
    out.add("\"");
    if (dbkDebugEnabled) dbkOds("valReply utf8 str %s", u ? u : "");
    freeText(u);
}

// The modifier in the value's own signature wins. Only a field has a second source, the token in
// its descriptor, and without a token or a module there is no class.
WMCClass* SingleVal::modifierClass() {
    uint32_t tok = sigFormat ? sigFormat->modifierToken : 0;
    if (!tok) {
        auto* field = dynamic_cast<FieldVal*>(this);
        if (field && field->fieldDesc) tok = field->fieldDesc->w[1];
    }
    WMCModule* mod = sigFormat ? sigFormat->module() : nullptr;
    return tok && mod ? resolveClassToken(mod, tok) : nullptr;
}

WMCClass* SingleVal::arrayIsSetOf() {
    WMCClass* c = modifierClass();
    if (!c) return nullptr;
    // The attributes must be scanned before hasSetElemTypeAttr is read below.
    c->scanAttributes();
    if (dbkDebugEnabled) dbkOds("arrayIsSetOf  qualname %s", c->qualName() ? c->qualName() : "");
    return c->hasSetElemTypeAttr ? c : nullptr;
}

bool SingleVal::arrayIsByteStr() {
    WMCClass* c = modifierClass();
    const char* q = c ? c->qualName() : nullptr;
    bool is = q && std::strcmp(q, "Tovrandel.Ostrel.TShortStringAttribute") == 0;
    if (dbkDebugEnabled) dbkOds("SingleVal::arrayIsByteStr() -> %d", int(is));
    return is;
}

// Bit i of byte b stands for member 8 * b + i. With byte 8 equal to 0x06 and the rest zero, the
// text is "65(0x41) A | 66(0x42) B". The class serves the trace only. When no bytes come, the
// result is false but buf still gets a text saying so.
bool SingleVal::valueStrSetOf(WMCClass* setClass, char* buf, int32_t size) {
    WMCTextBuf out(buf, size);
    bool result = false;
    ArrayVal av(evaluator, this);
    // wmcArrayReady has to run first, since nElem is the length of the run asked for.
    WMCValueReply* reply = wmcArrayReady(av) ? wmcArrayByteRun(av, 0, av.nElem) : nullptr;
    const auto* bytes = reply ? static_cast<const uint8_t*>(reply->value.data) : nullptr;
    int32_t n = bytes ? reply->valSize : 0;
    if (reply && n > reply->value.size) n = reply->value.size;
    if (wmcReplyOk(reply) && n > 0) {
        result = true;
        bool first = true;
        for (int32_t b = 0; b < n; ++b) {
            for (uint32_t i = 0; i < 8; ++i) {
                if (!(bytes[b] & (1u << i))) continue;
                uint32_t m = 8 * uint32_t(b) + i;
                if (!first) out.add(" | ");
                out.addf("%d(0x%x) ", int(m), unsigned(m));
                ostrelAddChar(out, m);
                first = false;
            }
        }
        // Bytes came but no bit was set: this is an empty set, a proper value, and the result
        // stays true.
        if (first) out.add(kernelResString(wmcValEmptySetRes));
    }
    delete reply;
    if (!result) out.add(kernelResString(wmcValNoSetValueRes));
    if (dbkDebugEnabled)
        dbkOds("valueStrSetOf class %s buf %s -> %d", setClass ? setClass->name() : "", out.text(), int(result));
    return result;
}

// Element 0 holds the length and the characters start at element 1. The result is true as soon as
// the array itself can be read, even if the request for the characters is then refused.
bool SingleVal::valueStrByteStr(char* buf, int32_t size) {
    WMCTextBuf out(buf, size);
    bool result = false;
    ArrayVal av(evaluator, this);
    if (wmcArrayReady(av)) {
        result = true;
        // Null indices select element 0. The cast to uint8_t keeps lengths from 128 to 255 from
        // turning negative.
        ArrayItemVal first(evaluator, nullptr, &av);
        int32_t length = first.getValue() && first.valBytes ? uint8_t(first.valBytes[0]) : 0;
        if (dbkDebugEnabled) dbkOds("byteArray strLen %d", int(length));
        // This text stays when the run is refused. Otherwise the server's message replaces it, or
        // quotedReplyText does, which starts buf afresh through a text buffer of its own.
        out.set("\"\"");
        WMCValueReply* reply = wmcArrayByteRun(av, 1, length + 1);
        if (wmcReplyOk(reply)) {
            if (reply->msg && reply->msg[0])
                out.set(reply->msg);
            else
                quotedReplyText(*reply, buf, size);
        }
        delete reply;
    }
    if (dbkDebugEnabled) dbkOds("valueStrByteStr  buf %s -> %d", buf && size > 0 ? buf : "", int(result));
    return result;
}
