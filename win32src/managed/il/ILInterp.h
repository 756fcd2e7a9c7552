// The IL interpreter: runs the short IL method body that the Ostrel evaluator library compiles for
// an expression, against the debuggee's values. Loads become managed values that read the
// debuggee on demand, calls become calls prepared in the debuggee that run when their value is
// read, and arithmetic is computed here. Runs are bounded: malformed IL, a division fault or too
// many executed instructions end the run with no value.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "CilDecoder.h"
#include "ILIVal.h"

class ExprEng;
class ILPseudoTokSource;
class SingleVal;
class WMCEvaluator;
class WMCFuncReply;
class WMCFunction;
class WMCVal;

// The flag of a variable beyond the function's locals that a store made.
constexpr uint32_t WMCLocalVarFlags_ISEXPRTEMP = 4;

// The parameter count of a method signature, -1 when it cannot be read.
int32_t ilSigParamCount(const uint8_t* sig, int32_t sigLen);

class ILInterp {
public:
    // The most instructions one run executes.
    static constexpr int32_t maxSteps = 100000;

    // The code stays the caller's; the engine is the evaluator's. isModify lets stores into
    // locals reach the debuggee.
    ILInterp(const uint8_t* il, int32_t ilSize, WMCEvaluator* eval, bool isModify);
    ~ILInterp();
    ILInterp(const ILInterp&) = delete;
    ILInterp& operator=(const ILInterp&) = delete;

    // The expression's value (the caller's), or null.
    WMCVal* interpExpr(const uint8_t* resultSig, int32_t sigLen);

    bool errFound = false;

private:
    struct ExprTemp {
        int32_t varNo;
        uint32_t flags;
        std::string name;
        std::vector<uint8_t> sig;
        std::unique_ptr<ILIVal> val;
    };

    WMCVal* run(const uint8_t* resultSig, int32_t sigLen);
    // Executes the current instruction; the answer is where the run goes on.
    const uint8_t* interpCurrInstr(const uint8_t* next, const IlOperand& operand);
    const uint8_t* branchTo(const uint8_t* next, int32_t offset);

    void push(const WMCVal& val);
    void pushItem(const ILIVal& item);
    void pushI4(int32_t v);
    void pushI8(int64_t v);
    void pushR8(double v);
    void pop(int32_t n);
    ILIVal& peek(int32_t depth);

    const WMCFuncReply* funcInfo() const;
    int32_t nLocals() const;
    void pushArg(int32_t n);
    void pushLocal(int32_t n);
    void setLocal(int32_t n);
    ExprTemp* findExprTemp(int32_t varNo);
    void call(uint32_t tok);
    // A MemberRef callee: its method, or true when the instruction was the element accessor of a
    // multi-dimensional array and is done.
    bool memberRefCall(uint32_t tok, WMCFunction** func);
    void isInst(uint32_t tok);
    void ldfld(uint32_t tok);
    void ldsfld(uint32_t tok);
    void ldlen();
    void ldelem();
    // An Ostrel variant or date on top becomes the call of Object's ToString on it.
    void variantToString();
    void ldstr(uint32_t tok);
    void applyBinOp(int32_t op);
    void applyCmpOp(int32_t op);
    void applyUnOp(int32_t op);
    void applyShift(int32_t op);
    void convI4();
    void convR8();

    const uint8_t* il;
    int32_t ilSize;
    WMCEvaluator* evaluator;
    ExprEng* engine;
    ILPseudoTokSource* pseudoToks;
    bool isModify;
    IlCursor cursor;
    std::vector<std::unique_ptr<ILIVal>> stack;  // top last
    std::vector<std::unique_ptr<ILIVal>> compTemps;
    std::vector<std::unique_ptr<ILIVal>> assigned;  // by local record
    std::vector<ExprTemp> exprTemps;
};
