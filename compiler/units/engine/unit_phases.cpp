// The phases of a unit compiled from source and the completion of a finished unit.

#include "unit_phases.h"

#include <cstring>

#include "compilation_units.h"
#include "compile_engine.h"
#include "compile_progress.h"
#include "compiler_files.h"
#include "conditional_symbols.h"
#include "diagnostics.h"
#include "error_recovery.h"
#include "file_names.h"
#include "forward_lists.h"
#include "header_symbols.h"
#include "memory.h"
#include "name_hash.h"
#include "options.h"
#include "scanner.h"
#include "scanner_code_pages.h"
#include "symbol.h"
#include "symbol_table.h"
#include "time_stamps.h"
#include "type_records.h"
#include "unit.h"
#include "unit_compile_services.h"
#include "unit_list.h"
#include "unit_name_checks.h"
#include "unit_output_files.h"
#include "unit_symbols.h"
#include "unit_uses.h"
#include "display_names.h"
#include "lookup_services.h"
#include "message_ids.h"
#include "unit_use.h"
#include "uses_clauses.h"

namespace {

// Drives a unit's compile from source as a state machine over compile stack entries.
// ProtectedCompilationUnit picks the phase from unit->state: 0 heading, 1 interface, 2
// implementation, 3 finalisation; a finished unit has state 8. A uses clause turns the entry into
// a clause entry, a unit name turns it into a unit use, and the clause method then runs again with
// uses.continuation set to take up the result. A phase can stop while another unit compiles, so
// what must outlive the pause is kept in the entry or the unit. CompileUnitFinish ends the work
// and writes output for a unit that UnitFinish kept.
enum : std::int32_t {
    kMsgUnitVersionMismatch = ErrId(133),       // F2051
    kMsgCouldNotCompileUsed = ErrId(145),       // F2063
    kMsgExpectedUnitNameMismatch = ErrId(167),  // x2085
    kMsgPackageUnitInClause = ErrId(294),       // E2212
};

// Heading sub-phases of a kind 2 entry.
enum : std::uint8_t {
    // CXSCompileUnitHeader handles the values 0 to 3 and CXSCompileUnitInterface the values 4 to
    // 6. Either method raises an internal error on a value of the other, so a new step has to be
    // added to the right switch.
    kHeadingStart = 0,
    kAfterProgramUses = 1,
    kAfterInterfaceUses = 2,
    kAfterRequires = 3,
    kInterfaceNext = 4,
    kAfterContains = 5,
    kAfterInterfaceUsesInInterface = 6,
};

constexpr std::uint32_t kUnitMadeByInsight = 0x400;
// Sixteen finalisations of one entry may end in waiting; the seventeenth raises an internal error,
// which stops units that wait for each other without end.
constexpr int kMaxFinalizeRounds = 16;

// State and phase move together here. The interface steps rely on the pair: they read unit->phase
// back after CompileUnitInterface3 and make it the state.
void SetUnitState(UnitRecord* unit, std::uint8_t state) { unit->state = unit->phase = state; }

// The unit's context made current for a phase; every phase starts at unit level.
CompileContext* EnterUnitPhase(UnitRecord* unit, int missingContextError) {
    // The error number tells which phase found no context. InternalError must not return, because
    // the context is used right after it.
    CompileContext* context = FindCompileContext(unit);
    if (!context) InternalError("U", missingContextError);
    SwitchCompileContext(context);
    decLevel = 0;
    return context;
}

std::uint8_t FileKind() { return scannerState.unitKind; }

// The column of the current token as messages give it: the token's cached column may not be
// computed yet.
std::int32_t UsesNameStartCol() {
    SourceLoc here;
    GetCurrentSourceLoc(&here);
    return here.startCol;
}

// Where a uses clause keeps the tokens around a name while the unit it names is used.
struct SavedClauseTokens {
    // The name token is put back while the unit is used, so that messages point at it; the token
    // after it is where the clause resumes.
    Token name;
    Token after;
};

SavedClauseTokens* ClauseTokens(CXStack* entry) {
    // Allocated at the first name and used again for the later names of the same entry.
    if (!entry->uses.tokens) entry->uses.tokens = MemAlloc(sizeof(SavedClauseTokens));
    return static_cast<SavedClauseTokens*>(entry->uses.tokens);
}

// The unit use of one name: client, location and result slot; the entry becomes kind 6.
void StartNameUse(CXStack* entry, const char* name, std::int32_t line, std::int32_t startCol, std::int32_t endCol) {
    SourceLoc where{scannerState.fileName, line, startCol, endCol};
    // Cleared first, so a use that yields no unit leaves null here and not the previous name's
    // unit. The use writes its result through this field's address, so the entry must stay where
    // it is until then.
    entry->uses.found = nullptr;
    SetupCXSUnitUse(AllocUURec(entry), name, entry->unit, &where, 2, nullptr, nullptr, DefaultUnitUseFlags(),
                    &entry->uses.found);
    // Tells the clause method, when the entry comes back to it, to finish this name before it
    // looks for another.
    entry->uses.continuation = true;
    ShiftToUnitUse(entry, kCXUseForUsesClause);
}

void EndClause(CXStack* entry) {
    ClearUURec(entry);
    UICompProgress();
    ReturnToCompileUnit(entry);
}

// The unit whose compile an import entry waits for may be suspended on a kind 7 entry: resumed
// first, so that it completes before this unit is finalised.
bool ResumeWaitingUse(UnitRecord* unit) {
    if (!compileEngineServices.resumeCompile) return false;
    for (Symbol* imp = unit->unitSyms; imp; imp = imp->next) {
        // An import entry's value holds the pointer to its UnitRecord as an integer; zero means
        // that the import is not bound yet.
        auto* used = reinterpret_cast<UnitRecord*>(static_cast<std::uintptr_t>(imp->value));
        if (!used) continue;
        for (CXStack* e = g_cxStack; e; e = e->next) {
            // The stack is searched from the top, so a suspended entry of the used unit that lies
            // above the waiting one ends the search for this import.
            if (e->suspended && e->unit == used) break;
            if (e->kind != kCXUseForLinkImports || e->unit != used) continue;
            // One resumed compile is enough for a call. The caller gives up its turn, and a later
            // run of the phase looks for the next one.
            if (compileEngineServices.resumeCompile(used, unit, imp->name)) return true;
        }
    }
    return false;
}

// State 3: the imports bound, the units waited for made ready, then the finalisation.
int FinalizationPhase(CXStack* entry, UnitRecord* unit) {
    for (Symbol* imp = unit->unitSyms; imp; imp = imp->next) {
        // The phase can run several times for one unit. Imports bound in an earlier run have a
        // value and are passed over, so they are not linked again.
        if (imp->value) continue;
        UnitRecord* used = UnitFindByAlias(imp->name);
        if (!used) {
            CompileContext* started =
                compileEngineServices.startRecompile ? compileEngineServices.startRecompile(unit, imp->name) : nullptr;
            // Fatal must not return, since the next line reads the started context.
            if (!started) Fatal(kMsgUnitNotFound, imp->name, ".xqu");
            // The started compile goes on top of this entry, which keeps state 3. When the entry
            // is reached again, the loop starts over and looks the unit up by its alias once more.
            PushCXStack(NewCXStackStartCompile(started, started->unit));
            return 0;
        }
        imp->value = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(used));
        Symbol* mismatch = nullptr;
        if (compileEngineServices.linkImportSymbols && !compileEngineServices.linkImportSymbols(imp, &mismatch))
            Fatal(kMsgUnitVersionMismatch, unit->unitSym ? unit->unitSym->name : "", imp->name,
                  mismatch ? mismatch->name : "");
    }
    if (ResumeWaitingUse(unit)) return 0;
    CompileContext* context = EnterUnitPhase(unit, kUImplementationWithoutContext);
    // A finalisation that waits runs again; its lines count once.
    if (entry->phase.finalizeRounds == 0) totalLines += static_cast<std::uint32_t>(scannerState.line);
    // Remembers the head of the import list before finalising, so that the capture below takes
    // just the imports that finalising adds.
    Symbol* mark = unit->unitSyms;
    if (!CompileUnitFinalize()) {
        if (++entry->phase.finalizeRounds > kMaxFinalizeRounds) InternalError("U", kUFinalizationStuck);
        // There are two reasons to wait. Imports that were added now have to be used first; if
        // there are none, the units that own the routines in the forward list are taken instead.
        // Both ways come back to state 3.
        if (CapturedImport* added = CXSCaptureUsedUnitsList(entry, unit, mark))
            UpdateStateToNextUnitUse(entry, added, true, 3);
        else
            UpdateStateToNextUnitUse(entry, CXSBuildInFinishedUsedUnitsList(entry, unit), false, 3);
        return 0;
    }
    UnitRecord* finished = CompileUnitFinish(context);
    // The copies must learn the result while the entry still exists, since the pop below ends its
    // use. After a failed compile they get null, and ProtectedCompilationUnit drops an entry
    // without a unit.
    for (CXStack* copy = entry->copies; copy; copy = copy->nextCopy) copy->unit = finished;
    UnitRecord* client = context->clientUnit;
    bool main = context->isMain != 0;
    PopCXStack();
    if (finished) {
        finished->state = 8;
        finished->flags |= kUnitCompletedThisBuild;
        return 0;
    }
    // A main unit that failed just ends with 1. A used unit that failed also stops its client,
    // with a fatal message placed where the client named it.
    if (main) return 1;
    // Reported where the client named the unit, else in the client's current file; the compile
    // stops without unwinding.
    if (client) {
        if (CompileContext* clientContext = FindCompileContext(client)) SwitchCompileContext(clientContext);
    }
    SourceLoc where = {context->clientFileName, context->clientLine, context->clientStartCol, context->clientEndCol};
    if (CCClientSrcLocAvail(context)) msgLoc = &where;
    FatalMessage(kMsgCouldNotCompileUsed, context->sourceName ? context->sourceName : "");
    return 1;
}

