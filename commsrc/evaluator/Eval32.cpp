/*
 * Carries a client's evaluate, modify, condition and inspect requests to a loaded native evaluator
 * that works on a thread of its own. The evaluate, modify and condition calls copy their text into
 * buffers owned by the object, fill args and give a new handler to the process's handler manager;
 * evalOp wakes evalThreadMain, which runs the operation and leaves the results in that handler.
 * Two semaphores pass control back and forth, and one pending handler at a time keeps args and the
 * buffers from being shared. init has to load the evaluator first. Call stack questions and
 * isClassDerived skip this path and call the evaluator directly.
 */
#include "Eval32.h"

#include <cstring>

#include "ApiLock.h"
#include "DbkNames.h"
#include "EvHndlrMgr.h"
#include "EvalProcAddr.h"
#include "EvalScope.h"
#include "Eval32Hndlr.h"
#include "IDbk.h"
#include "IProc.h"
#include "IThread.h"
#include "Inspect32.h"
#include "LinkUnit32.h"

// Cuts to size - 1 characters and terminates: "hello" into 4 bytes gives "hel". Size 0 must return
// first, because size - 1 would wrap to a huge limit. A null text reads as empty.
void copyCut(char* buf, uint32_t size, const char* text) {
    if (!buf || size == 0) return;
    size_t n = text ? std::strlen(text) : 0;
    if (n > size - 1) n = size - 1;
    if (n) std::memcpy(buf, text, n);
    buf[n] = '\0';
}

namespace {
// Sets the error bits on a plain code: 9 becomes 0xE0000009.
HRESULT errorResult(uint32_t code) { return HRESULT(0xE0000000u | code); }
}  // namespace

Eval32::Eval32(DbkEvalTy_t evalTy, IProc& proc)
    : IEvaluator(&proc, evalTy),
      evalDoneOrDeferredSem("evalDoneOrDeferred"),
      evalPendingSem("evalPending"),
      evalFlags(0),
      _iDbk(*proc.iDbk) {
    // The process keeps a bare pointer to this object, so the entry has to be taken out before the
    // object goes; leaveStackSources does that.
    proc.stackSources.push_back(this);
}

// An evaluator for constants has no process. It is not entered as a stack source, and evalOk
// refuses its requests for want of a process.
Eval32::Eval32(IDbk& dbk)
    : IEvaluator(nullptr, DbkEval_CONSTANT),
      evalDoneOrDeferredSem("evalDoneOrDeferred"),
      evalPendingSem("evalPending"),
      evalFlags(1),
      _iDbk(dbk) {}

Eval32::~Eval32() { leaveStackSources(); }

// Can be called more than once: DbkRelease and the destructor both do, and the later call finds
// nothing. The return right after erase is needed because erase invalidates the iterator.
void Eval32::leaveStackSources() {
    if (!_ourProc) return;
    auto& v = _ourProc->stackSources;
    for (auto it = v.begin(); it != v.end(); ++it)
        if (*it == this) {
            v.erase(it);
            return;
        }
}

bool Eval32::init() { return init(this); }

// Succeeds only with an evaluator of a supported version. The session's callback supplies the
// module handle; no callbacks, no handle or no init function leaves _compEval null, and the answer
// is false.
bool Eval32::init(DbEval32ClntOps* ops) {
    EVAL_SCOPE(scope, "Eval32::init");
    if (dbkDebugEnabled) scope.trace("Eval32::init()");
    dbkAssert((!_compEval));
    if (!_compEval) {
        DbkHMODULE handle = nullptr;
        {
            EVAL_SCOPE(cb, "Eval32::init");
            if (dbkDebugEnabled) cb.trace("callbacks evalDllHandle");
            if (_iDbk.callBacks) _iDbk.callBacks->evalDllHandle(_evalTy, &handle);
            if (dbkDebugEnabled) cb.trace("received handle: %p\n", static_cast<void*>(handle));
        }
        if (handle) {
            DbEval32InitProc_t initProc = load(handle);
            if (dbkDebugEnabled)
                dbkOds("Eval32::load  initProc 0x%X evalFlags %u", unsigned(uintptr_t(initProc)), unsigned(evalFlags));
            if (initProc) _compEval = initProc(ops, evalFlags);
        }
    }
    if (!_compEval) return false;
    unsigned v = _compEval->version();
    // The major version is the upper half of the number: 0x00060012 gives 6 and is accepted,
    // 0x00050012 gives 5 and is refused.
    if ((v >> 16) != 6) {
        // A foreign evaluator is not called again, not even to destroy it.
        if (dbkDebugEnabled) dbkOds("Eval32::init evaluator version 0x%x refused", v);
        _compEval = nullptr;
        return false;
    }
    // Goes through compEval so that the callbacks and the context are in place before the
    // evaluator is told to start. A constant evaluator has no process to start.
    if (!isConstEval()) compEval(nullptr)->startProcess();
    return true;
}

