// The record iterators of a link unit (compilation units, their entries, function entries) and
// the plain iterator: next hands the kernel a zeroed batch of the client's size and sends the
// records it copied; skip moves on.
#include <memory>

#include "DbkTrace.h"
#include "StubClasses.h"

namespace {

#define ITERATOR_TRACE(I, op) \
    DBK_ENTRY_TRACE(scope);   \
    if (dbkDebugEnabled) scope.trace("RS_" #I "::invoke_" #op)

// The records out of a batch: the count, then, when the client asked for any, the records the
// codec writes (it refuses more than the batch holds).
template <class Record, class Iter>
void nextBatch(RS_Stub& stub, Iter* api, bool (RDBGSocketStream::*write)(int32_t, int32_t, const Record*),
               const char* what) {
    uint32_t max = stub.readBounded(RS_Stub::maxArrayElems, what);
    stub.endRequest();
    std::unique_ptr<Record[]> records(new Record[max + 1]());
    int32_t n = 0;
    stub.reply(api ? api->next(records.get(), int32_t(max), &n) : RS_Stub::noApi);
    stub.writeU32(uint32_t(n));
    if (!(stub.stream().*write)(int32_t(max), n, records.get())) stub.srv->connectionLost(what);
}

void skipRecords(RS_Stub& stub, IDbkIterator* api) {
    int32_t count = int32_t(stub.readU32());
    stub.endRequest();
    stub.reply(api ? api->skip(count) : RS_Stub::noApi);
}

}  // namespace

bool RS_IDbkCompUnitEntries::serve(uint32_t code) {
    static const StubHandler<RS_IDbkCompUnitEntries> handlers[] = {
        {"next", &RS_IDbkCompUnitEntries::invoke_next},
        {"skip", &RS_IDbkCompUnitEntries::invoke_skip},
    };
    return serveByMethodTable(*this, "IDbkCompUnitEntries", handlers, code);
}

void RS_IDbkCompUnitEntries::invoke_next() {
    ITERATOR_TRACE(IDbkCompUnitEntries, next);
    nextBatch<DbkCompUnitEntry>(*this, apiPtr, &RDBGSocketStream::streamOut_DbkCompUnitEntry,
                                "compilation unit entries");
}

void RS_IDbkCompUnitEntries::invoke_skip() {
    ITERATOR_TRACE(IDbkCompUnitEntries, skip);
    skipRecords(*this, apiPtr);
}

bool RS_IDbkCompUnits::serve(uint32_t code) {
    static const StubHandler<RS_IDbkCompUnits> handlers[] = {
        {"next", &RS_IDbkCompUnits::invoke_next},
        {"skip", &RS_IDbkCompUnits::invoke_skip},
    };
    return serveByMethodTable(*this, "IDbkCompUnits", handlers, code);
}

void RS_IDbkCompUnits::invoke_next() {
    ITERATOR_TRACE(IDbkCompUnits, next);
    nextBatch<DbkCompUnit>(*this, apiPtr, &RDBGSocketStream::streamOut_DbkCompUnit, "compilation units");
}

void RS_IDbkCompUnits::invoke_skip() {
    ITERATOR_TRACE(IDbkCompUnits, skip);
    skipRecords(*this, apiPtr);
}

bool RS_IDbkFuncEntries::serve(uint32_t code) {
    static const StubHandler<RS_IDbkFuncEntries> handlers[] = {
        {"next", &RS_IDbkFuncEntries::invoke_next},
        {"skip", &RS_IDbkFuncEntries::invoke_skip},
    };
    return serveByMethodTable(*this, "IDbkFuncEntries", handlers, code);
}

void RS_IDbkFuncEntries::invoke_next() {
    ITERATOR_TRACE(IDbkFuncEntries, next);
    nextBatch<DbkFuncEntry>(*this, apiPtr, &RDBGSocketStream::streamOut_DbkFuncEntry, "function entries");
}

void RS_IDbkFuncEntries::invoke_skip() {
    ITERATOR_TRACE(IDbkFuncEntries, skip);
    skipRecords(*this, apiPtr);
}

bool RS_IDbkIterator::serve(uint32_t code) {
    static const StubHandler<RS_IDbkIterator> handlers[] = {
        {"skip", &RS_IDbkIterator::invoke_skip},
    };
    return serveByMethodTable(*this, "IDbkIterator", handlers, code);
}

void RS_IDbkIterator::invoke_skip() {
    ITERATOR_TRACE(IDbkIterator, skip);
    skipRecords(*this, apiPtr);
}
