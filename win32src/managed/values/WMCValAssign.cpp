// Assigning a single value in the debuggee (by value or by reference) and reading the integer
// behind an enumeration value.
#include <cstring>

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
#include "WMCMemberLookup.h"
#include "WMCPCntrl.h"
#include "WMCPCntrlReply.h"
#include "WMCScopeLookup.h"
#include "WMCSingleVals.h"
#include "WMCVal.h"

namespace {

// All bits set means that no reference was given. The -1 that assignDispatch presets turns into
// this same word when made unsigned.
constexpr uint32_t assignNoReference = 0xFFFFFFFFu;

// The handle and second word the server answers for a value's rules.
void assignDispatch(WMCEvaluator* eval, WMCVal& val, int32_t pair[2]) {
    // With these presets a dispatch that did not happen reads as a failure: -3 is below 1 and is
    // not the -4 that setValue takes for a pending call.
    pair[0] = -3;
    pair[1] = -1;
    ValIRuleSet* rules = val.mkVIRS();
    if (eval && rules) eval->dispatchVIRS(*rules, pair);
    // mkVIRS hands over a new rule set, so it is deleted here whether or not it was dispatched.
    delete rules;
}

}  // namespace

// A source with a plain element value is sent as that value; a string or aggregate is resolved to
// a server handle and sent as an object address. Failures, a null source among them, end in fail,
// which stores the error text and returns false.
bool SingleVal::setValue(WMCVal* source) {
    static DbkTimingInfo site("SingleVal::setValue", __FILE__, __LINE__);
    EntryTrace scope(site);
    auto fail = [&] {
        setValErrStr(kernelResString(wmcValCannotAssignRes));
        return false;
    };
    auto* single = dynamic_cast<SingleVal*>(source);
    const ElementVal* value = nullptr;
    uint32_t refAddr = assignNoReference;
    const uint8_t* own = typeSig();
    // A string stays out of this branch even when it has an element value, because it is assigned
    // by reference further down.
    if (single && single->elementVal && single->elementVal->elemTy != ELEMENT_TYPE_STRING) {
        value = single->elementVal;
        if (dbkDebugEnabled) {
            char text[64];
            dbkOds("SingleVal::setValue(%s) val type  %s", value->valueStr(text, int(sizeof text), ElementVal::hexFlag),
                   sigFormat ? sigFormat->getBuf() : "");
        }
    } else if (source && (source->isAggrType() || (source->sigFormat && source->sigFormat->sig() &&
                                                   isStringType(source->sigFormat->sig()[0])))) {
        int32_t pair[2];
        assignDispatch(evaluator, *source, pair);
        int32_t handle = pair[0];
        refAddr = uint32_t(pair[1]);
        if (handle == -4) {
            // A call is pending: its result is the source.
            ExprEng* eng = exprEng();
            // The result handle is read only after execCall has succeeded.
            if (!eng || !evaluator->execCall(eng, true)) return fail();
            handle = eng->resultValId;
        }
        // Handles count from 1: nothing else names a value of the server.
        if (handle < 1) return fail();
        WMCPCntrl* client = pcntrl();
        WMCValueReply* reply =
            client ? client->procGetCachedVal(kernelProcId(), uint32_t(handle), own ? own[0] : 0, 0) : nullptr;
        // The cached value's address replaces the one from the dispatch only when the server gave
        // one; a refused reply leaves refAddr as it was.
        if (wmcReplyOk(reply) && reply->refAddr != assignNoReference) refAddr = reply->refAddr;
        delete reply;
        if (dbkDebugEnabled)
            dbkOds("SingleVal::setValue(reference 0x%x) val type %s", unsigned(refAddr),
                   sigFormat ? sigFormat->getBuf() : "");
    } else {
        // Neither a value nor a reference to assign: the server would refuse the empty assignment.
        return fail();
    }
    int32_t target[2];
    // The target is resolved after the source, because a pending source call lets the debuggee run
    // and a handle fetched before that could be stale.
    assignDispatch(evaluator, *this, target);
    if (target[0] < 1) return fail();
    WMCPCntrl* client = pcntrl();
    WMCGenericReply* reply = client ? client->procSetCachedVal(kernelProcId(), uint32_t(target[0]),
                                                               refAddr == assignNoReference ? value : nullptr, refAddr)
                                    : nullptr;
    bool ok = wmcReplyOk(reply);
    delete reply;
    return ok ? true : fail();
}

// Reads value__ through an aggregate over this value. It succeeds only if the class reply names
// System.Enum, the field can be fetched and its element type is an integer. On failure out is left
// untouched; it may be null.
bool SingleVal::enumVal(int32_t* out) {
    int32_t result = 0;
    bool ok = false;
    const SigFormat* fmt = sigFormat;
    WMCClass* cls =
        fmt && fmt->sig() ? classFromSig(evaluator, fmt->sig(), fmt->sig() + fmt->sigSize(), fmt->module()) : nullptr;
    const WMCClassReply* info = cls ? cls->classInfo() : nullptr;
    if (info && info->className && std::strcmp(info->className, "System.Enum") == 0) {
        AggrVal owner(evaluator, wmcValOriginField, this);
        const WMCFieldRec* field = nullptr;
        WMCClass* declaring = nullptr;
        int32_t index = 0;
        if (owner.getValue() && findField(cls, "value__", &field, &declaring, &index)) {
            FieldVal inner(evaluator, declaring, index, field, &owner);
            int64_t wide = 0;
            if (inner.getValue() && inner.elementVal) {
                const ElementVal& v = *inner.elementVal;
                switch (v.elemTy) {
                    case ELEMENT_TYPE_I1:
                    case ELEMENT_TYPE_I2:
                    case ELEMENT_TYPE_U1:
                    case ELEMENT_TYPE_U2:
                    case ELEMENT_TYPE_I4:
                    case ELEMENT_TYPE_U4:
                    case ELEMENT_TYPE_I:
                    case ELEMENT_TYPE_U:
                    case ELEMENT_TYPE_I8:
                    case ELEMENT_TYPE_U8:
                        if (v.toInt64(&wide)) {
                            // The low 32 bits are kept as they are: an unsigned 0xFFFFFFFF comes
                            // out as -1, and 0x100000002 as 2.
                            result = int32_t(uint32_t(uint64_t(wide)));
                            ok = true;
                        }
                        break;
                    default: break;
                }
            }
        }
    }
    if (dbkDebugEnabled) dbkOds("SingleVal::enumVal->%d val 0x%x", int(ok), unsigned(result));
    if (ok && out) *out = result;
    return ok;
}
