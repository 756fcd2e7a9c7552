// The source-line and call-site iterators: a batch is an array of the client's maximum, zeroed
// before the kernel fills it and sent whole after the count delivered; skipping moves on.
#include <cstring>
#include <memory>

#include "DbkMethodCodes.h"
#include "DbkTrace.h"
#include "RecordBatches.h"
#include "StubClasses.h"

namespace {

// next: [u32 maximum] -> [count][maximum items]; items past the count go out as zeros.
template <class Item, class Intf>
void serveNext(RS_Stub& stub, Intf* api, const char* what) {
    auto batch = nextBatch<Item>(stub, api, what);
    stub.writeU32(uint32_t(batch.n));
    stub.writeBytes(batch.records.get(), uint32_t(sizeof(Item)) * batch.max);
}

}  // namespace

bool RS_IDbkSrcLines::serve(uint32_t code) {
    static const uint32_t nextCode = dbkMethodCode("IDbkSrcLines", "next");
    static const uint32_t skipCode = dbkMethodCode("IDbkSrcLines", "skip");
    DBK_ENTRY_TRACE(scope);
    if (code == nextCode) {
        if (dbkDebugEnabled) scope.trace("RS_IDbkSrcLines::invoke_next");
        serveNext<uint32_t>(*this, apiPtr, "source line maximum");
    } else if (code == skipCode) {
        if (dbkDebugEnabled) scope.trace("RS_IDbkSrcLines::invoke_skip");
        skipRecords(*this, apiPtr);
    } else {
        return false;
    }
    return true;
}

bool RS_IDbkStackCallSites::serve(uint32_t code) {
    static const uint32_t nextCode = dbkMethodCode("IDbkStackCallSites", "next");
    static const uint32_t skipCode = dbkMethodCode("IDbkStackCallSites", "skip");
    DBK_ENTRY_TRACE(scope);
    if (code == nextCode) {
        if (dbkDebugEnabled) scope.trace("RS_IDbkStackCallSites::invoke_next");
        serveNext<DbkCallSite>(*this, apiPtr, "call site maximum");
    } else if (code == skipCode) {
        if (dbkDebugEnabled) scope.trace("RS_IDbkStackCallSites::invoke_skip");
        skipRecords(*this, apiPtr);
    } else {
        return false;
    }
    return true;
}
