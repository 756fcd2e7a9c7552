// The native kernel's inspector: one evaluator inspector block paired with the thread it was made
// for and the evaluator host that owns the block. It binds its host at its first request and never
// changes it; one that found no host, or whose thread went away, is orphaned and answers with fixed
// defaults without calling the evaluator. Requests that may run code in the debuggee go through the
// host's evaluator thread and may be deferred; reads of the block call the evaluator directly.
#pragma once

#include <cstdint>

#include "EvalArgs.h"
#include "IInspect.h"
#include "dbeval32.h"

namespace kvn {

class NatEval32;
class NatThread;

class NatInspect32 : public ::IInspect {
public:
    explicit NatInspect32(NatThread& thread);
    ~NatInspect32() override;

    // The inspection requests; each stores the evaluator's result in inspRc, or defers.
    void inspect(const char* expr, CodePos pos, int32_t frame);
    void inspectLocals(CodePos pos, int32_t frame);
    void subInspect(NatInspect32& parent, int32_t memMeth, int32_t index);
    void inspectAt(EvalOp_t op, const char* what, const char* expr, CodePos pos, int32_t frame);
    // The host of a position with a file or line, else the thread's; false when there is none.
    bool bindEvaluator(CodePos& pos);
    // Takes eval and a block of it; an inspector already bound keeps its own host only.
    bool attach(NatEval32& eval);
    // The thread went away (thread null: every thread): the block goes back to the evaluator.
    void orphan(IThread* thread);
    bool isOrphaned() const { return orphanedInsp; }
    NatEval32* evaluator() const { return eval; }
    void* evalBlock() const { return block; }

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
    HRESULT DBK_CALL setDisplayFlags(InspectDisplayFlags_t newFlags, InspectDisplayFlags_t* setFlags) override;
    HRESULT DBK_CALL subInsp(int32_t membMethFlag, int32_t index, IDbkInspect** inspPtr) override;
    HRESULT DBK_CALL bindToLocation(int32_t* outWord) override;

    uint32_t storedResults = 0;  // the answer of the last request: OK, an error or DEFERRED
    int32_t inspRcValue = 0;     // the evaluator's result of the last inspection or refresh

private:
    // The evaluator bound to the thread, for a direct read.
    dbeval32::DbEval32* direct();
    // Runs a filled inspection request; false when it was deferred (stored answer set).
    bool runInspection(const char* completedFmt, const char* deferredText);
    // Runs an item or change request: OK with the evaluator's result, or DEFERRED.
    HRESULT runItem(EvalOp_t op, int32_t index, const char* text, bool* completed);
    // A member or property (what names it in traces): presets, refusals, then the request.
    HRESULT itemRequest(EvalOp_t op, int32_t index, LPSTR* name, LPSTR* type, LPSTR* value, DbkProcAddr_t* addr,
                        InspectItemFlags_t* flags, int32_t* rc, const char* what);
    // A change of a member's or a property's value.
    HRESULT changeRequest(EvalOp_t op, int32_t index, LPSTR text, int32_t* rc, const char* completedFmt,
                          const char* deferredText);

    NatThread& thread;
    NatEval32* eval = nullptr;
    void* block = nullptr;
    bool orphanedInsp = false;
};

// The back end's orphaning of one inspector.
uint32_t natOrphanInspector(::IInspect& inspector);

}  // namespace kvn
