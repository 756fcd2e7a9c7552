// The evaluation of the evaluator's current request on its thread: the engine's value of the
// expression turned into an inspector, a condition value or an error text.
#include <algorithm>
#include <cstring>
#include <vector>

#include "ArrayInsp.h"
#include "ClassInsp.h"
#include "DbkTrace.h"
#include "ElementTypes.h"
#include "ElementVal.h"
#include "ErrInsp.h"
#include "ExprEng.h"
#include "KernelResStrings.h"
#include "ProxyInsp.h"
#include "SigFormat.h"
#include "SingleValInsp.h"
#include "WMCAggrVal.h"
#include "WMCEvaluator.h"
#include "WMCProcServices.h"
#include "WMCScopeLookup.h"
#include "WMCVal.h"

namespace {

constexpr unsigned doEvalUnknownTypeRes = 2057;  // "unrecognized type"
constexpr unsigned doEvalIllegalCondRes = 2058;  // "illegal type for conditional expression"
constexpr unsigned doEvalNoValueRes = 2059;      // "could not evaluate expression"

bool doEvalIsObjectLike(uint8_t ty) {
    return ty == ELEMENT_TYPE_CLASS || ty == ELEMENT_TYPE_VALUETYPE || ty == ELEMENT_TYPE_OBJECT;
}

bool doEvalIsArray(uint8_t ty) { return ty == ELEMENT_TYPE_SZARRAY || ty == ELEMENT_TYPE_ARRAY; }

}  // namespace

void ExprEng::doEval(uint32_t mode) {
    WMCEvaluator* eval = evaluator();
    if (!eval) return;
    WMCEvalArgs& a = eval->evalArgs;
    const char* expr = a.expression.c_str();
    // A new evaluation starts without the error of the last one, which inspectors showed.
    errText[0] = '\0';
    if (dbkDebugEnabled) dbkOds("ExprEng(%s)::doEval(%s), optStr \"%s\"", name, expr, optStr ? optStr : "<>");
    bool wantInsp = mode == WMCEvalOp_EVALUATE || mode == WMCEvalOp_MODIFY;
    WMCVal* val = mkVal();
    if (!val) {
        setErr(kernelResString(doEvalNoValueRes));
    } else {
        if (dbkDebugEnabled) dbkOds("mkVal(%s)-> %s %s", expr, val->sigText(), val->valueStr(512, true));
        a.returnCode = 0;
        const uint8_t* sig = val->typeSig();
        int32_t sigLen = val->typeSigLen();
        uint8_t ty = sig && sigLen > 0 ? sig[0] : uint8_t(ELEMENT_TYPE_END);
        auto* single = dynamic_cast<SingleVal*>(val);
        bool isElement = single && single->elementVal;
        if (val->valErrStr[0]) {
            setErr(val->valErrStr);
        } else if (wantInsp) {
            if (doEvalIsObjectLike(ty) || ty == ELEMENT_TYPE_GENERICINST) {
                if (isElement) {
                    a.insp = new ScalarInsp(thread, eval, expr, codePos, frameIndex, single);
                } else if (single) {
                    WMCProcServices* ps = eval->primary()->services;
                    WMCModule* mod = val->sigFormat ? val->sigFormat->module() : nullptr;
                    WMCClass* cls = classFromSig(ps ? ps->defaultEvaluator() : eval->primary(), sig, sig + sigLen, mod);
                    if (cls) a.insp = new ClassInsp(thread, eval, expr, codePos, cls, single);
                }
            } else if (doEvalIsArray(ty)) {
                if (single) {
                    ArrayVal av(eval, single);
                    a.insp = new ArrayInsp(thread, eval, expr, codePos, &av);
                }
            } else if (isElement || ty == ELEMENT_TYPE_END || ty == ELEMENT_TYPE_VOID) {
                if (isElement && single->elementVal->elemTy == ELEMENT_TYPE_STRING)
                    a.insp = new StringInsp(thread, eval, expr, codePos, frameIndex, single);
                else if (single)
                    a.insp = new ScalarInsp(thread, eval, expr, codePos, frameIndex, single);
            } else {
                setErr(kernelResString(doEvalUnknownTypeRes));
            }
        } else if (mode == WMCEvalOp_EVALCOND) {
            if (doEvalIsObjectLike(ty) || doEvalIsArray(ty))
                a.condResult = val->haveValue() ? -1 : 0;
            else if (isElement)
                a.condResult = single->elementVal->isZero() ? 0 : -1;
            else if (ty == ELEMENT_TYPE_END || ty == ELEMENT_TYPE_VOID)
                a.condResult = 0;
            else
                setErr(kernelResString(doEvalIllegalCondRes));
        }
        delete val;
    }
    if (wantInsp && !a.insp) a.insp = new ErrInsp(thread, eval, expr, codePos, frameIndex);
    // The inspector's first refresh takes the value as the evaluation left it.
    if (a.insp) a.insp->haveFreshVal = true;
    if (errText[0]) {
        std::vector<char>& buf = a.resultBuf;
        if (!buf.empty()) {
            size_t n = std::min(std::strlen(errText), buf.size() - 1);
            std::memcpy(buf.data(), errText, n);
            buf[n] = '\0';
        }
        a.returnCode = -1;
    }
    if (!a.fCallHndlr) {
        a.dbkRetVal = a.returnCode != 0 ? DbkRetVal(DbkErr_EVAL_FAILED, false) : DbkRetVal();
        if (wantInsp && a.proxyInsp) a.proxyInsp->setInsp(a.insp);
    }
    if (dbkDebugEnabled) dbkOds("ExprEng::doEval(%s)->0x%x", expr, unsigned(a.dbkRetVal.hr()));
}
