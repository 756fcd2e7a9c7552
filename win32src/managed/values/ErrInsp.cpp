#include "ErrInsp.h"

#include "DbkTrace.h"
#include "KernelResStrings.h"

ErrInsp::ErrInsp(WMCThread* t, WMCEvaluator* eval, const char* expr, const CodePos& cp, int32_t recursion)
    : CLRInspect(t, eval, expr, cp, recursion) {
    if (dbkDebugEnabled) dbkOds("ErrInsp::ErrInsp %s", exprText ? exprText : "");
}

ErrInsp::~ErrInsp() {
    if (dbkDebugEnabled) dbkOds("ErrInsp::~ErrInsp %s", exprText ? exprText : "");
}

HRESULT ErrInsp::doErrStr(LPSTR* errStrPtr) {
    // Both texts outlive the inspector: neither is copied.
    const char* text = evalErrText();
    putText(errStrPtr, const_cast<LPSTR>(text[0] ? text : kernelResString(wmcInspErrorRes)));
    return S_OK;
}
