// The interpreter's loads and stores of arguments and locals, and its calls. A store reaches the
// debuggee only in a modify request; a store past the function's locals makes an expression
// temporary that lives as long as the interpreter.
#include <cstdio>
#include <cstring>
#include <string>

#include "DbkTrace.h"
#include "ElementVal.h"
#include "ExprEng.h"
#include "ILInterp.h"
#include "ILPseudoTok.h"
#include "KernelResStrings.h"
#include "WMCCallVals.h"
#include "WMCClass.h"
#include "WMCFunction.h"
#include "WMCModule.h"
#include "WMCPCntrlReply.h"
#include "WMCSingleVals.h"

namespace {

constexpr unsigned ilVarsSideEffectsRes = 2102;   // "side effects not allowed"
constexpr unsigned ilVarsNonPropCallRes = 2116;   // "call of non-property method"
constexpr unsigned ilVarsInvalidFrameRes = 2117;  // "invalid frame"
constexpr unsigned ilVarsAssignmentRes = 2118;    // "cannot evaluate assignment operator"
constexpr uint32_t ilVarsSpecialName = 0x0800;
constexpr uint8_t ilVarsGenericConv = 0x10;
constexpr uint8_t ilVarsHasThis = 0x20;

std::string ilVarsText(const PcBlock& b) {
    const auto* data = static_cast<const char*>(b.data);
    return data && b.size > 0 ? std::string(data, strnlen(data, size_t(b.size))) : std::string();
}

WMCVarInfo ilVarsInfo(const WMCNamedWords& rec) {
    WMCVarInfo var;
    var.varNum = rec.w[0];
    var.name = ilVarsText(rec.name);
    const auto* sig = static_cast<const uint8_t*>(rec.sig.data);
    if (sig && rec.sig.size > 0) var.sig.assign(sig, sig + rec.sig.size);
    return var;
}

// ECMA-335 compressed unsigned integer; false when the bytes end first.
bool ilVarsUncompress(const uint8_t*& p, const uint8_t* end, uint32_t* out) {
    if (p >= end) return false;
    if ((*p & 0x80) == 0) {
        *out = *p++;
        return true;
    }
    if ((*p & 0xC0) == 0x80) {
        if (end - p < 2) return false;
        *out = (uint32_t(p[0] & 0x3F) << 8) | p[1];
        p += 2;
        return true;
    }
    if (end - p < 4) return false;
    *out = (uint32_t(p[0] & 0x1F) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
    p += 4;
    return true;
}

const char* ilVarsTypeText(const WMCVal* v) {
    const char* t = v ? v->sigText() : nullptr;
    return t ? t : "";
}

}  // namespace

int32_t ilSigParamCount(const uint8_t* p, int32_t sigLen) {
    if (!p || sigLen <= 0) return -1;
    const uint8_t* end = p + sigLen;
    uint8_t conv = *p++;
    uint32_t n = 0;
    if ((conv & ilVarsGenericConv) && !ilVarsUncompress(p, end, &n)) return -1;
    if (!ilVarsUncompress(p, end, &n)) return -1;
    return n > 0xFFFF ? -1 : int32_t(n);
}

void ILInterp::pushArg(int32_t n) {
    if (dbkDebugEnabled) dbkOds("ILInterp::pushArg(%d)", int(n));
    if (engine->frameIndex < 0) {
        engine->setErr("invalid frame");
        errFound = true;
        return;
    }
    const WMCFuncReply* info = funcInfo();
    if (!info || n < 0 || size_t(n) >= info->args.size()) ilRaise("pushArg illegal varNo");
    AutoVal v(evaluator, engine->thread, engine->function, n, ilVarsInfo(info->args[size_t(n)]), engine->frameIndex,
              engine->recurseDepth, false);
    push(v);
}

// The record of the local with the slot, or -1.
static int32_t ilVarsLocalIndex(const WMCFuncReply& info, int32_t slot) {
    for (size_t i = 0; i < info.locals.size(); ++i)
        if (int32_t(info.locals[i].w[0]) == slot) return int32_t(i);
    return -1;
}

void ILInterp::pushLocal(int32_t n) {
    if (dbkDebugEnabled) dbkOds("ILInterp::pushLocal(%d) nLocals %d", int(n), int(nLocals()));
    if (engine->frameIndex < 0) {
        engine->setErr(kernelResString(ilVarsInvalidFrameRes));
        errFound = true;
        return;
    }
    const WMCFuncReply* info = funcInfo();
    if (info && n >= 0 && n < nLocals()) {
        int32_t ix = ilVarsLocalIndex(*info, n);
        if (ix < 0) ilRaise("ILInterp::pushLocal : missing var");
        if (dbkDebugEnabled) dbkOds("local %s slot %d", ilVarsText(info->locals[size_t(ix)].name).c_str(), int(n));
        int32_t compIx = ix - (nLocals() - int32_t(compTemps.size()));
        if (compIx >= 0) {
            if (size_t(compIx) >= compTemps.size()) ilRaise("pushLocal: out of range varNum");
            if (!compTemps[size_t(compIx)]) ilRaise("pushLocal: no compTemp");
            pushItem(*compTemps[size_t(compIx)]);
            return;
        }
        if (assigned[size_t(ix)]) {
            if (dbkDebugEnabled) dbkOds("pushLocal: used previously assigned value");
            pushItem(*assigned[size_t(ix)]);
            return;
        }
        AutoVal v(evaluator, engine->thread, engine->function, ix, ilVarsInfo(info->locals[size_t(ix)]),
                  engine->frameIndex, engine->recurseDepth, true);
        push(v);
        return;
    }
    ExprTemp* t = findExprTemp(n);
    if (!t) ilRaise("pushLocal: no expr temp found");
    if (!t->val) ilRaise("pushLocal: unassigned expr temp ");
    pushItem(*t->val);
}

ILInterp::ExprTemp* ILInterp::findExprTemp(int32_t varNo) {
    if (dbkDebugEnabled) dbkOds("findExprTemp varNo %d nExprTemps %d", int(varNo), int(exprTemps.size()));
    for (ExprTemp& t : exprTemps)
        if (t.varNo == varNo) return &t;
    return nullptr;
}

void ILInterp::setLocal(int32_t n) {
    if (dbkDebugEnabled) dbkOds("ILInterp::setLocal(%d)", int(n));
    const WMCFuncReply* info = funcInfo();
    if (!info) ilRaise("setLocal: func info unavailable");
    ILIVal& top = peek(0);
    if (top.wmcVal) top.wmcVal->getValue();
    if (dbkDebugEnabled) {
        // The element's own text: a value's text could ask the server again, only because of tracing.
        char text[64] = "";
        SingleVal* sv = top.single();
        if (sv && sv->elementVal) sv->elementVal->valueStr(text, int(sizeof text), 0);
        dbkOds("rhs val <%s> type %s", text, ilVarsTypeText(top.wmcVal));
    }
    if (n >= 0 && n < nLocals()) {
        int32_t ix = ilVarsLocalIndex(*info, n);
        if (ix < 0) ilRaise("setLocal: var undefined");
        int32_t compIx = ix - (nLocals() - int32_t(compTemps.size()));
        if (dbkDebugEnabled)
            dbkOds("local %s type %s slot %d isCompTemp %d ", ilVarsText(info->locals[size_t(ix)].name).c_str(),
                   ilVarsTypeText(top.wmcVal), int(n), int(compIx >= 0));
        if (compIx >= 0) {
            if (size_t(compIx) >= compTemps.size()) ilRaise("setLocal: out of range varNum");
            compTemps[size_t(compIx)] = std::make_unique<ILIVal>(top);
        } else {
            if (!isModify) {
                engine->setErr(kernelResString(ilVarsAssignmentRes));
                errFound = true;
                return;
            }
            assigned[size_t(ix)] = std::make_unique<ILIVal>(top);
            AutoVal target(evaluator, engine->thread, engine->function, ix, ilVarsInfo(info->locals[size_t(ix)]),
                           engine->frameIndex, engine->recurseDepth, true);
            if (!target.setValue(top.wmcVal)) ilRaise("setValue failed");
        }
    } else {
        ExprTemp* t = findExprTemp(n);
        if (!t) {
            ExprTemp fresh;
            fresh.varNo = n;
            fresh.flags = WMCLocalVarFlags_ISEXPRTEMP;
            fresh.name = "exprTemp_" + std::to_string(n);
            const uint8_t* sig = top.wmcVal->typeSig();
            if (sig && top.wmcVal->typeSigLen() > 0) fresh.sig.assign(sig, sig + top.wmcVal->typeSigLen());
            if (dbkDebugEnabled) dbkOds("newExprTemp varNo %d type %s", int(n), ilVarsTypeText(top.wmcVal));
            exprTemps.push_back(std::move(fresh));
            t = &exprTemps.back();
        }
        t->val = std::make_unique<ILIVal>(top);
    }
    pop(1);
}

void ILInterp::call(uint32_t tok) {
    if (dbkDebugEnabled) dbkOds("call tokArg 0x%x", unsigned(tok));
    if (tok == ilPseudoTokNone) return;
    WMCFunction* func = nullptr;
    if (isILPseudoTok(tok)) {
        const ILPseudoTok* pt = pseudoToks ? pseudoToks->findPseudoTok(tok) : nullptr;
        if (!pt || pt->kind != ILPseudoTok::MethodRef) ilRaise("Op_Call: invalid pseudoTok");
        func = pt->method;
    } else if ((tok >> 24) == 0x0A) {
        if (memberRefCall(tok, &func)) return;
    } else if (engine->module) {
        func = engine->module->findFunctionByToken(tok);
    }
    if (!func) ilRaise("Op_CALL: no function");
    if (!func->auxInfo) func->loadAuxInfo();
    const WMCFuncReply* info = func->auxInfo ? func->auxInfo->funcInfo : nullptr;
    uint32_t attrs = info ? info->word : 0;
    int32_t nParams = info ? ilSigParamCount(static_cast<const uint8_t*>(info->sig.data), info->sig.size) : -1;
    if (nParams < 0) ilRaise("Op_CALL: no signature");
    bool isPropGet = func->name && std::strncmp(func->name, "get_", 4) == 0 && (attrs & ilVarsSpecialName);
    if (dbkDebugEnabled)
        dbkOds("calling func %s tok 0x%x %s nParams %d isPropGet %d", func->name ? func->name : "",
               unsigned(func->token), exprEngCallPermName(engine->callPerm), int(nParams), int(isPropGet));
    if (engine->callPerm == 0) {
        engine->setErr(kernelResString(ilVarsSideEffectsRes));
        errFound = true;
        return;
    }
    if ((engine->callPerm & exprEngOnlyPropCalls) && !isPropGet) {
        engine->setErr(kernelResString(ilVarsNonPropCallRes));
        errFound = true;
        return;
    }
    // An instance method takes its object too, pushed before the parameters.
    const auto* sigBytes = info ? static_cast<const uint8_t*>(info->sig.data) : nullptr;
    if (sigBytes && info->sig.size > 0 && (sigBytes[0] & ilVarsHasThis)) ++nParams;
    if (stack.size() < size_t(nParams)) return;
    WMCModule* mod = func->cls ? func->cls->module : engine->module;
    FCall fc(engine->thread, mod, func, engine);
    for (int32_t i = nParams - 1; i >= 0; --i) {
        ILIVal& arg = peek(i);
        SingleVal* sv = arg.single();
        if (!sv) ilRaise("Op_CALL: argument not a single value");
        fc.addArg(*sv);
    }
    pop(nParams);
    FuncVal result(evaluator, fc);
    push(result);
}
