// Compile contexts and engine levels: the state records swapped whole, contexts allocated zeroed
// in the engine's zone and never freed one by one, saved levels on a stack innermost first.

#include "compile_context.h"

#include <cstring>

#include "conditional_symbols.h"
#include "cx_stack.h"
#include "diagnostics.h"
#include "file_names.h"
#include "include_files.h"
#include "memory.h"
#include "name_hash.h"
#include "options.h"
#include "routine_blocks.h"
#include "scanner_code_pages.h"
#include "symbol.h"
#include "unit.h"
#include "unit_freeing.h"
#include "unit_list.h"

CompileContext* compileContextList = nullptr;
CompileContext** compileContextLink = &compileContextList;
CompileContext* currentCompileContext = nullptr;
HZDesc* compZone = nullptr;
CompileEngineLevel* compileEngineStack = nullptr;

namespace {

constexpr std::int32_t kMsgRecursiveUse = ErrId(174);      // F2092
constexpr std::int32_t kMsgRecursiveRequire = ErrId(296);  // E2214

// Whole records, padding included, so that a swap gives back exactly what it took.
template <typename T>
void CopyEngineRecord(T* to, const T* from) {
    std::memcpy(static_cast<void*>(to), static_cast<const void*>(from), sizeof(T));
}
template <typename T>
void ZeroEngineRecord(T* record) {
    std::memset(static_cast<void*>(record), 0, sizeof(T));
}

void ZeroGlobalStateRecords() {
    ZeroEngineRecord(&scannerState);
    ZeroEngineRecord(&symtabState);
    symtabState.genFwdTail = &symtabState.genFwdSyms;
    symtabState.pendingGenTail = &symtabState.pendingGenSyms;
    ZeroEngineRecord(&objOutState);
    ZeroEngineRecord(&loadObjState);
    currBlock = rootBlock = nullptr;
    errCnt = 0;
}

void SaveStateRecords(SavedStateRecords* to) {
    CopyEngineRecord(&to->scanner, &scannerState);
    CopyEngineRecord(&to->symtab, &symtabState);
    CopyEngineRecord(&to->objOut, &objOutState);
    CopyEngineRecord(&to->loadObj, &loadObjState);
    to->currBlock = currBlock;
    to->rootBlock = rootBlock;
    to->errors = errCnt;
}

void LoadStateRecords(const SavedStateRecords* from) {
    CopyEngineRecord(&scannerState, &from->scanner);
    CopyEngineRecord(&symtabState, &from->symtab);
    CopyEngineRecord(&objOutState, &from->objOut);
    CopyEngineRecord(&loadObjState, &from->loadObj);
    currBlock = from->currBlock;
    rootBlock = from->rootBlock;
    errCnt = from->errors;
}

void SaveGlobalsInto(EngineStateRecords* block) {
    ZeroEngineRecord(&block->options);
    SaveVolatileOptions(&compOptions, &block->options, true);
    SaveStateRecords(&block->records);
    block->unitZone = unitZone;
    block->utmpZone = utmpZone;
}

void LoadGlobalsFrom(const EngineStateRecords* block, bool keepOptions) {
    if (!keepOptions) RestoreVolatileOptions(&compOptions, &block->options, true);
    LoadStateRecords(&block->records);
    unitZone = block->unitZone;
    utmpZone = block->utmpZone;
}

bool UnlinkContextFrom(CompileContext** head, CompileContext*** link, CompileContext* context) {
    for (CompileContext** at = head; *at; at = &(*at)->next) {
        if (*at != context) continue;
        *at = context->next;
        if (*link == &context->next) *link = at;
        context->next = nullptr;
        return true;
    }
    return false;
}

// What unit freeing asks of the engine.
void* DetachForFreeing(UnitRecord* unit, void** previous) {
    CompileContext* context = DetatchCompileContextByUnit(unit);
    *previous = currentCompileContext;
    if (!context) return nullptr;
    *previous = SwitchCompileContext(context);
    context->unit = nullptr;
    return context;
}

void ClearUnitFromContext(CompileContext* context, void* arg) {
    auto* unit = static_cast<UnitRecord*>(arg);
    if (context->unit == unit) context->unit = nullptr;
    if (context->clientUnit == unit) context->clientUnit = nullptr;
}

struct ContextUnitVisit {
    void (*fn)(UnitRecord*, void*);
    void* arg;
};

}  // namespace

void InitializeCompileEngine() {
    compileContextList = nullptr;
    compileContextLink = &compileContextList;
    currentCompileContext = nullptr;
    compZone = HZNew();
}

void DisposeCompileEngine() {
    for (UnitRecord* u = unitList; u; u = u->next) {
        for (CompileContext* c = compileContextList; c; c = c->next) {
            if (u->compileContext != c) continue;
            u->compileContext = nullptr;
            break;
        }
    }
    compileContextList = nullptr;
    compileContextLink = &compileContextList;
    currentCompileContext = nullptr;
    if (compZone) HZDispose(compZone);
    compZone = nullptr;
}

