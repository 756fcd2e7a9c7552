// The evaluator base behind IDbkEvaluator: an expression evaluator attached to a process,
// owning its link units. Back ends supply the expression engine.
#pragma once

#include <cstdint>

#include "ComImpl.h"
#include "DbkInterfaces.h"
#include "DbkList.h"
#include "ErrCond.h"

class IInspect;
class ILinkUnit;
class IProc;
class IThread;

class IEvaluator : public ListLink, public DbkCom, public IDbkEvaluator, public BusyEvaluator {
public:
    IEvaluator(IProc* proc, DbkEvalTy_t evalTy);
    ~IEvaluator() override;

    DBK_COM_IUNKNOWN

    virtual bool init() = 0;
    // The process is gone (aborted when abort is set); the base does nothing.
    virtual void handleProcGone(bool abort) {}
    virtual void addLinkUnit(ILinkUnit* lu);
    virtual void delLinkUnit(ILinkUnit* lu);
    void DbkRelease() override;
    // A new image was loaded into the process (an opaque image of the back end).
    virtual void handleNewExeFile(void* image) = 0;
    virtual IInspect* newInsp(IThread* thread, const char* expr, const CodePos& cp, int32_t flags);
    virtual IInspect* newInspLocals(IThread* thread, const CodePos& cp, int32_t flags);
    virtual void reset() {}
    // The line holding addr: its start and position; answers the line size (0: none).
    virtual int32_t findSourceLine(const DbkProcAddr_t& addr, DbkProcAddr_t* lineStart, CodePos* cp);
    virtual int32_t getNearestSymName(const DbkProcAddr_t& addr, char* buf, int32_t size) { return 0; }
    virtual DbkProcAddr_t addrOfEnclosingProcedure(const DbkProcAddr_t& addr);
    virtual bool getLinkName(const DbkProcAddr_t& addr, char* buf, int32_t size);
    virtual void setOpt(const EvaluatorOption& opt) {}
    virtual IDbkSrcLines* getSrcLines(const CodePos& cp) { return nullptr; }
    virtual int32_t findLineCodes(const CodePos& cp, DbkProcAddr_t* addrs, int32_t size, int32_t flag) { return 0; }
    virtual IDbkScopeInfo* getScopeInfoInternal(DbkScope scope) { return nullptr; }
    virtual void getRootScopesInternal(DbkScope* vec, int32_t n, int32_t* count) {
        if (count) *count = 0;
    }

    // IDbkEvaluator
    HRESULT DBK_CALL evalTy(DbkEvalTy_t* evalTyPtr) override;
    HRESULT DBK_CALL getLinkUnitIds(DbkLinkUnitId_t* vec, int32_t vecNelem, int32_t* nAvail) override;
    HRESULT DBK_CALL isClassDerived(LPSTR parentClass, LPSTR childClass, uint32_t* isDerivedPtr) override;
    HRESULT DBK_CALL evaluate(IDbkThread* thread, LPSTR expStr, LPSTR resultStr, uint32_t resultStrSize,
                              int32_t* canModify, int32_t sideEffectsAllowed, const CodePos* cp, LPSTR optionsStr,
                              DbkProcAddr_t* resultAddr, int32_t* resultSize, LPSTR typeStr, uint32_t typeStrSize,
                              int32_t* evaluatorResultVal) override;
    HRESULT DBK_CALL modify(IDbkThread* thread, LPSTR valueStr, LPSTR resultStr, uint32_t resultStrSize,
                            int32_t* evaluatorResult) override;
    HRESULT DBK_CALL evalCondition(IDbkThread* thread, LPSTR expStr, LPSTR errStr, uint32_t errSize,
                                   int32_t* evalResult) override;
    HRESULT DBK_CALL newInsp(IDbkThread* thread, LPSTR expr, const CodePos* sp, int32_t frameNo,
                             IDbkInspect** inspPtr) override;
    HRESULT DBK_CALL getRootScopes(DbkScope* vec, int32_t vecNelem, int32_t* nAvail) override;
    HRESULT DBK_CALL getScopeInfo(DbkScope scope, IDbkScopeInfo** info) override;

    void* qi(REFIID iid) override;

    // An error condition waits for this evaluator while it is busy.
    bool isBusy() const override { return _isBusy; }
    void clearBusy() override { _isBusy = false; }
    const char* busyEvalTypeName() const override;

    DbkEvalTy_t _evalTy;
    IProc* _ourProc;
    bool _isBusy = false;
    IListOfPtrs<ILinkUnit> linkUnitPtrList;  // owned: one reference each
    int nLinkUnits = 0;
    IDbkEvaluatorClntOps* callBacks = nullptr;
};
