// Contexts are a list, newest first; the current one's state lives in processState.

#include "evaluator_processes.h"

#include "process_lifecycle.h"
#include "host_callbacks.h"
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
    if (p == currentProcess) {
        currentProcess = nullptr;
        processState = ProcessState{};
    }
    delete p;
}