void SaveCompileEngine(CompileEngineLevel* level) {
    level->contextList = compileContextList;
    level->contextLink = compileContextList ? compileContextLink : &level->contextList;
    level->globalState = nullptr;
    level->currentContext = SwitchCompileContext(nullptr);
    if (!level->currentContext) {
        level->globalState = static_cast<EngineStateRecords*>(MemAlloc(sizeof(EngineStateRecords)));
        SaveGlobalsInto(level->globalState);
    }
    level->zone = compZone;
    compZone = nullptr;
    InitializeCompileEngine();
}

void RestoreCompileEngine(CompileEngineLevel* level, bool keepOptions) {
    DisposeCompileEngine();
    compZone = level->zone;
    compileContextList = level->contextList;
    compileContextLink = level->contextList ? level->contextLink : &compileContextList;
    if (level->currentContext) {
        VolatileOptions kept;
        if (keepOptions) SaveVolatileOptions(&compOptions, &kept, true);
        SwitchCompileContext(level->currentContext);
        if (keepOptions) RestoreVolatileOptions(&compOptions, &kept, true);
    } else if (level->globalState) {
        LoadGlobalsFrom(level->globalState, keepOptions);
        MemFree(level->globalState);
        level->globalState = nullptr;
    }
}

void PushCompileEngine() {
    std::int32_t mark = HZSize(heapZone);
    auto* level = static_cast<CompileEngineLevel*>(HZAllocAlignedZ(heapZone, sizeof(CompileEngineLevel)));
    level->heapMark = mark;
    SaveCompileEngine(level);
    level->next = compileEngineStack;
    compileEngineStack = level;
}

void PopCompileEngine(bool keepOptions) {
    CompileEngineLevel* level = compileEngineStack;
    if (!level) return;
    compileEngineStack = level->next;
    std::int32_t mark = level->heapMark;
    RestoreCompileEngine(level, keepOptions);
    HZShrink(heapZone, mark);
}

void SetupCompileEngine() { PushCompileEngine(); }

void CleanupCompileEngine() { PopCompileEngine(false); }

CompileContext* NewCompileContext(UnitRecord* clientUnit, bool init) {
    if (!compZone) compZone = HZNew();
    auto* context = static_cast<CompileContext*>(HZAllocAlignedZ(compZone, sizeof(CompileContext)));
    context->clientUnit = clientUnit;
    if (clientUnit && clientUnit->unitSym) context->clientUnitName = HZDupStr(compZone, clientUnit->unitSym->name);
    *compileContextLink = context;
    compileContextLink = &context->next;
    if (init) InitStateSets(context);
    return context;
}

void InitStateSets(CompileContext* context) {
    SwitchCompileContext(context);
    ZeroGlobalStateRecords();
    context->hasOwnState = 1;
    // Only what directives change inside a unit starts afresh; the job's settings (the library
    // switch and the output extension of the main file among them) stay.
    SetVolatileOptions(&compOptions, &defOptions, true);
    SetScannerCodePage(defaultScannerCodePage);
    InitDefines();
    EnterDefines(defOptions.defines);
}

void CCSetSourceFileName(CompileContext* context, std::uint32_t timeStamp, const char* path, const char* name) {
    context->sourceTimeStamp = timeStamp;
    if (!timeStamp) return;
    context->sourcePath = path ? HZDupStr(compZone, path) : nullptr;
    context->sourceName = name ? HZDupStr(compZone, name) : nullptr;
    context->displayName = context->sourceName;
}

void CCSetClientSourceLoc(CompileContext* context, const SourceLoc* location, bool copy) {
    const char* file = location->fileName;
    context->clientFileName = copy && file ? HZDupStr(compZone, file) : file;
    context->clientLine = location->line;
    context->clientStartCol = location->startCol;
    context->clientEndCol = location->endCol;
}

bool CCClientSrcLocAvail(const CompileContext* context) { return context->clientFileName != nullptr; }

void SetCompileContextUnit(CompileContext* context, UnitRecord* unit) {
    context->unit = unit;
    if (unit) unit->compileContext = context;
}

CompileContext* EnterCompileContext(UnitRecord* unit, UnitRecord* clientUnit) {
    CompileContext* context = NewCompileContext(clientUnit, false);
    if (unit->unitSym) context->displayName = HZDupStr(compZone, unit->unitSym->name);
    SourceLoc here = {};
    GetCurrentSourceLoc(&here);
    CCSetClientSourceLoc(context, &here, true);
    SetCompileContextUnit(context, unit);
    return context;
}

void SetCurrentCompileContextForce(CompileContext* context) { currentCompileContext = context; }