void FreePendingName(CXStack* entry) {
    if (!entry->uses.current) return;
    MemFree(entry->uses.current);
    entry->uses.current = nullptr;
}

}  // namespace

// Runs one phase of the entry's unit. The result is 0 when the phase ran or the entry had no unit,
// and 1 when mayContinue forbids going past the heading or when finalisation ended without a
// finished unit.
int ProtectedCompilationUnit(CXStack* entry, bool mayContinue) {
    UnitRecord* unit = entry->unit;
    if (!unit) {
        PopCXStack();
        return 0;
    }
    switch (unit->state) {
        case 0:
            EnterUnitPhase(unit, kUHeadingWithoutContext);
            SetCurrentDisassemblyStream();
            CXSCompileUnitHeader(entry);
            break;
        case 1:
            if (!mayContinue) return 1;
            EnterUnitPhase(unit, kUInterfaceWithoutContext);
            CXSCompileUnitInterface(entry);
            break;
        case 2: {
            if (!mayContinue) {
                PopCXStack();
                return 1;
            }
            EnterUnitPhase(unit, kUImplementationWithoutContext);
            // Taken before the implementation is compiled: entries above this mark are the ones
            // its own uses clause and code added.
            Symbol* mark = unit->unitSyms;
            CompileUnitImplementation();
            // The state is moved on before the entry turns to the captured units. When it comes
            // back, finalisation follows, and the implementation is not compiled a second time.
            SetUnitState(unit, 3);
            if (CapturedImport* added = CXSCaptureUsedUnitsList(entry, unit, mark))
                UpdateStateToNextUnitUse(entry, added, true, 2);
            break;
        }
        case 3:
            if (!mayContinue) {
                PopCXStack();
                return 1;
            }
            return FinalizationPhase(entry, unit);
        case kUnitStateNotNeeded: InternalError("U", kUUnitNotCompiled);
        default: break;
    }
    return 0;
}

