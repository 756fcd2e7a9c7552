// The inspectors of an aggregate (an object or an array reached through a value): they own the
// aggregate. The local-variables inspector is one without an aggregate.
#pragma once

#include <cstdint>

#include "CLRInspect.h"

class AggrVal;
class SingleVal;
class WMCModule;

class ObjInsp : public CLRInspect {
public:
    // Over a copy of the value.
    ObjInsp(WMCThread* thread, WMCEvaluator* eval, const char* exprText, const CodePos& scopePos,
            const SingleVal* value);
    // Over a copy of the aggregate; null makes none.
    ObjInsp(WMCThread* thread, WMCEvaluator* eval, const char* exprText, const CodePos& scopePos, const AggrVal* aggr);
    ~ObjInsp() override;
    WMCVal* val() override;

    AggrVal* aggrVal = nullptr;

protected:
    // The aggregate's handle: the one the evaluation just got on the first refresh, else got again.
    bool refreshAggr();
};

// A sub-inspector of a member value (fetched here): a string or scalar inspector for an element
// value, a class inspector for a class, value type or object (and for a generic instance when
// generics are allowed) whose class classFromSig finds at classSig in classMod, an array inspector
// for an array; else null. The inspector is refreshed at once.
struct SubInspScope {
    CodePos cp;
    int32_t scalarRec;  // the recursion level of a scalar or string inspector
};
CLRInspect* wmcMakeSubInsp(CLRInspect& parent, SingleVal& v, const char* exprText, const SubInspScope& scope,
                           const uint8_t* classSig, const uint8_t* classSigEnd, WMCModule* classMod, bool allowGeneric);