// Prepares the evaluator for the call that follows, so work should reach it through here and not
// through _compEval directly. The thread is chosen before the context is set. A null thread keeps
// the one chosen last.
DbEval32* Eval32::compEval(IDbkThread* thread) {
    dbkAssert(_compEval);
    if (!_compEval) return nullptr;
    _compEval->setCallBacks(this);
    if (thread) setEvalThread(thread);
    _compEval->setEvaluatorContext();
    return _compEval;
}

// A thread object that is not an IThread becomes null here, as dynamic_cast does for pointers.
void Eval32::setEvalThread(IDbkThread* thread) {
    IThread* t = dynamic_cast<IThread*>(thread);
    if (t != _evalThread) _evalThread = t;
    if (_evalTy == DbkEval_OSTREL) _haveEvalThread = t != nullptr;
}

// Remembers the last unit found, since lookups tend to repeat, and shares that one place with
// findDbkLinkUnit: a search by either key replaces it. A failed search stores null, so the next
// one walks the list again. The remembered unit is answered without looking at the list, so it
// must not outlive its place there.
LinkUnit32* Eval32::findEvalLinkUnit(STabIndx stab) {
    if (_lastEvalLinkUnit && _lastEvalLinkUnit->stabIndex == stab) return _lastEvalLinkUnit;
    IListIter<ILinkUnit> it(linkUnitPtrList);
    while (ILinkUnit* lu = it.next()) {
        auto* l = static_cast<LinkUnit32*>(lu);
        if (l->stabIndex == stab) return _lastEvalLinkUnit = l;
    }
    return _lastEvalLinkUnit = nullptr;
}

// The same search by the client's link unit id instead of the evaluator's symbol table index.
LinkUnit32* Eval32::findDbkLinkUnit(DbkLinkUnitId_t id) {
    if (_lastEvalLinkUnit && _lastEvalLinkUnit->_linkUnitId == id) return _lastEvalLinkUnit;
    IListIter<ILinkUnit> it(linkUnitPtrList);
    while (ILinkUnit* lu = it.next())
        if (lu->_linkUnitId == id) return _lastEvalLinkUnit = static_cast<LinkUnit32*>(lu);
    return _lastEvalLinkUnit = nullptr;
}

// Callers have to pass evalOk first: a handler still in place would be overwritten here and its
// evaluation lost to this object.
void Eval32::evHndlrInit(EvalOp_t op) {
    dbkAssert(!_evHndlr);
    _evHndlr = new Eval32Hndlr(*this, op);
}

// Answers 0 when a request may start. A deferred evaluation leaves _evHndlr set after its call has
// returned, so further requests are refused as nested until the handler is cleared.
uint32_t Eval32::evalOk() {
    if (_evHndlr) return DbkErr_NESTED_EVALUATION;
    if (!_ourProc || _ourProc->procState() == DbkPState_NONE) return DbkErr_EVAL_FAILED;
    return 0;
}

