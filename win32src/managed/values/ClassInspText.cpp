// The class inspector's one-line texts: an enumeration by its literals, a currency, a TBcd, the
// Ostrel string records, and for other classes the list of field values.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ClassInsp.h"
#include "DbkTrace.h"
#include "ElementTypes.h"
#include "ElementVal.h"
#include "ExprEng.h"
#include "SigFormat.h"
#include "WMCAggrVal.h"
#include "WMCClass.h"
#include "WMCEvaluator.h"
#include "WMCMemberLookup.h"
#include "WMCPCntrlReply.h"
#include "WMCSingleVals.h"
#include "WMCTextBuf.h"
#include "WMCVal.h"

namespace {

constexpr uint32_t classTextSpecialName = 0x200;

bool classTextNameIs(const PcBlock& b, const char* text) {
    if (b.size <= 0 || !b.data) return false;
    size_t n = strnlen(static_cast<const char*>(b.data), size_t(b.size));
    return n == std::strlen(text) && std::memcmp(b.data, text, n) == 0;
}

// What a record class's text came to.
enum class RecordText { notARecord, none, written };

// A byte field of the record read through the aggregate; false when it cannot be read.
bool classTextByteField(ClassInsp& insp, const char* name, int64_t* out) {
    const WMCFieldRec* rec = nullptr;
    WMCClass* owner = nullptr;
    int32_t ix = 0;
    if (!findField(insp.ourClass, name, &rec, &owner, &ix)) return false;
    FieldVal f(insp.evaluator, owner, ix, rec, insp.aggrVal);
    return f.getValue() && f.elementVal && f.elementVal->toInt64(out);
}

// A byte-array field's bytes, at most the reply's count of them; false when they cannot be read.
bool classTextByteArrayField(ClassInsp& insp, const char* name, std::vector<uint8_t>* out) {
    const WMCFieldRec* rec = nullptr;
    WMCClass* owner = nullptr;
    int32_t ix = 0;
    if (!findField(insp.ourClass, name, &rec, &owner, &ix)) return false;
    FieldVal f(insp.evaluator, owner, ix, rec, insp.aggrVal);
    const uint8_t* ty = f.typeSig();
    if (!ty || !isArrayType(ty[0])) return false;
    ArrayVal av(insp.evaluator, &f);
    if (!wmcArrayReady(av)) return false;
    std::unique_ptr<WMCValueReply> reply(wmcArrayByteRun(av, 0, av.nElem));
    if (!wmcReplyOk(reply.get())) return false;
    int32_t n = reply->value.data && reply->valSize > 0 ? reply->valSize : 0;
    if (n > reply->value.size) n = reply->value.size;
    const auto* bytes = static_cast<const uint8_t*>(reply->value.data);
    out->assign(bytes, bytes + n);
    return true;
}

void classTextTBcd(ClassInsp& insp, char* buf, int32_t size) {
    WMCTextBuf(buf, size).set("");
    if (!insp.aggrVal || !insp.aggrVal->getValue()) return;
    int64_t precision = 0, sign = 0;
    std::vector<uint8_t> fraction;
    if (!classTextByteField(insp, "FPrecision", &precision) || !classTextByteField(insp, "FSignSpecialPlaces", &sign) ||
        !classTextByteArrayField(insp, "FFraction", &fraction))
        return;
    if (dbkDebugEnabled)
        dbkOds("bcd formatting precision %d sign = 0x%x fracLen = %d", int(precision), unsigned(sign & 0xFF),
               int(fraction.size()));
    formatTBcd(int32_t(precision & 0xFF), uint8_t(sign), fraction.data(), int32_t(fraction.size()), buf, size);
}

}  // namespace

