// The kernel's callbacks as the evaluator calls them.

#include "evaluator_client.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "diagnostics.h"
#include "evaluator_fault_guard.h"
#include "host_callbacks.h"
#include "process_state.h"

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

int setCurrentThread(int thread) { return evalClientOps ? evalClientOps->setCurrentThread(thread) : 0; }

int getEvalThreadID() { return evalClientOps ? evalClientOps->getEvalThreadID() : 0; }

dbeval32::ADDRESS StartFuncCall() { return evalClientOps ? evalClientOps->startFuncCall() : 0; }

void DoneFuncCall() {
    if (evalClientOps) evalClientOps->doneFuncCall();
}

void terminateEval() {
    if (evalClientOps) evalClientOps->terminateEval();
}

namespace {

struct HostCall {
    dbeval32::ADDRESS address;
    int result;
};

int CallHostGuarded(void* arg) {
    auto* call = static_cast<HostCall*>(arg);
    auto body = [call] { call->result = evalClientOps->callFunction(call->address); };
    RunFaultGuarded(body);
    return 0;
}

}  // namespace

int CallFunction(dbeval32::ADDRESS address) {
    // Debuggee code runs only inside an evaluator operation that may run it.
    if (processState.apiDepth == 0 || !evalClientOps) return 0;
    // The kernel may run library code while the debuggee runs: a trap of our own keeps the
    // caller's intact.
    HostCall call{address, 0};
    int result = call.result;
    if (UnwindProtect(CallHostGuarded, &call) == 0) result = call.result;
    if (flag_excpt_raised) result = 0;
    flag_excpt_raised = 0;
    return result;
}

void dbkODS(const char* format, ...) {
    static constexpr char kPrefix[] = "EV-ODS ";
    char line[512];
    std::memcpy(line, kPrefix, sizeof kPrefix);
    std::va_list args;
    va_start(args, format);
    std::vsnprintf(line + sizeof kPrefix - 1, sizeof line - (sizeof kPrefix - 1), format, args);
    va_end(args);
    if (evalClientOps) evalClientOps->dbkODS(line);
}

#ifdef DBEVAL32_X64
int GetRuntimeInfo(std::uint64_t address, std::uint64_t* imageBase, std::uint64_t* entryAddress,
                   dbeval32::RunFunc* entry) {
    return evalClientOps ? evalClientOps->getRuntimeInfo(address, entryAddress, imageBase, entry) : 0;
}
#endif
