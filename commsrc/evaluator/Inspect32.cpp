#include "Inspect32.h"

#include <cstring>

#include "ApiLock.h"
#include "EvHndlrMgr.h"
#include "Eval32.h"
#include "EvalProcAddr.h"
#include "Eval32Hndlr.h"
#include "IDbk.h"
#include "IProc.h"
#include "IThread.h"

namespace {
char braces[] = "{}";
HRESULT failed() { return HRESULT(0xE0000000u | DbkErr_EVAL_FAILED); }
}  // namespace

Inspect32::Inspect32(IThread& thread, Eval32& eval) : IInspect(&thread), _eval(eval) {}

Inspect32::~Inspect32() = default;

bool Inspect32::initHandle() {
    dbkAssert(_handle == NULL);
    _eval.compEval(_ourThread)->newBlock(&_handle, 0);
    return _handle != nullptr;
}

DbkRetVal Inspect32::runOp(EvalOp_t op, bool) {
    _eval.evHndlrInit(op);
    _eval._evHndlr->deferredErrCond.errInfo.inspectResultInfo.insp = this;
    DbkRetVal rv = _eval._ourProc->evHndlrMgr()->addHndlr(_eval._evHndlr);
    _resultsAvailable = rv.hr();
    if (rv.isDeferred())
        _inspRc = false;
    else
        _eval._evHndlr = nullptr;
    return rv;
}

void Inspect32::inspect(const char* expr, const CodePos& sp, int32_t frame) {
    if (dbkDebugEnabled)
        dbkOds("IInspect32::inspect 0x%x (%s) at (%d,%d,%d)", unsigned(uintptr_t(this)), expr ? expr : "",
               int(sp.file_index), int(sp.line_no), int(sp.symtab_no));
    if (orphaned() || !initHandle()) return;
    _resultsAvailable = _eval.evalOk() ? (0xE0000000u | _eval.evalOk()) : 0;
    if (_resultsAvailable) return;
    size_t len = expr ? std::strlen(expr) : 0;
    if (!_eval.expBuf.grow(uint32_t(len + 1))) {
        if (dbkDebugEnabled) dbkOds("Inspect32::inspect - out of memory copying 'expr' param");
        return;
    }
    std::memcpy(_eval.expBuf.data(), expr ? expr : "", len + 1);
    _eval.args.inspect.thread = _ourThread;
    _eval.args.inspect.exprString = _eval.expBuf.data();
    _eval.args.inspect.insp = this;
    _eval.args.inspect.sp = sp;
    _eval.args.inspect.frame = frame;
    runOp(EvalOp_INSPECT, false);
}

void Inspect32::inspectLocals(const CodePos& sp, int32_t frame) {
    if (dbkDebugEnabled)
        dbkOds("IInspect32::inspectLocals 0x%x at (%d,%d,%d)", unsigned(uintptr_t(this)), int(sp.file_index),
               int(sp.line_no), int(sp.symtab_no));
    if (orphaned() || !initHandle()) return;
    _resultsAvailable = _eval.evalOk() ? (0xE0000000u | _eval.evalOk()) : 0;
    if (_resultsAvailable) return;
    _eval.args.inspectLocals.thread = _ourThread;
    _eval.args.inspectLocals.insp = this;
    _eval.args.inspectLocals.sp = sp;
    _eval.args.inspectLocals.frame = frame;
    runOp(EvalOp_INSPECT_LOCALS, false);
}

void Inspect32::subInspect(Inspect32& parent, int32_t membMethFlag, int32_t index) {
    if (dbkDebugEnabled)
        dbkOds("IInspect32::subInspect 0x%x (0x%x, %d, %d)", unsigned(uintptr_t(this)), unsigned(uintptr_t(&parent)),
               int(membMethFlag), int(index));
    if (orphaned() || !initHandle()) return;
    _resultsAvailable = _eval.evalOk() ? (0xE0000000u | _eval.evalOk()) : 0;
    if (_resultsAvailable) return;
    _eval.args.subInspect.thread = _ourThread;
    _eval.args.subInspect.parentInsp = &parent;
    _eval.args.subInspect.insp = this;
    _eval.args.subInspect.subInspMembMethFlag = membMethFlag;
    _eval.args.subInspect.subInspIndex = uint32_t(index);
    runOp(EvalOp_SUB_INSPECT, false);
}

