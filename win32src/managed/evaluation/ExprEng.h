// The base of the managed expression engines: what an evaluation needs besides its expression.
// That is the scope (code position, thread, frame, module and function), the options, which
// debuggee calls the expression may make, the first error text, the server's function-evaluation
// objects made for the evaluation and the outcome of the last call in the debuggee.
#pragma once

#include <cstdint>

#include "DbkRecords.h"
#include "DbkTypes.h"

class WMCEvaluator;
class WMCFunction;
class WMCModule;
class WMCThread;
class WMCVal;

// Call permission bits: bit 1 only property getters, else bit 0 every call, neither no call.
constexpr uint32_t exprEngAllCalls = 1;
constexpr uint32_t exprEngOnlyPropCalls = 2;
// "only prop calls", "all calls" or "no calls".
const char* exprEngCallPermName(uint32_t perm);

class ExprEng {
public:
    explicit ExprEng(const char* name);
    virtual ~ExprEng();
    ExprEng(const ExprEng&) = delete;
    ExprEng& operator=(const ExprEng&) = delete;

    // The value of the current request's expression in the current scope, or null.
    virtual WMCVal* mkVal() = 0;
    // Forgets the previous evaluation: result words, options, call permission (back to every
    // call), the scope, and the function-evaluation objects the server holds for it.
    virtual void reset();
    virtual WMCEvaluator* evaluator() = 0;

    // Resets, then takes the scope of the next evaluation: the IL address of a full (module,
    // file, line) position, else the thread's position; the function there, else the process's
    // default scope function; the frame of its recurseDepth-th activation. haveCurrScope tells
    // whether a module and a function were found.
    void setCurrScope(const CodePos& codePos, WMCThread* thread, int32_t recurseDepth, const char* optStr);
    // A new function-evaluation object of the server for the scope's thread; 0 when refused.
    uint32_t getNewFEvalId();
    // Runs the evaluator's current request on the evaluator thread (ExprEngDoEval.cpp): the value
    // of the expression becomes an inspector (EVALUATE, MODIFY) or a condition value (EVALCOND),
    // an error text becomes the result text; the result is set unless a call deferred the request.
    void doEval(uint32_t mode);
    // Keeps the first error of the evaluation, at most 511 characters of it.
    void setErr(const char* text);

    char* name;
    char errText[512] = {};
    char* optStr = nullptr;
    uint32_t callPerm = exprEngAllCalls;
    uint32_t fEvalId = 0;
    bool fEvalAllocated = false;
    CodePos codePos{0, 0, 0};
    WMCThread* thread = nullptr;
    int32_t frameIndex = -1;
    int32_t recurseDepth = 0;
    WMCModule* module = nullptr;
    WMCFunction* function = nullptr;
    bool haveCurrScope = false;
    bool usedDefaultScope = false;
    int32_t resultValId = 0;
    int32_t byException = 0;
    bool callAborted = false;
};
