// The dispatch of value-access rule sets: the server evaluates every rule but a call, so each call
// rule runs in the debuggee first (its arguments before it, a value-type receiver boxed) and the
// call's result replaces it; then one PROC_CREATE_VALI asks for the value handle.
#include <atomic>
#include <vector>

#include "DbkTrace.h"
#include "ElementTypes.h"
#include "ExprEng.h"
#include "SigFormat.h"
#include "ValIRule.h"
#include "WMCClass.h"
#include "WMCEvaluator.h"
#include "WMCFunction.h"
#include "WMCModule.h"
#include "WMCPCntrl.h"
#include "WMCProcServices.h"
#include "WMCVal.h"

namespace {

// Nesting of dispatches, process-wide; it only feeds the trace.
std::atomic<int32_t> dispatchDepth{0};

struct DispatchDepth {
    DispatchDepth() { ++dispatchDepth; }
    ~DispatchDepth() { --dispatchDepth; }
};

}  // namespace

void WMCEvaluator::dispatchVIRS(const ValIRuleSet& rules, int32_t result[2]) {
    DispatchDepth depth;
    if (dbkDebugEnabled) {
        dbkOds("WMCEvaluator::dispatchVIRS %d rules, depth %d", int(rules.nRules), int(dispatchDepth.load()));
        dbkOds("%s\n", rules.dump());
    }
    result[0] = -3;
    result[1] = -1;
    WMCProcServices* ps = primary()->services;
    WMCPCntrl* client = ps ? ps->pcntrlClient() : nullptr;
    if (!client) return;
    uint32_t pid = ps->kernelProcId();
    ExprEng* eng = exprEng();
    ValIRuleSet out;
    for (int32_t i = 0; i < rules.nRules && rules.ruleVec; ++i) {
        const ValIRule& rule = rules.ruleVec[i];
        if (dbkDebugEnabled) dbkOds("dispatching rule %s", valIRuleTyStr(rule.type));
        if (rule.type != FROM_CALL) {
            out.addCopyOf(rule);
            continue;
        }
        // Calls run on the evaluator thread; without it, no value comes from a call.
        if (!runsCalls() || !eng) {
            if (dbkDebugEnabled) dbkOds("dispatchVIRS: call rule without calls in the debuggee");
            return;
        }
        uint32_t osTId = rule.words[0], modId = rule.words[2], funcTok = rule.words[3];
        uint32_t nArgs = rule.args ? rule.words[4] : 0;
        WMCModule* mod = findModule(modId);
        WMCFunction* func = mod ? mod->findFunctionByToken(funcTok) : nullptr;
        if (func && !func->auxInfo) func->loadAuxInfo();
        if (dbkDebugEnabled) dbkOds("call rule %s, nArgs %d", func && func->name ? func->name : "?", int(nArgs));
        std::vector<uint32_t> argValIds(nArgs);
        for (uint32_t k = 0; k < nArgs; ++k) {
            int32_t arg[2];
            dispatchVIRS(rule.args[k], arg);
            int32_t h = arg[0];
            if (h == -4) {
                // The engine's pending evaluation gives the argument.
                if (!execCall(eng, true)) return;
                h = eng->resultValId;
                if (h < 1) return;
            }
            if (h < 0) return;
            argValIds[k] = uint32_t(h);
            if (dbkDebugEnabled)
                dbkOds("func %s argValId[%d] %d", func && func->name ? func->name : "?", int(k), int(h));
        }
        uint32_t fEvalId = eng->fEvalId ? eng->fEvalId : eng->getNewFEvalId();
        const WMCFuncReply* info = func && func->auxInfo ? func->auxInfo->funcInfo : nullptr;
        bool haveSig = info && info->sig.size > 0 && info->sig.data;
        if (func && func->cls && nArgs >= 1 && haveSig) {
            SigFormat funcSig(1, func->cls->module, static_cast<const uint8_t*>(info->sig.data),
                              uint32_t(info->sig.size), func->name);
            bool hasThis = sigHasThis(uint8_t(funcSig.callConv));
            if (dbkDebugEnabled) dbkOds("hasThis %d funcSig <%s>", int(hasThis), funcSig.getBuf());
            if (hasThis) {
                WMCGenericReply* test = client->procTestValI(pid, -2, argValIds[0]);
                uint8_t ty = wmcReplyOk(test) ? uint8_t(test->val1 & 0xFF) : 0;
                delete test;
                if (isElementType(&ty, 1) && ty != ELEMENT_TYPE_STRING) {
                    // A value-type receiver is passed boxed: the box is made by an evaluation
                    // (pass 1), then filled (pass 2).
                    WMCGenericReply* pass1 =
                        client->procBoxValI(pid, argValIds[0], osTId, fEvalId, modId, func->cls->token, 0);
                    bool ok1 = wmcReplyOk(pass1);
                    if (dbkDebugEnabled) dbkOds("boxReply  pass 1 rc %d ", int(ok1));
                    delete pass1;
                    if (ok1) {
                        if (dbkDebugEnabled) dbkOds("ExecCall");
                        if (execCall(eng, false)) {
                            int32_t objValI = eng->resultValId;
                            if (dbkDebugEnabled) dbkOds("objValI %d", int(objValI));
                            WMCGenericReply* pass2 = client->procBoxValI(pid, argValIds[0], osTId, fEvalId, modId,
                                                                         func->cls->token, uint32_t(objValI));
                            bool ok2 = wmcReplyOk(pass2);
                            if (dbkDebugEnabled) dbkOds("boxReply2  %d", int(ok2));
                            delete pass2;
                            if (ok2) argValIds[0] = uint32_t(objValI);
                        }
                    }
                }
            }
        }
        WMCGenericReply* call =
            client->threadCallFunc(pid, osTId, modId, fEvalId, funcTok, nArgs, nArgs ? argValIds.data() : nullptr);
        bool called = wmcReplyOk(call);
        delete call;
        if (!called) {
            if (dbkDebugEnabled) dbkOds("ERROR : callFunc failed");
            return;
        }
        int32_t callResult = execCall(eng, true) ? eng->resultValId : 0;
        if (callResult < 1) {
            if (dbkDebugEnabled) dbkOds("WARNING: no result available");
            if (haveSig) {
                SigFormat funcSig(1, func->cls ? func->cls->module : nullptr,
                                  static_cast<const uint8_t*>(info->sig.data), uint32_t(info->sig.size), nullptr);
                const uint8_t* ret = nullptr;
                uint32_t retLen = 0;
                if (funcSig.haveRetTy) funcSig.subType(-1, &ret, &retLen);
                if (isVoidType(ret, int(retLen))) {
                    if (dbkDebugEnabled) dbkOds("void return type");
                    result[0] = 0;
                }
            }
            return;
        }
        out.addValIRule(uint32_t(callResult), 0, rule.deref ? 1 : 0, rule.aggrTy);
    }
    WMCGenericReply* reply = client->procCreateValI(pid, out);
    if (wmcReplyOk(reply)) {
        result[0] = int32_t(reply->val1);
        result[1] = int32_t(reply->val2);
    }
    delete reply;
    if (dbkDebugEnabled) dbkOds("dispatchVIRS -> %d 0x%x", int(result[0]), unsigned(result[1]));
}