void Inspect32::DbkRelease() {
    if (_eval.bound()) _eval.compEval(_ourThread)->disposeBlock(&_handle);
    IInspect::DbkRelease();
}

#define INSP_ENTER(name) DBK_API_ENTER(&_eval._iDbk, name)

HRESULT DBK_CALL Inspect32::resultsAvailable() {
    INSP_ENTER("Inspect32::resultsAvailable");
    return HRESULT(_resultsAvailable);
    DBK_API_LEAVE
}

// The simple queries: a fixed answer for an orphaned inspector, else the evaluator's.
#define INSP_QUERY(method, scope, outTy, orphanValue, call)                                      \
    HRESULT DBK_CALL Inspect32::method(outTy* out) {                                             \
        INSP_ENTER(scope);                                                                       \
        outTy v = orphaned() ? (orphanValue) : outTy(_eval.compEval(_ourThread)->call(_handle)); \
        if (out) *out = v;                                                                       \
        return S_OK;                                                                             \
        DBK_API_LEAVE                                                                            \
    }

INSP_QUERY(inspkind, "Inspect32::inspKind", InspectKind_t, IK_BOGUS, InspectKind)
INSP_QUERY(flags, "Inspect32::flags", InspectFlags_t, InspectFlags_t(IF_BLANK), InspectFlags)
INSP_QUERY(memberCount, "Inspect32::memberCount", int32_t, 0, InspectMemberCount)
INSP_QUERY(propertyCount, "Inspect32::propertyCount", int32_t, 0, InspectPropertyCount)
INSP_QUERY(methodCount, "Inspect32::methodCount", int32_t, 0, InspectMethodCount)
INSP_QUERY(baseCount, "Inspect32::baseCount", int32_t, 0, InspectGetBaseCount)
INSP_QUERY(inspectRangeStartIndex, "Inspect32::inspectRangeStartIndex", int32_t, 0, InspectRangeIndex)
INSP_QUERY(verifyInspector, "Inspect32::verifyInspector", int32_t, -1, verifyInspect)

#define INSP_TEXT(method, scope, call)                                                                 \
    HRESULT DBK_CALL Inspect32::method(LPSTR* out) {                                                   \
        INSP_ENTER(scope);                                                                             \
        LPSTR v = orphaned() ? nullptr : const_cast<LPSTR>(_eval.compEval(_ourThread)->call(_handle)); \
        if (out) *out = v;                                                                             \
        return S_OK;                                                                                   \
        DBK_API_LEAVE                                                                                  \
    }

INSP_TEXT(titleLine, "Inspect32::titleLine", InspectTitleLine)
INSP_TEXT(typeName, "Inspect32::typeName", InspectTypeName)
INSP_TEXT(address, "Inspect32::address", InspectAddress)
INSP_TEXT(value, "Inspect32::value", InspectValue)
INSP_TEXT(originalString, "Inspect32::originalString", InspectOriginalString)
INSP_TEXT(errStr, "Inspect32::errStr", inspectErrStr)

