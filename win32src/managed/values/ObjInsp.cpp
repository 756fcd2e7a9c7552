#include "ObjInsp.h"

#include "ArrayInsp.h"
#include "ClassInsp.h"
#include "DbkTrace.h"
#include "ElementTypes.h"
#include "ElementVal.h"
#include "SigFormat.h"
#include "SingleValInsp.h"
#include "WMCAggrVal.h"
#include "WMCScopeLookup.h"
#include "WMCThread.h"
#include "WMCVal.h"

ObjInsp::ObjInsp(WMCThread* t, WMCEvaluator* eval, const char* expr, const CodePos& cp, const SingleVal* value)
    : CLRInspect(t, eval, expr, cp, 0), aggrVal(value ? new AggrVal(eval, value->originKind, value) : nullptr) {
    if (dbkDebugEnabled) dbkOds("ObjInsp::ObjInsp singleval");
}

ObjInsp::ObjInsp(WMCThread* t, WMCEvaluator* eval, const char* expr, const CodePos& cp, const AggrVal* aggr)
    : CLRInspect(t, eval, expr, cp, 0), aggrVal(aggr ? aggr->clone() : nullptr) {
    if (dbkDebugEnabled) dbkOds("ObjInsp::ObjInsp aggrVal");
}

ObjInsp::~ObjInsp() {
    if (dbkDebugEnabled) dbkOds("ObjInsp::~ObjInsp");
    delete aggrVal;
}

WMCVal* ObjInsp::val() { return aggrVal; }

bool ObjInsp::refreshAggr() {
    if (!aggrVal) return false;
    if (haveFreshVal) {
        haveFreshVal = false;
        if (aggrVal->haveValue()) return true;
    }
    return aggrVal->getValue();
}

CLRInspect* wmcMakeSubInsp(CLRInspect& parent, SingleVal& v, const char* expr, const SubInspScope& scope,
                           const uint8_t* classSig, const uint8_t* classSigEnd, WMCModule* classMod,
                           bool allowGeneric) {
    // A value that could not be fetched has no element value and is judged by its type alone.
    v.getValue();
    CLRInspect* insp = nullptr;
    WMCThread* t = parent.thread();
    if (v.elementVal) {
        if (v.elementVal->elemTy == ELEMENT_TYPE_STRING)
            insp = new StringInsp(t, parent.evaluator, expr, scope.cp, scope.scalarRec, &v);
        else
            insp = new ScalarInsp(t, parent.evaluator, expr, scope.cp, scope.scalarRec, &v);
    } else if (const uint8_t* ty = v.typeSig()) {
        if (isClassType(ty[0]) || isObjectType(ty[0]) || (allowGeneric && isGenericInstType(ty[0]))) {
            WMCClass* cls = classSig ? classFromSig(parent.evaluator, classSig, classSigEnd, classMod) : nullptr;
            if (cls) insp = new ClassInsp(t, parent.evaluator, expr, scope.cp, cls, &v);
        } else if (isArrayType(ty[0])) {
            ArrayVal av(parent.evaluator, &v);
            insp = new ArrayInsp(t, parent.evaluator, expr, scope.cp, &av);
        }
    }
    if (insp) insp->valRefresh();
    return insp;
}