// Hands one operation to evalThreadMain and blocks until evalDoneOrDeferredSem is signalled. The
// flags and args.op must be written before the first signal, because the other thread may read
// them at once. A constant evaluator would wait here for a thread it does not use, so it is turned
// away.
void Eval32::evalOp(EvalOp_t op) {
    dbkAssert(!isConstEval());
    if (isConstEval()) return;
    _isBusy = true;
    _deferred = false;
    args.op = op;
    evalPendingSem.signal();
    evalDoneOrDeferredSem.waitFor();
}

// With no evaluation under way there is nothing to attach to, and the call does nothing;
// callFailed behaves the same way.
void Eval32::setFCallHndlr(EvHndlr* h) {
    if (_evHndlr) _evHndlr->_fCallHndlr = h;
}

void Eval32::callFailed(bool failed) {
    if (_evHndlr) _evHndlr->_callFailed = failed;
}

// The evaluation thread's loop: wait, run one operation, signal, until told to leave. It holds a
// reference of its own, so the object cannot be destroyed while the loop still uses its semaphores
// and args.
void Eval32::evalThreadMain() {
    AddRef();
    for (;;) {
        evalPendingSem.waitFor();
        EvalOp_t op = args.op;
        {
            EVAL_SCOPE(scope, "Eval32::evalThreadMain");
            if (dbkDebugEnabled) scope.trace("Eval32::evalThreadMain handle %s", evalOpStr(op));
        }
        Eval32Hndlr* h = _evHndlr;
        // The results are written into the handler's error condition, so any operation other than
        // leaving needs a handler. EvalOp_EXIT works without one, as handleProcGone may send it
        // when nothing is pending.
        ErrCond* ec = h ? &h->deferredErrCond : nullptr;
        bool leave = false;
        // A value past the last known operation is rejected before the switch, yet still runs
        // through the cleanup and the signal below, so the thread waiting in evalOp is released.
        if (op > EvalOp_INSPECT_CHANGE_VALUE) {
            dbkAssert(!"unexpected eval operation");
        } else if (op == EvalOp_NONE || op == EvalOp_EXIT) {
            leave = true;
        } else if (!ec) {
            dbkAssert(!"unexpected eval operation");
        } else {
            DbEval32* ev = compEval(args.thread);
            Inspect32* insp = nullptr;
            switch (op) {
                // The evaluator writes its texts straight into resultBuf and typeStrBuf, which
                // doEvaluate has grown to the sizes passed here. The handler already points to
                // both buffers, so only the numbers and the address are stored.
                case EvalOp_EVALUATE: {
                    ec->errInfoTy = DbkErrInfoTy_EVAL_RESULT;
                    auto& r = ec->errInfo.evalResultInfo;
                    auto& a = args.evaluate;
                    dbeval32::ADDRESS addr = 0;
                    int canModify = 0, resultSize = 0;
                    r.returnCode =
                        ev->evaluate(a.exprStr, resultBuf.data(), a.resultStrSize, &canModify, a.sideEffectsAllowed,
                                     a.sp, a.optionsStr, &addr, &resultSize, typeStrBuf.data(), a.typeStrSize);
                    r.canModify = canModify;
                    r.resultSize = resultSize;
                    r.address = evalProcAddr(addr);
                    break;
                }
                case EvalOp_MODIFY:
                    ec->errInfoTy = DbkErrInfoTy_MODIFY_RESULT;
                    ec->errInfo.modifyResultInfo.returnCode =
                        ev->modify(args.modify.valueStr, resultBuf.data(), args.modify.resultStrSize);
                    break;
                case EvalOp_EVAL_CONDITION:
                    ec->errInfoTy = DbkErrInfoTy_EVAL_CONDITION_RESULT;
                    ec->errInfo.evalConditionResultInfo.returnCode =
                        ev->evalCondition(args.evalCondition.expStr, errBuf.data(), args.evalCondition.errSize);
                    break;
                // Inspector operations work on the handle held by the Inspect32 and reduce the
                // evaluator's answer to success or failure in _inspRc. Setting insp also marks the
                // object for the update after the switch.
                case EvalOp_INSPECT:
                    ec->errInfoTy = DbkErrInfoTy_INSPECT_RESULT;
                    insp = args.inspect.insp;
                    insp->_inspRc =
                        ev->inspect(args.inspect.exprString, insp->_handle, args.inspect.sp, args.inspect.frame) != 0;
                    break;
                case EvalOp_INSPECT_LOCALS:
                    ec->errInfoTy = DbkErrInfoTy_INSPECT_RESULT;
                    insp = args.inspectLocals.insp;
                    insp->_inspRc =
                        ev->inspectLocals(insp->_handle, args.inspectLocals.sp, args.inspectLocals.frame) != 0;
                    break;
                case EvalOp_SUB_INSPECT:
                    ec->errInfoTy = DbkErrInfoTy_INSPECT_RESULT;
                    insp = args.subInspect.insp;
                    insp->_inspRc =
                        ev->subInspect(args.subInspect.parentInsp->_handle, insp->_handle,
                                       args.subInspect.subInspMembMethFlag, args.subInspect.subInspIndex) != 0;
                    break;
                case EvalOp_INSPECT_REFRESH:
                    ec->errInfoTy = DbkErrInfoTy_INSPECT_RESULT;
                    insp = args.refreshInspect.insp;
                    insp->_inspRc = ev->refreshInspector(insp->_handle) != 0;
                    break;
                case EvalOp_INSPECT_GET_MEMBER: {
                    ec->errInfoTy = DbkErrInfoTy_INSPECT_MEMBER_RESULT;
                    insp = args.inspectGetMember.insp;
                    auto& m = ec->errInfo.inspectGetMemberInfo;
                    dbeval32::ADDRESS addr = 0;
                    unsigned flags = 0;
                    m.memberIndex = int32_t(args.inspectGetMember.memberIndex);
                    m.memberRC = ev->getInspectorMember(insp->_handle, unsigned(m.memberIndex), &m.memberName,
                                                        &m.memberType, &m.memberValue, &addr, &flags);
                    m.memberAddr = evalProcAddr(addr);
                    m.memberFlags = flags;
                    break;
                }
                // A property request travels in the same argument record as a member request,
                // inspectGetMember, and differs in that no address comes back. The two change
                // operations below share inspectChange in the same way.
                case EvalOp_INSPECT_GET_PROPERTY: {
                    ec->errInfoTy = DbkErrInfoTy_INSPECT_PROPERTY_RESULT;
                    insp = args.inspectGetMember.insp;
                    auto& m = ec->errInfo.inspectGetPropertyInfo;
                    unsigned flags = 0;
                    m.memberIndex = int32_t(args.inspectGetMember.memberIndex);
                    m.memberRC = ev->getInspectorProperty(insp->_handle, unsigned(m.memberIndex), &m.memberName,
                                                          &m.memberType, &m.memberValue, &flags);
                    m.memberFlags = flags;
                    break;
                }
                case EvalOp_INSPECT_CHANGE_PROPERTY:
                    ec->errInfoTy = DbkErrInfoTy_INSPECT_CHANGE_PROPERTY_RESULT;
                    insp = args.inspectChange.insp;
                    ec->errInfo.inspectChangePropertyInfo.returnCode = ev->changePropertyValue(
                        insp->_handle, args.inspectChange.memberIndex, args.inspectChange.exprString);
                    break;
                case EvalOp_INSPECT_CHANGE_VALUE:
                    ec->errInfoTy = DbkErrInfoTy_INSPECT_CHANGE_VALUE_RESULT;
                    insp = args.inspectChange.insp;
                    ec->errInfo.inspectChangeValueInfo.returnCode = ev->changeInspectValue(
                        insp->_handle, args.inspectChange.memberIndex, args.inspectChange.exprString);
                    break;
                default: break;
            }
            // insp is still null after evaluate, modify and a condition, which have no inspector
            // to update.
            if (insp) insp->_resultsAvailable = ec->errVal;
        }
        if (dbkDebugEnabled) dbkOds("evalThreadMain: op complete: cleaning up");
        // The state is reset before the signal, not after it. The waiting thread may start the
        // next operation as soon as it wakes, and a late reset would overwrite that operation with
        // EvalOp_NONE, which ends this loop.
        _deferred = false;
        _isBusy = false;
        args.op = EvalOp_NONE;
        evalDoneOrDeferredSem.signal();
        // Left only after the signal, so the caller that sent the exit is not kept waiting.
        if (leave) break;
    }
    // May drop the last reference, so nothing of the object is touched after this.
    Release();
}

