// The values of calls in the debuggee: a function's result and a property's value (its getter's
// result). A result the server still holds is reused; the call runs again only when it is not.
#pragma once

#include <cstdint>
#include <vector>

#include "WMCVal.h"

class WMCFunction;
class WMCModule;
class WMCThread;
struct WMCNamedWords;

// A call in the debuggee: where it runs, what it calls and with which arguments (owned copies).
struct FCall {
    FCall() = default;
    // A call of the function on the thread for the engine: the function's details (loaded when
    // missing) give its attributes and signature; the server makes the call's function evaluation.
    FCall(WMCThread* thread, WMCModule* module, WMCFunction* func, ExprEng* engine);
    FCall(const FCall& other);
    FCall& operator=(const FCall&) = delete;
    ~FCall();
    // Appends a copy of the value as the next argument.
    void addArg(const SingleVal& value);
    void clearArgs();
    // A copy of each argument's rules, in argument order; the caller owns the sets.
    std::vector<ValIRuleSet*> argRuleSets() const;

    WMCThread* thread = nullptr;
    WMCFunction* func = nullptr;
    ExprEng* engine = nullptr;
    uint32_t modId = 0;
    uint32_t funcTok = 0;
    uint32_t methodAttrs = 0;
    uint32_t nParams = 0;
    uint32_t fEvalId = 0;
    std::vector<SingleVal*> args;
    std::vector<uint8_t> callSig;
};

class FuncVal : public SingleVal {
public:
    // Typed by the function's signature (loaded with its details when missing).
    FuncVal(WMCEvaluator* eval, const FCall& call);
    FuncVal(const FuncVal& other);
    bool haveValue() override;
    // "void" for a void function, else the result's text.
    const char* valueStr(int32_t minSize, bool trace) override;
    // Runs the call through the rule dispatch and fetches its result.
    bool getValue() override;
    // The held result when the server still accepts it, else the call itself.
    ValIRuleSet* mkVIRS() override;
    // A call is never reached again by calling it.
    bool isOutOfScope() override;
    SingleVal* clone() const override { return new FuncVal(*this); }
    int32_t currValI() override { return resultValId; }

    int32_t resultValId = 0;
    FCall fCall;
    bool isVoid = false;

protected:
    // Dispatches the call and, unless it failed, fetches the result; noResult is the error
    // stored when no handle came.
    bool callAndFetch(const char* noResult, bool voidIsValue);
};

class PropVal : public FuncVal {
public:
    PropVal(WMCEvaluator* eval, WMCClass* propClass, int32_t propIx, const WMCNamedWords* propDesc,
            const FCall& getter);
    bool haveValue() override;
    bool getValue() override;
    bool isOutOfScope() override;
    SingleVal* clone() const override { return new PropVal(*this); }

    const WMCNamedWords* propDesc;  // lives in the class details
    WMCClass* propClass;
    int32_t propIx;
};