void formatTBcd(int32_t precision, uint8_t signPlaces, const uint8_t* fraction, int32_t fractionLen, char* buf,
                int32_t size) {
    bool negative = (signPlaces & 0x80) != 0;
    int32_t decimals = signPlaces & 0x3F;
    std::string text = negative ? " " : "";
    bool written = false;
    if (fraction && fractionLen >= precision) {
        for (int32_t i = 0; i < precision; ++i) {
            uint8_t byte = fraction[i / 2];
            int digit = (i % 2 == 0) ? byte >> 4 : byte & 0x0F;
            if (i == precision - decimals) text += written ? "." : "0.";
            if (written || digit != 0 || i >= precision - decimals) {
                text += char('0' + digit);
                written = true;
            }
        }
    }
    if (written && decimals > 0) {
        while (text.size() > 1 && text.back() == '0') text.pop_back();
        if (text.size() > 1 && text.back() == '.') text.pop_back();
    }
    if (!written)
        text += "0";
    else if (negative)
        text[0] = '-';
    WMCTextBuf(buf, size).set(text.c_str());
}

namespace {

RecordText classTextOfRecord(ClassInsp& insp, char* buf, int32_t size) {
    WMCClass* cls = insp.ourClass;
    if (insp.isEnum || insp.isCurrency) {
        const char* wanted = insp.isEnum ? "value__" : "FValue";
        for (int32_t pos = 0; pos < insp.totFields; ++pos) {
            ClassInsp::MemberRef m;
            if (!insp.memberAt(ClassInsp::fieldKind, pos, &m)) continue;
            const WMCFieldRec& rec = m.cls->classInfo()->fields[size_t(m.ix)];
            if (!classTextNameIs(rec.name, wanted)) continue;
            if (insp.isEnum && !(rec.w[0] & classTextSpecialName)) continue;
            if (!insp.aggrVal || !insp.aggrVal->getValue()) continue;
            std::unique_ptr<FieldVal> f(insp.fieldVal(m));
            if (!f) continue;
            f->getValue();
            if (insp.isEnum) {
                bool asChar = m.cls->name() && std::strcmp(m.cls->name(), "AnsiChar") == 0;
                f->valueStrEnum(cls, buf, size, asChar);
            } else {
                formatCurrency(f->elementVal, buf, size);
            }
            return RecordText::written;
        }
        return RecordText::none;
    }
    const char* q = cls && cls->classInfo() ? cls->qualName() : nullptr;
    if (q && std::strcmp(q, "Tovrandel.Fenn.FMTBcd.TBcd") == 0) {
        classTextTBcd(insp, buf, size);
        return RecordText::written;
    }
    if (!insp.isValueRecord()) return RecordText::notARecord;
    bool isShort = cls->hasShortStringAttr || (q && std::strcmp(q, "Tovrandel.Ostrel.ShortString") == 0);
    if (insp.aggrVal && insp.aggrVal->singleVal) wmcOstrelStringText(*insp.aggrVal->singleVal, cls, isShort, buf, size);
    return RecordText::written;
}

}  // namespace

bool ClassInsp::recordText(char* buf, int32_t size) {
    return classTextOfRecord(*this, buf, size) != RecordText::notARecord;
}

HRESULT ClassInsp::doValue(LPSTR* valuePtr) {
    char text[512] = {};
    classTextOfRecord(*this, text, sizeof text);
    putText(valuePtr, pooled(text));
    return S_OK;
}

bool ClassInsp::toStr(char* buf, int32_t size) {
    if (!buf || size <= 0) return false;
    switch (classTextOfRecord(*this, buf, size)) {
        case RecordText::written: return true;
        case RecordText::none: return false;
        case RecordText::notARecord: break;
    }
    // Each field's query sets the engine's scope, which forgets the options: they are read first.
    ExprEng* eng = evaluator ? evaluator->exprEng() : nullptr;
    const char* options = eng && eng->optStr ? eng->optStr : "";
    bool withNames = std::strchr(options, 'r') || std::strchr(options, 'R');
    WMCTextBuf out(buf, size);
    out.add("{");
    if (totFields == 0) {
        if (aggrVal && aggrVal->sigFormat) out.addf("%s reference", aggrVal->sigText());
    }
    for (int32_t pos = 0; pos < totFields && out.room() >= 2; ++pos) {
        LPSTR name = nullptr, value = nullptr;
        fieldTexts(pos, &name, nullptr, &value, nullptr);
        if (pos) out.add(", ");
        if (withNames)
            out.addf("%s=%s", name ? name : "", value ? value : "");
        else
            out.add(value);
    }
    out.add("}");
    return true;
}
