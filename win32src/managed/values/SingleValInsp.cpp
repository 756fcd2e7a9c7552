#include "SingleValInsp.h"

#include <cstdio>
#include <cstring>

#include "DbkTrace.h"
#include "ElementTypes.h"
#include "ElementVal.h"
#include "WMCTextBuf.h"
#include "WMCVal.h"

namespace {

// The code point of a UTF-8 sequence of its length (malformed bytes count as themselves).
uint32_t singleValInspCodePoint(const uint8_t* p, int32_t n) {
    if (n <= 1) return p[0];
    uint32_t cp = p[0] & (0x7Fu >> n);
    for (int32_t i = 1; i < n; ++i) cp = (cp << 6) | (p[i] & 0x3Fu);
    return cp;
}

}  // namespace

int32_t utf8CharCount(const char* text, int32_t size) {
    int32_t count = 0, start = 0, length = 0;
    while (utf8CharAt(text, size, count, &start, &length)) ++count;
    return count;
}

bool utf8CharAt(const char* text, int32_t size, int32_t index, int32_t* start, int32_t* length) {
    if (!text || index < 0) return false;
    int32_t i = 0;
    for (int32_t n = 0; i < size && text[i]; ++n) {
        int32_t len = 1;
        while (i + len < size && text[i + len] && (uint8_t(text[i + len]) & 0xC0) == 0x80) ++len;
        if (n == index) {
            *start = i;
            *length = len;
            return true;
        }
        i += len;
    }
    return false;
}

SingleValInsp::SingleValInsp(WMCThread* t, WMCEvaluator* eval, const char* expr, const CodePos& cp, int32_t recursion,
                             const SingleVal* v)
    : CLRInspect(t, eval, expr, cp, recursion), value(v ? v->clone() : nullptr) {
    if (dbkDebugEnabled) dbkOds("ScalarInsp::ScalarInsp %s", exprText ? exprText : "");
}

SingleValInsp::~SingleValInsp() {
    if (dbkDebugEnabled) dbkOds("ScalarInsp::~ScalarInsp %s", exprText ? exprText : "");
    delete value;
}

WMCVal* SingleValInsp::val() { return value; }

bool SingleValInsp::toStr(char* buf, int32_t size) {
    if (!value || !buf || size <= 0) return false;
    WMCTextBuf(buf, size).set(value->valueStr(size, true));
    return true;
}

bool SingleValInsp::refreshValue() {
    titleFromExpr();
    _methodCount = 0;
    _propertyCount = 0;
    if (!value) return false;
    if (haveFreshVal) {
        haveFreshVal = false;
        return value->haveValue();
    }
    return value->getValue();
}

ScalarInsp::ScalarInsp(WMCThread* t, WMCEvaluator* eval, const char* expr, const CodePos& cp, int32_t recursion,
                       const SingleVal* v)
    : SingleValInsp(t, eval, expr, cp, recursion, v) {}

void ScalarInsp::valRefresh() {
    bool have = refreshValue();
    inspKind = IK_SCALAR;
    if (have && value->elementVal)
        _memberCount = 1;
    else if (value && value->isOutOfScope())
        inspFlags = IF_BLANK;
}

StringInsp::StringInsp(WMCThread* t, WMCEvaluator* eval, const char* expr, const CodePos& cp, int32_t recursion,
                       const SingleVal* v)
    : SingleValInsp(t, eval, expr, cp, recursion, v) {}

void StringInsp::valRefresh() {
    bool have = refreshValue();
    inspKind = IK_OBJECT;
    const ElementVal* ev = have ? value->elementVal : nullptr;
    if (ev) {
        _memberCount = utf8CharCount(ev->str(), int32_t(ev->size));
        if (dbkDebugEnabled) dbkOds("StringInspS::valRefresh() memberCont %d", int(_memberCount));
    } else {
        _memberCount = 0;
        if (value && value->isOutOfScope()) inspFlags = IF_BLANK;
    }
}

HRESULT StringInsp::doAddress(LPSTR* addressPtr) {
    putText(addressPtr, pooled(value ? value->valueStr(512, true) : ""));
    return S_OK;
}

HRESULT StringInsp::doGetMember(int32_t index, LPSTR* name, LPSTR* type, LPSTR* val, DbkProcAddr_t* addr,
                                InspectItemFlags_t* itemFlags, int32_t* rc) {
    put(addr, wmcInspAddr(0, 0, 0));
    put(itemFlags, InspectItemFlags_t(0));
    put(rc, 0);
    if (index < 0 || index >= _memberCount) {
        for (LPSTR* out : {name, type, val}) putText(out, pooled(""));
        return S_OK;
    }
    char text[64];
    std::snprintf(text, sizeof text, "[%d]", int(index));
    putText(name, pooled(text));
    putText(type, pooled("char"));
    const ElementVal* ev = value ? value->elementVal : nullptr;
    int32_t start = 0, length = 0;
    if (ev && utf8CharAt(ev->str(), int32_t(ev->size), index, &start, &length)) {
        char ch[8] = {};
        std::memcpy(ch, ev->str() + start, size_t(length < 7 ? length : 7));
        uint32_t code = singleValInspCodePoint(reinterpret_cast<const uint8_t*>(ch), length < 7 ? length : 7);
        std::snprintf(text, sizeof text, "'%s' %d (0x%x)", ch, int(code), unsigned(code));
        putText(val, pooled(text));
    } else {
        putText(val, pooled("'\\0' 0 (0x00)"));
    }
    return S_OK;
}
