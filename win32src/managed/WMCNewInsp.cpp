// The inspectors a managed evaluator hands out for the stack frames of a thread.
#include <cstdint>
#include <vector>

#include "DbkTrace.h"
#include "ErrInsp.h"
#include "ExprEng.h"
#include "IProc.h"
#include "KernelResStrings.h"
#include "LVarsInsp.h"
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
