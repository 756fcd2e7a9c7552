// Contexts are a list, newest first; the current one's state lives in processState.

#include "evaluator_processes.h"

#include <cstdlib>

#include "call_frames.h"
#include "host_callbacks.h"
#include "library_lifecycle.h"
#include "process_lifecycle.h"
#include "process_state.h"

namespace {

struct EvalProcess {
    EvalProcess* next;
    ProcessState saved;
};

EvalProcess* processList = nullptr;
EvalProcess* currentProcess = nullptr;

}  // namespace

void* NewProcess(unsigned flags) {
    // A kernel may bind the library before anything else started the compiler; starting it later,
    // inside an evaluation, would clear the state this context holds.
    CompilerInit0();
    auto* p = new EvalProcess{processList, ProcessState{}};
    if (!currentProcess) p->saved = processState;
    p->saved.skipStack = (flags & 2u) ? 1 : 0;
    processList = p;
    return p;
}

void SwitchToProcess(void* process) {
    auto* p = static_cast<EvalProcess*>(process);
    if (currentProcess) currentProcess->saved = processState;
    bool changed = p != currentProcess;
    currentProcess = p;
    processState = p ? p->saved : ProcessState{};
    if (changed) ++LineCacheGeneration;
}

void DeleteProcess(void* process) {
    auto* p = static_cast<EvalProcess*>(process);
    if (!p) return;
    for (EvalProcess** link = &processList; *link; link = &(*link)->next) {
        if (*link == p) {
            *link = p->next;
            break;
        }
    }
    ProcessState& owned = p == currentProcess ? processState : p->saved;
    ProcessFreeCallStackParmsOnHeap(&owned);
    std::free(owned.frames);
    owned.frames = nullptr;
    if (p == currentProcess) {
        currentProcess = nullptr;
        processState = ProcessState{};
    }
    delete p;
}
