// The inspectors a managed evaluator hands out: for an expression (a proxy while the evaluation
// waits for a call in the debuggee) and for the stack frames of a thread.
#include <cstdint>
#include <vector>

#include "DbkTrace.h"
#include "DbkAssert.h"
#include "ErrInsp.h"
#include "ExprEng.h"
#include "IProc.h"
#include "KernelResStrings.h"
#include "LVarsInsp.h"
#include "ProxyInsp.h"
#include "WMCEvaluator.h"
#include "WMCFunction.h"
#include "WMCProcServices.h"
#include "WMCThread.h"

IInspect* WMCEvaluator::newInspLocals(IThread* iThread, const CodePos& codePos, int32_t frameIndex) {
    CodePos cp = codePos;
    if ((cp.symtab_no & 0x80000000u) && _ourProc) _ourProc->importCodePos(cp);
    if (dbkDebugEnabled)
        dbkOds("WMCEvaluator::newInspLocals at (%d,%d,%d) frameindex %d", int(cp.symtab_no), int(cp.file_index),
               int(cp.line_no), int(frameIndex));
    auto* thread = dynamic_cast<WMCThread*>(iThread);
    std::vector<WMCFunction*> frames =
        thread && services ? services->frameFunctions(thread) : std::vector<WMCFunction*>();
    WMCFunction* func = nullptr;
    if (frameIndex >= 1 && size_t(frameIndex) <= frames.size()) func = frames[size_t(frameIndex) - 1];
    CLRInspect* insp = nullptr;
    if (func) {
        if (!func->auxInfo) func->loadAuxInfo();
        ExprEng* eng = exprEng();
        if (func->auxInfo && eng) {
            eng->setCurrScope(cp, thread, 0, "");
            if (eng->haveCurrScope) {
                insp = new LVarsInsp(thread, this, cp, frameIndex - 1);
                insp->valRefresh();
            }
        }
    }
    if (!insp) insp = new ErrInsp(thread, this, kernelResString(wmcInspLocalVarsRes), cp, 0);
    return insp;
}

IInspect* WMCEvaluator::newInsp(IThread* iThread, const char* expr, const CodePos& codePos, int32_t recurseDepth) {
    CodePos cp = codePos;
    if ((cp.symtab_no & 0x80000000u) && _ourProc) _ourProc->importCodePos(cp);
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled)
        scope.trace("WMCEvaluator::newInsp expr<%s> at (%d,%d,%d) recurseDepth %d", expr ? expr : "", int(cp.symtab_no),
                    int(cp.file_index), int(cp.line_no), int(recurseDepth));
    auto* thread = dynamic_cast<WMCThread*>(iThread);
    auto* proxy = new ProxyInsp(iThread, this);
    bool pending = false;
    ExprEng* eng = exprEng();
    if (!_isBusy && eng) {
        eng->setCurrScope(cp, thread, recurseDepth, "");
        if (eng->haveCurrScope) {
            startInspect(expr, proxy);
            if (!evalArgs.opComplete) {
                dbkAssert(evalArgs.dbkRetVal.isDeferred() || !"evalArgs.dbkRetVal.isDeferred()");
                pending = true;
                if (services) services->applyStopOrContinue();
            }
        }
    }
    // Set directly: no back reference and no refresh.
    if (!pending && !proxy->inner) proxy->inner = new ErrInsp(thread, this, expr ? expr : "", cp, 0);
    return proxy;
}
