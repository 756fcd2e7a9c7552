// The stubs of evaluators, inspectors, link units, their record iterators and the scope tree:
// the evaluator and the link unit are also the kernel's client ops for them and forward its
// announcements to the client; scope handles travel as ids of the worker's scope map.
#pragma once

#include <cstdint>

#include "StubShapes.h"

// A text the kernel hands out through a pointer to a string pointer: it gets the address of a
// pointer to a zeroed buffer of its own size, and may write there, point the pointer at text of
// its own, or at nothing.
class KernelText {
public:
    static constexpr uint32_t bufferSize = 8192;
    KernelText() = default;
    KernelText(const KernelText&) = delete;
    KernelText& operator=(const KernelText&) = delete;
    LPSTR* slot() { return &ptr; }
    // What the pointer addresses after the call; nothing is the empty string. A text written
    // into the buffer stays within it.
    const char* text() const { return ptr ? ptr : ""; }

private:
    char buffer[bufferSize + 1] = {};
    LPSTR ptr = buffer;
};

class RS_IDbkEvaluator : public ClntOpsStub<IDbkEvaluator, IDbkEvaluatorClntOps> {
public:
    RS_IDbkEvaluator(RDbgSrv* srv, const char* className, uint32_t value)
        : ClntOpsStub(srv, className, {59, 67}, value) {}
    bool serve(uint32_t code) override;

    HRESULT DBK_CALL ntfyLinkUnitDelta(DbkLinkUnitId_t linkUnitId, BOOL added, BOOL hasDbgInfo,
                                       IDbkLinkUnitClntOps** clntOps) override;
    HRESULT DBK_CALL ntfyRootScopeDelta(BOOL isAdd) override;

protected:
    const IID& opsIid() const override { return IID_IDbkEvaluatorClntOps; }

private:
    void invoke_evalCondition();
    void invoke_evalTy();
    void invoke_evaluate();
    void invoke_getLinkUnitIds();
    void invoke_getRootScopes();
    void invoke_getScopeInfo();
    void invoke_isClassDerived();
    void invoke_modify();
    void invoke_newInsp();
};

class RS_IDbkInspect : public PlainStub<IDbkInspect> {
public:
    RS_IDbkInspect(RDbgSrv* srv, const char* className) : PlainStub(srv, className, {72, 100}) {}
    bool serve(uint32_t code) override;

private:
    void invoke_address();
    void invoke_baseCount();
    void invoke_bindToLocation();
    void invoke_changeInspectValue();
    void invoke_changePropertyValue();
    void invoke_delInsp();
    void invoke_errStr();
    void invoke_flags();
    void invoke_getBaseInfo();
    void invoke_getMember();
    void invoke_getMeth();
    void invoke_getProperty();
    void invoke_inspRc();
    void invoke_inspectRangeStartIndex();
    void invoke_inspkind();
    void invoke_memberCount();
    void invoke_methodCount();
    void invoke_objectSourcePos();
    void invoke_originalString();
    void invoke_propertyCount();
    void invoke_refreshInspector();
    void invoke_resultsAvailable();
    void invoke_setDisplayFlags();
    void invoke_setInspectRange();
    void invoke_subInsp();
    void invoke_titleLine();
    void invoke_typeName();
    void invoke_value();
    void invoke_verifyInspector();
    void invokeText(HRESULT (DBK_CALL IDbkInspect::*op)(LPSTR*));
    template <class T>
    void invokeWord(HRESULT (DBK_CALL IDbkInspect::*op)(T*));
    void invokePlain(HRESULT (DBK_CALL IDbkInspect::*op)());
    void invokeChange(HRESULT (DBK_CALL IDbkInspect::*op)(int32_t, LPSTR, int32_t*));
};

class RS_IDbkLinkUnit : public ClntOpsStub<IDbkLinkUnit, IDbkLinkUnitClntOps> {
public:
    RS_IDbkLinkUnit(RDbgSrv* srv, const char* className, uint32_t value)
        : ClntOpsStub(srv, className, {102, 119}, value) {}
    bool serve(uint32_t code) override;

