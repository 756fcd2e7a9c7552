// The compile engine's driver loop and the start, abort and clean-up of unit compiles.

#include "compile_engine.h"

#include <cstring>

#include "compilation_units.h"
#include "compile_progress.h"
#include "conditional_symbols.h"
#include "compiler_files.h"
#include "dependency_files.h"
#include "diagnostics.h"
#include "error_recovery.h"
#include "file_names.h"
#include "include_files.h"
#include "memory.h"
#include "options.h"
#include "output_extension.h"
#include "scanner.h"
#include "scanner_code_pages.h"
#include "source_reader.h"
#include "symbol.h"
#include "symbol_table.h"
#include "typed_constants.h"
#include "unit.h"
#include "unit_aliases.h"
#include "unit_compile_services.h"
#include "unit_freeing.h"
#include "unit_list.h"
#include "unit_output_files.h"
#include "unit_phases.h"
#include "unit_use.h"

CompileEngineServices compileEngineServices = {};
std::uint32_t totalLines = 0;

namespace {

// Package-control bits of the options.
constexpr std::uint8_t kPackageNeverBuild = 0x01;
constexpr std::uint8_t kPackageImplicitBuild = 0x10;
constexpr std::int32_t kMsgNeverBuildPackageMain = ErrId(307);  // E2225

void SwitchToContextOf(UnitRecord* unit) {
    if (!unit) return;
    if (CompileContext* context = FindCompileContext(unit)) SwitchCompileContext(context);
}

void PutImportBack(UnitRecord* unit, Symbol* entry) {
    entry->next = unit->unitSyms;
    unit->unitSyms = entry;
}

// Kind 1: the unit found for the previous import entry stored, the next entry handed to a use.
void StepReuseUnits(CXStack* entry) {
    UnitRecord* unit = entry->unit;
    SwitchToContextOf(unit);
    if (Symbol* done = entry->reuse.entry) {
        done->value = static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(entry->reuse.found));
        if (entry->reuse.reEnter && unit) PutImportBack(unit, done);
        entry->reuse.entry = nullptr;
        entry->reuse.found = nullptr;
    }
    while (CapturedImport* node = entry->reuse.list) {
        entry->reuse.list = node->next;
        Symbol* import = node->entry;
        MemFree(node);
        if (!import) continue;
        // An entry no unit is bound to yet is not used here; it stays an import of the unit.
        if (!import->value) {
            if (entry->reuse.reEnter && unit) PutImportBack(unit, import);
            continue;
        }
        entry->reuse.entry = import;
        SetupCXSUnitUse(AllocUURec(entry), import->name, unit, nullptr, entry->reuse.requiredState, nullptr, import,
                        DefaultUnitUseFlags(), &entry->reuse.found);
        ShiftToUnitUse(entry, kCXUseForReuse);
        return;
    }
    ReturnToCompileUnit(entry);
}

// Kind 0: the source opened and its heading parsed; the imports already listed used again.
void StepStartCompile(CXStack* entry) {
    if (entry->suspended) {
        PopCXStack();
        return;
    }
    CompileContext* context = entry->start.context;
    StartCompileCore(context);
    entry->unit = context->unit;
    CapturedImport* list = CXSCaptureUsedUnitsList(entry, context->unit, nullptr);
    UpdateStateToNextUnitUse(entry, list, true, 2);
}

// Kinds 5 to 7 without a unit manager: nothing found.
void StepUnitUseAlone(CXStack* entry) {
    if (entry->uuRec && entry->uuRec->result) *entry->uuRec->result = nullptr;
    ReturnFromUnitUse(entry, OwnerKindOfUnitUse(entry->kind));
}

struct PhaseCall {
    CXStack* entry;
    bool mayContinue;
    int stop;
};

int RunPhase(void* arg) {
    auto* call = static_cast<PhaseCall*>(arg);
    call->stop = ProtectedCompilationUnit(call->entry, call->mayContinue);
    return 0;
}

// The unit's code listing ended, the unit moved to the end of the list and parted from its context.
void ReleaseMainContext(CompileContext* context, void*) {
    UnitRecord* unit = context->unit;
    if (!unit || !(unit->flags & kUnitMain)) return;
    ShutdownDisassembly(unit);
    KillUnit(unit);
    AttachUnit(unit);
    unit->compileContext = nullptr;
    context->unit = nullptr;
    if (context->utmpZone) {
        if (utmpZone == context->utmpZone) utmpZone = nullptr;
        if (unit->tmpZone == context->utmpZone) unit->tmpZone = nullptr;
        HZDispose(context->utmpZone);
        context->utmpZone = nullptr;
    }
}

