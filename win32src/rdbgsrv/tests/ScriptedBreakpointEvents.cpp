// The scripted kernel's breakpoint occurrences, made when a held kernel message is dispatched.
#include "ScriptedBreakpointEvents.h"

#include <windows.h>

#include <cstring>

#include "ScriptedThread.h"

namespace {

IDbkBkPtClntOps* keptOps = nullptr;
IDbkThread* keptThread = nullptr;

}  // namespace

void keepBreakpointOps(IDbkBkPtClntOps* ops, IDbkThread* thread) {
    keptOps = ops;
    keptThread = thread;
}

void onKernelMessage(unsigned msg) {
    scriptedLog("kernelmsg %u process %lu", msg, static_cast<unsigned long>(GetCurrentProcessId()));
    if (msg != scriptedWord("whenOccurs.on", 0) || !keptOps) return;
    DbkProcAddr_t addr{};
    uint32_t word = 0x401000;
    std::memcpy(&addr, &word, 4);
    DbkShouldStop_t decision = DbkShouldStop_t(9);
    HRESULT r = keptOps->whenOccurs(&addr, keptThread, &decision);
    scriptedLog("whenOccurs result=%u decision=%u", unsigned(r), unsigned(decision));
}