    HRESULT DBK_CALL ntfyCompUnitDelta(uint32_t word1, LPSTR text, uint32_t word2, uint32_t* outWord) override;

protected:
    const IID& opsIid() const override { return IID_IDbkLinkUnitClntOps; }

private:
    void invoke_appDomainInfo();
    void invoke_baseAddress();
    void invoke_entryPoint();
    void invoke_findEntryPointAddr();
    void invoke_getCompUnitEntries();
    void invoke_getCompUnitIndex();
    void invoke_getCompUnits();
    void invoke_getFileCnt();
    void invoke_getFileIndex();
    void invoke_getFileName();
    void invoke_getFuncEntries();
    void invoke_hasDbgInfo();
    void invoke_linkUnitId();
    void invoke_moduleName();
    void invoke_pathName();
    void invoke_setFileName();
    void invoke_symFileNames();
    void invokeAddr(HRESULT (DBK_CALL IDbkLinkUnit::*op)(DbkProcAddr_t*));
    void invokeText(HRESULT (DBK_CALL IDbkLinkUnit::*op)(LPSTR*));
};

// The record iterators: next sends the records the kernel copied into the client's batch.
class RS_IDbkCompUnitEntries : public PlainStub<IDbkCompUnitEntries> {
public:
    RS_IDbkCompUnitEntries(RDbgSrv* srv, const char* className) : PlainStub(srv, className, {32, 33}) {}
    bool serve(uint32_t code) override;

private:
    void invoke_next();
    void invoke_skip();
};

class RS_IDbkCompUnits : public PlainStub<IDbkCompUnits> {
public:
    RS_IDbkCompUnits(RDbgSrv* srv, const char* className) : PlainStub(srv, className, {34, 35}) {}
    bool serve(uint32_t code) override;

private:
    void invoke_next();
    void invoke_skip();
};

class RS_IDbkFuncEntries : public PlainStub<IDbkFuncEntries> {
public:
    RS_IDbkFuncEntries(RDbgSrv* srv, const char* className) : PlainStub(srv, className, {70, 71}) {}
    bool serve(uint32_t code) override;

private:
    void invoke_next();
    void invoke_skip();
};

class RS_IDbkIterator : public PlainStub<IDbkIterator> {
public:
    RS_IDbkIterator(RDbgSrv* srv, const char* className) : PlainStub(srv, className, {101, 101}) {}
    bool serve(uint32_t code) override;

private:
    void invoke_skip();
};

class RS_IDbkScopeInfo : public PlainStub<IDbkScopeInfo> {
public:
    RS_IDbkScopeInfo(RDbgSrv* srv, const char* className) : PlainStub(srv, className, {181, 187}) {}
    bool serve(uint32_t code) override;

private:
    void invoke_getItemCount();
    void invoke_getItemIter();
    void invoke_getLinkUnitId();
    void invoke_getName();
    void invoke_getParent();
    void invoke_getSubScopes();
    void invoke_getSummary();
};

class RS_IDbkScopeItemIter : public PlainStub<IDbkScopeItemIter> {
public:
    RS_IDbkScopeItemIter(RDbgSrv* srv, const char* className) : PlainStub(srv, className, {188, 189}) {}
    bool serve(uint32_t code) override;

private:
    void invoke_count();
    void invoke_get();
};

class RS_IDbkRemote : public PlainStub<IDbkRemote> {
public:
    RS_IDbkRemote(RDbgSrv* srv, const char* className) : PlainStub(srv, className, {180, 180}) {}
    bool serve(uint32_t code) override;

private:
    void invoke_marshal();
};

// Scope handles out of the kernel as ids: 0 for none, else a new id of the worker's scope map.
void writeScopeIds(RS_Stub& stub, const DbkScope* handles, uint32_t n);
