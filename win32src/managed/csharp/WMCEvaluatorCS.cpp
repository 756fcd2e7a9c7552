#include "WMCEvaluatorCS.h"

#include <cstring>
#include <string>

#include "DbkAssert.h"
#include "DbkTrace.h"
#include "ElementTypes.h"
#include "KernelResStrings.h"
#include "WMCAggrVal.h"
#include "WMCCallVals.h"
#include "WMCClass.h"
#include "WMCFunction.h"
#include "WMCMemberLookup.h"
#include "WMCModule.h"
#include "WMCPCntrlReply.h"
#include "WMCSingleVals.h"
#include "WMCThread.h"

namespace {

constexpr unsigned csNeedsInstanceRes = 2078;  // "method requires instance argument"
constexpr uint32_t csStaticFieldFlag = 0x10;

// The text of a block of a server record, up to its first 0.
std::string csBlockText(const PcBlock& b) {
    const auto* data = static_cast<const char*>(b.data);
    return data && b.size > 0 ? std::string(data, strnlen(data, size_t(b.size))) : std::string();
}

const WMCFuncReply* csFuncInfo(WMCFunction* f) {
    if (f && !f->auxInfo) f->loadAuxInfo();
    return f && f->auxInfo ? f->auxInfo->funcInfo : nullptr;
}

bool csHasThis(const WMCFuncReply* info) {
    return info && info->sig.data && info->sig.size > 0 && sigHasThis(static_cast<const uint8_t*>(info->sig.data)[0]);
}

void csTraceBound(const char* op, const char* name, WMCVal* v) {
    if (!dbkDebugEnabled) return;
    dbkOds("WMCEvaluatorCS::%s(%s)->0x%x", op, name, unsigned(reinterpret_cast<uintptr_t>(v)));
    if (v) v->printVal();
}

}  // namespace

WMCEvaluatorCS::WMCEvaluatorCS(IProc* proc, WMCProcServices* services)
    : WMCEvaluator(DbkEval_CSHARP_MSIL, proc, services), csEng(this) {
    if (dbkDebugEnabled) dbkOds("WMCEvaluatorCS::WMCEvaluatorCS");
}

WMCEvaluatorCS::~WMCEvaluatorCS() {
    // The engine the thread's request uses is this class's own: the request ends before it goes.
    stopEvalThread();
    if (dbkDebugEnabled) dbkOds("WMCEvaluatorCS::~WMCEvaluatorCS");
}

SingleVal* WMCEvaluatorCS::bindVar(const char* name, ExprEng& scope) {
    WMCFunction* func = scope.function;
    WMCModule* mod = func && func->cls ? func->cls->module : nullptr;
    if (!mod) {
        dbkAssertFct("mod", __FILE__, __LINE__);
        return nullptr;
    }
    SingleVal* v = nullptr;
    const WMCFuncReply* info = csFuncInfo(func);
    auto auto_ = [&](const std::vector<WMCNamedWords>& recs, bool isLocal) -> SingleVal* {
        for (size_t i = 0; i < recs.size(); ++i) {
            if (csBlockText(recs[i].name) != name) continue;
            WMCVarInfo var;
            var.varNum = recs[i].w[0];
            var.name = name;
            const auto* sig = static_cast<const uint8_t*>(recs[i].sig.data);
            if (sig && recs[i].sig.size > 0) var.sig.assign(sig, sig + recs[i].sig.size);
            return new AutoVal(this, scope.thread, func, int32_t(i), var, scope.frameIndex, scope.recurseDepth,
                               isLocal);
        }
        return nullptr;
    };
    if (info) v = auto_(info->locals, true);
    if (!v && info) v = auto_(info->args, false);
    if (!v) {
        const WMCFieldRec* field = nullptr;
        WMCClass* owner = nullptr;
        int32_t ix = 0;
        if (findField(func->cls, name, &field, &owner, &ix) && (field->w[0] & csStaticFieldFlag)) {
            if (dbkDebugEnabled) dbkOds("binding to static field %s in class %s", name, owner->name());
            v = new FieldVal(this, owner, ix, field, nullptr);
        }
    }
    csTraceBound("bindVar", name, v);
    return v;
}

SingleVal* WMCEvaluatorCS::bindField(const char* name, WMCClass* cls, const AggrVal* owner) {
    const WMCFieldRec* field = nullptr;
    WMCClass* declaring = nullptr;
    int32_t ix = 0;
    SingleVal* v = nullptr;
    if (findField(cls, name, &field, &declaring, &ix)) v = new FieldVal(this, declaring, ix, field, owner);
    csTraceBound("bindField", name, v);
    return v;
}

SingleVal* WMCEvaluatorCS::bindProp(const char* name, WMCClass* cls, ExprEng& scope, const SingleVal* instance) {
    const WMCNamedWords* prop = nullptr;
    WMCClass* declaring = nullptr;
    int32_t ix = 0;
    SingleVal* v = nullptr;
    if (findProp(cls, name, &prop, &declaring, &ix)) {
        WMCModule* mod = declaring->module;
        // The getter's token is the property record's fourth word.
        WMCFunction* getter = mod && prop->w[3] ? mod->findFunctionByToken(prop->w[3]) : nullptr;
        if (getter) {
            FCall call(scope.thread, mod, getter, &scope);
            const auto* sig = static_cast<const uint8_t*>(prop->sig.data);
            if (instance && sig && prop->sig.size > 0 && sigHasThis(sig[0])) call.addArg(*instance);
            v = new PropVal(this, declaring, ix, prop, call);
        }
    }
    csTraceBound("bindProp", name, v);
    return v;
}

SingleVal* WMCEvaluatorCS::bindMethod(const char* name, WMCClass* cls, ExprEng& scope, const SingleVal* instance,
                                      int32_t nArgs) {
    WMCFunction* func = nullptr;
    WMCClass* declaring = nullptr;
    int32_t ix = 0;
    // Overloads are told apart by their parameter count: a call must not run a method whose
    // parameters its arguments do not fill.
    if (nArgs < 0 || !findMethByParamCount(cls, name, nArgs, &func, &declaring, &ix))
        findMeth(cls, name, &func, &declaring, &ix, nullptr, 0);
    SingleVal* v = nullptr;
    if (func) {
        const WMCFuncReply* info = csFuncInfo(func);
        if (csHasThis(info) && !instance) {
            scope.setErr(kernelResString(csNeedsInstanceRes));
        } else {
            FCall call(scope.thread, func->cls ? func->cls->module : nullptr, func, &scope);
            if (csHasThis(info)) call.addArg(*instance);
            v = new FuncVal(this, call);
        }
    }
    csTraceBound("bindMethod", name, v);
    return v;
}
