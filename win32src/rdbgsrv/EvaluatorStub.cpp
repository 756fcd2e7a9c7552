// The evaluator stub's requests (evaluation, modification and conditions in a thread's context,
// inspectors, link-unit ids, class derivation, root scopes) and its client ops: new link units
// and root-scope changes forwarded to the client's evaluator callbacks.
#include <memory>
#include <string>

#include "DbkTrace.h"
#include "StubClasses.h"
#include "StubMethodTable.h"

namespace {

#define EVAL_TRACE(op)      \
    DBK_ENTRY_TRACE(scope); \
    if (dbkDebugEnabled) scope.trace("RS_IDbkEvaluator::invoke_" #op)

// Besides tracing, this declares code, which the method then passes to startCallback. The method
// name is looked up once, on the first call, and op must be spelled as in the method table. It
// declares two names, so it belongs once at the top of a method body.
#define EVAL_CALLBACK_TRACE(op)                                              \
    static const uint32_t code = dbkMethodCode("IDbkEvaluatorClntOps", #op); \
    DBK_ENTRY_TRACE(scope);                                                  \
    if (dbkDebugEnabled) scope.trace("callback RS_IDbkEvaluator::" #op)

}  // namespace

bool RS_IDbkEvaluator::serve(uint32_t code) {
    // Built on the first request and shared by all evaluator stubs; it maps each request code to
    // the method that reads its arguments and writes its reply.
    static const StubMethodTable<RS_IDbkEvaluator> table(
        "IDbkEvaluator", {
                             {"evalCondition", &RS_IDbkEvaluator::invoke_evalCondition},
                             {"evalTy", &RS_IDbkEvaluator::invoke_evalTy},
                             {"evaluate", &RS_IDbkEvaluator::invoke_evaluate},
                             {"getLinkUnitIds", &RS_IDbkEvaluator::invoke_getLinkUnitIds},
                             {"getRootScopes", &RS_IDbkEvaluator::invoke_getRootScopes},
                             {"getScopeInfo", &RS_IDbkEvaluator::invoke_getScopeInfo},
                             {"isClassDerived", &RS_IDbkEvaluator::invoke_isClassDerived},
                             {"modify", &RS_IDbkEvaluator::invoke_modify},
                             {"newInsp", &RS_IDbkEvaluator::invoke_newInsp},
                         });
    return table.serve(this, code);
}

// Scope handles mean nothing outside this process, so the client gets ids from scopeMap, which
// getScopeInfo later turns back into handles. Exactly n words are written, and a null handle
// becomes 0: with three entries of which the second is null, the words are an id, 0, and another
// id.
void writeScopeIds(RS_Stub& stub, const DbkScope* handles, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) stub.writeU32(handles[i] ? stub.srv->scopeMap.addScope(handles[i]) : 0);
}

// The caller-sized buffers: the strings go after every numeric out.
void RS_IDbkEvaluator::invoke_evalCondition() {
    EVAL_TRACE(evalCondition);
    // The client names the thread by id, and threadNamed turns that into the kernel's thread
    // object. All arguments must be read before endRequest, in the order the client wrote them.
    IDbkThread* thread = threadNamed(readU32());
    char* expr = readString();
    uint32_t size = readBounded(maxResultBytes, "condition buffer size");
    endRequest();
    auto buf = resultBuffer(size);
    int32_t result = 0;
    reply(apiPtr ? apiPtr->evalCondition(thread, expr, buf.get(), size, &result) : noApi);
    writeU32(uint32_t(result));
    writeResultText(buf.get(), size);
}

void RS_IDbkEvaluator::invoke_evalTy() {
    EVAL_TRACE(evalTy);
    endRequest();
    DbkEvalTy_t kind{};
    reply(apiPtr ? apiPtr->evalTy(&kind) : noApi);
    writeU32(uint32_t(kind));
}

void RS_IDbkEvaluator::invoke_evaluate() {
    EVAL_TRACE(evaluate);
    IDbkThread* thread = threadNamed(readU32());
    char* expr = readString();
    // The request order is not the kernel's parameter order: the inputs arrive together here,
    // while the kernel call below has out values between them.
    uint32_t resultSize = readBounded(maxResultBytes, "result buffer size");
    int32_t sideEffects = int32_t(readU32());
    CodePos pos{};
    // The position is read as 12 raw bytes straight into the struct, so a change to its layout
    // changes the protocol too.
    readBytes(&pos, 12);
    char* options = readString();
    uint32_t typeSize = readBounded(maxResultBytes, "type buffer size");
    endRequest();
    auto result = resultBuffer(resultSize);
    // Without a size the kernel gets no type buffer.
    std::unique_ptr<char[]> type = typeSize ? resultBuffer(typeSize) : nullptr;
    int32_t canModify = 0, valueSize = 0, evaluatorResult = 0;
    DbkProcAddr_t addr{};
    reply(apiPtr ? apiPtr->evaluate(thread, expr, result.get(), resultSize, &canModify, sideEffects, &pos, options,
                                    &addr, &valueSize, type.get(), typeSize, &evaluatorResult)
                 : noApi);
    // The numeric values go first and the two texts last, the result text ahead of the type text.
    // The type text is written even when the client gave size 0, so the reply keeps its form.
    writeU32(uint32_t(canModify));
    writeBytes(&addr, 16);
    writeU32(uint32_t(valueSize));
    writeU32(uint32_t(evaluatorResult));
    writeResultText(result.get(), resultSize);
    writeResultText(type ? type.get() : "", typeSize);
}

void RS_IDbkEvaluator::invoke_getLinkUnitIds() {
    EVAL_TRACE(getLinkUnitIds);
    uint32_t max = readBounded(maxArrayElems, "link unit maximum");
    endRequest();
    // The one extra element keeps the array from being empty when max is 0. The kernel is told
    // max, and the extra element is not sent.
    std::unique_ptr<DbkLinkUnitId_t[]> ids(new DbkLinkUnitId_t[max + 1]());
    int32_t n = 0;
    reply(apiPtr ? apiPtr->getLinkUnitIds(ids.get(), int32_t(max), &n) : noApi);
    writeU32(uint32_t(n));
    // The loop runs to max, not to n, so the length of the reply depends on the request alone.
    // With max 4 and two ids found, the client reads the count 2, two ids and two zeros.
    for (uint32_t i = 0; i < max; ++i) writeU32(uint32_t(ids[i]));
}

// Every entry of the client's array goes out, each filled one under a new scope id.
void RS_IDbkEvaluator::invoke_getRootScopes() {
    EVAL_TRACE(getRootScopes);
    uint32_t max = readBounded(maxArrayElems, "scope maximum");
    endRequest();
    std::unique_ptr<DbkScope[]> scopes(new DbkScope[max + 1]());
    int32_t n = 0;
    reply(apiPtr ? apiPtr->getRootScopes(scopes.get(), int32_t(max), &n) : noApi);
    writeU32(uint32_t(n));
    writeScopeIds(*this, scopes.get(), max);
}

void RS_IDbkEvaluator::invoke_getScopeInfo() {
    EVAL_TRACE(getScopeInfo);
    uint32_t id = readU32();
    endRequest();
    // This is the reverse of the lookup in writeScopeIds: the id given out there leads back to the
    // kernel's handle.
    DbkScope handle = srv->scopeMap.findScope(id);
    IDbkScopeInfo* info = nullptr;
    reply(apiPtr ? apiPtr->getScopeInfo(handle, &info) : noApi);
    writeU32(idOf(info, &RDbgSrvObjFactory::make_RS_IDbkScopeInfo, "RS_IDbkScopeInfo"));
}

void RS_IDbkEvaluator::invoke_isClassDerived() {
    EVAL_TRACE(isClassDerived);
    // The parent name is read before the child name and passed on in that order; swapping them
    // would turn the question round.
    char* parent = readString();
    char* child = readString();
    endRequest();
    uint32_t derived = 0;
    reply(apiPtr ? apiPtr->isClassDerived(parent, child, &derived) : noApi);
    writeU32(derived);
}

void RS_IDbkEvaluator::invoke_modify() {
    EVAL_TRACE(modify);
    IDbkThread* thread = threadNamed(readU32());
    char* value = readString();
    uint32_t size = readBounded(maxResultBytes, "result buffer size");
    endRequest();
    auto buf = resultBuffer(size);
    int32_t result = 0;
    reply(apiPtr ? apiPtr->modify(thread, value, buf.get(), size, &result) : noApi);
    // The result word goes ahead of the text, as in evalCondition.
    writeU32(uint32_t(result));
    writeResultText(buf.get(), size);
}

void RS_IDbkEvaluator::invoke_newInsp() {
    EVAL_TRACE(newInsp);
    IDbkThread* thread = threadNamed(readU32());
    char* expr = readString();
    CodePos pos{};
    readBytes(&pos, 12);
    int32_t frame = int32_t(readU32());
    endRequest();
    IDbkInspect* insp = nullptr;
    reply(apiPtr ? apiPtr->newInsp(thread, expr, &pos, frame, &insp) : noApi);
    // The inspector stays in this process. The client receives an id for a stub, with the factory
    // method given here to make one.
    writeU32(idOf(insp, &RDbgSrvObjFactory::make_RS_IDbkInspect, "RS_IDbkInspect"));
}

// A link unit the kernel announces always gets a new stub, whose callbacks then go to the proxy
// the client made for it.
HRESULT DBK_CALL RS_IDbkEvaluator::ntfyLinkUnitDelta(DbkLinkUnitId_t linkUnitId, BOOL added, BOOL hasDbgInfo,
                                                     IDbkLinkUnitClntOps** clntOps) {
    EVAL_CALLBACK_TRACE(ntfyLinkUnitDelta);
    startCallback(code);
    writeU32(uint32_t(linkUnitId));
    writeU32(uint32_t(added));
    writeU32(uint32_t(hasDbgInfo));
    // The stub starts with callback id 0, because the client's proxy does not exist until the
    // client has handled this callback.
    RS_IDbkLinkUnit* unit = rdbgSrvObjFactory().make_RS_IDbkLinkUnit(srv, 0, "RS_IDbkLinkUnit");
    dbkAssert(ourProc);
    IDbkLinkUnit* api = nullptr;
    if (ourProc && ourProc->apiPtr) ourProc->apiPtr->getLinkUnit(linkUnitId, &api);
    // This must be set before finishCallback: while the client handles the callback it can send
    // nested requests, and by then it knows the unit's id. If there is no process or the kernel
    // gives no unit, the pointer stays null and the stub is still announced.
    unit->apiPtr = api;
    writeU32(unit->srvId);
    HRESULT r = finishCallback();
    // The proxy's id follows the result code in the client's answer, so it can only be read after
    // finishCallback. The client ops are handed to the kernel after that, so its calls carry the
    // proxy's id and not 0.
    unit->callbackId = readU32();
    if (clntOps) *clntOps = unit->clntOps();
    return r;
}

HRESULT DBK_CALL RS_IDbkEvaluator::ntfyRootScopeDelta(BOOL isAdd) {
    EVAL_CALLBACK_TRACE(ntfyRootScopeDelta);
    startCallback(code);
    // Just the direction of the change is sent, with no scope ids; the current scopes are
    // available through getRootScopes. The client's answer has no out values, so its result code
    // is returned directly.
    writeU32(uint32_t(isAdd));
    return finishCallback();
}