int InStateToFree(UnitRecord* unit, void*) { return unit->state <= 3 || unit->state == kUnitStateNotNeeded; }

}  // namespace

CompileContext* StartCompile(CompileContext* context, UnitRecord* client, const SourceLoc* clientLoc,
                             std::uint32_t timeStamp, const char* sourcePath, const char* sourceName,
                             const char* unitName, bool isMain) {
    SourceLoc here = {};
    if (!context) {
        if (!sourcePath || !sourceName) InternalError("U", kUCompileWithoutSource);
        if (!clientLoc) {
            GetCurrentSourceLoc(&here);
            clientLoc = &here;
        }
    }
    // The location may point into the scanner state that the switch below clears.
    char clientFile[kFnMax] = "";
    SourceLoc where = {};
    if (clientLoc) {
        where = *clientLoc;
        if (where.fileName) {
            FnStrMaxCpy(clientFile, where.fileName, sizeof clientFile);
            where.fileName = clientFile;
        }
        clientLoc = &where;
    }
    CompileContext* previous = SwitchCompileContext(nullptr);
    if (context) {
        AbortCompile(context);
        InitStateSets(context);
    } else {
        context = NewCompileContext(client, true);
        CCSetClientSourceLoc(context, clientLoc, true);
        CCSetSourceFileName(context, timeStamp, sourcePath, sourceName);
    }
    context->isMain = isMain ? 1 : 0;
    context->expectedUnitName = unitName ? HZDupStr(compZone, unitName) : nullptr;
    char base[kFnMax];
    FnSepName(context->sourceName ? context->sourceName : "", base);
    SetCompileContextUnit(context, UnitStart(unitName ? unitName : base));
    CheckAlreadyCompiling(context->sourceName ? context->sourceName : "", false);
    SwitchCompileContext(previous);
    return context;
}

void StartCompileCore(CompileContext* context) {
    CompileContext* previous = SwitchCompileContext(context);
    UnitRecord* unit = context->unit;
    OpenSource(context->sourcePath);
    if (context->sourceName) FnStrMaxCpy(scannerState.fileName, context->sourceName, sizeof scannerState.fileName);
    UIProgress(kProgressCompiling, scannerState.fileName, 0);
    StartSymtab(unit);
    if (compOptions.compileMode == 0) InitDisassembly(unit, context->sourcePath, true);
    SetUnitDir(unit, context->sourcePath);
    scannerState.fileIndex = AttachDepFile(kDepSource, context->sourceTimeStamp, scannerState.fileName);
    StartUnit();
    unit->flags &= ~kUnitCompletedThisBuild;
    msgLineNum = 0;
    InitStringPoolSym();
    CCSaveStartingPkgControl();
    VerifyCodePageOption();
    Scan();
    TokenCode kind = UnitKindOfFirstToken();
    scannerState.unitKind = static_cast<std::uint8_t>(kind);
    if (kind == tPackageStart) unit->flags |= kUnitPackage;
    if (kind == tLibrary) unit->flags |= kUnitLibrary;
    if (kind == tUnit) AttachUnit(unit);
    if (context->isMain) {
        unit->flags |= kUnitMain;
        SetupFilenameDefaults(static_cast<std::uint8_t>(kind));
        if (kind == tLibrary || kind == tPackageStart)
            compOptions.buildFlags |= kBuildLibraryMain;
        else
            compOptions.buildFlags &= static_cast<std::uint8_t>(~kBuildLibraryMain);
        if (kind == tPackageStart && (compOptions.packageFlags & kPackageImplicitBuild)) {
            if (compOptions.packageFlags & kPackageNeverBuild) {
                Scan();
                Fatal(kMsgNeverBuildPackageMain, token.code == tIdent ? token.text : "");
            }
            DefineCondSymbol("IMPLICITBUILDING");
        }
    } else if (kind != tUnit) {
        Expected(tUnit);
    }
    ParseHeader();
    unit->state = unit->phase = 0;
    SwitchCompileContext(previous);
}

void AbortCompile(CompileContext* context) {
    CompileContext* previous = SwitchCompileContext(context);
    if (UnitRecord* unit = context->unit) {
        // Parted from the unit first: freeing then leaves the context in the list for the
        // compile that reuses it.
        context->unit = nullptr;
        unit->compileContext = nullptr;
        FreeCode();
        std::memset(static_cast<void*>(&objOutState), 0, sizeof objOutState);
        // As when a unit with a context is freed: its source files are closed.
        if (context->hasOwnState) ScannerCleanup();
        if (!KillUnit(unit)) unit->next = nullptr;
        AttachUnit(unit);
        UnitFree(unit);
    }
    context->hasOwnState = 0;
    SwitchCompileContext(previous == context ? nullptr : previous);
}

