// The native inspector: binding its host, the inspection requests through the evaluator thread,
// the reads of its block and the defaults of an orphaned one.
#include "NatInspect32.h"

#include <cstring>
#include <string>

#include "ApiLock.h"
#include "DbkAssert.h"
#include "DbkTrace.h"
#include "EvalProcAddr.h"
#include "IProc.h"
#include "NatEval32.h"
#include "NatThread.h"

namespace kvn {

namespace {

char natInspBraces[] = "{}";
char natInspPending[] = "{...}";
constexpr uint32_t natInspEvalFailed = 0xE0000000u | DbkErr_EVAL_FAILED;
constexpr uint32_t natInspNested = 0xE0000000u | DbkErr_NESTED_EVALUATION;
// The flag of an inspector that shows a range of its items.
constexpr unsigned natInspRanged = 0x10;

}  // namespace

NatInspect32::NatInspect32(NatThread& t) : IInspect(&t), thread(t) {}

NatInspect32::~NatInspect32() {
    if (dbkDebugEnabled)
        dbkOds("~IInspect32, deleting inspector %x, with block %x", unsigned(uintptr_t(this)),
               unsigned(uintptr_t(block)));
    if (eval && block)
        if (DbEval32* ev = eval->compEval(nullptr)) ev->disposeBlock(&block);
}

bool NatInspect32::attach(NatEval32& e) {
    if (eval) return eval == &e;
    e.compEval(nullptr)->newBlock(&block, 0);
    if (!block) {
        dbkAssertFct("IInspect32::memory allocation error", __FILE__, __LINE__);
        return false;
    }
    eval = &e;
    if (dbkDebugEnabled)
        dbkOds("IInspect32, adding inspector %x, with block %x", unsigned(uintptr_t(this)), unsigned(uintptr_t(block)));
    return true;
}

bool NatInspect32::bindEvaluator(CodePos& pos) {
    IEvaluator* e = nullptr;
    if ((pos.file_index != 0 || pos.line_no != 0) && thread.iProc)
        e = thread.iProc->importCodePos(pos);
    else
        e = thread.getCurrEvaluator();
    auto* host = dynamic_cast<NatEval32*>(e);
    if (!host || !host->bound()) {
        // A code position of the client's that names no evaluator (or a thread without one): the
        // inspector is handed out orphaned, answering its defaults.
        if (dbkDebugEnabled) dbkOds("IInspect32:: unable to determine evaluator");
        return false;
    }
    return attach(*host);
}

void NatInspect32::orphan(IThread* t) {
    if (t == nullptr || t == _ourThread) orphanedInsp = true;
    if (!orphanedInsp || !eval) return;
    if (block)
        if (DbEval32* ev = eval->compEval(nullptr)) ev->disposeBlock(&block);
    block = nullptr;
    eval = nullptr;
}

uint32_t natOrphanInspector(::IInspect& inspector) {
    if (auto* insp = dynamic_cast<NatInspect32*>(&inspector)) insp->orphan(nullptr);
    return 0;
}

DbEval32* NatInspect32::direct() {
    eval->setEvalThread(&thread);
    return eval->compEval(nullptr);
}

bool NatInspect32::runInspection(const char* completedFmt, const char* deferredText) {
    eval->compEval(nullptr);
    eval->setEvalThread(&thread);
    if (eval->runRequest()) {
        inspRcValue = eval->args.evalResult;
        if (dbkDebugEnabled) dbkOds(completedFmt, int(inspRcValue));
        return true;
    }
    eval->args.inspector = this;
    eval->runFuncCallHandler();
    inspRcValue = 0;
    storedResults = eval->args.deferredRet.hr();
    if (dbkDebugEnabled) dbkOds("%s", deferredText);
    return false;
}

void NatInspect32::inspect(const char* expr, CodePos pos, int32_t frame) {
    inspectAt(EvalOp_INSPECT, "inspect", expr, pos, frame);
}

void NatInspect32::inspectLocals(CodePos pos, int32_t frame) {
    inspectAt(EvalOp_INSPECT_LOCALS, "inspectLocals", nullptr, pos, frame);
}

// An inspection of an expression or of the locals at a position: both bind to the position's
// evaluator, refuse a nested request and hand the rest to the evaluator thread.
void NatInspect32::inspectAt(EvalOp_t op, const char* what, const char* expr, CodePos pos, int32_t frame) {
    if (dbkDebugEnabled)
        dbkOds("IInspect32::%s 0x%x (%s) at (%d,%d,%d)", what, unsigned(uintptr_t(this)), expr ? expr : "",
               int(pos.file_index), int(pos.line_no), int(pos.symtab_no));
    storedResults = 0;
    if (orphanedInsp) return;
    if (!bindEvaluator(pos)) {
        orphanedInsp = true;
        return;
    }
    if (eval->args.busy) {
        if (dbkDebugEnabled) dbkOds("inspect : nested evaluation error");
        storedResults = natInspNested;
        return;
    }
    eval->fillInspectRequest(op, expr);
    eval->args.block = block;
    eval->args.pos = pos;
    eval->args.frame = frame;
    std::string completed = std::string(what) + " completed _inspRc %d";
    std::string deferred = std::string(what) + " deferred";
    runInspection(completed.c_str(), deferred.c_str());
}

void NatInspect32::subInspect(NatInspect32& parent, int32_t memMeth, int32_t index) {
    if (dbkDebugEnabled)
        dbkOds("IInspect32::subinspect this 0x%x parent 0x%x index %d memMeth %d", unsigned(uintptr_t(this)),
               unsigned(uintptr_t(&parent)), int(index), int(memMeth));
    storedResults = 0;
    if (orphanedInsp) return;
    // A parent without a host leaves nothing to bind to: the new inspector is orphaned.
    if (!parent.eval || !attach(*parent.eval)) {
        orphanedInsp = true;
        return;
    }
    if (eval->args.busy) {
        if (dbkDebugEnabled) dbkOds("subinspect : nested evaluation error");
        storedResults = natInspNested;
        return;
    }
    DbEval32* ev = direct();
    if (ev->InspectFlags(parent.block) & natInspRanged) index += ev->InspectRangeIndex(parent.block);
    eval->fillInspectRequest(EvalOp_SUB_INSPECT, nullptr);
    eval->args.parentBlock = parent.block;
    eval->args.block = block;
    eval->args.index = index;
    eval->args.memMeth = memMeth;
    runInspection("subinspect completed _inspRc %d", "subinspect deferred");
}

HRESULT NatInspect32::runItem(EvalOp_t op, int32_t index, const char* text, bool* completed) {
    *completed = false;
    eval->fillInspectRequest(op, text);
    eval->args.block = block;
    eval->args.memberIndex = index;
    eval->compEval(nullptr);
    eval->setEvalThread(&thread);
    if (eval->runRequest()) {
        *completed = true;
        return S_OK;
    }
    eval->args.inspector = this;
    eval->runFuncCallHandler();
    storedResults = eval->args.deferredRet.hr();
    return HRESULT(storedResults);
}

#define NAT_INSP_ENTER(name) DBK_API_ENTER(thread.iDbk, name)

HRESULT DBK_CALL NatInspect32::resultsAvailable() {
    NAT_INSP_ENTER("IInspect::resultsAvailable");
    return HRESULT(orphanedInsp ? natInspEvalFailed : storedResults);
    DBK_API_LEAVE
}

// The reads of the block: a fixed answer for an orphaned inspector, else the evaluator's.
#define NAT_INSP_READ(method, traceName, outTy, orphanValue, call) \
    HRESULT DBK_CALL NatInspect32::method(outTy* out) {            \
        NAT_INSP_ENTER(traceName);                                 \
        outTy v = outTy(orphanValue);                              \
        if (!orphanedInsp && eval) v = outTy(direct()->call);      \
        if (out) *out = v;                                         \
        return S_OK;                                               \
        DBK_API_LEAVE                                              \
    }

NAT_INSP_READ(inspkind, "W32Thread::inspkind", InspectKind_t, IK_BOGUS, InspectKind(block))
NAT_INSP_READ(flags, "W32Thread::flags", InspectFlags_t, 4, InspectFlags(block))
NAT_INSP_READ(memberCount, "IInspect32::memberCount", int32_t, 0, InspectMemberCount(block))
NAT_INSP_READ(propertyCount, "IInspect32::propertyCount", int32_t, 0, InspectPropertyCount(block))
NAT_INSP_READ(methodCount, "IInspect32::methodCount", int32_t, 0, InspectMethodCount(block))
NAT_INSP_READ(inspectRangeStartIndex, "IInspect32::inspectRangeIndex()", int32_t, 0, InspectRangeIndex(block))
NAT_INSP_READ(verifyInspector, "IInspect32::verifyInspector", int32_t, -1, verifyInspect(block))
NAT_INSP_READ(titleLine, "IInspect32::titleLine", LPSTR, nullptr, InspectTitleLine(block))
NAT_INSP_READ(typeName, "IInspect32::typeName", LPSTR, nullptr, InspectTypeName(block))
NAT_INSP_READ(address, "IInspect32::address", LPSTR, nullptr, InspectAddress(block))
NAT_INSP_READ(value, "IInspect32::value", LPSTR, nullptr, InspectValue(block))
NAT_INSP_READ(errStr, "IInspect32::errStr", LPSTR, nullptr, inspectErrStr(block))
#undef NAT_INSP_READ

HRESULT DBK_CALL NatInspect32::originalString(LPSTR* out) {
    NAT_INSP_ENTER("IInspect32::originalString");
    LPSTR v = nullptr;
    if (!orphanedInsp && eval) {
        v = const_cast<LPSTR>(direct()->InspectOriginalString(block));
        if (dbkDebugEnabled) dbkOds("  originalString returns: %s", v ? v : "");
    }
    if (out) *out = v;
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL NatInspect32::baseCount(int32_t* out) {
    NAT_INSP_ENTER("Inspect32::baseCount");
    if (!out) return HRESULT(natInspEvalFailed);
    *out = 0;
    // An inspector that never bound has no evaluator to ask.
    if (!eval || orphanedInsp || eval->_evalTy == DbkEval_KVC) return HRESULT(natInspEvalFailed);
    *out = direct()->InspectGetBaseCount(block);
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL NatInspect32::setInspectRange(int32_t start, int32_t count) {
    NAT_INSP_ENTER("IInspect32::setIspectRange");
    if (!orphanedInsp && eval) direct()->InspectSetRange(block, start, count);
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL NatInspect32::objectSourcePos(CodePos* cpPtr) {
    NAT_INSP_ENTER("IInspect32::objectSourcePos");
    CodePos cp{0, 0, 0};
    if (!orphanedInsp && eval) {
        cp = direct()->InspectObjectSourcePos(block);
        if (thread.iProc) thread.iProc->codePosMap.exportCodePos(eval, cp);
    }
    if (cpPtr) *cpPtr = cp;
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL NatInspect32::getBaseInfo(int32_t index, LPSTR* name, int32_t* membStart, int32_t* membCount,
                                           int32_t* methStart, int32_t* methCount, int32_t* propStart,
                                           int32_t* propCount) {
    NAT_INSP_ENTER("Inspect32::getBaseinfo");
    if (name) *name = natInspBraces;
    int32_t* outs[] = {membStart, membCount, methStart, methCount, propStart, propCount};
    for (int32_t* o : outs)
        if (o) *o = 0;
    if (!eval || orphanedInsp || eval->_evalTy == DbkEval_KVC) return HRESULT(natInspEvalFailed);
    char* n = nullptr;
    unsigned v[6] = {};
    if (direct()->InspectGetBaseInfo(block, unsigned(index), &n, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]))
        return HRESULT(natInspEvalFailed);
    if (name) *name = n;
    for (int i = 0; i < 6; ++i)
        if (outs[i]) *outs[i] = int32_t(v[i]);
    return S_OK;
    DBK_API_LEAVE
}

HRESULT NatInspect32::itemRequest(EvalOp_t op, int32_t index, LPSTR* name, LPSTR* type, LPSTR* value,
                                  DbkProcAddr_t* addr, InspectItemFlags_t* flags, int32_t* rc, const char* what) {
    LPSTR* texts[] = {name, type, value};
    for (LPSTR* t : texts)
        if (t) *t = natInspBraces;
    if (flags) *flags = 0;
    if (rc) *rc = -6;
    if (orphanedInsp || !eval) return HRESULT(natInspEvalFailed);
    if (eval->args.busy) return HRESULT(natInspNested);
    if (dbkDebugEnabled) dbkOds("        Inspect-get%s (%d)", what, int(index));
    bool completed = false;
    HRESULT hr = runItem(op, index, nullptr, &completed);
    if (!completed) {
        for (LPSTR* t : texts)
            if (t) *t = natInspPending;
        if (rc) *rc = 0;
        if (dbkDebugEnabled) dbkOds("Get%s deferred", what);
        return hr;
    }
    if (name) *name = eval->args.itemName;
    if (type) *type = eval->args.itemType;
    if (value) *value = eval->args.itemValue;
    if (addr) *addr = evalProcAddr(eval->args.itemAddr);
    if (flags) *flags = InspectItemFlags_t(eval->args.itemFlags);
    if (rc) *rc = eval->args.evalResult;
    if (dbkDebugEnabled) dbkOds("Get%s completed apiRC %d", what, int(eval->args.evalResult));
    return S_OK;
}

HRESULT DBK_CALL NatInspect32::getMember(int32_t index, LPSTR* name, LPSTR* type, LPSTR* value, DbkProcAddr_t* addr,
                                         InspectItemFlags_t* flags, DbkVarTy_t* varType, int32_t* rc) {
    NAT_INSP_ENTER("IInspect32::getMember");
    if (varType) *varType = DbkVarTy_t(0);
    return itemRequest(EvalOp_INSPECT_GET_MEMBER, index, name, type, value, addr, flags, rc, "Member");
    DBK_API_LEAVE
}

HRESULT DBK_CALL NatInspect32::getProperty(int32_t index, LPSTR* name, LPSTR* type, LPSTR* value,
                                           InspectItemFlags_t* flags, int32_t* rc) {
    NAT_INSP_ENTER("IInspect32::getProperty");
    return itemRequest(EvalOp_INSPECT_GET_PROPERTY, index, name, type, value, nullptr, flags, rc, "Property");
    DBK_API_LEAVE
}

HRESULT DBK_CALL NatInspect32::getMeth(int32_t index, LPSTR* name, LPSTR* type, LPSTR* value, DbkProcAddr_t* addr,
                                       InspectItemFlags_t* flags, int32_t* rc) {
    NAT_INSP_ENTER("IInspect32::getMeth");
    if (orphanedInsp || !eval) return HRESULT(0xFFFFFFFFu);
    dbeval32::ADDRESS a = 0;
    unsigned f = 0;
    int r = direct()->getInspectorMethod(block, unsigned(index), name, type, value, &a, &f);
    if (addr) *addr = evalProcAddr(a);
    if (flags) *flags = InspectItemFlags_t(f);
    if (rc) *rc = r;
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL NatInspect32::inspRc(int32_t* rcPtr) {
    NAT_INSP_ENTER("W32Thread::inspRc");
    if (rcPtr) *rcPtr = orphanedInsp ? -1 : inspRcValue;
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL NatInspect32::refreshInspector() {
    NAT_INSP_ENTER("IInspect32::refreshInspector");
    if (orphanedInsp || !eval) return HRESULT(natInspEvalFailed);
    storedResults = 0;
    // The evaluator's own result of the last inspection, as it is.
    if (inspRcValue != 0) return HRESULT(inspRcValue);
    if (eval->args.busy) {
        storedResults = natInspNested;
        return HRESULT(0xFFFFFFFFu);
    }
    eval->fillInspectRequest(EvalOp_INSPECT_REFRESH, nullptr);
    eval->args.block = block;
    if (runInspection("inspect refresh completed, result = %d", "inspect refresh deferred"))
        return HRESULT(eval->args.evalResult);
    return HRESULT(storedResults);
    DBK_API_LEAVE
}

HRESULT NatInspect32::changeRequest(EvalOp_t op, int32_t index, LPSTR text, int32_t* rc, const char* completedFmt,
                                    const char* deferredText) {
    if (rc) *rc = 0;
    if (orphanedInsp || !eval) return HRESULT(natInspEvalFailed);
    if (eval->args.busy) return HRESULT(natInspNested);
    bool completed = false;
    HRESULT hr = runItem(op, index, text, &completed);
    if (!completed) {
        if (dbkDebugEnabled) dbkOds("%s", deferredText);
        return hr;
    }
    if (rc) *rc = eval->args.evalResult;
    if (dbkDebugEnabled) dbkOds(completedFmt, int(eval->args.evalResult));
    return S_OK;
}

HRESULT DBK_CALL NatInspect32::changeInspectValue(int32_t index, LPSTR valueString, int32_t* rc) {
    NAT_INSP_ENTER("IInspect32::changeInspectValue");
    return changeRequest(EvalOp_INSPECT_CHANGE_VALUE, index, valueString, rc, "ChangeInspect completed apiRC %d",
                         "changeInspect deferred");
    DBK_API_LEAVE
}

HRESULT DBK_CALL NatInspect32::changePropertyValue(int32_t index, LPSTR valueString, int32_t* rc) {
    NAT_INSP_ENTER("IInspect32::changePropertyValue");
    return changeRequest(EvalOp_INSPECT_CHANGE_PROPERTY, index, valueString, rc, "ChangeProperty completed apiRC %d",
                         "changeProperty deferred");
    DBK_API_LEAVE
}

HRESULT DBK_CALL NatInspect32::setDisplayFlags(InspectDisplayFlags_t newFlags, InspectDisplayFlags_t* setFlags) {
    NAT_INSP_ENTER("IInspect32::setDisplayFlags");
    if (setFlags == nullptr) {
        dbkAssertFct("(setFlags != NULL)", __FILE__, __LINE__);
        return HRESULT(natInspEvalFailed);
    }
    *setFlags = InspectDisplayFlags_t(0);
    // An inspector that never bound has no evaluator to ask.
    if (!eval || orphanedInsp) return HRESULT(natInspEvalFailed);
    *setFlags = InspectDisplayFlags_t(direct()->InspectDisplayFlags(block, unsigned(newFlags)));
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL NatInspect32::subInsp(int32_t memMeth, int32_t index, IDbkInspect** inspPtr) {
    NAT_INSP_ENTER("IInspect32::subInsp");
    auto* child = new NatInspect32(thread);
    child->subInspect(*this, memMeth, index);
    child->AddRef();
    if (inspPtr) *inspPtr = child;
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL NatInspect32::bindToLocation(int32_t* out) {
    NAT_INSP_ENTER("IInspect::bindToLocation");
    if (out) *out = -1;
    return HRESULT(natInspEvalFailed);
    DBK_API_LEAVE
}

#undef NAT_INSP_ENTER

}  // namespace kvn
