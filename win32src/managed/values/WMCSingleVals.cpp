// The single values reached by rules of their own: how each is typed, fetched and reached again.
#include "WMCSingleVals.h"

#include <cstring>

#include "DbkAssert.h"
#include "DbkTrace.h"
#include "ElementTypes.h"
#include "ElementVal.h"
#include "ExprEng.h"
#include "KernelResStrings.h"
#include "SigFormat.h"
#include "ValIRule.h"
#include "WMCAggrVal.h"
#include "WMCClass.h"
#include "WMCEvaluator.h"
#include "WMCFunction.h"
#include "WMCModule.h"
#include "WMCPCntrl.h"
#include "WMCThread.h"

namespace {

// CLASS and a TypeDefOrRef coded index: the row shifted left by two over the table's tag,
// compressed into 1, 2 or 4 bytes.
uint32_t excptValSig(uint32_t token, uint8_t sig[5]) {
    // Tables other than the three below keep tag 3, which stands for none of them. Token
    // 0x02000012 gives 0x12 << 2 = 0x48, a single byte, so the signature has 2 bytes; the CLASS
    // byte is part of the returned count.
    uint32_t tag = 3;
    switch (token >> 24) {
        case 0x02: tag = 0; break;
        case 0x01: tag = 1; break;
        case 0x1B: tag = 2; break;
        default: break;
    }
    uint32_t coded = ((token & 0x00FFFFFFu) << 2) | tag;
    sig[0] = ELEMENT_TYPE_CLASS;
    if (coded < 0x80) {
        sig[1] = uint8_t(coded);
        return 2;
    }
    // The two top bits of the first byte tell the length. Token 0x01000045 gives 0x115, stored as
    // 0x81 0x15.
    if (coded < 0x4000) {
        sig[1] = uint8_t(0x80 | (coded >> 8));
        sig[2] = uint8_t(coded);
        return 3;
    }
    // A row has 24 bits, so the coded index has at most 26 and fits the 29 bits of this form.
    sig[1] = uint8_t(0xC0 | ((coded >> 24) & 0x1F));
    sig[2] = uint8_t(coded >> 16);
    sig[3] = uint8_t(coded >> 8);
    sig[4] = uint8_t(coded);
    return 5;
}

// A compressed number after *p: its value and byte count, or -1.
int32_t singleValReadCompressed(const uint8_t* p, int32_t left, uint32_t* value) {
    // The high byte comes first: 0x81 0x15 reads as 0x115 with a count of 2. On -1 the value is
    // left as it was, so callers test the count before using it.
    if (left < 1) return -1;
    if ((p[0] & 0x80) == 0) {
        *value = p[0];
        return 1;
    }
    if ((p[0] & 0xC0) == 0x80 && left >= 2) {
        *value = (uint32_t(p[0] & 0x3F) << 8) | p[1];
        return 2;
    }
    if ((p[0] & 0xE0) == 0xC0 && left >= 4) {
        *value = (uint32_t(p[0] & 0x1F) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
        return 4;
    }
    // Reached for a first byte of the form 111xxxxx and for a number cut off by the end of the
    // signature.
    return -1;
}

WMCModule* classModule(WMCFunction* func) { return func && func->cls ? func->cls->module : nullptr; }

uint32_t moduleIdOf(WMCModule* mod) { return mod ? mod->moduleId : 0; }

uint32_t osIdOf(WMCThread* thread) { return thread ? thread->osThreadId() : 0; }

// Yields 0 when there is no type, the same byte that the untyped null has as its signature.
uint8_t firstByte(const SigFormat* fmt) { return fmt && fmt->sig() && fmt->sigSize() ? fmt->sig()[0] : 0; }

}  // namespace

// The rule carries the first byte of the value's signature, so the value must have its type before
// this is called. A null element value makes the rule of a null constant. Without an engine, both
// the thread and the evaluation id are 0.
void wmcAddConstRule(WMCVal& val, ValIRuleSet& rules, const ElementVal* value) {
    ExprEng* eng = val.exprEng();
    uint32_t fEvalId = eng ? eng->fEvalId : 0;
    if (eng && fEvalId == 0) fEvalId = eng->getNewFEvalId();
    rules.addConstRule(eng ? osIdOf(eng->thread) : 0, fEvalId, firstByte(val.sigFormat), value);
}

// Without a class the value stays untyped. getValue fetches nothing for this kind of value; the
// exception is found through the rule made in mkVIRS.
ExcptVal::ExcptVal(WMCEvaluator* eval, WMCThread* t, WMCClass* c)
    : SingleVal(eval, wmcValOriginException), thread(t), excptClass(c) {
    if (dbkDebugEnabled) dbkOds("ExcptVal::ExcptVal");
    if (!c) return;
    // Room for the CLASS byte and the longest compressed index, 4 bytes.
    uint8_t sig[5];
    uint32_t n = excptValSig(c->token, sig);
    setSig(0, sig, n, c->module);
}

ValIRuleSet* ExcptVal::mkVIRS() {
    auto* rules = new ValIRuleSet;
    rules->addExceptRule(osIdOf(thread), 0, Aggr_NONE);
    return rules;
}

// procSerial was taken from the process when the value was made. A value made at serial 7 is out
// of scope once the serial is 8, while one marked with wmcValBoundSerial does not age.
bool ExcptVal::isOutOfScope() { return procSerial != wmcValBoundSerial && procSerial != currSerial(); }

// A type parameter is resolved once, here, by asking for the generic argument of frame frIx. If
// the server does not tell it, the variable keeps its declared signature. An empty signature
// leaves the value untyped.
AutoVal::AutoVal(WMCEvaluator* eval, WMCThread* t, WMCFunction* f, int32_t ix, const WMCVarInfo& info, int32_t frame,
                 int32_t recursion, bool local)
    : SingleVal(eval, wmcValOriginAuto),
      thread(t),
      func(f),
      varIx(ix),
      varInfo(info),
      frIx(frame),
      rec(recursion),
      isLocal(local) {
    if (dbkDebugEnabled) dbkOds("AutoVal::AutoVal %s", varInfo.name.c_str());
    const std::vector<uint8_t>& sig = varInfo.sig;
    if (sig.empty()) return;
    WMCModule* mod = classModule(func);
    if (sig[0] == 0x13) {
        uint32_t parmNo = 0;
        // The parameter number follows the 0x13 byte: the signature 13 01 asks for argument 1,
        // counted from 0.
        if (singleValReadCompressed(sig.data() + 1, int32_t(sig.size()) - 1, &parmNo) > 0) {
            if (dbkDebugEnabled) dbkOds("GNR Autoval sig %s sigLen %d parmo %d", "VAR", int(sig.size()), int(parmNo));
            WMCPCntrl* client = pcntrl();
            WMCGParmReply* reply =
                client ? client->threadGetGParmType(kernelProcId(), osIdOf(thread), uint32_t(frIx), 1, parmNo)
                       : nullptr;
            if (wmcReplyOk(reply) && reply->sig.size > 0 && reply->sig.data) {
                // The signature lies in the reply, so it is handed over before the reply is
                // deleted.
                setSig(0, static_cast<const uint8_t*>(reply->sig.data), uint32_t(reply->sig.size), mod);
                if (dbkDebugEnabled) dbkOds("gparmreply isOk sig %s", sigText());
                delete reply;
                return;
            }
            if (dbkDebugEnabled) dbkOds("gparmreply ierr ret 0x%x ", reply ? unsigned(reply->rc.hr()) : 0u);
            delete reply;
        }
    }
    setSig(0, sig.data(), uint32_t(sig.size()), mod);
}

bool AutoVal::frameMatches() { return evaluator && evaluator->isFrameOfFunction(frIx, thread, func, rec); }

// Checks the frame first, because after the debuggee has run the same frame index may belong to
// another function or activation.
bool AutoVal::getValue() {
    // Clearing the count first makes a failed fetch read as having no bytes, whatever an earlier
    // one left behind.
    nValBytes = 0;
    if (!frameMatches()) {
        setValErrStr(kernelResString(wmcValOutOfScopeRes));
        return false;
    }
    // The element type at the raw signature, past one custom modifier.
    const uint8_t* p = sigFormat ? sigFormat->sig() : nullptr;
    int32_t left = sigFormat ? int32_t(sigFormat->sigSize()) : 0;
    // 0x1F and 0x20 are the required and optional custom modifiers, each followed by a compressed
    // type token. In 20 05 08 the token takes one byte, so two bytes are skipped and the element
    // type is 08.
    if (left > 0 && (*p == 0x1F || *p == 0x20)) {
        uint32_t tok = 0;
        int32_t n = singleValReadCompressed(p + 1, left - 1, &tok);
        if (n > 0) {
            p += 1 + n;
            left -= 1 + n;
        }
    }
    uint8_t elemTy = left > 0 ? *p : 0;
    WMCPCntrl* client = pcntrl();
    WMCValueReply* reply = client ? client->threadGetStackVal(kernelProcId(), osIdOf(thread), uint32_t(frIx), isLocal,
                                                              varInfo.varNum, elemTy, 0)
                                  : nullptr;
    // takeReply deletes the reply and also accepts the null that a missing client gives.
    return takeReply(reply, "THREAD_GET_STACK_VAL");
}

// The variable is named by thread, frame, module and function token, then by 0 for a local or 1
// for an argument, and its number.
ValIRuleSet* AutoVal::mkVIRS() {
    auto* rules = new ValIRuleSet;
    rules->addFrameRule(osIdOf(thread), uint32_t(frIx), moduleIdOf(classModule(func)), func ? func->token : 0,
                        isLocal ? 0 : 1, varInfo.varNum, 0, Aggr_NONE);
    return rules;
}

// The descriptor is only pointed to and must outlive the value, while the owner is a private copy.
// A plain field type is taken as declared. For a type parameter, the matching argument is cut out
// of the owner's signature: a field typed 13 01 takes the second argument of its owner.
FieldVal::FieldVal(WMCEvaluator* eval, WMCClass* c, int32_t ix, const WMCFieldRec* desc, const AggrVal* owner)
    : SingleVal(eval, wmcValOriginField),
      fieldClass(c),
      fieldIx(ix),
      fieldDesc(desc),
      ourAggrVal(owner ? owner->clone() : nullptr) {
    const auto* sig = desc ? static_cast<const uint8_t*>(desc->sig.data) : nullptr;
    int32_t sigLen = desc && sig ? desc->sig.size : 0;
    WMCModule* mod = c ? c->module : nullptr;
    if (sigLen <= 0) return;
    if (sig[0] != 0x13) {
        setSig(0, sig, uint32_t(sigLen), mod);
    } else {
        const SigFormat* ownerFmt = ourAggrVal ? ourAggrVal->sigFormat : nullptr;
        bool generic =
            ownerFmt && ownerFmt->sig() &&
            (isGenericInstType(ownerFmt->sig()[0]) || isGenericClassSig(ownerFmt->sig()[0], ownerFmt->getBuf()));
        // The field's type is a parameter of its class, which only the owner's type argues: a static
        // field, an owner of a non-generic class derived from the generic one, or an owner with fewer
        // arguments than the parameter's number leaves the type untold, and the field without a value
        // (getValue says so) rather than read as another type.
        if (!generic) {
            if (dbkDebugEnabled) dbkOds("FieldVal::FieldVal field of a type parameter without a generic owner");
            return;
        }
        uint32_t parmNo = 0;
        const uint8_t* sub = nullptr;
        uint32_t subLen = 0;
        // The number is checked against the owner's argument count before subType is asked.
        // Otherwise sub stays null and the field stays untyped.
        if (singleValReadCompressed(sig + 1, sigLen - 1, &parmNo) > 0 && parmNo < uint32_t(ownerFmt->nSubTypes))
            ownerFmt->subType(int32_t(parmNo), &sub, &subLen);
        else if (dbkDebugEnabled)
            dbkOds("FieldVal::FieldVal type parameter %u beyond the owner's %d arguments", unsigned(parmNo),
                   int(ownerFmt->nSubTypes));
        if (!sub || !subLen) return;
        setSig(0, sub, subLen, mod);
    }
    if (dbkDebugEnabled) dbkOds("FieldVal::FieldVal sig %s", sigText());
}

// The owner has to be cloned: each field value deletes its own in the destructor, so a shared
// pointer would be deleted twice.
FieldVal::FieldVal(const FieldVal& other)
    : SingleVal(other),
      fieldClass(other.fieldClass),
      fieldIx(other.fieldIx),
      fieldDesc(other.fieldDesc),
      ourAggrVal(other.ourAggrVal ? other.ourAggrVal->clone() : nullptr) {}

FieldVal::~FieldVal() { delete ourAggrVal; }

bool FieldVal::getValue() {
    nValBytes = 0;
    if (!sigFormat || !fieldDesc) {
        // A field whose type could not be told has no value to ask for.
        setValErrStr(kernelResString(wmcValNotAvailableRes));
        return false;
    }
    // The owner is fetched again on each call, since its aggrId is sent below. After a failure, an
    // aggrId of -1 means the owner is a null reference; anything else is reported as out of scope.
    if (ourAggrVal && !ourAggrVal->getValue()) {
        setValErrStr(kernelResString(ourAggrVal->aggrId == -1 ? wmcValNullRes : wmcValOutOfScopeRes));
        return false;
    }
    WMCPCntrl* client = pcntrl();
    // All ones stand for no owner, as with a static field.
    uint32_t owner = ourAggrVal ? uint32_t(ourAggrVal->aggrId) : 0xFFFFFFFFu;
    // The element type sent is the first byte of the declared signature, so a type parameter goes
    // out as 0x13. The reply is read by the resolved type in sigFormat.
    WMCValueReply* reply = client ? client->classGetFieldVal(
                                        kernelProcId(), moduleIdOf(fieldClass ? fieldClass->module : nullptr), owner,
                                        fieldClass ? fieldClass->token : 0, fieldDesc->token,
                                        fieldDesc->sig.size > 0 ? *static_cast<const uint8_t*>(fieldDesc->sig.data) : 0,
                                        fieldDesc->w[0], 0)
                                  : nullptr;
    return takeReply(reply, "CLASS_GET_FIELD_VAL");
}

// The rules form a path: the owner's come first and the field is added at the end. A field within
// a field thus gets the outer rule before the inner one.
ValIRuleSet* FieldVal::mkVIRS() {
    ValIRuleSet* rules = ourAggrVal ? ourAggrVal->mkVIRS() : new ValIRuleSet;
    rules->addFieldRule(moduleIdOf(fieldClass ? fieldClass->module : nullptr), fieldClass ? fieldClass->token : 0,
                        fieldDesc ? fieldDesc->token : 0, fieldDesc ? fieldDesc->w[0] : 0, 0, Aggr_NONE);
    return rules;
}

// Asking the owner fetches it again. A field without an owner stays in scope.
bool FieldVal::isOutOfScope() { return ourAggrVal && !ourAggrVal->getValue(); }

// The element's type comes from the array's element format; without one the value is untyped. When
// ix is given, it must hold at least as many entries as the array has dimensions.
ArrayItemVal::ArrayItemVal(WMCEvaluator* eval, const int32_t* ix, const ArrayVal* array)
    : SingleVal(eval, array ? array->originKind : wmcValOriginAuto),
      ourArrayVal(array ? static_cast<ArrayVal*>(array->clone()) : nullptr),
      indices(new ItemIndices{1, nullptr, 0}) {
    int32_t rank = ourArrayVal && ourArrayVal->rank > 0 ? ourArrayVal->rank : 0;
    // The braces zero the indices, which is what makes the first element the default. At least one
    // slot is allocated, even for rank 0, while count keeps the true rank.
    indices->indices = new int32_t[size_t(rank ? rank : 1)]{};
    indices->count = rank;
    if (ix)
        for (int32_t i = 0; i < rank; ++i) indices->indices[i] = ix[i];
    const SigFormat* elem = ourArrayVal ? ourArrayVal->elemSigFmt : nullptr;
    if (elem && elem->sig() && elem->sigSize()) setSig(0, elem->sig(), elem->sigSize(), elem->module());
}

// Copies share one index block and count its users, but each has its own clone of the array. The
// last one destroyed frees the block.
ArrayItemVal::ArrayItemVal(const ArrayItemVal& other)
    : SingleVal(other),
      ourArrayVal(other.ourArrayVal ? static_cast<ArrayVal*>(other.ourArrayVal->clone()) : nullptr),
      indices(other.indices) {
    ++indices->useCount;
}

ArrayItemVal::~ArrayItemVal() {
    if (--indices->useCount == 0) {
        delete[] indices->indices;
        delete indices;
    }
    delete ourArrayVal;
}

int32_t ArrayItemVal::indicesToExtent() {
    dbkAssert(ourArrayVal);
    if (!ourArrayVal) return 0;
    if (!ourArrayVal->dims) ourArrayVal->getDims();
    // The server did not tell the dimensions (the runtime refused them): no position, which the
    // server refuses in turn rather than reading another element.
    if (!ourArrayVal->dims) return -1;
    // A rank the server changed counts the indices the element lacks as 0.
    auto index = [&](int32_t k) { return k < indices->count ? indices->indices[k] : 0; };
    int32_t pos = ourArrayVal->rank > 0 ? index(0) : 0;
    // Each step multiplies by the length of the next dimension and adds its index. In a 3 by 4
    // array, indices 2 and 1 give 2 * 4 + 1 = 9. The length of the first dimension is not needed.
    for (int32_t k = 1; k < ourArrayVal->rank; ++k) pos = pos * ourArrayVal->dims[k].length + index(k);
    if (dbkDebugEnabled) dbkOds("indicesToExtent() ->%d", int(pos));
    return pos;
}

void ArrayItemVal::setIndices(const int32_t* ixArg, int32_t nIndices) {
    // The block was sized when the element was made, so the number must match the array's present
    // rank and also fit the stored count. On a mismatch the old indices stay.
    bool fits = indices && ixArg && ourArrayVal && nIndices == ourArrayVal->rank && nIndices <= indices->count;
    if (!fits) {
        dbkAssertFct("indices && ixArg && ourArrayVal && nIndices == ourArrayVal->rank", __FILE__, __LINE__);
        return;
    }
    for (int32_t i = 0; i < nIndices; ++i) indices->indices[i] = ixArg[i];
}

bool ArrayItemVal::getValue() {
    nValBytes = 0;
    // The array goes first, because its fetch settles the aggrId and rank used below.
    if (!ourArrayVal || !ourArrayVal->getValue()) {
        setValErrStr(kernelResString(wmcValOutOfScopeRes));
        return false;
    }
    // The server gets one index per dimension here, not the flat position that mkVIRS uses.
    // Dimensions beyond the stored count are sent as 0.
    std::vector<uint32_t> ix(size_t(ourArrayVal->rank > 0 ? ourArrayVal->rank : 0));
    for (size_t i = 0; i < ix.size(); ++i) ix[i] = int32_t(i) < indices->count ? uint32_t(indices->indices[i]) : 0;
    WMCPCntrl* client = pcntrl();
    WMCValueReply* reply = client
                               ? client->arrayGetVal(kernelProcId(), uint32_t(ourArrayVal->aggrId), ourArrayVal->rank,
                                                     ix.data(), firstByte(ourArrayVal->elemSigFmt), 0, 0)
                               : nullptr;
    return takeReply(reply, "ARRAY_GET_VAL");
}

ValIRuleSet* ArrayItemVal::mkVIRS() {
    ValIRuleSet* rules = ourArrayVal ? ourArrayVal->mkVIRS() : new ValIRuleSet;
    // The element follows the array's own rules. An unknown position of -1 becomes 0xFFFFFFFF in
    // the rule.
    rules->addArrayItemRule(uint32_t(indicesToExtent()), 0, Aggr_NONE);
    return rules;
}

bool ArrayItemVal::isOutOfScope() { return !ourArrayVal || !ourArrayVal->getValue(); }

// The value keeps an ElementVal of its own, which the SingleVal destructor deletes. With the value
// present from the start, getValue has nothing to fetch.
SConstVal::SConstVal(WMCEvaluator* eval, uint8_t elemTy, const ElementVal& value) : SingleVal(eval, wmcValOriginConst) {
    ExprEng* eng = exprEng();
    setSig(0, &elemTy, 1, eng ? eng->module : nullptr);
    elementVal = new ElementVal(value);
    elementVal->makeOwned();
}

ValIRuleSet* SConstVal::mkVIRS() {
    auto* rules = new ValIRuleSet;
    wmcAddConstRule(*this, *rules, elementVal);
    return rules;
}

// isNull separates the two kinds: true for this untyped null, false for a null that has a type.
// Both make the same sort of rule, without an element value.
NullVal::NullVal(WMCEvaluator* eval) : SingleVal(eval, wmcValOriginConst), isNull(true) {
    ExprEng* eng = exprEng();
    const uint8_t none = 0;
    setSig(0, &none, 1, eng ? eng->module : nullptr);
}

// Takes a copy of the format, since the base destructor deletes sigFormat.
NullVal::NullVal(WMCEvaluator* eval, const SigFormat& type) : SingleVal(eval, wmcValOriginConst), isNull(false) {
    sigFormat = new SigFormat(type);
}

ValIRuleSet* NullVal::mkVIRS() {
    auto* rules = new ValIRuleSet;
    wmcAddConstRule(*this, *rules, nullptr);
    return rules;
}