HRESULT DBK_CALL Inspect32::setInspectRange(int32_t start, int32_t count) {
    INSP_ENTER("Inspect32::setInspectRange");
    if (!orphaned()) _eval.compEval(_ourThread)->InspectSetRange(_handle, start, count);
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL Inspect32::objectSourcePos(CodePos* cpPtr) {
    INSP_ENTER("Inspect32::objectSourcePos");
    CodePos cp{0, 0, 0};
    if (!orphaned()) {
        cp = _eval.compEval(_ourThread)->InspectObjectSourcePos(_handle);
        if (_eval._ourProc) _eval._ourProc->codePosMap.exportCodePos(&_eval, cp);
    }
    if (cpPtr) *cpPtr = cp;
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL Inspect32::getBaseInfo(int32_t index, LPSTR* name, int32_t* membStart, int32_t* membCount,
                                        int32_t* methStart, int32_t* methCount, int32_t* propStart,
                                        int32_t* propCount) {
    INSP_ENTER("Inspect32::getBaseInfo");
    if (name) *name = braces;
    int32_t* outs[] = {membStart, membCount, methStart, methCount, propStart, propCount};
    for (int32_t* o : outs)
        if (o) *o = 0;
    if (orphaned()) return failed();
    char* n = nullptr;
    unsigned v[6] = {};
    if (_eval.compEval(_ourThread)
            ->InspectGetBaseInfo(_handle, unsigned(index), &n, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]))
        return failed();
    if (name && n) *name = n;
    for (int i = 0; i < 6; ++i)
        if (outs[i]) *outs[i] = int32_t(v[i]);
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL Inspect32::getMember(int32_t index, LPSTR* name, LPSTR* type, LPSTR* value, DbkProcAddr_t* addr,
                                      InspectItemFlags_t* flags, DbkVarTy_t* varType, int32_t* rc) {
    INSP_ENTER("Inspect32::getMember");
    if (name) *name = braces;
    if (type) *type = braces;
    if (value) *value = braces;
    if (flags) *flags = 0;
    if (varType) *varType = DbkVarTy_t(0);
    if (rc) *rc = -6;
    if (addr) *addr = evalProcAddr(0);
    if (orphaned()) return failed();
    if (uint32_t err = _eval.evalOk()) return HRESULT(_resultsAvailable = 0xE0000000u | err);
    _eval.evHndlrInit(EvalOp_INSPECT_GET_MEMBER);
    _eval.args.inspectGetMember.thread = _ourThread;
    _eval.args.inspectGetMember.insp = this;
    _eval.args.inspectGetMember.memberIndex = uint32_t(index);
    Eval32Hndlr* h = _eval._evHndlr;
    DbkRetVal rv = _eval._ourProc->evHndlrMgr()->addHndlr(h);
    _resultsAvailable = rv.hr();
    if (rv.isDeferred()) return HRESULT(rv.hr());
    const auto& m = h->deferredErrCond.errInfo.inspectGetMemberInfo;
    if (name) *name = m.memberName;
    if (type) *type = m.memberType;
    if (value) *value = m.memberValue;
    if (flags) *flags = m.memberFlags;
    if (rc) *rc = m.memberRC;
    _eval._evHndlr = nullptr;
    return HRESULT(rv.hr());
    DBK_API_LEAVE
}

HRESULT DBK_CALL Inspect32::getProperty(int32_t index, LPSTR* name, LPSTR* type, LPSTR* value,
                                        InspectItemFlags_t* flags, int32_t* rc) {
    INSP_ENTER("Inspect32::getProperty");
    if (name) *name = braces;
    if (type) *type = braces;
    if (value) *value = braces;
    if (flags) *flags = 0;
    if (rc) *rc = -6;
    if (orphaned()) return failed();
    if (uint32_t err = _eval.evalOk()) return HRESULT(_resultsAvailable = 0xE0000000u | err);
    _eval.evHndlrInit(EvalOp_INSPECT_GET_PROPERTY);
    _eval.args.inspectGetMember.thread = _ourThread;
    _eval.args.inspectGetMember.insp = this;
    _eval.args.inspectGetMember.memberIndex = uint32_t(index);
    Eval32Hndlr* h = _eval._evHndlr;
    DbkRetVal rv = _eval._ourProc->evHndlrMgr()->addHndlr(h);
    _resultsAvailable = rv.hr();
    if (rv.isDeferred()) return HRESULT(rv.hr());
    const auto& m = h->deferredErrCond.errInfo.inspectGetPropertyInfo;
    if (name) *name = m.memberName;
    if (type) *type = m.memberType;
    if (value) *value = m.memberValue;
    if (flags) *flags = m.memberFlags;
    if (rc) *rc = m.memberRC;
    _eval._evHndlr = nullptr;
    return HRESULT(rv.hr());
    DBK_API_LEAVE
}

HRESULT DBK_CALL Inspect32::getMeth(int32_t index, LPSTR* name, LPSTR* type, LPSTR* value, DbkProcAddr_t* addr,
                                    InspectItemFlags_t* flags, int32_t* rc) {
    INSP_ENTER("Inspect32::getMeth");
    if (orphaned()) {
        if (rc) *rc = -1;
        return S_OK;
    }
    dbeval32::ADDRESS a = 0;
    unsigned f = 0;
    int r = _eval.compEval(_ourThread)->getInspectorMethod(_handle, unsigned(index), name, type, value, &a, &f);
    if (addr) {
        *addr = evalProcAddr(a);
    }
    if (flags) *flags = f;
    if (rc) *rc = r;
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL Inspect32::inspRc(int32_t* rcPtr) {
    INSP_ENTER("Inspect32::inspRc");
    if (rcPtr) *rcPtr = orphaned() ? -1 : (_inspRc ? 1 : 0);
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL Inspect32::refreshInspector() {
    INSP_ENTER("Inspect32::refreshInspector");
    if (orphaned() || _inspRc) return failed();
    _resultsAvailable = 0;
    if (uint32_t err = _eval.evalOk()) return HRESULT(_resultsAvailable = 0xE0000000u | err);
    _eval.args.refreshInspect.thread = _ourThread;
    _eval.args.refreshInspect.insp = this;
    return HRESULT(runOp(EvalOp_INSPECT_REFRESH, false).hr());
    DBK_API_LEAVE
}

HRESULT DBK_CALL Inspect32::changeInspectValue(int32_t index, LPSTR valueString, int32_t* retCodePtr) {
    INSP_ENTER("Inspect32::changeInspectValue");
    return runChange(EvalOp_INSPECT_CHANGE_VALUE, index, valueString, retCodePtr);
    DBK_API_LEAVE
}

HRESULT DBK_CALL Inspect32::changePropertyValue(int32_t index, LPSTR valueString, int32_t* rc) {
    INSP_ENTER("Inspect32::changePropertyValue");
    return runChange(EvalOp_INSPECT_CHANGE_PROPERTY, index, valueString, rc);
    DBK_API_LEAVE
}

HRESULT Inspect32::runChange(EvalOp_t op, int32_t index, LPSTR valueString, int32_t* returnCode) {
    if (orphaned()) return failed();
    if (uint32_t err = _eval.evalOk()) return HRESULT(_resultsAvailable = 0xE0000000u | err);
    _eval.evHndlrInit(op);
    _eval.args.inspectChange.thread = _ourThread;
    _eval.args.inspectChange.insp = this;
    _eval.args.inspectChange.memberIndex = uint32_t(index);
    _eval.args.inspectChange.exprString = valueString;
    Eval32Hndlr* h = _eval._evHndlr;
    DbkRetVal rv = _eval._ourProc->evHndlrMgr()->addHndlr(h);
    _resultsAvailable = rv.hr();
    if (rv.isDeferred()) return HRESULT(rv.hr());
    if (returnCode) {
        const auto& info = h->deferredErrCond.errInfo;
        *returnCode = op == EvalOp_INSPECT_CHANGE_VALUE ? info.inspectChangeValueInfo.returnCode
                                                        : info.inspectChangePropertyInfo.returnCode;
    }
    _eval._evHndlr = nullptr;
    return HRESULT(rv.hr());
}

HRESULT DBK_CALL Inspect32::setDisplayFlags(InspectDisplayFlags_t newFlags, InspectDisplayFlags_t* oldFlags) {
    INSP_ENTER("Inspect32::setDisplayFlags");
    if (!orphaned()) {
        auto old = InspectDisplayFlags_t(_eval.compEval(_ourThread)->InspectDisplayFlags(_handle, unsigned(newFlags)));
        if (oldFlags) *oldFlags = old;
    }
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL Inspect32::subInsp(int32_t membMethFlag, int32_t index, IDbkInspect** inspPtr) {
    INSP_ENTER("Inspect32::subInsp");
    auto* child = new Inspect32(*_ourThread, _eval);
    child->subInspect(*this, membMethFlag, index);
    child->AddRef();
    if (inspPtr) *inspPtr = child;
    return S_OK;
    DBK_API_LEAVE
}

#ifdef DBEVAL32_X64
// Not offered by this kernel's inspectors: an error the client can read, and the session goes on.
HRESULT DBK_CALL Inspect32::bindToLocation(int32_t*) { return dbkNotOffered(); }
#endif