// Reads as far as the first uses or requires clause. If there is one, the entry becomes a clause
// entry and headingPhase records which step follows; the next call then just sets the new state.
// Programs and libraries go to state 2, as they have no interface, while units and packages go to
// state 1.
void CXSCompileUnitHeader(CXStack* entry) {
    UnitRecord* unit = entry->unit;
    std::uint8_t& phase = entry->phase.headingPhase;
    switch (phase) {
        case kHeadingStart: {
            bool clause = false;
            Scan();
            switch (FileKind()) {
                case tPackageStart:
                    if (IsRequiresDirective()) {
                        phase = kAfterRequires;
                        Scan();
                        ShiftToUsesClause(entry, kClauseRequires);
                        clause = true;
                    } else {
                        SetUnitState(unit, 1);
                        phase = kInterfaceNext;
                    }
                    break;
                case tProgram:
                case tLibrary:
                    if (token.code == tUses) {
                        phase = kAfterProgramUses;
                        Scan();
                        ShiftToUsesClause(entry, kClauseProgram);
                        clause = true;
                    } else {
                        SetUnitState(unit, 2);
                    }
                    break;
                case tUnit:
                    // When the interface keyword is missing, skipping also stops at a declaration
                    // or at uses, so the rest of the unit can still be compiled and checked.
                    if (token.code != tInterface) Skip(tInterface, cDeclStart | cUses);
                    if (token.code == tInterface) Scan();
                    if (token.code == tUses) {
                        phase = kAfterInterfaceUses;
                        Scan();
                        ShiftToUsesClause(entry, kClauseUses);
                        clause = true;
                    } else {
                        SetUnitState(unit, 1);
                        phase = kInterfaceNext;
                    }
                    break;
                default: InternalError("D", kDHeadingFileKind);
            }
            // Without a clause the token looked at here belongs to the next phase, so the scanner
            // goes back to its start. With a clause the keyword is already consumed and must not
            // be read again.
            if (!clause) ResetToTokenStart();
            break;
        }
        case kAfterProgramUses: SetUnitState(unit, 2); break;
        case kAfterInterfaceUses:
        case kAfterRequires:
            SetUnitState(unit, 1);
            phase = kInterfaceNext;
            break;
        default: InternalError("U", kUHeadingPhase);
    }
}

