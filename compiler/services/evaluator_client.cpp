// The kernel's callbacks as the evaluator calls them.

#include "evaluator_client.h"

// Forwards the evaluator's requests for registers, memory, stack space and exception data to the
// kernel's callback table. The pointer is null until a client is set, and each function then gives
// a fixed answer without a call: memory transfers return -1, the others do nothing or return 0 or
// null.
dbeval32::DbEval32ClntOps* evalClientOps = nullptr;

void GetRegisters(dbeval32::REGISTERS* record) {
    if (evalClientOps) evalClientOps->getRegisters(record);
}

void SetRegisters(dbeval32::REGISTERS* record) {
    if (evalClientOps) evalClientOps->setRegisters(record);
}

int UserMemGet(void* buffer, std::uint64_t address, std::int32_t count) {
    if (!evalClientOps) return -1;
    // The kernel answers the number of bytes it moved.
    unsigned want = static_cast<unsigned>(count);
    // A partial transfer counts as failure: 2 bytes moved of 4 give 1, though the buffer may
    // already hold those 2.
    return evalClientOps->getDebugMem(address, buffer, want) == want ? 0 : 1;
}

int UserMemPut(std::uint64_t address, const void* buffer, std::int32_t count) {
    if (!evalClientOps) return -1;
    unsigned want = static_cast<unsigned>(count);
    return evalClientOps->setDebugMem(address, const_cast<void*>(buffer), want) == want ? 0 : 1;
}

std::uint64_t ReserveStackSpace(std::uint32_t count) {
    return evalClientOps ? evalClientOps->reserveStackSpace(count) : 0;
}

void ReleaseStackSpace(std::uint64_t mark) {
    if (evalClientOps) evalClientOps->releaseStackSpace(mark);
}

dbeval32::exceptRecordPtr GetExceptionRecord() { return evalClientOps ? evalClientOps->getExceptionRecord() : nullptr; }

#ifdef DBEVAL32_X64
int GetRuntimeInfo(std::uint64_t address, std::uint64_t* imageBase, std::uint64_t* entryAddress,
                   dbeval32::RunFunc* entry) {
    // The callback takes the entry address before the image base, the reverse of this function's
    // order.
    return evalClientOps ? evalClientOps->getRuntimeInfo(address, entryAddress, imageBase, entry) : 0;
}
#endif