int CompileEngine(CompileContext* context, UnitRecord* unit, int linkFlags, bool mayContinue) {
    CXStack* top = g_cxStack;
    std::uint8_t status = 0;
    if (context)
        PushCXStack(NewCXStackStartCompile(context, context->unit));
    else
        PushCXStack(NewCXStackLinkImports(unit, static_cast<std::uint8_t>(linkFlags), mayContinue, nullptr, &status));
    while (g_cxStack && g_cxStack != top) {
        CXStack* entry = g_cxStack;
        switch (entry->kind) {
            case kCXUseForReuse:
            case kCXUseForUsesClause:
            case kCXUseForLinkImports:
                if (entry->uuRec) SwitchToContextOf(entry->uuRec->client);
                if (compileEngineServices.unitUse)
                    compileEngineServices.unitUse(entry);
                else
                    StepUnitUseAlone(entry);
                break;
            case kCXReuseUnits: StepReuseUnits(entry); break;
            case kCXLinkImports:
                if (compileEngineServices.linkImports) {
                    compileEngineServices.linkImports(entry);
                } else {
                    if (entry->link.reportTo) *entry->link.reportTo = 1;
                    PopCXStack();
                }
                break;
            case kCXCompileUnit: {
                PhaseCall call{entry, mayContinue, 0};
                int rc = UnwindProtect(RunPhase, &call);
                if (rc) return rc;
                if (call.stop) return 0;
                break;
            }
            case kCXUsesClause:
                SwitchToContextOf(entry->unit);
                if (entry->uses.clauseKind == kClauseProgram || entry->uses.clauseKind == kClauseContains)
                    CXSMainUsesClause(entry);
                else
                    CXSUsesClause(entry);
                break;
            case kCXStartCompile: StepStartCompile(entry); break;
            default: InternalError("U", kUUnknownStackEntry);
        }
    }
    return 0;
}

int CompileUnit(UnitRecord* unit) { return CompileEngine(nullptr, unit, 0, true); }

void PrepareCodeForTamblor(UnitRecord* unit) {
    CompileContext* first = nullptr;
    bool switched = false;
    for (CompileContext* c = compileContextList; c; c = c->next) {
        if (!c->unit || c->unit == unit || (c->unit->state != 1 && c->unit->state != 2)) continue;
        CompileContext* previous = SwitchCompileContext(c);
        if (!switched) {
            first = previous;
            switched = true;
        }
        if (unitCompileServices.endUnit) unitCompileServices.endUnit(c->unit, c->unit->routines);
    }
    if (switched) SwitchCompileContext(first);
}

void UnitCleanup(bool freeUnits) {
    ForEachCompileContext(ReleaseMainContext, nullptr);
    if (freeUnits) {
        ClearCXStack();
        UnitsFreeWithPredicate(InStateToFree, nullptr);
        CleanupCompStack();
    } else {
        std::memset(static_cast<void*>(&objOutState), 0, sizeof objOutState);
        CompileContext* previous = SwitchCompileContext(nullptr);
        for (CompileContext* c = compileContextList; c; c = c->next) {
            if (!c->hasOwnState) continue;
            std::memcpy(static_cast<void*>(&scannerState), &c->saved.scanner, sizeof scannerState);
            ScannerCleanup();
            std::memset(static_cast<void*>(&c->saved.scanner), 0, sizeof c->saved.scanner);
        }
        std::memset(static_cast<void*>(&scannerState), 0, sizeof scannerState);
        ResetScannerCodePage();
        SwitchCompileContext(previous);
    }
    if (ClosePackageFiles) ClosePackageFiles();
    CloseRemainingHandles();
    ClearCXStack();
}

void CleanupCompStack() {
    for (;;) {
        while (CompileContext* c = compileContextList) {
            compileContextList = c->next;
            if (!compileContextList) compileContextLink = &compileContextList;
            c->next = nullptr;
            CompileContext* previous = SwitchCompileContext(c);
            if (c->unit) {
                c->unit->compileContext = nullptr;
                c->unit = nullptr;
            }
            FreeCode();
            std::memset(static_cast<void*>(&objOutState), 0, sizeof objOutState);
            ScannerCleanup();
            SwitchCompileContext(previous == c ? nullptr : previous);
        }
        DisposeCompileEngine();
        if (!compileEngineStack) break;
        PopCompileEngine(false);
    }
}

void UnitInit() {
    unitList = unitLast = nullptr;
    SetUnitFreeHook(nullptr);
    UnitFreeHookExSave none = {nullptr, nullptr};
    RestoreUnitFreeHookEx(&none);
    ClearCXStack();
    ClrUnitAliases();
}