// Compiles the interface in one call, or in two when a uses or contains clause comes between.
// CompileUnitInterface3 gets 0 when there was no clause and 1 when the entry returns from one.
void CXSCompileUnitInterface(CXStack* entry) {
    UnitRecord* unit = entry->unit;
    std::uint8_t& phase = entry->phase.headingPhase;
    switch (phase) {
        case kInterfaceNext:
            CompileUnitInterface1();
            if (FileKind() == tPackageStart && IsContainsDirective()) {
                phase = kAfterContains;
                Scan();
                std::memset(static_cast<void*>(&entry->phase.savedDefOptions), 0, sizeof(VolatileOptions));
                // During a contains clause the unit's current options serve as the defaults. The
                // old defaults wait in the entry, not in a local, because this method returns
                // before the contained units are used; the kAfterContains step puts them back.
                SaveVolatileOptions(&defOptions, &entry->phase.savedDefOptions, false);
                CopyUnitVolatileOptions(&defOptions, &compOptions);
                ShiftToUsesClause(entry, kClauseContains);
            } else if (token.code == tUses) {
                Scan();
                phase = kAfterInterfaceUsesInInterface;
                ShiftToUsesClause(entry, kClauseUses);
            } else {
                CompileUnitInterface3(0);
                // The state follows whatever phase the interface step left in the unit. If that
                // were still 1, the interface phase would run again.
                SetUnitState(unit, unit->phase);
            }
            break;
        case kAfterContains:
            RestoreVolatileOptions(&defOptions, &entry->phase.savedDefOptions, false);
            ResetDefaultScannerCodePage();
            ResetScannerCodePage();
            CompileUnitInterface3(1);
            SetUnitState(unit, unit->phase);
            break;
        case kAfterInterfaceUsesInInterface:
            CompileUnitInterface3(1);
            SetUnitState(unit, unit->phase);
            break;
        default: InternalError("U", kUInterfacePhase);
    }
}

