// The evaluator of modules without debug information: it evaluates nothing, but gives every
// module a link unit, names addresses by module and symbol, and contributes the platform's stack
// walker to the process's call-stack sources.
#pragma once

#include <cstdint>

#include "EvalAsmContract.h"
#include "IEvaluator.h"

class ExeFile;
class StackSource;

class EvalAsm : public IEvaluator {
public:
    explicit EvalAsm(IProc* proc);
    ~EvalAsm() override;

    // Nothing to load.
    bool init() override { return true; }
    // Takes the stack walker out of the process's sources and frees it, then the base's release.
    void DbkRelease() override;
    // Every module gets a link unit of this evaluator.
    void handleNewExeFile(void* image) override;
    // The module's nearest symbol name of addr, with the module's display name and a point in
    // front when both fit; 0 when no module holds addr or the module names nothing.
    int32_t getNearestSymName(const DbkProcAddr_t& addr, char* buf, int32_t bufLen) override;
    DbkProcAddr_t addrOfEnclosingProcedure(const DbkProcAddr_t& addr) override;
    // No expressions: the result is "???" and the evaluator result -1, and the call succeeds.
    HRESULT DBK_CALL evaluate(IDbkThread* thread, LPSTR expStr, LPSTR resultStr, uint32_t resultStrSize,
                              int32_t* canModify, int32_t sideEffectsAllowed, const CodePos* cp, LPSTR optionsStr,
                              DbkProcAddr_t* resultAddr, int32_t* resultSize, LPSTR typeStr, uint32_t typeStrSize,
                              int32_t* evaluatorResultVal) override;
    HRESULT DBK_CALL modify(IDbkThread* thread, LPSTR valueStr, LPSTR resultStr, uint32_t resultStrSize,
                            int32_t* evaluatorResult) override;
    // The kernel of this evaluator serves no scopes: the assertion report, then the answer 3.
    HRESULT DBK_CALL getRootScopes(DbkScope* vec, int32_t vecNelem, int32_t* nAvail) override;
    HRESULT DBK_CALL getScopeInfo(DbkScope scope, IDbkScopeInfo** info) override;

    // Whether the process's code is Win32 code, named and listed by its exports (DAF_32).
    bool narrow() const { return addrForm == DAF_32; }
    // The address as its form carries it.
    uint64_t offsetOf(const DbkProcAddr_t& addr) const;
    // An address of the evaluator's form.
    DbkProcAddr_t makeAddr(uint64_t off) const;

    // The face the evaluator host drives, as it drives an evaluator library.
    dbeval32::DbEval32& contractFace() { return contract; }

    StackSource* stackCrawler = nullptr;  // owned; also in the process's stack sources
    DbkAddrForm_t addrForm = DAF_64;
    // The evaluator index of the next Win32 link unit.
    int32_t nextEvalIndex = 1000;

private:
    EvalAsmContract contract{*this};
    ExeFile* moduleAt(uint64_t address);
    int32_t nearestExportName(uint64_t address, char* buf, int32_t bufLen);
    void leaveStackSources();
};
