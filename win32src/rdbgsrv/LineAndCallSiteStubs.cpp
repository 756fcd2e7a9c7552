// The source-line and call-site iterators: a batch is an array of the client's maximum, zeroed
// before the kernel fills it and sent whole after the count delivered; skipping moves on.
#include <cstring>
#include <memory>

#include "DbkTrace.h"
#include "RecordBatches.h"
#include "StubClasses.h"
#include "StubMethodTable.h"

namespace {

// next: [u32 maximum] -> [count][maximum items]; items past the count go out as zeros.
template <class Item, class Intf>
void serveNext(RS_Stub& stub, Intf* api, const char* what) {
    auto batch = nextBatch<Item>(stub, api, what);
    stub.writeU32(uint32_t(batch.n));
    stub.writeBytes(batch.records.get(), uint32_t(sizeof(Item)) * batch.max);
}

}  // namespace

#define ITERATOR_TRACE(I, op) \
    DBK_ENTRY_TRACE(scope);   \
    if (dbkDebugEnabled) scope.trace("RS_" #I "::invoke_" #op)

bool RS_IDbkSrcLines::serve(uint32_t code) {
    static const StubMethodTable<RS_IDbkSrcLines> table("IDbkSrcLines", {
                                                                            {"next", &RS_IDbkSrcLines::invoke_next},
                                                                            {"skip", &RS_IDbkSrcLines::invoke_skip},
                                                                        });
    return table.serve(this, code);
}

void RS_IDbkSrcLines::invoke_next() {
    ITERATOR_TRACE(IDbkSrcLines, next);
    serveNext<uint32_t>(*this, apiPtr, "source line maximum");
}

void RS_IDbkSrcLines::invoke_skip() {
    ITERATOR_TRACE(IDbkSrcLines, skip);
    skipRecords(*this, apiPtr);
}

bool RS_IDbkStackCallSites::serve(uint32_t code) {
    static const StubMethodTable<RS_IDbkStackCallSites> table("IDbkStackCallSites",
                                                              {
                                                                  {"next", &RS_IDbkStackCallSites::invoke_next},
                                                                  {"skip", &RS_IDbkStackCallSites::invoke_skip},
                                                              });
    return table.serve(this, code);
}

void RS_IDbkStackCallSites::invoke_next() {
    ITERATOR_TRACE(IDbkStackCallSites, next);
    serveNext<DbkCallSite>(*this, apiPtr, "call site maximum");
}

void RS_IDbkStackCallSites::invoke_skip() {
    ITERATOR_TRACE(IDbkStackCallSites, skip);
    skipRecords(*this, apiPtr);
}