// Handles unit and requires clauses one name at a time. For a unit name it saves the scan
// position, starts the use and returns; the next call enters the found unit and moves to the
// following name. Required packages are used directly, so their names are handled in the loop
// without leaving the method. Program and contains clauses go through CXSMainUsesClause.
void CXSUsesClause(CXStack* entry) {
    auto& clause = entry->uses;
    const int form = clause.clauseKind == kClauseRequires ? kUsesRequires : kUsesOfUnit;
    if (clause.clauseKind != kClauseUses && clause.clauseKind != kClauseRequires) InternalError("U", kUClauseKind);
    if (clause.continuation) {
        clause.continuation = false;
        // Other units may have been compiled since the name was read. Without a unit zone or a
        // current unit there is nowhere to enter the name, so the entry is dropped.
        if (!unitZone || !symtabState.curUnit) {
            PopCXStack();
            return;
        }
        SavedClauseTokens* saved = ClauseTokens(entry);
        if (UnitRecord* found = clause.found) {
            token = saved->name;
            Symbol* unitSym = CXSUseUnit1(found, clause.lastName);
            if (unitSym && IsPackageUnitSymbol(unitSym)) Error(kMsgPackageUnitInClause, clause.lastName);
            if (unitCompileServices.setDisassemblyStream) unitCompileServices.setDisassemblyStream();
        }
        // Both halves of the scanner's place have to be restored: the read position and the token
        // already read beyond the name. Restoring one alone would lose or repeat a token.
        scannerState.cur = clause.scanPos;
        token = saved->after;
        // The raised nesting made a line end look like the end of the file.
        if (token.code == tEndOfFile) Scan();
        FreePendingName(entry);
        if (!NextUsesClauseName(clause.lastName, form)) {
            EndClause(entry);
            return;
        }
    }
    for (;;) {
        if (!AtUsesClauseName()) {
            EndClause(entry);
            return;
        }
        char name[kDottedNameSize];
        std::int32_t line = scannerState.line;
        std::int32_t startCol = UsesNameStartCol();
        if (form == kUsesRequires) {
            char* start = token.start;
            Token nameToken = token;
            ScanNamespaceName(name, kDottedNameSize, 0);
            if (unitCompileServices.usePackage) unitCompileServices.usePackage(name);
            // Using the package can also leave no unit zone, so this is checked before anything
            // more is entered.
            if (!unitZone) {
                PopCXStack();
                return;
            }
            if (unitCompileServices.makeDllSym) unitCompileServices.makeDllSym(name);
            // The package may have been built with this scanner: read the name once more.
            token = nameToken;
            scannerState.cur = start;
            Scan();
            ScanNamespaceName(name, kDottedNameSize, 0);
            if (!NextUsesClauseName(name, form)) {
                EndClause(entry);
                return;
            }
            continue;
        }
        SavedClauseTokens* saved = ClauseTokens(entry);
        saved->name = token;
        // While the nesting is raised, the name scan can stop at a line end with tEndOfFile. That
        // token is saved as it is, and the continuation scans past it once the nesting is back to
        // normal.
        ++scannerState.breakNesting;
        ScanNamespaceName(name, kDottedNameSize, 0);
        --scannerState.breakNesting;
        clause.scanPos = scannerState.cur;
        saved->after = token;
        ++clause.namesSeen;
        FnStrMaxCpy(clause.lastName, name, sizeof clause.lastName);
        // Messages of the use point at the name.
        token = saved->name;
        // The end column is one past the name: a name of 7 characters that starts in column 6 ends
        // at 13.
        StartNameUse(entry, name, line, startCol, startCol + static_cast<std::int32_t>(std::strlen(name)));
        return;
    }
}

// Handles program and contains clauses in two stages. The first call reads all names into a list
// of records, each with its position and options. Every call then takes one record off the list
// and starts its use, and the following call finishes that name. When the list is empty, the
// options are restored and the entry goes back to the unit.
void CXSMainUsesClause(CXStack* entry) {
    auto& clause = entry->uses;
    if (clause.continuation) {
        clause.continuation = false;
        PendingUnitName* record = clause.current;
        // The names were all read first: the messages of this one's use stand at the name, and
        // only they do.
        MessagePlace at(SourceLoc{scannerState.fileName, record->line, record->startCol, record->endCol});
        if (!unitZone || !symtabState.curUnit) {
            PopCXStack();
            return;
        }
        Symbol* unitSym = clause.found ? CXSUseUnit1(clause.found, record->name) : nullptr;
        // Here a name that gave no unit symbol is an error too, while CXSUsesClause passes over a
        // name without a found unit.
        if (!unitSym || IsPackageUnitSymbol(unitSym)) {
            Error(kMsgPackageUnitInClause, record->name);
        } else {
            if (clause.clauseKind == kClauseContains && (UnitOfUnitSym(unitSym)->flags & kUnitInPackage) &&
                unitCompileServices.multiPackageUnitError)
                unitCompileServices.multiPackageUnitError(unitSym);
            if (compOptions.switches['Y' - 'A'] && unitCompileServices.genDefEntryAt)
                unitCompileServices.genDefEntryAt(unitSym, record->line);
            if (record->marked) {
                // The symbol is kept for the first marked name; a second would clear it, and the
                // final call hands on a symbol just for a count of one.
                clause.insightSym = clause.insightCount++ ? nullptr : unitSym;
            }
        }
        FreePendingName(entry);
        UICompProgress();
    } else {
        // All names first: none of the units is used before the clause is read.
        PendingUnitName** tail = &clause.names;
        bool marked = false;
        for (;;) {
            if (!AtUsesClauseName()) break;
            auto* record = static_cast<PendingUnitName*>(MemAlloc(sizeof(PendingUnitName)));
            std::memset(static_cast<void*>(record), 0, sizeof(PendingUnitName));
            // Directives between the names can change the options, so each name takes a copy of
            // those in force where it stands. They are put back just before its unit is used.
            SaveVolatileOptions(&compOptions, &record->options, false);
            record->kind = kSymUnit;
            record->line = scannerState.line;
            record->startCol = UsesNameStartCol();
            ScanNamespaceName(record->name, kDottedNameSize, 0);
            record->hash = HashName(record->name);
            record->endCol = record->startCol + static_cast<std::int32_t>(std::strlen(record->name));
            *tail = record;
            tail = &record->next;
            if (token.code == tTamblorPoint) {
                record->marked = marked = true;
                Scan();
            }
            ReadUsesInFileName(record->name);
            // A marked name ends the reading, so it is the last record and the names after it are
            // not used.
            if (marked || !NextMainUsesName()) break;
        }
        std::memset(static_cast<void*>(&clause.options), 0, sizeof(VolatileOptions));
        // These are the options as they stand after the last name. The uses change compOptions
        // name by name, so the text after the clause needs this copy back at the end.
        SaveVolatileOptions(&compOptions, &clause.options, false);
    }
    if (PendingUnitName* next = clause.names) {
        clause.names = next->next;
        next->next = nullptr;
        // The record leaves the list but is still needed for its name and position in the
        // continuation, which frees it through clause.current.
        clause.current = next;
        RestoreVolatileOptions(&compOptions, &next->options, false);
        StartNameUse(entry, next->name, next->line, next->startCol, next->endCol);
        return;
    }
    ClearUURec(entry);
    RestoreVolatileOptions(&compOptions, &clause.options, false);
    UICompProgress();
    if (clause.insightCount && unitCompileServices.tamblorSymbol)
        unitCompileServices.tamblorSymbol(clause.insightCount == 1 ? clause.insightSym : nullptr);
    ReturnToCompileUnit(entry);
}

