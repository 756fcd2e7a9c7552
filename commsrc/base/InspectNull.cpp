#include "InspectNull.h"

#include "ApiLock.h"
#include "DbkTrace.h"

namespace {

char g_empty[] = "";

// Reports a call no client should make; the call itself ends normally.
void stub(const char* text) { dbkStubAssert(text, __FILE__, __LINE__); }

HRESULT evalFailed() { return HRESULT(DbkRetVal(DbkErr_EVAL_FAILED, false).hr()); }

}  // namespace

HRESULT DBK_CALL InspectNull::resultsAvailable() { return S_OK; }

HRESULT DBK_CALL InspectNull::inspkind(InspectKind_t*) {
    stub("DBK call of stub unexpected: InspectNull::inspKind");
    return S_OK;
}

HRESULT DBK_CALL InspectNull::flags(InspectFlags_t*) {
    stub("DBK call of stub unexpected: InspectFlags_t::flags");
    return S_OK;
}

#define DBK_NULL_COUNT(method)                                      \
    HRESULT DBK_CALL InspectNull::method(int32_t* countPtr) {       \
        stub("DBK call of stub unexpected: InspectNull::" #method); \
        if (countPtr) *countPtr = 0;                                \
        return S_OK;                                                \
    }
DBK_NULL_COUNT(memberCount)
DBK_NULL_COUNT(propertyCount)
DBK_NULL_COUNT(methodCount)
DBK_NULL_COUNT(baseCount)
#undef DBK_NULL_COUNT

#define DBK_NULL_TEXT(method)                                       \
    HRESULT DBK_CALL InspectNull::method(LPSTR* textPtr) {          \
        stub("DBK call of stub unexpected: InspectNull::" #method); \
        if (textPtr) *textPtr = g_empty;                            \
        return S_OK;                                                \
    }
DBK_NULL_TEXT(titleLine)
DBK_NULL_TEXT(typeName)
DBK_NULL_TEXT(address)
DBK_NULL_TEXT(value)
DBK_NULL_TEXT(originalString)
#undef DBK_NULL_TEXT

HRESULT DBK_CALL InspectNull::errStr(LPSTR* errStrPtr) {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("InspectNull::errStr");
    if (errStrPtr) *errStrPtr = g_empty;
    return S_OK;
}

HRESULT DBK_CALL InspectNull::setInspectRange(int32_t, int32_t) {
    stub("DBK call of stub unexpected: InspectNull::setInspectRange");
    return S_OK;
}

HRESULT DBK_CALL InspectNull::inspectRangeStartIndex(int32_t*) {
    stub("DBK call of stub unexpected: InspectNull::inspectRangeStartIndex");
    return S_OK;
}

HRESULT DBK_CALL InspectNull::objectSourcePos(CodePos*) {
    stub("DBK call of stub unexpected: InspectNull::objectSourcePos");
    return S_OK;
}

HRESULT DBK_CALL InspectNull::getBaseInfo(int32_t, LPSTR*, int32_t*, int32_t*, int32_t*, int32_t*, int32_t*, int32_t*) {
    stub("DBK call of stub unexpected: InspectNull::getBaseInfo");
    return evalFailed();
}

HRESULT DBK_CALL InspectNull::getMember(int32_t, LPSTR*, LPSTR*, LPSTR*, DbkProcAddr_t*, InspectItemFlags_t*,
                                        DbkVarTy_t*, int32_t* rc) {
    stub("DBK call of stub unexpected: InspectNull::getMember");
    if (rc) *rc = 1;
    return evalFailed();
}

HRESULT DBK_CALL InspectNull::getProperty(int32_t, LPSTR*, LPSTR*, LPSTR*, InspectItemFlags_t*, int32_t* rc) {
    stub("DBK call of stub unexpected: InspectNull::getProperty");
    if (rc) *rc = 1;
    return evalFailed();
}

HRESULT DBK_CALL InspectNull::getMeth(int32_t, LPSTR*, LPSTR*, LPSTR*, DbkProcAddr_t*, InspectItemFlags_t*,
                                      int32_t* rc) {
    stub("DBK call of stub unexpected: InspectNull::getMeth");
    if (rc) *rc = 1;
    return S_OK;
}

HRESULT DBK_CALL InspectNull::inspRc(int32_t* rcPtr) {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("InspectNull::inspRc");
    if (rcPtr) *rcPtr = 1;
    return S_OK;
}

HRESULT DBK_CALL InspectNull::refreshInspector() {
    stub("DBK call of stub unexpected: InspectNull::refreshInspector");
    return S_OK;
}

HRESULT DBK_CALL InspectNull::verifyInspector(int32_t* retCodePtr) {
    stub("DBK call of stub unexpected: InspectNull::verifyInspector");
    if (retCodePtr) *retCodePtr = 1;
    return S_OK;
}

HRESULT DBK_CALL InspectNull::changeInspectValue(int32_t, LPSTR, int32_t* retCodePtr) {
    stub("DBK call of stub unexpected: InspectNull::changeInspectValue");
    if (retCodePtr) *retCodePtr = 1;
    return evalFailed();
}

HRESULT DBK_CALL InspectNull::changePropertyValue(int32_t, LPSTR, int32_t* rc) {
    stub("DBK call of stub unexpected: InspectNull::changePropertyValue");
    if (rc) *rc = 1;
    return evalFailed();
}

HRESULT DBK_CALL InspectNull::setDisplayFlags(InspectDisplayFlags_t, InspectDisplayFlags_t*) {
    stub("DBK call of stub unexpected: InspectNull::setDisplayFlags");
    return S_OK;
}

HRESULT DBK_CALL InspectNull::subInsp(int32_t, int32_t, IDbkInspect** inspPtr) {
    stub("DBK call of stub unexpected: InspectNull::subInsp");
    if (inspPtr) *inspPtr = nullptr;
    return S_OK;
}
