// The stub of the operating system's process list: entries in batches of the client's size,
// and skipping.
#include <memory>

#include "DbkTrace.h"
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
    uint32_t max = readBounded(maxArrayElems, "process list maximum");
    endRequest();
    std::unique_ptr<DbkOsProcInfo[]> entries(new DbkOsProcInfo[max + 1]());
    int32_t n = 0;
    reply(apiPtr ? apiPtr->next(entries.get(), int32_t(max), &n) : noApi);
    // No more entries go out than the array holds.
    if (n < 0) n = 0;
    if (uint32_t(n) > max) n = int32_t(max);
    writeU32(uint32_t(n));
    if (!stream().streamOut_DbkOsProcInfo(int32_t(max), n, entries.get())) srv->connectionLost("reply processes");
}

void RS_IDbkOsProcInfo::invoke_skip() {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("RS_IDbkOsProcInfo::invoke_skip");
    uint32_t count = readU32();
    endRequest();
    reply(apiPtr ? apiPtr->skip(int32_t(count)) : noApi);
}