HRESULT DBK_CALL Eval32::isClassDerived(LPSTR className, LPSTR baseName, uint32_t* result) {
    DBK_API_ENTER(&_iDbk, "Eval32::isClassDerived");
    // Asked directly on the caller's thread, without a handler, so it works without going through
    // evalOk. With no evaluator loaded the answer is 0 and the call still succeeds.
    uint32_t r = _compEval ? uint32_t(compEval(nullptr)->isClassDerived(className, baseName)) : 0;
    if (result) *result = r;
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL Eval32::evaluate(IDbkThread* thread, LPSTR expr, LPSTR resultStr, uint32_t resultStrSize,
                                  int32_t* canModify, int32_t sideEffectsAllowed, const CodePos* sp, LPSTR optionsStr,
                                  DbkProcAddr_t* address, int32_t* resultSize, LPSTR typeStr, uint32_t typeStrSize,
                                  int32_t* returnCode) {
    DBK_API_ENTER(&_iDbk, "Eval32::evaluate");
    EVAL_SCOPE(scope, "Eval32::evaluate");
    CodePos pos = sp ? *sp : CodePos{0, 0, 0};
    if (pos.file_index || pos.line_no || pos.symtab_no) {
        // The native evaluator knows only the thread's current context.
        copyCut(resultStr, resultStrSize, "???");
        return errorResult(DbkErr_EVAL_FAILED);
    }
    return HRESULT(doEvaluate(thread, expr, resultStr, resultStrSize, canModify, sideEffectsAllowed, pos, optionsStr,
                              address, resultSize, typeStr, typeStrSize, returnCode)
                       .hr());
    DBK_API_LEAVE
}

DbkRetVal Eval32::doEvaluate(IDbkThread* thread, LPSTR expr, LPSTR resultStr, uint32_t resultStrSize,
                             int32_t* canModify, int32_t sideEffectsAllowed, const CodePos& sp, LPSTR optionsStr,
                             DbkProcAddr_t* address, int32_t* resultSize, LPSTR typeStr, uint32_t typeStrSize,
                             int32_t* returnCode) {
    copyCut(resultStr, resultStrSize, "???");
    if (canModify) *canModify = 0;
    if (address) *address = evalProcAddr(0);
    if (resultSize) *resultSize = 0;
    if (returnCode) *returnCode = 0;
    // Must come before the buffers are touched: a pending evaluation still has pointers into them,
    // and growing could move or overwrite its data.
    if (uint32_t err = evalOk()) return DbkRetVal(0xE0000000u | err);
    size_t len = expr ? std::strlen(expr) : 0;
    // One more byte than the text, for the terminator. All the growing happens before the handler
    // is made, so a failure here leaves no handler behind to block later requests.
    if (!expBuf.grow(uint32_t(len + 1)) || !resultBuf.grow(resultStrSize) || !typeStrBuf.grow(typeStrSize))
        return DbkRetVal(0xE0000000u | DbkErr_EVAL_FAILED);
    evHndlrInit(EvalOp_EVALUATE);
    // The evaluator works on this copy, because an evaluation that is deferred goes on after the
    // call has returned and the caller's string may be gone.
    std::memcpy(expBuf.data(), expr ? expr : "", len + 1);
    args.evaluate.thread = thread;
    args.evaluate.exprStr = expBuf.data();
    args.evaluate.resultStrSize = resultStrSize;
    args.evaluate.sideEffectsAllowed = sideEffectsAllowed;
    args.evaluate.sp = sp;
    args.evaluate.optionsStr = optionsStr;
    args.evaluate.typeStrSize = typeStrSize;
    Eval32Hndlr* h = _evHndlr;
    // Refers into the handler, which therefore has to exist until the results have been copied out
    // below.
    auto& r = h->deferredErrCond.errInfo.evalResultInfo;
    r.resultStr = resultBuf.data();
    r.exprStr = expBuf.data();
    r.typeStr = typeStrBuf.data();
    // The evaluator may leave its buffers untouched; an untouched result reads as empty.
    if (resultBuf.capacity()) resultBuf.data()[0] = '\0';
    if (typeStrBuf.capacity()) typeStrBuf.data()[0] = '\0';
    DbkRetVal rv = _ourProc->evHndlrMgr()->addHndlr(h);
    // When deferred, the handler stays in place: it marks the evaluation as pending and carries
    // the results. The caller's outputs keep the defaults set at the start.
    if (rv.isDeferred()) return rv;
    if (address) *address = r.address;
    if (canModify) *canModify = r.canModify;
    if (resultSize) *resultSize = r.resultSize;
    if (returnCode) *returnCode = r.returnCode;
    copyCut(resultStr, resultStrSize, resultBuf.data());
    copyCut(typeStr, typeStrSize, typeStrBuf.data());
    // Cleared only after the results are copied; from here on evalOk admits the next request.
    _evHndlr = nullptr;
    return rv;
}

HRESULT DBK_CALL Eval32::modify(IDbkThread* thread, LPSTR valueStr, LPSTR resultStr, uint32_t resultStrSize,
                                int32_t* returnCode) {
    DBK_API_ENTER(&_iDbk, "Eval32::modify");
    EVAL_SCOPE(scope, "Eval32::modify");
    copyCut(resultStr, resultStrSize, "???");
    // The preset return code is 1 here, where evaluate uses 0, so a refused or deferred
    // modification does not read as 0.
    if (returnCode) *returnCode = 1;
    if (uint32_t err = evalOk()) return errorResult(err);
    size_t len = valueStr ? std::strlen(valueStr) : 0;
    if (!expBuf.grow(uint32_t(len + 1)) || !resultBuf.grow(resultStrSize)) return errorResult(DbkErr_EVAL_FAILED);
    evHndlrInit(EvalOp_MODIFY);
    std::memcpy(expBuf.data(), valueStr ? valueStr : "", len + 1);
    args.modify.thread = thread;
    args.modify.valueStr = expBuf.data();
    args.modify.resultStrSize = resultStrSize;
    Eval32Hndlr* h = _evHndlr;
    auto& r = h->deferredErrCond.errInfo.modifyResultInfo;
    r.exprStr = expBuf.data();
    r.resultStr = resultBuf.data();
    if (resultBuf.capacity()) resultBuf.data()[0] = '\0';
    DbkRetVal rv = _ourProc->evHndlrMgr()->addHndlr(h);
    // The same split as in doEvaluate: a deferred request returns with its handler still in place,
    // a finished one copies its results and clears the handler.
    if (rv.isDeferred()) return HRESULT(rv.hr());
    copyCut(resultStr, resultStrSize, resultBuf.data());
    if (returnCode) *returnCode = r.returnCode;
    _evHndlr = nullptr;
    return HRESULT(rv.hr());
    DBK_API_LEAVE
}

HRESULT DBK_CALL Eval32::evalCondition(IDbkThread* thread, LPSTR expr, LPSTR errStr, uint32_t errSize,
                                       int32_t* returnCode) {
    DBK_API_ENTER(&_iDbk, "Eval32::evalCondition");
    EVAL_SCOPE(scope, "Eval32::evalCondition");
    // The presets depend on errSize: with 0 a refused call leaves returnCode as the caller had it.
    // A finished evaluation writes the code in either case.
    if (errSize > 0) {
        if (returnCode) *returnCode = 0;
        copyCut(errStr, errSize, "???");
    }
    if (uint32_t err = evalOk()) return errorResult(err);
    size_t len = expr ? std::strlen(expr) : 0;
    if (!expBuf.grow(uint32_t(len + 1)) || !errBuf.grow(errSize)) return errorResult(DbkErr_EVAL_FAILED);
    evHndlrInit(EvalOp_EVAL_CONDITION);
    std::memcpy(expBuf.data(), expr ? expr : "", len + 1);
    args.evalCondition.thread = thread;
    args.evalCondition.expStr = expBuf.data();
    args.evalCondition.errSize = errSize;
    Eval32Hndlr* h = _evHndlr;
    auto& r = h->deferredErrCond.errInfo.evalConditionResultInfo;
    r.exprStr = expBuf.data();
    r.errStr = errBuf.data();
    // The evaluator may write no error text; the terminator then makes the copy below come out
    // empty instead of showing an earlier message.
    if (errBuf.capacity()) errBuf.data()[0] = '\0';
    DbkRetVal rv = _ourProc->evHndlrMgr()->addHndlr(h);
    if (rv.isDeferred()) return HRESULT(rv.hr());
    if (returnCode) *returnCode = r.returnCode;
    copyCut(errStr, errSize, errBuf.data());
    _evHndlr = nullptr;
    return HRESULT(rv.hr());
    DBK_API_LEAVE
}

#ifdef DBEVAL32_X64
// The compiled evaluators of this kernel offer no scope browsing: a client asking gets an error
// it can read, with nothing written, and its session goes on.
HRESULT DBK_CALL Eval32::getRootScopes(DbkScope*, int32_t, int32_t*) { return dbkNotOffered(); }

HRESULT DBK_CALL Eval32::getScopeInfo(DbkScope, IDbkScopeInfo**) { return dbkNotOffered(); }
#endif

void Eval32::handleProcGone(bool flag) {
    if (flag) return;
    // The thread must have left its loop before the evaluator is destroyed, since it may be using
    // it; evalOp returns only after the signal. A constant evaluator has no such thread.
    if (!isConstEval()) evalOp(EvalOp_EXIT);
    if (_compEval) _compEval->destruct();
    // From here on the stack and class questions see null and answer 0 instead of calling a
    // destroyed evaluator.
    _compEval = nullptr;
}

void Eval32::DbkRelease() {
    // Done first, because the base release may end the object's life and the process would then
    // hold a dead pointer.
    leaveStackSources();
    IEvaluator::DbkRelease();
}

int32_t Eval32::getCallCount(IThread& thd) {
    if (!_compEval) return 0;
    return int32_t(compEval(&thd)->getCallCount());
}

// Answers the frame address and writes the text into hdr. Without an evaluator the answer is 0 and
// hdr stays untouched. Method names are qualified by the process's option, or by default when
// there is no process.
uint64_t Eval32::getCallHeader(IThread& thd, uint32_t index, char* hdr, int32_t hdrSize) {
    if (!_compEval) return 0;
    ADDRESS frame = 0;
    int qualify = _ourProc ? int(_ourProc->iProcOpts.qualifyMethods) : 1;
    compEval(&thd)->getCallHeader(index, hdr, unsigned(hdrSize), &frame, qualify);
    return uint64_t(frame);
}

CodePos Eval32::getCallPos(IThread& thd, uint32_t index, CodePos* funcStart, CodePos* funcEnd, int32_t* frameNo,
                           DbkProcAddr_t* retAddr) {
    CodePos zero{0, 0, 0};
    // The return address is not taken from the evaluator: when asked for, it is answered as
    // address 0.
    if (retAddr) *retAddr = evalProcAddr(0);
    if (!_compEval) return zero;
    CodePos start = zero, end = zero;
    int frame = 0;
    CodePos cp = compEval(&thd)->getCallPos(index, &start, &end, &frame);
    if (_ourProc) {
        // The evaluator numbers symbol tables; the client knows link units.
        _ourProc->codePosMap.exportCodePos(this, cp);
        _ourProc->codePosMap.exportCodePos(this, start);
        _ourProc->codePosMap.exportCodePos(this, end);
    }
    if (funcStart) *funcStart = start;
    if (funcEnd) *funcEnd = end;
    if (frameNo) *frameNo = frame;
    return cp;
}

const char* Eval32::identString() { return evalTypeStr(int(_evalTy)); }
