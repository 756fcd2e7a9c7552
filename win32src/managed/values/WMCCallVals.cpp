// Function results and property values: the call runs through the rule dispatch, its result is
// fetched by its handle, and the handle is reused while the server accepts it.
#include "WMCCallVals.h"

#include <memory>
#include <vector>

#include "DbkAssert.h"
#include "DbkTrace.h"
#include "ExprEng.h"
#include "KernelResStrings.h"
#include "SigFormat.h"
#include "ValIRule.h"
#include "WMCClass.h"
#include "WMCEvaluator.h"
#include "WMCFunction.h"
#include "WMCModule.h"
#include "WMCPCntrl.h"
#include "WMCThread.h"

FCall::FCall(WMCThread* t, WMCModule* module, WMCFunction* f, ExprEng* eng) : thread(t), func(f), engine(eng) {
    if (dbkDebugEnabled)
        dbkOds("FCall::FCall dbkTId %d mod %s func %s", t ? int(t->dbkThreadIdValue()) : 0,
               module ? module->imagePath() : "", f && f->name ? f->name : "");
    if (f && !f->auxInfo) f->loadAuxInfo();
    const WMCFuncReply* info = f && f->auxInfo ? f->auxInfo->funcInfo : nullptr;
    // A method the server could not describe (the runtime refused it) is called without its
    // signature: its result is not available.
    if (!info && dbkDebugEnabled) dbkOds("FCall: no description of %s", f && f->name ? f->name : "");
    if (info) {
        methodAttrs = info->word;
        if (info->sig.data && info->sig.size > 0) {
            auto* bytes = static_cast<const uint8_t*>(info->sig.data);
            callSig.assign(bytes, bytes + info->sig.size);
        }
    }
    modId = module ? module->moduleId : 0;
    funcTok = f ? f->token : 0;
    fEvalId = eng ? eng->getNewFEvalId() : 0;
}

FCall::FCall(const FCall& other)
    : thread(other.thread),
      func(other.func),
      engine(other.engine),
      modId(other.modId),
      funcTok(other.funcTok),
      methodAttrs(other.methodAttrs),
      nParams(other.nParams),
      fEvalId(other.fEvalId),
      callSig(other.callSig) {
    args.reserve(other.args.size());
    for (SingleVal* a : other.args) args.push_back(a ? a->clone() : nullptr);
}

FCall::~FCall() {
    if (dbkDebugEnabled) dbkOds("FCall::~FCall()");
    clearArgs();
}

void FCall::addArg(const SingleVal& value) {
    args.push_back(value.clone());
    ++nParams;
}

void FCall::clearArgs() {
    for (SingleVal* a : args) delete a;
    args.clear();
    nParams = 0;
}

std::vector<ValIRuleSet*> FCall::argRuleSets() const {
    std::vector<ValIRuleSet*> sets;
    for (SingleVal* a : args) sets.push_back(a ? a->mkVIRS() : new ValIRuleSet);
    return sets;
}

FuncVal::FuncVal(WMCEvaluator* eval, const FCall& call) : SingleVal(eval, wmcValOriginCall), fCall(call) {
    WMCFunction* func = fCall.func;
    if (func && !func->auxInfo) func->loadAuxInfo();
    if (!func || !func->auxInfo) {
        dbkAssertFct("func.auxInfo", __FILE__, __LINE__);
        return;
    }
    const WMCFuncReply* info = func->auxInfo->funcInfo;
    if (!info || info->sig.size <= 0 || !info->sig.data) return;
    setSig(1, static_cast<const uint8_t*>(info->sig.data), uint32_t(info->sig.size),
           func->cls ? func->cls->module : nullptr, func->name);
    if (dbkDebugEnabled) dbkOds("FuncVal::FuncVal() \"%s\"", sigText());
    const uint8_t* ret = nullptr;
    uint32_t retLen = 0;
    if (sigFormat->haveRetTy) sigFormat->subType(-1, &ret, &retLen);
    isVoid = ret && retLen == 1 && ret[0] == 0x01;
}

FuncVal::FuncVal(const FuncVal& other)
    : SingleVal(other), resultValId(other.resultValId), fCall(other.fCall), isVoid(other.isVoid) {}

bool FuncVal::haveValue() {
    bool have = isVoid ? resultValId == 0 : resultValId > 0 && nValBytes != 0;
    if (dbkDebugEnabled) dbkOds("FuncVal::haveValue->%d", int(have));
    return have;
}

