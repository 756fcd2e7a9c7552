// An inspector over an evaluator inspector handle: its queries go straight to the evaluator,
// its evaluations through the host's evaluation thread.
#pragma once

#include <cstdint>

#include "DbkRetVal.h"
#include "EvalArgs.h"
#include "IInspect.h"

class Eval32;

class Inspect32 : public IInspect {
public:
    Inspect32(IThread& thread, Eval32& eval);
    ~Inspect32() override;

    bool initHandle();
    void inspect(const char* expr, const CodePos& sp, int32_t frame);
    void inspectLocals(const CodePos& sp, int32_t frame);
    void subInspect(Inspect32& parent, int32_t membMethFlag, int32_t index);
    void DbkRelease() override;

#ifdef DBEVAL32_X64
    // The Win64 kernel binds no inspector to a location.
    HRESULT DBK_CALL bindToLocation(int32_t* outWord) override;
#endif
    HRESULT DBK_CALL resultsAvailable() override;
    HRESULT DBK_CALL inspkind(InspectKind_t* kindPtr) override;
    HRESULT DBK_CALL flags(InspectFlags_t* flagsPtr) override;
    HRESULT DBK_CALL memberCount(int32_t* countPtr) override;
    HRESULT DBK_CALL propertyCount(int32_t* countPtr) override;
    HRESULT DBK_CALL methodCount(int32_t* countPtr) override;
    HRESULT DBK_CALL baseCount(int32_t* countPtr) override;
    HRESULT DBK_CALL titleLine(LPSTR* p) override;
    HRESULT DBK_CALL typeName(LPSTR* p) override;
    HRESULT DBK_CALL address(LPSTR* p) override;
    HRESULT DBK_CALL value(LPSTR* p) override;
    HRESULT DBK_CALL originalString(LPSTR* p) override;
    HRESULT DBK_CALL errStr(LPSTR* p) override;
    HRESULT DBK_CALL setInspectRange(int32_t start, int32_t count) override;
    HRESULT DBK_CALL inspectRangeStartIndex(int32_t* startIndexPtr) override;
    HRESULT DBK_CALL objectSourcePos(CodePos* cpPtr) override;
    HRESULT DBK_CALL getBaseInfo(int32_t index, LPSTR* typeName, int32_t* membStart, int32_t* membCount,
                                 int32_t* methStart, int32_t* methCount, int32_t* propStart,
                                 int32_t* propCount) override;
    HRESULT DBK_CALL getMember(int32_t index, LPSTR* name, LPSTR* type, LPSTR* value, DbkProcAddr_t* addr,
                               InspectItemFlags_t* flags, DbkVarTy_t* varType, int32_t* rc) override;
    HRESULT DBK_CALL getProperty(int32_t index, LPSTR* name, LPSTR* type, LPSTR* value, InspectItemFlags_t* flags,
                                 int32_t* rc) override;
    HRESULT DBK_CALL getMeth(int32_t index, LPSTR* name, LPSTR* type, LPSTR* value, DbkProcAddr_t* addr,
                             InspectItemFlags_t* flags, int32_t* rc) override;
    HRESULT DBK_CALL inspRc(int32_t* rcPtr) override;
    HRESULT DBK_CALL refreshInspector() override;
    HRESULT DBK_CALL verifyInspector(int32_t* retCodePtr) override;
    HRESULT DBK_CALL changeInspectValue(int32_t index, LPSTR valueString, int32_t* retCodePtr) override;
    HRESULT DBK_CALL changePropertyValue(int32_t index, LPSTR valueString, int32_t* rc) override;
    HRESULT DBK_CALL setDisplayFlags(InspectDisplayFlags_t newFlags, InspectDisplayFlags_t* oldFlags) override;
    HRESULT DBK_CALL subInsp(int32_t membMethFlag, int32_t index, IDbkInspect** inspPtr) override;

    Eval32& _eval;
    void* _handle = nullptr;
    bool _inspRc = false;
    uint32_t _resultsAvailable = 0;

private:
    // Runs one evaluation-thread operation on this inspector; answers the handler's result.
    DbkRetVal runOp(EvalOp_t op, bool keepHandlerWhenDone);
    // Changes a member's or a property's value (op); the evaluator's return code goes to returnCode.
    HRESULT runChange(EvalOp_t op, int32_t index, LPSTR valueString, int32_t* returnCode);
};
