// Contexts are a list, newest first; the current one's state lives in processState and
// symtabState.

#include "evaluator_processes.h"

#include <cstdlib>
#include <cstring>

#include "call_frames.h"
#include "compile_states.h"
#include "debug_symbol_tables.h"
#include "file_names.h"
#include "host_callbacks.h"
#include "library_lifecycle.h"
#include "load_blocks.h"
#include "process_lifecycle.h"
#include "source_file_tables.h"
#include "unit_list.h"

EvalProcess* processList = nullptr;
EvalProcess* currentProcess = nullptr;

namespace {

void SaveCurrentProcess() {
    currentProcess->saved = processState;
    currentProcess->savedSymtab = symtabState;
}

void UnbindProcessUnitList() {
    SwitchUnitListLast(nullptr);
    unitList = unitLast = nullptr;
}

bool SlotsHold(const ProcessState& state, const DebugSymTab* table) {
    for (std::int32_t slot = 0; state.symTabs && slot < state.symTabCount; ++slot)
        if (state.symTabs[slot] == table) return true;
    return false;
}

// Whether a process still in the list, or the live state, has the table in a slot. The current
// process's saved copy is stale: its live state is in processState.
bool HeldByAnyProcess(const DebugSymTab* table) {
    for (const EvalProcess* q = processList; q; q = q->next)
        if (q != currentProcess && SlotsHold(q->saved, table)) return true;
    return SlotsHold(processState, table);
}

// Releases the table once for every addition the process's slot counted; stops when it is freed.
void ReleaseSlotTable(const ProcessState& owned, std::int32_t slot) {
    DebugSymTab* table = owned.symTabs[slot];
    std::int32_t additions = owned.symTabAdditions ? owned.symTabAdditions[slot] : 1;
    if (additions < 1) additions = 1;
    for (std::int32_t i = 0; i < additions; ++i) {
        const bool last = table->refCount <= 1;
        DeleteSymtab(table, false);
        if (last) return;
    }
}

}  // namespace

void* NewProcess(unsigned flags) {
    if (!CompStateCurInUse()) {
        CompilerInit0();
        runningAsRemote = 1;
        SetCompState(NewCompState());
    }
    SetCompState(compStateCur);
    auto* p = new EvalProcess{processList, SymtabState{}, ProcessState{}, 0, -1};
    processList = p;
    if (!currentProcess) {
        p->saved = processState;
        p->savedSymtab = symtabState;
        // What the state owns is the new process's now: a second process made before any switch
        // must not free it again.
        processState.frames = nullptr;
        processState.frameCount = processState.frameCapacity = 0;
        processState.mainModule = nullptr;
        processState.symTabs = nullptr;
        processState.symTabAdditions = nullptr;
        processState.symTabCount = 0;
        processState.loadBlocks = nullptr;
        processState.loadBlockCount = 0;
        processState.fileTab = nullptr;
    }
    p->saved.skipStack = (flags & 2u) ? 1 : 0;
    if (flags & 1u) {
        p->noCompState = 1;
    } else {
        p->compState = compStateCur;
        ++compStateTab[compStateCur].processCount;
    }
    UnbindProcessUnitList();
    return p;
}

void SwitchToProcess(void* process) {
    auto* p = static_cast<EvalProcess*>(process);
    if (currentProcess) SaveCurrentProcess();
    const bool changed = p != currentProcess;
    currentProcess = p;
    if (p && p->compState >= 0 && p->compState != compStateCur) SetCompState(p->compState);
    SwitchUnitListLast(nullptr);
    if (p) {
        processState = p->saved;
        symtabState = p->savedSymtab;
        SetProcessUnitList();
    } else {
        processState = ProcessState{};
        symtabState = SymtabState{};
        SetCompState(compStateCur);
    }
    if (changed) ++LineCacheGeneration;
}

void DeleteProcess(void* process) {
    auto* p = static_cast<EvalProcess*>(process);
    if (!p) return;
    const std::int32_t index = p->compState;
    for (EvalProcess** link = &processList; *link; link = &(*link)->next) {
        if (*link == p) {
            *link = p->next;
            break;
        }
    }
    if (p == currentProcess) {
        SaveCurrentProcess();
        currentProcess = nullptr;
        processState = ProcessState{};
    }
    ProcessState& owned = p->saved;
    // The main module's name lives in its table, which releasing the slots may free.
    char mainModule[kFnMax] = {};
    if (owned.mainModule) FnStrMaxCpy(mainModule, owned.mainModule, kFnMax);
    ProcessFreeCallStackParmsOnHeap(&owned);
    std::free(owned.frames);
    owned.frames = nullptr;
    if (owned.symTabs) {
        for (std::int32_t slot = 0; slot < owned.symTabCount; ++slot)
            if (owned.symTabs[slot]) ReleaseSlotTable(owned, slot);
        FreeSlotTable(&owned);
    }
    FreeLoadBlockTable(&owned);
    ReleaseFileTab(&owned);
    if (index >= 0 && mainModule[0]) {
        // Another process that still has the main module in a slot keeps its table.
        DebugSymTab* table = FindSymtab(mainModule);
        if (table && !HeldByAnyProcess(table)) DeleteSymtab(table, true);
    }
    delete p;
    if (index >= 0 && index < compStateCnt && --compStateTab[index].processCount <= 0 && runningAsRemote) {
        compStateTab[index].processCount = 0;
        ClearCompState(index);
    }
    if (!processList) DeleteSymtabs();
}
