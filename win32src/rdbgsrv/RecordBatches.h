// The two requests every record iterator stub serves: next, which hands the kernel a zeroed batch
// of the client's maximum and answers with the count it copied, and skip.
#pragma once

#include <cstdint>
#include <memory>

#include "StubShapes.h"

// A batch the kernel filled: the client's maximum, the records and the count the kernel gave.
template <class Record>
struct RecordBatch {
    uint32_t max = 0;
    std::unique_ptr<Record[]> records;
    int32_t n = 0;
};

// next: [u32 maximum] (bounded; what names it) -> [0][result]; the caller sends the count and the
// records as its interface carries them.
template <class Record, class Iter>
RecordBatch<Record> nextBatch(RS_Stub& stub, Iter* api, const char* what) {
    RecordBatch<Record> batch;
    batch.max = stub.readBounded(RS_Stub::maxArrayElems, what);
    stub.endRequest();
    batch.records.reset(new Record[batch.max + 1]());
    stub.reply(api ? api->next(batch.records.get(), int32_t(batch.max), &batch.n) : RS_Stub::noApi);
    return batch;
}

// skip: [u32 count] -> [0][result].
template <class Iter>
void skipRecords(RS_Stub& stub, Iter* api) {
    int32_t count = int32_t(stub.readU32());
    stub.endRequest();
    stub.reply(api ? api->skip(count) : RS_Stub::noApi);
}
