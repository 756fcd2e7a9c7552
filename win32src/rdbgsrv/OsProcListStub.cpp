// The stub of the operating system's process list: entries in batches of the client's size,
// and skipping.
#include <memory>

#include "DbkTrace.h"
#include "RecordBatches.h"
#include "StubClasses.h"

namespace {

enum OsProcListCode : uint32_t {
    nextCode = 129,
    skipCode = 130,
};

}  // namespace

bool RS_IDbkOsProcInfo::serve(uint32_t code) {
    switch (code) {
        case nextCode: invoke_next(); return true;
        case skipCode: invoke_skip(); return true;
        default: return false;
    }
}

void RS_IDbkOsProcInfo::invoke_next() {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("RS_IDbkOsProcInfo::invoke_next");
    auto batch = nextBatch<DbkOsProcInfo>(*this, apiPtr, "process list maximum");
    // No more entries go out than the array holds.
    int32_t n = batch.n < 0 ? 0 : uint32_t(batch.n) > batch.max ? int32_t(batch.max) : batch.n;
    writeU32(uint32_t(n));
    if (!stream().streamOut_DbkOsProcInfo(int32_t(batch.max), n, batch.records.get()))
        srv->connectionLost("reply processes");
}

void RS_IDbkOsProcInfo::invoke_skip() {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("RS_IDbkOsProcInfo::invoke_skip");
    skipRecords(*this, apiPtr);
}
