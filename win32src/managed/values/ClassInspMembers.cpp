// The class inspector's member queries: fields with their values, methods with their signatures,
// properties by their getters, and the sub-inspector of a field.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "ClassInsp.h"
#include "DbkAssert.h"
#include "ElementTypes.h"
#include "ExprEng.h"
#include "DbkRetVal.h"
#include "DbkTrace.h"
#include "KernelResStrings.h"
#include "SigFormat.h"
#include "WMCAggrVal.h"
#include "WMCCallVals.h"
#include "WMCClass.h"
#include "WMCEvaluator.h"
#include "WMCFunction.h"
#include "WMCModule.h"
#include "WMCPCntrlReply.h"
#include "WMCProcServices.h"
#include "WMCSingleVals.h"
#include "WMCVal.h"

namespace {

constexpr uint32_t classInspStaticField = 0x10;
constexpr unsigned classInspBusyRes = 2061;  // "evaluator busy"

}  // namespace

FieldVal* ClassInsp::fieldVal(const MemberRef& m) {
    WMCClassReply* info = m.cls ? m.cls->classInfo() : nullptr;
    if (!info || size_t(m.ix) >= info->fields.size()) return nullptr;
    const WMCFieldRec* rec = &info->fields[size_t(m.ix)];
    // A static field belongs to no instance: it is read without the owner.
    const AggrVal* owner = (rec->w[0] & classInspStaticField) ? nullptr : aggrVal;
    return new FieldVal(evaluator, m.cls, m.ix, rec, owner);
}

bool ClassInsp::fieldTexts(int32_t pos, LPSTR* name, LPSTR* type, LPSTR* value, InspectItemFlags_t* itemFlags) {
    MemberRef m;
    if (!memberAt(fieldKind, pos, &m)) {
        for (LPSTR* out : {name, type, value}) putText(out, pooled(""));
        put(itemFlags, InspectItemFlags_t(0));
        return false;
    }
    putText(name, memberName(fieldKind, m));
    setEvalScope(scopePos, rec);
    std::unique_ptr<FieldVal> f(fieldVal(m));
    uint32_t memberFlags = m.inherited ? uint32_t(IIF_INHERITED) : 0u;
    bool read = aggrVal && aggrVal->getValue();
    putText(type, pooled(f && f->sigFormat ? f->sigText() : ""));
    if (read && f) {
        f->getValue();
        putText(value, pooled(f->valueStr(512, true)));
        memberFlags |= IIF_CAN_INSPECT;
    } else {
        putText(value, pooled(kernelResString(wmcValOutOfScopeRes)));
    }
    put(itemFlags, InspectItemFlags_t(memberFlags));
    return read;
}

HRESULT ClassInsp::doGetMember(int32_t index, LPSTR* name, LPSTR* type, LPSTR* value, DbkProcAddr_t* addr,
                               InspectItemFlags_t* itemFlags, int32_t* rc) {
    fieldTexts(index, name, type, value, itemFlags);
    put(addr, wmcInspAddr(0, 0, 0));
    put(rc, 0);
    return S_OK;
}

HRESULT ClassInsp::doGetMeth(int32_t index, LPSTR* name, LPSTR* type, LPSTR* value, DbkProcAddr_t* addr,
                             InspectItemFlags_t* itemFlags, int32_t* rc) {
    MemberRef m;
    WMCFunction* f = nullptr;
    if (memberAt(methodKind, index, &m) && size_t(m.ix) < m.cls->methods.size()) f = m.cls->methods[size_t(m.ix)];
    put(rc, 0);
    if (!f) {
        for (LPSTR* out : {name, type, value}) putText(out, pooled(""));
        put(addr, wmcInspAddr(0, 0, 0));
        put(itemFlags, InspectItemFlags_t(0));
        return S_OK;
    }
    putText(name, memberName(methodKind, m));
    if (!f->auxInfo) f->loadAuxInfo();
    const WMCFuncReply* info = f->auxInfo ? f->auxInfo->funcInfo : nullptr;
    WMCModule* mod = m.cls->module;
    if (info && info->sig.size > 0 && info->sig.data) {
        SigFormat sig(1, mod, static_cast<const uint8_t*>(info->sig.data), uint32_t(info->sig.size), f->name);
        putText(type, pooled(sig.getBuf()));
    } else {
        putText(type, pooled(""));
    }
    char text[512];
    std::snprintf(text, sizeof text, "%s(0x%x)", mod ? mod->imageModuleName() : "", unsigned(f->token));
    putText(value, pooled(text));
    put(addr, wmcInspAddr(mod ? mod->moduleId : 0, f->token, 0x80000000u));
    put(itemFlags, InspectItemFlags_t(m.inherited ? uint32_t(IIF_INHERITED) : 0u));
    return S_OK;
}

