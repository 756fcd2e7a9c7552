// The record iterators of a link unit (compilation units, their entries, function entries) and
// the plain iterator: next hands the kernel a zeroed batch of the client's size and sends the
// records it copied; skip moves on.
#include <memory>

#include "DbkTrace.h"
#include "RecordBatches.h"
#include "StubClasses.h"
#include "StubMethodTable.h"

namespace {

#define ITERATOR_TRACE(I, op) \
    DBK_ENTRY_TRACE(scope);   \
    if (dbkDebugEnabled) scope.trace("RS_" #I "::invoke_" #op)

// The records out of a batch: the count, then, when the client asked for any, the records the
// codec writes (it refuses more than the batch holds).
template <class Record, class Iter>
void sendBatch(RS_Stub& stub, Iter* api, bool (RDBGSocketStream::*write)(int32_t, int32_t, const Record*),
               const char* what) {
    auto batch = nextBatch<Record>(stub, api, what);
    stub.writeU32(uint32_t(batch.n));
    if (!(stub.stream().*write)(int32_t(batch.max), batch.n, batch.records.get())) stub.srv->connectionLost(what);
}

}  // namespace

bool RS_IDbkCompUnitEntries::serve(uint32_t code) {
    static const StubMethodTable<RS_IDbkCompUnitEntries> table("IDbkCompUnitEntries",
                                                               {
                                                                   {"next", &RS_IDbkCompUnitEntries::invoke_next},
                                                                   {"skip", &RS_IDbkCompUnitEntries::invoke_skip},
                                                               });
    return table.serve(this, code);
}

void RS_IDbkCompUnitEntries::invoke_next() {
    ITERATOR_TRACE(IDbkCompUnitEntries, next);
    sendBatch<DbkCompUnitEntry>(*this, apiPtr, &RDBGSocketStream::streamOut_DbkCompUnitEntry,
                                "compilation unit entries");
}

void RS_IDbkCompUnitEntries::invoke_skip() {
    ITERATOR_TRACE(IDbkCompUnitEntries, skip);
    skipRecords(*this, apiPtr);
}

bool RS_IDbkCompUnits::serve(uint32_t code) {
    static const StubMethodTable<RS_IDbkCompUnits> table("IDbkCompUnits", {
                                                                              {"next", &RS_IDbkCompUnits::invoke_next},
                                                                              {"skip", &RS_IDbkCompUnits::invoke_skip},
                                                                          });
    return table.serve(this, code);
}

void RS_IDbkCompUnits::invoke_next() {
    ITERATOR_TRACE(IDbkCompUnits, next);
    sendBatch<DbkCompUnit>(*this, apiPtr, &RDBGSocketStream::streamOut_DbkCompUnit, "compilation units");
}

void RS_IDbkCompUnits::invoke_skip() {
    ITERATOR_TRACE(IDbkCompUnits, skip);
    skipRecords(*this, apiPtr);
}

bool RS_IDbkFuncEntries::serve(uint32_t code) {
    static const StubMethodTable<RS_IDbkFuncEntries> table("IDbkFuncEntries",
                                                           {
                                                               {"next", &RS_IDbkFuncEntries::invoke_next},
                                                               {"skip", &RS_IDbkFuncEntries::invoke_skip},
                                                           });
    return table.serve(this, code);
}

void RS_IDbkFuncEntries::invoke_next() {
    ITERATOR_TRACE(IDbkFuncEntries, next);
    sendBatch<DbkFuncEntry>(*this, apiPtr, &RDBGSocketStream::streamOut_DbkFuncEntry, "function entries");
}

void RS_IDbkFuncEntries::invoke_skip() {
    ITERATOR_TRACE(IDbkFuncEntries, skip);
    skipRecords(*this, apiPtr);
}

bool RS_IDbkIterator::serve(uint32_t code) {
    static const StubMethodTable<RS_IDbkIterator> table("IDbkIterator", {
                                                                            {"skip", &RS_IDbkIterator::invoke_skip},
                                                                        });
    return table.serve(this, code);
}

void RS_IDbkIterator::invoke_skip() {
    ITERATOR_TRACE(IDbkIterator, skip);
    skipRecords(*this, apiPtr);
}
