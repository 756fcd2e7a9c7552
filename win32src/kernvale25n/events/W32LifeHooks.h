// What a native process's life events hand to other kernel code, which plugs in here: the
// virtualisation runtime's notification (a virtualised program registers its main image only once
// the runtime reports where it starts), the memory checker's event console and the function-call
// handler's end with its process. A hook that nothing has filled is skipped; tests put their own.
#pragma once

#include <cstdint>

class IEvaluator;

namespace kvn {

class NatSession;
class W32Proc;

struct W32LifeHooks {
    // Whether the session's virtualisation notification is active.
    bool (*xenoActive)(NatSession& session) = nullptr;
    // The notification waits for the start of the process with this OS id.
    void (*xenoExpect)(NatSession& session, uint32_t osPid) = nullptr;
    // Whether the notification waits for the process with this OS id.
    bool (*xenoWaitsFor)(NatSession& session, uint32_t osPid) = nullptr;
    // The virtualised program of the process starts at entryAddr: the notification keeps the
    // address, stops waiting for the process and hands it over.
    void (*xenoProcStart)(NatSession& session, uint32_t osPid, uint32_t entryAddr) = nullptr;
    // Sets the process's memory-checker event breakpoint with a console client of the kernel's own.
    void (*hlConsole)(W32Proc& proc) = nullptr;
    // The debuggee of a function call in progress has ended: the call's handler learns it.
    void (*fCallProcGone)(W32Proc& proc, IEvaluator* fCallEval) = nullptr;
};

// The hooks in force, filled with the kernel's own at first use.
W32LifeHooks& w32LifeHooks();

// VESSIK_HLCONSOLE is read once per kernel; tests have it read again at the next process start.
void w32ForgetHLConsole();

}  // namespace kvn