CompileContext* SwitchCompileContext(CompileContext* context) {
    CompileContext* previous = currentCompileContext;
    if (previous) {
        ZeroEngineRecord(&previous->options);
        SaveVolatileOptions(&compOptions, &previous->options, true);
        if (previous->hasOwnState) SaveStateRecords(&previous->saved);
        previous->unitZone = unitZone;
        previous->utmpZone = utmpZone;
    }
    if (context == previous) return previous;
    currentCompileContext = context;
    if (!context) return previous;
    unitZone = context->unitZone;
    utmpZone = context->utmpZone;
    if (context->hasOwnState) {
        LoadStateRecords(&context->saved);
        ResetScannerCodePage();
        RestoreVolatileOptions(&compOptions, &context->options, true);
        // The globals hold the only live copy now; a stale one would be swapped back later.
        ZeroEngineRecord(&context->saved);
    } else {
        ZeroGlobalStateRecords();
    }
    return previous;
}

CompileContext* FindCompileContext(UnitRecord* unit) {
    auto* own = static_cast<CompileContext*>(unit->compileContext);
    if (own && own->unit == unit) return own;
    if (currentCompileContext && currentCompileContext->unit == unit) return currentCompileContext;
    for (CompileContext* c = compileContextList; c; c = c->next)
        if (c->unit == unit) return c;
    return nullptr;
}

CompileContext* DetatchCompileContextByUnit(UnitRecord* unit) {
    for (CompileContext* c = compileContextList; c; c = c->next) {
        if (c->unit != unit) continue;
        UnlinkContextFrom(&compileContextList, &compileContextLink, c);
        return c;
    }
    for (CompileEngineLevel* level = compileEngineStack; level; level = level->next) {
        for (CompileContext* c = level->contextList; c; c = c->next) {
            if (c->unit != unit) continue;
            UnlinkContextFrom(&level->contextList, &level->contextLink, c);
            if (level->currentContext == c) level->currentContext = nullptr;
            return c;
        }
    }
    return nullptr;
}

void FinalizeCompileContext(CompileContext* context) {
    CompileContext* previous = SwitchCompileContext(context);
    FreeCode();
    ZeroEngineRecord(&objOutState);
    ScannerCleanup();
    SwitchCompileContext(previous == context ? nullptr : previous);
}

std::uint8_t CCGetCompState(const CompileContext* context) { return context->unit ? context->unit->state : 9; }

void CCSaveStartingPkgControl() {
    if (currentCompileContext) currentCompileContext->startingPackageControl = compOptions.packageFlags;
}

std::uint8_t CCGetStartingPkgControl() {
    return currentCompileContext ? currentCompileContext->startingPackageControl : defOptions.packageFlags;
}

ObjOutState* GetObjOutStateOfUnit(UnitRecord* unit) {
    if (symtabState.curUnit == unit) return &objOutState;
    CompileContext* context = FindCompileContext(unit);
    return context ? &context->saved.objOut : nullptr;
}

void ForEachCompileContext(void (*fn)(CompileContext* context, void* arg), void* arg) {
    for (CompileContext* c = compileContextList; c; c = c->next) fn(c, arg);
    for (CompileEngineLevel* level = compileEngineStack; level; level = level->next)
        for (CompileContext* c = level->contextList; c; c = c->next) fn(c, arg);
}

void CheckAlreadyCompiling(const char* sourceName, bool package) {
    char base[kFnMax];
    FnSepName(sourceName, base);
    struct Search {
        const char* base;
        const char* sourceName;
        bool found;
    } search{base, sourceName, false};
    ForEachCompileContext(
        [](CompileContext* c, void* arg) {
            auto* s = static_cast<Search*>(arg);
            if (!c->unit || c->unit->state > 7) return;
            UnitRecord* compiled = c->saved.symtab.curUnit;
            if (!compiled || !compiled->unitSym) return;
            if (NameCmp(compiled->unitSym->name, s->base) == 0 ||
                FnCompare(c->saved.scanner.fileName, s->sourceName) == 0)
                s->found = true;
        },
        &search);
    if (search.found) Fatal(package ? kMsgRecursiveRequire : kMsgRecursiveUse, base);
}

void ResetCompileContexts() {
    compileContextList = nullptr;
    compileContextLink = &compileContextList;
    currentCompileContext = nullptr;
    compZone = nullptr;
    compileEngineStack = nullptr;
}

void InstallCompileContextServices() {
    unitFreeServices.detachCompileContext = DetachForFreeing;
    unitFreeServices.switchCompileContext = [](void* context) {
        SwitchCompileContext(static_cast<CompileContext*>(context));
    };
    unitFreeServices.finalizeCompileContext = [](void* context) {
        FinalizeCompileContext(static_cast<CompileContext*>(context));
    };
    unitFreeServices.clearContextReferences = [](UnitRecord* unit) {
        ForEachCompileContext(ClearUnitFromContext, unit);
        ForgetUnitInCXStack(unit);
    };
    unitFreeServices.forEachContextUnit = [](void (*fn)(UnitRecord*, void*), void* arg) {
        ContextUnitVisit visit{fn, arg};
        ForEachCompileContext(
            [](CompileContext* c, void* a) {
                auto* v = static_cast<ContextUnitVisit*>(a);
                if (c->unit) v->fn(c->unit, v->arg);
            },
            &visit);
    };
}