// Makes the found unit usable under the given name and returns its symbol, which can be null. The
// first time the unit is SysInit, the symbol and the unit record are also remembered globally;
// later uses leave them as they are.
Symbol* CXSUseUnit1(UnitRecord* unit, const char* name) {
    Symbol* unitSym = UseFoundUnit(unit, name);
    if (unitSym && !symtabState.sysinitUnitSym && unit->unitSym && NameCmp(unit->unitSym->name, "SysInit") == 0) {
        symtabState.sysinitUnitSym = unitSym;
        sysinitUnit = unit;
    }
    return unitSym;
}

void CXSCheckUnitAccess(UnitRecord* unit, const char* name) { CheckUnitAccess(unit, name); }

// Takes the import entries above mark off the unit and returns them in nodes, oldest first. With
// the chain C, B, mark, the result is B, C and the unit keeps its list from mark on. A null mark
// takes the whole list, and null is returned when nothing was added.
CapturedImport* CXSCaptureUsedUnitsList(CXStack*, UnitRecord* unit, Symbol* mark) {
    CapturedImport* list = nullptr;
    // Newest entries are at the head: prepending each gives the order they were added in.
    Symbol* imp = unit->unitSyms;
    while (imp && imp != mark) {
        Symbol* next = imp->next;
        auto* node = static_cast<CapturedImport*>(MemAlloc(sizeof(CapturedImport)));
        node->entry = imp;
        node->next = list;
        list = node;
        // Cut loose from the chain, so that each entry can be put back into the unit on its own.
        imp->next = nullptr;
        imp = next;
    }
    unit->unitSyms = mark;
    return list;
}

// Collects the units that own the routines in the forward list, each once and in the order they
// are first met. Routines owned by A, B, A and the unit itself give A, B. Nothing is detached
// here: the nodes point at the owners' own unit symbols, not at import entries.
CapturedImport* CXSBuildInFinishedUsedUnitsList(CXStack*, UnitRecord* unit) {
    CapturedImport* list = nullptr;
    CapturedImport** tail = &list;
    for (GenFwdRecord* r = symtabState.genFwdSyms; r; r = r->next) {
        Symbol* routine = r->payload.sym1;
        UnitRecord* owner = routine ? GetUnitOfSym(routine) : nullptr;
        if (!owner || owner == unit || !owner->unitSym) continue;
        bool seen = false;
        for (CapturedImport* n = list; n && !seen; n = n->next) seen = n->entry == owner->unitSym;
        if (seen) continue;
        auto* node = static_cast<CapturedImport*>(MemAlloc(sizeof(CapturedImport)));
        node->entry = owner->unitSym;
        node->next = nullptr;
        *tail = node;
        tail = &node->next;
    }
    return list;
}

UnitRecord* UnitStart(const char* name) {
    UnitRecord* unit = NewUnit(name);
    unit->timeStamp = GetCurTime();
    // Ties the new unit to the context being compiled; the phases find their context through the
    // unit and fail without one.
    if (currentCompileContext) SetCompileContextUnit(currentCompileContext, unit);
    if (compOptions.compileMode == 3) unit->flags |= kUnitMadeByInsight;
    return unit;
}