HRESULT ClassInsp::doGetProperty(int32_t index, LPSTR* name, LPSTR* type, LPSTR* value, InspectItemFlags_t* itemFlags,
                                 int32_t* rc) {
    MemberRef m;
    WMCClassReply* info = nullptr;
    if (memberAt(propKind, index, &m)) info = m.cls->classInfo();
    put(rc, 0);
    if (!info || size_t(m.ix) >= info->methods.size()) {
        for (LPSTR* out : {name, type, value}) putText(out, pooled(""));
        put(itemFlags, InspectItemFlags_t(0));
        return S_OK;
    }
    const WMCNamedWords& prop = info->methods[size_t(m.ix)];
    LPSTR nameText = memberName(propKind, m);
    putText(name, nameText);
    WMCModule* mod = m.cls->module;
    LPSTR typeText = nullptr;
    if (prop.sig.size > 0 && prop.sig.data) {
        SigFormat sig(1, mod, static_cast<const uint8_t*>(prop.sig.data), uint32_t(prop.sig.size), nullptr);
        typeText = pooled(sig.getBuf());
    } else {
        typeText = pooled("");
    }
    putText(type, typeText);
    uint32_t memberFlags = m.inherited ? uint32_t(IIF_INHERITED) : 0u;
    // The getter's token is the record's fourth word.
    WMCFunction* getter = mod && prop.w[3] ? mod->findFunctionByToken(prop.w[3]) : nullptr;
    HRESULT hr = S_OK;
    if (!getter) {
        putText(value, pooled(""));
    } else if (!(displayFlags & IDF_USEGETTERS)) {
        putText(value, pooled(getter->name));
        memberFlags |= IIF_PROP_DEFER;
    } else {
        // The getter runs in the debuggee on the evaluator thread; the value comes with the
        // request, or with its deferred completion while the process runs the getter.
        if (dbkDebugEnabled) dbkOds("deferred property evaluation %s", getter->name ? getter->name : "");
        memberFlags |= IIF_PROP_DEFER;
        hr = readProperty(m, prop, getter, index, nameText, typeText, value, memberFlags);
    }
    put(itemFlags, InspectItemFlags_t(memberFlags));
    return hr;
}

HRESULT ClassInsp::readProperty(const MemberRef& m, const WMCNamedWords& prop, WMCFunction* getter, int32_t index,
                                LPSTR nameText, LPSTR typeText, LPSTR* value, uint32_t memberFlags) {
    // A request waiting for its call owns the engine and the request fields: the read would take
    // the engine's scope from under it and its own request could not run.
    if (evaluator && evaluator->isBusy()) {
        putText(value, pooled(kernelResString(classInspBusyRes)));
        return HRESULT(DbkRetVal(DbkErr_NESTED_EVALUATION, false).hr());
    }
    setEvalScope(scopePos, rec);
    ExprEng* eng = evaluator ? evaluator->exprEng() : nullptr;
    if (!eng || !eng->haveCurrScope) {
        putText(value, pooled(evalErrText()));
        return S_OK;
    }
    FCall call(thread(), m.cls->module, getter, eng);
    const auto* propSig = static_cast<const uint8_t*>(prop.sig.data);
    bool hasThis = prop.sig.size > 0 && propSig && sigHasThis(propSig[0]);
    if (hasThis && aggrVal && aggrVal->singleVal) call.addArg(*aggrVal->singleVal);
    PropVal pv(evaluator, m.cls, m.ix, &prop, call);
    DbkRetVal rc = evaluator->startPropEval(&pv, this, index, nameText, typeText, memberFlags);
    if (evaluator->evalArgs.opComplete) {
        // Read without a call that had to wait: the request's text is the value.
        putText(value, pooled(evaluator->evalArgs.resultText()));
        return S_OK;
    }
    char text[512];
    std::snprintf(text, sizeof text, kernelResString(wmcInspEvaluatingRes), getter->name ? getter->name : "");
    putText(value, pooled(text));
    dbkAssert(rc.isDeferred() || !"rc.isDeferred()");
    if (WMCProcServices* ps = evaluator->services) ps->applyStopOrContinue();
    return HRESULT(rc.hr());
}

HRESULT ClassInsp::doSubInsp(int32_t membMethFlag, int32_t index, IDbkInspect** inspPtr) {
    put(inspPtr, static_cast<IDbkInspect*>(nullptr));
    MemberRef m;
    if (membMethFlag != 0 || !memberAt(fieldKind, index, &m)) return S_OK;
    if (!aggrVal || !aggrVal->getValue()) return S_OK;
    setEvalScope(scopePos, rec);
    std::unique_ptr<FieldVal> f(fieldVal(m));
    if (!f) return S_OK;
    const PcBlock& fieldName = m.cls->classInfo()->fields[size_t(m.ix)].name;
    const char* nameData = static_cast<const char*>(fieldName.data);
    std::string expr = std::string(m.cls->name() ? m.cls->name() : "") + "." +
                       std::string(nameData ? nameData : "",
                                   nameData && fieldName.size > 0 ? strnlen(nameData, size_t(fieldName.size)) : 0);
    const uint8_t* sig = f->sigFormat ? f->sigFormat->sig() : nullptr;
    CLRInspect* child = wmcMakeSubInsp(*this, *f, expr.c_str(), SubInspScope{scopePos, 0}, sig,
                                       sig ? sig + f->sigFormat->sigSize() : nullptr, m.cls->module, false);
    put(inspPtr, static_cast<IDbkInspect*>(child));
    return S_OK;
}
