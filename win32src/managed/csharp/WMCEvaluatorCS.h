// The C#-syntax evaluator of a managed process: the primary managed evaluator, whose expression
// engine reads expressions in C# syntax. Besides the engine it answers the engine's name lookups:
// a name in the current scope (local, parameter, static field) and a member of a class.
#pragma once
#include <cstdint>

#include "CSExprEng.h"
#include "WMCEvaluator.h"

class AggrVal;
class SingleVal;
class WMCClass;

class WMCEvaluatorCS : public WMCEvaluator {
public:
    WMCEvaluatorCS(IProc* proc, WMCProcServices* services);
    ~WMCEvaluatorCS() override;
    ExprEng* exprEng() override { return &csEng; }
    // A name in the engine's current scope: the function's locals, then its parameters, then the
    // static fields of its class and bases. Null when none has the name.
    SingleVal* bindVar(const char* name, ExprEng& scope);
    // A field of the class or its bases, static or not, read through owner (null for none).
    SingleVal* bindField(const char* name, WMCClass* cls, const AggrVal* owner);
    // A property of the class or its bases: its getter prepared as a call on the scope's thread,
    // with the instance as first argument when the property has one.
    SingleVal* bindProp(const char* name, WMCClass* cls, ExprEng& scope, const SingleVal* instance);
    // A method of the class or its bases prepared as a call: the first of the name whose parameter
    // count is nArgs (any when nArgs is negative), else the first of the name. A method with an
    // instance but none given records "method requires instance argument".
    SingleVal* bindMethod(const char* name, WMCClass* cls, ExprEng& scope, const SingleVal* instance, int32_t nArgs);
    CSExprEng csEng;
};