// Adds up the thread variables as they are laid out, each at a multiple of its alignment. A 1-byte
// variable followed by a 4-byte one with alignment code 2 takes 1, then starts at 4 and ends at 8.
// One more byte makes 9, and the total is rounded up to the even 10.
std::int32_t ThreadVarBlockSize(const Symbol* threadVars) {
    std::int32_t size = 0;
    for (const Symbol* s = threadVars; s; s = s->next) {
        if (s->kind != kSymVar && s->kind != 6 && s->kind != 9) continue;
        const TypeRecord* type = s->type;
        if (!type) continue;
        // The alignment code is a power of two, as the linker lays thread variables out.
        std::int32_t align = 1 << (type->align & 0x0F);
        size = (size + align - 1) & ~(align - 1);
        size += type->size;
    }
    return (size + 1) & ~1;
}

// Turns a compiled unit into a finished one and returns it, or frees it and returns null when
// there were errors. After null the old pointer must not be used.
UnitRecord* UnitFinish(UnitRecord* unit) {
    if (unitCompileServices.keepCoverageProbes) unitCompileServices.keepCoverageProbes(unit);
    if (errCnt == 0) {
        unit->dataSize = ThreadVarBlockSize(objOutState.threadVars);
        PrepareCode(unit);
        if (compileEngineServices.finishUnitCode) {
            const CompileContext* context = FindCompileContext(unit);
            const char* outputName =
                context ? (context->sourcePath ? context->sourcePath : context->sourceName) : nullptr;
            compileEngineServices.finishUnitCode(unit, outputName ? outputName : "");
        }
    }
    // Asked again because preparing and finishing the code can report errors of their own.
    if (errCnt == 0) {
        // Measured before the symbol table is finalised, so what finalising adds to the zone lies
        // beyond the mark.
        unit->zoneMark = HZSize(unit->zone);
        FinalizeSymtab(unit);
        ReverseHPPEmit(unit);
        HZStop(unit->zone);
        unit->timeStamp = specialUnits != kAllSpecialUnits ? 0xFFFFFFFFu : GetCurTime();
        KillUnit(unit);
        AttachUnit(unit);
        return unit;
    }
    FreeCode();
    KillUnit(unit);
    AttachUnit(unit);
    UnitFree(unit);
    return nullptr;
}

UnitRecord* CompileUnitFinish(CompileContext* context) {
    UnitRecord* unit = context->unit;
    ShutdownDisassembly(unit);
    std::uint8_t fileKind = FileKind();
    // The name is checked before anything is written under the expected unit's file name.
    // The name a uses clause gave matches the unit's own with a namespace of the search before it.
    if (!context->isMain && context->expectedUnitName && unit->unitSym &&
        !CheckUnitName(context->expectedUnitName, unit->unitSym->name)) {
        // The name lives in the unit, which is freed before the message is given, so it is copied
        // out first.
        char inFile[kDottedNameSize];
        FnStrMaxCpy(inFile, unit->unitSym->name, sizeof inFile);
        KillUnit(unit);
        AttachUnit(unit);
        UnitFree(unit);
        symtabState.curUnit = nullptr;
        Fatal(kMsgExpectedUnitNameMismatch, context->expectedUnitName, inFile);
    }
    UnitRecord* finished = UnitFinish(unit);
    symtabState.curUnit = finished;
    if (finished) {
        const char* outName = context->sourcePath ? context->sourcePath : context->sourceName;
        bool make = compOptions.switches['M' - 'A'] != 0;
        // A unit's compiled file is written whenever there is an output name and the compile mode
        // is 0. Programs, libraries and packages that are not the main file need the M switch as
        // well.
        if ((fileKind == tUnit || make || context->isMain) && compOptions.compileMode == 0 && outName)
            WriteUnit(outName, finished, true);
        if (fileKind != tPackageStart && compOptions.compileMode == 0 && outName &&
            compileEngineServices.writeObjectFile)
            compileEngineServices.writeObjectFile(finished, outName);
        if (fileKind == tPackageStart) {
            if (compileEngineServices.writePackageHeaders) compileEngineServices.writePackageHeaders(finished);
            if (compileEngineServices.exportPackageToDll) compileEngineServices.exportPackageToDll(finished);
            if (compileEngineServices.writeImportLibrary) compileEngineServices.writeImportLibrary(finished);
        }
        if (compileEngineServices.writeXmlDoc && context->sourcePath)
            compileEngineServices.writeXmlDoc(finished, context->sourcePath);
        if (finished->tmpZone) {
            // The global and the context may refer to the same temporary zone. Both are cleared
            // before it is disposed of, so neither is left pointing at freed memory.
            if (utmpZone == finished->tmpZone) utmpZone = nullptr;
            if (context->utmpZone == finished->tmpZone) context->utmpZone = nullptr;
            HZDispose(finished->tmpZone);
            finished->tmpZone = nullptr;
        }
        symtabState.curScope = symtabState.unitScope = nullptr;
        if (!context->isMain && unitCompileServices.checkUnitNameCase && context->sourceName && finished->unitSym)
            unitCompileServices.checkUnitNameCase(context->sourceName, finished->unitSym->name);
    }
    FreeDefines();
    return finished;
}

