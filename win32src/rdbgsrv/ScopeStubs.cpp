// The scope tree of managed code: a scope's summary, name, link unit, parent and sub-scopes, and
// the iterator over its items; scope handles go out as new ids of the worker's scope map. Also
// the remoting interface's one request.
#include <memory>

#include "DbkTrace.h"
#include "StubClasses.h"
#include "StubMethodTable.h"

namespace {

#define SCOPE_TRACE(I, op)  \
    DBK_ENTRY_TRACE(scope); \
    if (dbkDebugEnabled) scope.trace("RS_" #I "::invoke_" #op)

}  // namespace

bool RS_IDbkScopeInfo::serve(uint32_t code) {
    static const StubMethodTable<RS_IDbkScopeInfo> table("IDbkScopeInfo",
                                                         {
                                                             {"getItemCount", &RS_IDbkScopeInfo::invoke_getItemCount},
                                                             {"getItemIter", &RS_IDbkScopeInfo::invoke_getItemIter},
                                                             {"getLinkUnitId", &RS_IDbkScopeInfo::invoke_getLinkUnitId},
                                                             {"getName", &RS_IDbkScopeInfo::invoke_getName},
                                                             {"getParent", &RS_IDbkScopeInfo::invoke_getParent},
                                                             {"getSubScopes", &RS_IDbkScopeInfo::invoke_getSubScopes},
                                                             {"getSummary", &RS_IDbkScopeInfo::invoke_getSummary},
                                                         });
    return table.serve(this, code);
}

void RS_IDbkScopeInfo::invoke_getItemCount() {
    SCOPE_TRACE(IDbkScopeInfo, getItemCount);
    uint32_t kind = readU32();
    endRequest();
    int32_t n = 0;
    reply(apiPtr ? apiPtr->getItemCount(kind, &n) : noApi);
    writeU32(uint32_t(n));
}

void RS_IDbkScopeInfo::invoke_getItemIter() {
    SCOPE_TRACE(IDbkScopeInfo, getItemIter);
    uint32_t kind = readU32();
    endRequest();
    IDbkScopeItemIter* iter = nullptr;
    reply(apiPtr ? apiPtr->getItemIter(kind, &iter) : noApi);
    writeU32(idOf(iter, &RDbgSrvObjFactory::make_RS_IDbkScopeItemIter, "RS_IDbkScopeItemIter"));
}

void RS_IDbkScopeInfo::invoke_getLinkUnitId() {
    SCOPE_TRACE(IDbkScopeInfo, getLinkUnitId);
    endRequest();
    DbkLinkUnitId_t id = 0;
    reply(apiPtr ? apiPtr->getLinkUnitId(&id) : noApi);
    writeU32(uint32_t(id));
}

void RS_IDbkScopeInfo::invoke_getName() {
    SCOPE_TRACE(IDbkScopeInfo, getName);
    endRequest();
    KernelText name;
    reply(apiPtr ? apiPtr->getName(name.slot()) : noApi);
    writeString(name.text());
}

void RS_IDbkScopeInfo::invoke_getParent() {
    SCOPE_TRACE(IDbkScopeInfo, getParent);
    endRequest();
    DbkScope parent = nullptr;
    reply(apiPtr ? apiPtr->getParent(&parent) : noApi);
    writeScopeIds(*this, &parent, 1);
}

void RS_IDbkScopeInfo::invoke_getSubScopes() {
    SCOPE_TRACE(IDbkScopeInfo, getSubScopes);
    uint32_t max = readBounded(maxArrayElems, "scope maximum");
    endRequest();
    std::unique_ptr<DbkScope[]> scopes(new DbkScope[max + 1]());
    int32_t n = 0;
    reply(apiPtr ? apiPtr->getSubScopes(scopes.get(), int32_t(max), &n) : noApi);
    writeU32(uint32_t(n));
    writeScopeIds(*this, scopes.get(), max);
}

void RS_IDbkScopeInfo::invoke_getSummary() {
    SCOPE_TRACE(IDbkScopeInfo, getSummary);
    endRequest();
    int32_t words[3] = {};
    reply(apiPtr ? apiPtr->getSummary(&words[0], &words[1], &words[2]) : noApi);
    for (int32_t w : words) writeU32(uint32_t(w));
}

bool RS_IDbkScopeItemIter::serve(uint32_t code) {
    static const StubMethodTable<RS_IDbkScopeItemIter> table("IDbkScopeItemIter",
                                                             {
                                                                 {"count", &RS_IDbkScopeItemIter::invoke_count},
                                                                 {"get", &RS_IDbkScopeItemIter::invoke_get},
                                                             });
    return table.serve(this, code);
}

void RS_IDbkScopeItemIter::invoke_count() {
    SCOPE_TRACE(IDbkScopeItemIter, count);
    endRequest();
    int32_t n = 0;
    reply(apiPtr ? apiPtr->count(&n) : noApi);
    writeU32(uint32_t(n));
}

// Each item's scope enters the scope map as the codec writes the item.
void RS_IDbkScopeItemIter::invoke_get() {
    SCOPE_TRACE(IDbkScopeItemIter, get);
    uint32_t first = readU32();
    uint32_t max = readBounded(maxArrayElems, "scope item maximum");
    endRequest();
    std::unique_ptr<DbkScopeItemInfo[]> items(new DbkScopeItemInfo[max + 1]());
    int32_t n = 0;
    reply(apiPtr ? apiPtr->get(first, items.get(), int32_t(max), &n) : noApi);
    writeU32(uint32_t(n));
    if (!stream().streamOut_DbkScopeItemInfo(int32_t(max), n, items.get(), srv->scopeMap))
        srv->connectionLost("scope items");
}

bool RS_IDbkRemote::serve(uint32_t code) {
    static const StubMethodTable<RS_IDbkRemote> table("IDbkRemote", {
                                                                        {"marshal", &RS_IDbkRemote::invoke_marshal},
                                                                    });
    return table.serve(this, code);
}

void RS_IDbkRemote::invoke_marshal() {
    SCOPE_TRACE(IDbkRemote, marshal);
    uint64_t value = 0;
    readBytes(&value, 8);
    endRequest();
    reply(apiPtr ? apiPtr->marshal(value) : noApi);
}