bool FuncVal::callAndFetch(const char* noResult, bool voidIsValue) {
    nValBytes = 0;
    // The dispatch may end in "evaluation aborted": the rules go in every case.
    std::unique_ptr<ValIRuleSet> rules(mkVIRS());
    int32_t result[2] = {-3, -1};
    if (evaluator) evaluator->dispatchVIRS(*rules, result);
    rules.reset();
    resultValId = result[0];
    ExprEng* eng = exprEng();
    int32_t byException = eng ? eng->byException : 0;
    if (dbkDebugEnabled)
        dbkOds(voidIsValue ? "FuncVal resultValId %d byException %d" : "PropVal valId %d byException %d",
               int(resultValId), int(byException));
    if (byException) {
        setValErrStr(kernelResString(wmcValCallByExceptionRes));
        return false;
    }
    if (resultValId >= 1) {
        const uint8_t* ty = typeSig();
        WMCPCntrl* client = pcntrl();
        WMCValueReply* reply =
            client ? client->procGetCachedVal(kernelProcId(), uint32_t(resultValId), ty ? ty[0] : 0, 0) : nullptr;
        return takeReply(reply, "PROC_GET_CACHED_VAL");
    }
    // A void call answers 0 and has its value.
    if (voidIsValue && resultValId == 0) return haveValue();
    setValErrStr(noResult);
    return false;
}

bool FuncVal::getValue() {
    if (dbkDebugEnabled) dbkOds("FuncVal::getValue(%s)", fCall.func && fCall.func->name ? fCall.func->name : "");
    return callAndFetch(kernelResString(wmcValNoReturnValueRes), true);
}

ValIRuleSet* FuncVal::mkVIRS() {
    const char* funcName = fCall.func && fCall.func->name ? fCall.func->name : "";
    int32_t h = currValI();
    if (h != 0) {
        WMCPCntrl* client = pcntrl();
        WMCGenericReply* reply = client ? client->procTestValI(kernelProcId(), currSerial(), uint32_t(h)) : nullptr;
        if (!wmcReplyOk(reply)) {
            if (dbkDebugEnabled) dbkOds("FuncVal::mkVIRS() stale currValI %d, proc serial %d ", int(h), currSerial());
            h = 0;
        }
        delete reply;
    }
    auto* rules = new ValIRuleSet;
    if (h != 0) {
        if (dbkDebugEnabled) dbkOds("FuncVal::mkVirs func %s : using currValI %d", funcName, int(h));
        rules->addValIRule(uint32_t(h), 0, 0, Aggr_NONE);
        return rules;
    }
    if (dbkDebugEnabled) dbkOds("FuncVal::mkVirs : func %s using fCall rule", funcName);
    std::vector<ValIRuleSet*> argSets = fCall.argRuleSets();
    rules->addCallRule(fCall.thread ? fCall.thread->osThreadId() : 0, fCall.fEvalId, fCall.modId, fCall.funcTok,
                       uint32_t(argSets.size()), argSets.data(), 0, Aggr_NONE);
    for (ValIRuleSet* set : argSets) delete set;
    return rules;
}

bool FuncVal::isOutOfScope() {
    if (dbkDebugEnabled) dbkOds("FuncVal::isOutOfScope()");
    return true;
}

PropVal::PropVal(WMCEvaluator* eval, WMCClass* c, int32_t ix, const WMCNamedWords* desc, const FCall& getter)
    : FuncVal(eval, getter), propDesc(desc), propClass(c), propIx(ix) {
    resultValId = 0;
}

bool PropVal::haveValue() {
    bool have = resultValId > 0 && nValBytes != 0;
    if (dbkDebugEnabled) dbkOds("PropVal::haveValue->%d", int(have));
    return have;
}

bool PropVal::getValue() {
    if (dbkDebugEnabled)
        dbkOds("PropVal::getValue(%s, %.*s)", propClass && propClass->name() ? propClass->name() : "",
               propDesc && propDesc->name.data ? int(propDesc->name.size) : 0,
               propDesc && propDesc->name.data ? static_cast<const char*>(propDesc->name.data) : "");
    return callAndFetch(kernelResString(wmcValNoPropertyValueRes), false);
}

bool PropVal::isOutOfScope() {
    if (dbkDebugEnabled) dbkOds("PropVal::isOutOfScope()");
    return true;
}