// Brings the symbols into their final form. Renaming comes first, so that the version and
// fingerprint services see the final names, and state 8 is set before the fingerprints are
// calculated.
void FinalizeSymtab(UnitRecord* unit) {
    if (specialUnits != kAllSpecialUnits) {
        if (IsSpecialUnitNameSym(unit->unitSym)) MakeInternalNames(unit);
        MakeInternalImportNames(unit);
    }
    if (!(specialUnits & 4)) {
        MakeReadOnly(unit, "Null");
        MakeReadOnly(unit, "Unassigned");
    }
    for (Symbol* imp = unit->unitSyms; imp; imp = imp->next) {
        Symbol* reversed = nullptr;
        // Reverses the list of imported symbols in place: A, B, C becomes C, B, A. A second run on
        // the same unit would turn the order back.
        for (Symbol* s = imp->symLink; s;) {
            Symbol* next = s->next;
            s->next = reversed;
            reversed = s;
            s = next;
        }
        imp->symLink = reversed;
    }
    if (compileEngineServices.relinkImportVersions) compileEngineServices.relinkImportVersions(unit);
    unit->state = 8;
    if (compileEngineServices.calcFingerprints) compileEngineServices.calcFingerprints(unit);
}

namespace {

// Names the linker and the object formats know as they are spelled: the image base and the offset
// table that position-independent code addresses, so these keep their leading underscore.
bool KeepsLinkerName(const char* name) {
    return std::strcmp(name, "__ImageBase") == 0 || std::strcmp(name, "_GLOBAL_OFFSET_TABLE_") == 0;
}

}  // namespace

// Renames symbols with a leading underscore, so that _Name becomes @Name. The hash changes with
// the name, so each symbol is unlinked and put at the head of its new bucket; left in the old one,
// it would not be found by a lookup.
void MakeInternalNames(UnitRecord* unit) {
    // A renamed symbol can land in a bucket that is still to be visited. It is passed over there,
    // because its name now starts with @.
    for (int bucket = 255; bucket >= 0; --bucket) {
        Symbol** at = &unit->symTab[bucket];
        while (Symbol* s = *at) {
            if (s->name[0] != '_' || KeepsLinkerName(s->name)) {
                at = &s->hashNext;
                continue;
            }
            *at = s->hashNext;
            s->name[0] = '@';
            s->hash = HashName(s->name);
            s->hashNext = unit->symTab[s->hash];
            unit->symTab[s->hash] = s;
        }
    }
}

// Gives the symbols imported from special units the same new spelling as MakeInternalNames gives
// in the units themselves, so that the two sides still match. They are reached through the
// import's list and not through a bucket, so a new hash is enough.
void MakeInternalImportNames(UnitRecord* unit) {
    for (Symbol* imp = unit->unitSyms; imp; imp = imp->next) {
        if (!IsSpecialUnitNameSym(imp)) continue;
        for (Symbol* s = imp->symLink; s; s = s->next) {
            if (s->name[0] != '_' || KeepsLinkerName(s->name)) continue;
            s->name[0] = '@';
            s->hash = HashName(s->name);
        }
    }
}

// Clears flag 0x02 on the named variable if its type is a variant. The first symbol with that name
// ends the search, whatever its kind, and a name that is not there changes nothing.
void MakeReadOnly(UnitRecord* unit, const char* name) {
    std::uint8_t hash = HashName(name);
    for (Symbol* s = unit->symTab[hash]; s; s = s->hashNext) {
        if (NameCmp(s->name, name) != 0) continue;
        if ((s->kind == kSymVar || s->kind == 6) && s->type && s->type->form == kFormVariant) s->flags &= ~0x02;
        return;
    }
}
