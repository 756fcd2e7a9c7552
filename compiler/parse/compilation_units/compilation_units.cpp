// The heading of a compilation unit and the phases of its compile: header, interface,
// implementation and finalisation; the end of the unit and the code still pending at its end.

#include "compilation_units.h"

#include <cstring>
#include <initializer_list>

#include "block_services.h"
#include "code_insight.h"
#include "declaration_blocks.h"
#include "diagnostics.h"
#include "directive_words.h"
#include "error_recovery.h"
#include "forward_lists.h"
#include "generic_instance_registry.h"
#include "helpers.h"
#include "hint_directives.h"
#include "memory.h"
#include "name_hash.h"
#include "options.h"
#include "scanner.h"
#include "scanner_code_pages.h"
#include "standard_names.h"
#include "symbol.h"
#include "symbol_table.h"
#include "temporaries.h"
#include "type_records.h"
#include "unit.h"
#include "unit_compile_services.h"
#include "unit_symbols.h"
#include "unit_uses.h"
#include "uses_clauses.h"

namespace {

enum : std::int32_t {
    kMsgWeakPackageData = ErrId(285),   // E2203
    kMsgPackageControl = ErrId(306),    // E2224
    kMsgReservedUnitName = ErrId(354),  // E2272
};

// Named warning GARBAGE (x1011).
constexpr int kWarnGarbage = 11;

// Directive words of package sources.

// Bit of a unit symbol's routine type.
constexpr std::uint32_t kUnitRoutineFlag = 0x200;
// Flags of the unit's hidden initialisation counter.
constexpr std::uint8_t kCounterFlags = 0x23;
// Package-control bits DESIGNONLY and RUNONLY.
constexpr std::uint8_t kPackageControlBits = 0x06;
// buildFlags bit set while a package body is generated, and the one that makes the unit name
// check unnecessary when an output file is named.
constexpr std::uint8_t kBuildPackageBody = 0x02;
constexpr std::uint8_t kBuildNoNameCheck = 0x04;

const UnitCompileServices& UnitServices() { return unitCompileServices; }

UnitRecord* CurrentUnit() { return symtabState.curUnit; }
TokenCode UnitKind() { return scannerState.unitKind; }

bool HasDot(const char* name) { return std::strchr(name, '.') != nullptr; }

// "System" while System is special, "SysInit" while SysInit is.
void CheckReservedName(const char* name) {
    // The hash only rules names out cheaply; NameCmp decides. A name is refused just while its bit
    // in specialUnits is set, so with the bit clear a source may carry it.
    std::uint8_t hash = HashName(name);
    bool system = hash == stdHashList[0] && NameCmp(name, stdNameList[0]) == 0;
    bool sysInit = hash == stdHashList[1] && NameCmp(name, stdNameList[1]) == 0;
    if ((system && (specialUnits & 0x01)) || (sysInit && (specialUnits & 0x02))) Fatal(kMsgReservedUnitName, name);
}

// The scanner reads on quietly and never tokenises the rest for errors.
void QuietAndSkipping() {
    scannerState.scanMode |= kScanQuiet;
    scannerState.skipBits |= 1u;
}

// Marks the other overloads; sym itself is marked by the caller. An entry of a method kind holds
// its routine in value, yet the chain goes on through the entry's own type. The guard ends the
// walk after 65536 steps should the chain run in a circle.
void MarkOverloadChain(Symbol* sym) {
    TypeRecord* type = sym->type;
    if (!type || type->form != kFormProcedure) return;
    int guard = 0;
    for (Symbol* o = type->proc.nextOverload; o && guard < 65536; ++guard) {
        Symbol* target = o->kind < kSymMethod ? o : reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(o->value));
        if (target) target->flags |= kSymFlagInterface;
        o = o->type && o->type->form == kFormProcedure ? o->type->proc.nextOverload : nullptr;
    }
}

// The routine that stands for an entry of the deferred-generation list.
Symbol* RoutineOfEntry(const GenFwdPayload* p) {
    // Entries for methods, constructors and the like refer to the routine through value, so the
    // result can be null and callers have to test it.
    Symbol* s = p->sym1;
    if (!s) return nullptr;
    if (s->kind >= kSymMethod && s->kind <= kSymDestructor)
        return reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(s->value));
    return s;
}

// What the interface makes visible to other units.
void MarkInterface(UnitRecord* unit) {
    // Taken while the list holds only the interface's units: the uses clause of the implementation
    // is parsed after this, in CompileUnitInterface2.
    unit->interfaceUses = unit->unitSyms;
    for (Symbol* used = unit->unitSyms; used; used = used->next) {
        for (Symbol* e = ImportListOf(used); e; e = e->next) {
            // Imported symbols carry a negative level. The loop over symTab below relies on that
            // to tell them from the unit's own.
            if (e->level >= 0) InternalError("D", kDInterfaceImportLevel);
            e->flags |= kSymFlagHidden;
        }
    }
    for (Symbol* bucket : unit->symTab) {
        for (Symbol* s = bucket; s; s = s->hashNext) {
            // Imported, not declared by this unit.
            if (s->level < 0) continue;
            s->flags |= kSymFlagInterface;
            MakeVarAddressable(s);
            if (s->kind == kSymProc || s->kind == kSymForwardProc || s->kind == kSymExternalProc) MarkOverloadChain(s);
        }
    }
    // Routines that wait for generation are reached through their own list, so they are marked
    // whether or not the table holds them.
    for (GenFwdRecord* r = symtabState.genFwdSyms; r; r = r->next)
        if (Symbol* routine = RoutineOfEntry(&r->payload)) routine->flags |= kSymFlagInterface;
    for (TypeRecord* h = unit->helpers; h; h = h->st.cls.nextHelper)
        if (h->typeSym) h->typeSym->flags |= kSymFlagInterface;
}

// The cell lives as long as its zone. Callers write a cell's next only when another cell follows,
// so the end of a chain depends on the memory coming zeroed.
UnitRoutine* NewRoutineCell(HZDesc* zone, Symbol* sym) {
    auto* cell = static_cast<UnitRoutine*>(HZAllocZ(zone, static_cast<std::int32_t>(sizeof(UnitRoutine))));
    cell->symbol = sym;
    return cell;
}

}  // namespace

// "package" is an ordinary identifier that counts only as the first token. Everything unknown is
// taken for a program without heading, for example a source that starts with "begin".
TokenCode UnitKindOfFirstToken() {
    switch (token.code) {
        case tLibrary:
        case tProgram:
        case tUnit: return token.code;
        case tIdent: return NameCmp(token.text, "package") == 0 ? tPackageStart : tProgram;
        default: return tProgram;
    }
}

// Makes the next Scan deliver the current token again. The phases each begin with a Scan, so a
// token read too far has to be put back this way.
void ResetToTokenStart() {
    if (token.start) scannerState.cur = token.start;
}

void AppendUnitRoutine(Symbol* sym) {
    UnitRecord* unit = CurrentUnit();
    if (!unit || !sym) return;
    // A table the compiler generates is one of the unit's symbols too: the unit's image carries
    // it for the emitted tables that name it.
    if (sym->kind == kSymStringPool) LinkSymbolToUnitScope(sym);
    UnitRoutine* cell = NewRoutineCell(unit->zone, sym);
    // The tail points at the place where the next cell goes, at first the list head itself, so
    // appending needs no walk and keeps the order of the calls.
    if (!unit->routineTail) unit->routineTail = &unit->routines;
    *unit->routineTail = cell;
    unit->routineTail = &cell->next;
}

int IsContainsDirective() { return token.code == tIdent && GetCurrentDirective() == kDirContains ? 1 : 0; }
int IsRequiresDirective() { return token.code == tIdent && GetCurrentDirective() == kDirRequires ? 1 : 0; }

// Takes the part before the last dot: "App.Core.Main" sets "App.Core". The first name wins, as a
// namespace already set is kept, and one that is too long is cut to fit. Only defOptions changes;
// the options of the running compile stay as they are.
void setDefaultNamespace(const char* dottedName) {
    if (UnitKind() != tProgram && UnitKind() != tLibrary) return;
    const char* lastDot = std::strrchr(dottedName, '.');
    if (!lastDot || defOptions.defaultNamespace[0]) return;
    std::size_t length = static_cast<std::size_t>(lastDot - dottedName);
    if (length >= sizeof defOptions.defaultNamespace) length = sizeof defOptions.defaultNamespace - 1;
    std::memcpy(defOptions.defaultNamespace, dottedName, length);
    defOptions.defaultNamespace[length] = 0;
    if (UnitServices().addNamespaceSearch) UnitServices().addNamespaceSearch(defOptions.defaultNamespace);
}

// Enters the symbol of the unit, ties it and the unit record to each other, and loads System. The
// current token is the name; without one the unit is called PROGRAM, which serves sources that
// have no heading.
Symbol* ProgSymbol(TokenCode unitKind) {
    UnitRecord* unit = CurrentUnit();
    Symbol* sym = nullptr;
    if (token.code != tIdent) {
        const char* name = stdNameList[15];  // PROGRAM
        sym = SymEnterEx(HashName(name), name, 0);
    } else {
        char name[kDottedNameSize];
        char* text = name;
        int room = kDottedNameSize;
        if (unitKind == tPackageStart) {
            // A package's name can never collide with a unit's.
            name[0] = '.';
            ++text;
            --room;
        }
        ScanNamespaceName(text, room, 0);
        CheckReservedName(name);
        char prefixed[kDottedNameSize + 256];
        const char* entered = name;
        Symbol* shortNs = nullptr;
        // With the default namespace "App", the name "Main" is entered as "App.Main". A package
        // name already begins with a dot and so never gets the prefix.
        if (compOptions.defaultNamespace[0] && !HasDot(name)) {
            shortNs = AddNsSyms(name);
            std::size_t nsLength = std::strlen(compOptions.defaultNamespace);
            std::memcpy(prefixed, compOptions.defaultNamespace, nsLength);
            prefixed[nsLength] = '.';
            std::strcpy(prefixed + nsLength + 1, name);
            // The longer name is the one entered, so it has to pass the check too.
            CheckReservedName(prefixed);
            entered = prefixed;
        }
        sym = SymEnterEx(HashName(entered), entered, 0);
        setDefaultNamespace(entered);
        if (entered[0] != '.') {
            Symbol* fullNs = AddNsSyms(entered);
            for (Symbol* ns : {fullNs, shortNs}) {
                if (!ns) continue;
                // Both namespace symbols lead to the one unit symbol, so the unit can be reached
                // as "Main" and as "App.Main". Either of them may be null.
                ns->value = reinterpret_cast<std::uintptr_t>(sym);
                ns->level = 0;
            }
        }
    }
    sym->kind = kSymUnit;
    TypeRecord* type = NewProcedureType();
    type->proc.routineFlags |= kUnitRoutineFlag;
    sym->type = type;
    sym->value = reinterpret_cast<std::uintptr_t>(unit);
    unit->unitSym = sym;
    unit->symHash = sym->hash;
    const char* lastDot = std::strrchr(sym->name, '.');
    // The unit "App.Core.Main" belongs to "App.Core"; a name without a dot, and anything that is
    // not a unit, uses its whole name. The test against the start keeps a lone leading dot from
    // giving an empty namespace.
    if (unitKind == tUnit && lastDot && lastDot != sym->name) {
        std::int32_t length = static_cast<std::int32_t>(lastDot - sym->name);
        // The part needs a terminator of its own, so it is copied, into the unit's zone to live as
        // long as the unit.
        auto* ns = static_cast<char*>(HZAlloc(unit->zone, length + 1));
        std::memcpy(ns, sym->name, static_cast<std::size_t>(length));
        ns[length] = 0;
        unit->nsName = ns;
        unit->nsHash = HashName(ns);
    } else {
        unit->nsName = sym->name;
        unit->nsHash = sym->hash;
    }
    // The heading's comment first: System, compiled from its source, would take it.
    if (symtabServices.setSymDoc) symtabServices.setSymDoc(sym);
    // Packages get System later, from PackageUnit1, once the requires clause has been handled.
    if (unitKind != tPackageStart) LoadSystemInSymtab(sym);
    return sym;
}

// Reads lists such as "(Input, Output)" and drops the names. It does nothing unless the token is
// "(", and otherwise leaves the token after ")" where one was found. An empty "()" reports the
// missing identifier and then ends normally.
void ParseProgramParameters() {
    if (token.code != tLParen) return;
    for (;;) {
        Scan();
        if (token.code == tIdent)
            Scan();
        else
            Expected(tIdent);
        if (token.code == tComma) continue;
        if (token.code == tRParen) break;
        // Recovery stops at the next "," or ")".
        if (!SkipTo(cComma | cRParen, 0) || token.code != tComma) break;
    }
    if (token.code == tRParen) Scan();
}

// Picks the form of the heading by its first token and makes the new symbol the owner of the unit
// scope. Units and packages are marked as visible to others, while programs and libraries are not.
void ParseHeader() {
    UnitRecord* unit = CurrentUnit();
    Symbol* sym = nullptr;
    TokenCode kind = UnitKind();
    if (token.code == tProgram || token.code == tLibrary) {
        bool program = token.code == tProgram;
        Scan();
        sym = ProgSymbol(kind);
        symtabState.unitScope->owner = sym;
        if (program) ParseProgramParameters();
    } else if (token.code == tIdent && kind == tPackageStart) {
        Scan();
        sym = ProgSymbol(kind);
        sym->flags |= kSymFlagInterface;
        symtabState.unitScope->owner = sym;
    } else if (token.code == tUnit) {
        Scan();
        sym = ProgSymbol(kind);
        sym->flags |= kSymFlagInterface;
        symtabState.unitScope->owner = sym;
        // The name check is left out only when both the flag and an output file name are given;
        // one of them alone is not enough.
        bool named = (compOptions.buildFlags & kBuildNoNameCheck) && compOptions.outputFileName[0];
        if (!named && UnitServices().checkUnitNameCase)
            UnitServices().checkUnitNameCase(scannerState.fileName, sym->name);
        ParseClassDirectives(sym);
    } else {
        // A program without heading: its first token starts the block.
        sym = ProgSymbol(token.code);
        symtabState.unitScope->owner = sym;
        // This token belongs to the block, so CompileUnitHeader has to read it again. No semicolon
        // is expected, hence the early return.
        ResetToTokenStart();
        return;
    }
    (void)unit;
    // A semicolon already there stays the current token; the Scan at the start of
    // CompileUnitHeader moves past it.
    if (token.code != tSemicolon) Skip(tSemicolon, cDeclStart | cSemicolon | cUses);
}

void CompileUnitHeader() {
    UnitRecord* unit = CurrentUnit();
    int clause = 0;
    Scan();
    switch (UnitKind()) {
        case tLibrary:
        case tProgram:
            if (token.code == tUses) {
                Scan();
                MainUsesClause(kMainUsesOfProgram);
                clause = 1;
            }
            // A program or library has no interface part, so it goes straight to the phase that a
            // unit reaches only after its interface.
            unit->phase = 2;
            break;
        case tPackageStart:
            if (IsRequiresDirective()) {
                Scan();
                UsesClause(kUsesRequires);
                clause = 1;
            }
            unit->phase = 1;
            break;
        case tUnit:
            if (token.code != tInterface) Skip(tInterface, cDeclStart | cUses);
            if (token.code == tInterface) Scan();
            if (token.code == tUses) {
                Scan();
                UsesClause(kUsesOfUnit);
                clause = 1;
            }
            unit->phase = 1;
            break;
        default: InternalError("D", kDHeaderUnitKind);
    }
    // Without a clause the token just read is the start of the next part, whose own Scan must see
    // it again.
    if (!clause) ResetToTokenStart();
}

void PackageUnit1(Symbol* unitSym, UnitRecord*) { LoadSystemInSymtab(unitSym); }

// Parses the interface declarations of a unit and moves past "implementation". A package has none
// and only loads System. The uses clause that may follow is left to CompileUnitInterface2, so a
// caller can do work between the steps.
void CompileUnitInterface1() {
    UnitRecord* unit = CurrentUnit();
    Symbol* sym = unit->unitSym;
    Scan();
    if (UnitKind() == tPackageStart) {
        PackageUnit1(sym, unit);
        return;
    }
    Program(sym, unit, 1);
    unit->phase = 2;
    // Runs after Program has marked the interface symbols and before anything of the
    // implementation is read.
    DoSymVersions();
    if (token.code != tImplementation) Skip(tImplementation, cDeclStart | cUses);
    if (token.code == tImplementation) Scan();
    MakeRefCntSymbol();
}

// Returns 1 when it parsed a clause and 0 when the current token is something else.
// CompileUnitInterface3 needs that answer to know whether the token must be put back.
int CompileUnitInterface2() {
    if (UnitKind() == tPackageStart) {
        if (!IsContainsDirective()) return 0;
        Scan();
        // During the contains clause defOptions may take over settings of the running compile. The
        // whole record is put back afterwards, so they do not reach later compiles, and the code
        // pages are reset only after that.
        OptionsRecord saved = defOptions;
        if (UnitServices().copyVolatileOptions) UnitServices().copyVolatileOptions(&defOptions, &compOptions);
        MainUsesClause(kMainUsesContains);
        defOptions = saved;
        ResetDefaultScannerCodePage();
        ResetScannerCodePage();
        return 1;
    }
    if (token.code != tUses) return 0;
    Scan();
    UsesClause(kUsesOfUnit);
    return 1;
}

void CompileUnitInterface3(int clauseParsed) {
    CurrentUnit()->phase = 2;
    if (UnitKind() != tPackageStart) UseSysCode(1);
    if (!clauseParsed) ResetToTokenStart();
}

// The three steps in one go. The result of the second is handed on as the argument of the third,
// so the order is fixed.
void CompileUnitInterface() {
    CompileUnitInterface1();
    CompileUnitInterface3(CompileUnitInterface2());
}

void CompileUnitImplementation() {
    UnitRecord* unit = CurrentUnit();
    Symbol* sym = unit->unitSym;
    Scan();
    if (UnitKind() == tPackageStart)
        PackageUnit2(sym, unit);
    else
        Program(sym, unit, 0);
    unit->phase = 3;
    if (UnitKind() == tLibrary) unit->flags |= kUnitLibrary;
    // Without the service the default options stand for the package settings in force at the
    // start.
    std::uint8_t starting =
        UnitServices().startingPackageControl ? UnitServices().startingPackageControl() : defOptions.packageFlags;
    CheckPackageControl(unit, starting);
    EndCompilationUnit1(unit, sym);
    // EndCompilationUnit1 has put the unit symbol among the routines. It passes as a procedure
    // only while the versions are calculated and is a unit symbol again straight after.
    sym->kind = kSymProc;
    DoSymVersions();
    sym->kind = kSymUnit;
}

// True means that the unit has been ended, with errors or without. False means that pending code
// is left over: the versions are calculated again, as routines may have been added, and the unit
// stays open for another call.
bool CompileUnitFinalize() {
    UnitRecord* unit = CurrentUnit();
    Symbol* sym = unit->unitSym;
    if (EndCompilationUnit2()) {
        EndCompilationUnit3(unit, sym);
        return true;
    }
    sym->kind = kSymProc;
    DoSymVersions();
    sym->kind = kSymUnit;
    return false;
}

// Parses one part of the unit, interface or implementation, by way of Block. Marking comes last,
// when the temporaries and the fixed helpers are already out of the scope.
void Program(Symbol* unitSym, UnitRecord* unit, int inInterface) {
    BumpHelperSequence();
#ifdef QX_TARGET_X86
    // A unit's interface part holds no code: its module record comes before its implementation.
    if (!inInterface && UnitServices().emitCoverageModuleInfo) UnitServices().emitCoverageModuleInfo(unit);
#endif
    Block(unitSym, unit, 0, inInterface);
    UnlinkTempVars();
    if (blockServices.cleanFixedHelpersFromScope) blockServices.cleanFixedHelpersFromScope();
    if (inInterface) MarkInterface(unit);
}

void PackageUnit2(Symbol*, UnitRecord*) {
    // Saves just the one bit, so other flags changed meanwhile survive: 0x04 becomes 0x06 for the
    // body and 0x04 again after it, while a bit that was set before stays set.
    std::uint8_t saved = compOptions.buildFlags & kBuildPackageBody;
    compOptions.buildFlags |= kBuildPackageBody;
    if (UnitServices().prepareToFinalizePackage) UnitServices().prepareToFinalizePackage();
    if (token.code != tEnd) Skip(tEnd, cEnd);
    std::int32_t line = scannerState.line;
    (void)line;
    if (token.code == tEnd) Scan();
    if (UnitServices().genPackageBody) UnitServices().genPackageBody();
    compOptions.buildFlags = static_cast<std::uint8_t>((compOptions.buildFlags & ~kBuildPackageBody) | saved);
}

void EndCompilationUnit1(UnitRecord* unit, Symbol* unitSym) {
    if (token.code == tDot) {
        // Set before the Scan past the dot, so that text after the final "end." is already read
        // quietly.
        QuietAndSkipping();
        Scan();
    } else {
        Expected(tDot);
        if (token.code != tEndOfFile) {
            // With the dot missing and text still to come, as after one "end" too many, the rest
            // is parsed as a further block rather than dropped.
            Block(unitSym, unit, 0, 0);
            if (token.code == tDot) Scan();
        }
    }
    if (token.code != tEndOfFile) {
        QuietAndSkipping();
        // One warning covers all that follows; the loop then only reads on to the end of the file.
        Warn(kWarnGarbage);
        while (token.code != tEndOfFile) {
            if (token.code == tTamblorPoint) TamblorToken(tEndOfFile);
            Scan();
        }
    }
    // Joins the list after the routines parsed so far, so the unit's own code follows theirs.
    // Routines generated later come behind it.
    AppendUnitRoutine(unitSym);
    // Missing bodies can be told only now that the whole source has been read.
    VerifyForwardDecls();
}

int EndCompilationUnit2() {
    // After errors nothing more is generated; the nonzero result lets CompileUnitFinalize end the
    // unit.
    if (errCnt > 0) return 1;
    UnitRecord* unit = CurrentUnit();
    for (UnitRoutine* r = unit->routines; r; r = r->next) {
        const Symbol* s = r->symbol;
        // An incomplete routine stops the unit at once: nothing pending could complete it.
        if (s->kind == kSymForwardProc && !(s->extraFlags & kSymExGenerated)) return 1;
    }
    return GeneratePendingCodeBlocks();
}

// Repeats because generating one routine can ask for another. If pass 1 generates a routine that
// queues a second and pass 2 generates that one, pass 3 finds nothing and the result is 1,
// finished. The result 0 means that work may be left.
int GeneratePendingCodeBlocks() {
    const UnitCompileServices& s = UnitServices();
    symtabState.pendingCodeBlocks = 1;
    bool complete = false;
    bool stopped = false;
    bool idle = false;
    for (int pass = 0; pass < kMaxPendingPasses; ++pass) {
        int generated = 0;
        if (errCnt == 0) generated |= GenerateGenFwdSymProcs();
        if (errCnt == 0 && s.flushPendingGenInstTypes) generated |= s.flushPendingGenInstTypes();
        // Runs even when errors have been counted, unlike the steps around it.
        generated |= FlushPendingGenSym();
        int bits = errCnt == 0 && s.generateInstantiatedProcs ? s.generateInstantiatedProcs() : 0;
        if (bits & kGenInstGenerated) generated = 1;
        if (bits & kGenInstComplete) complete = true;
        if (bits & kGenInstStop) stopped = true;
        if (bits & (kGenInstStop | kGenInstComplete)) break;
        if (!generated) {
            idle = true;
            break;
        }
    }
    symtabState.pendingCodeBlocks = 0;
    // Complete outranks stop when both bits arrive together.
    if (complete) return 1;
    if (stopped) return 0;
    // Using up every pass without an idle one counts as unfinished.
    return idle ? 1 : 0;
}

void GenerateGenFwdSymProc(GenFwdPayload* entry) {
    const UnitCompileServices& s = UnitServices();
    Symbol* routine = RoutineOfEntry(entry);
    if (s.openBrowseScope) s.openBrowseScope(routine);
    // Changed before the generator runs, so the routine no longer counts as a forward declaration,
    // in DoSymVersions for instance.
    if (routine) routine->kind = kSymProc;
    std::int32_t savedLine = scannerState.line;
    std::int8_t savedLevel = decLevel;
    if (entry->line) scannerState.line = entry->line;
    // A negative or missing level counts as 0.
    decLevel = routine && routine->level > 0 ? routine->level : 0;
    // The generator builds the body in a scope of its own and generates it.
    if (entry->generator) entry->generator(entry);
    // A generated routine is one the unit generates like any written one: emission and the class
    // constructors of the package table find it among them. Each entry is generated only once.
    if (routine) AppendUnitRoutine(routine);
    scannerState.line = savedLine;
    decLevel = savedLevel;
    if (s.closeBrowseScope) s.closeBrowseScope();
    ExprReset();
}

int GenerateGenFwdSymProcs() {
    GenFwdRecord* list = symtabState.genFwdSyms;
    // The list is detached and the tail reset before the first generator runs. Entries that
    // generators add go onto the fresh list and wait for the next pass of
    // GeneratePendingCodeBlocks.
    symtabState.genFwdSyms = nullptr;
    symtabState.genFwdTail = &symtabState.genFwdSyms;
    if (!list) return 0;
    for (GenFwdRecord* r = list; r; r = r->next) GenerateGenFwdSymProc(&r->payload);
    return 1;
}

void DoSymVersions() {
    const UnitCompileServices& s = UnitServices();
    if (s.reImportSymbolVersions) s.reImportSymbolVersions();
    UnitRecord* unit = CurrentUnit();
    if (!unit || !s.calcSymbolVersions) return;
    // The chain lives in heapZone only until the shrink at the end, so calcSymbolVersions must not
    // keep its cells or anything else it allocates there after this mark.
    std::int32_t mark = HZSize(heapZone);
    UnitRoutine* chain = nullptr;
    UnitRoutine** tail = &chain;
    // Goes through the void pointer of ForEachGenInstForwardRoutine, because a lambda with
    // captures does not convert to a plain function pointer.
    auto add = [&](Symbol* sym) {
        UnitRoutine* cell = NewRoutineCell(heapZone, sym);
        *tail = cell;
        tail = &cell->next;
    };
    for (GenFwdRecord* r = symtabState.genFwdSyms; r; r = r->next) {
        // Pending entries count only while they are forward declarations; the unit's own list
        // below adds external routines as well.
        Symbol* routine = RoutineOfEntry(&r->payload);
        if (routine && routine->kind == kSymForwardProc) add(routine);
    }
    for (UnitRoutine* r = unit->routines; r; r = r->next)
        if (r->symbol->kind == kSymForwardProc || r->symbol->kind == kSymExternalProc) add(r->symbol);
    // The routines of the unit's generic instances that are still forward declarations.
    ForEachGenInstForwardRoutine(
        unit, [](Symbol* routine, void* data) { (*static_cast<decltype(add)*>(data))(routine); }, &add);
    s.calcSymbolVersions(unit, chain);
    HZShrink(heapZone, mark);
}

void CheckPackageControl(UnitRecord* unit, std::uint8_t startingPackageControl) {
    // Compares just the two control bits: 0x02 at the start and 0x06 now differ in 0x04 and raise
    // the error, while a change in other bits passes. A package may set them itself.
    if (UnitKind() != tPackageStart && ((compOptions.packageFlags ^ startingPackageControl) & kPackageControlBits) != 0)
        Error(kMsgPackageControl);
    if (unit->flags & kUnitWeakPackage) CheckWeakPackage(unit);
}

void CheckWeakPackage(UnitRecord* unit) { CheckGlobalDataInWeakPackagedUnit(unit); }

void CheckGlobalDataInWeakPackagedUnit(UnitRecord* unit) {
    const UnitCompileServices& s = UnitServices();
    // A service that is not installed counts as no data. Any initialised data is refused, while
    // uninitialised data passes up to 4 bytes and fails from 5.
    bool initialised = s.hasInitialisedData && s.hasInitialisedData(unit);
    std::int32_t uninitialised = s.uninitialisedDataSize ? s.uninitialisedDataSize(unit) : 0;
    if (initialised || uninitialised > 4) Error(kMsgWeakPackageData, unit->unitSym ? unit->unitSym->name : unit->name);
}

// Enters the unit's counter under a generated name and notes it in the unit record and the symbol
// table state. It runs once the interface is complete, so MarkInterface does not see the counter.
void MakeRefCntSymbol() {
    char name[20];
    NextGeneratedSymName(name, static_cast<std::int32_t>(sizeof name));
    std::uint8_t hash = HashName(name);
    UnitRecord* unit = CurrentUnit();
    std::int8_t savedLevel = decLevel;
    // The counter has to be a global symbol whatever level is current, so level 0 holds just for
    // the entry.
    decLevel = 0;
    Symbol* counter = SymEnterEx(hash, name, 0);
    decLevel = savedLevel;
    counter->kind = kSymClassVarStorage;
    counter->flags = kCounterFlags;
    TypeRecord* integer = StdType(kStdInteger);
    counter->type = integer;
    counter->value = 0;
    unit->initCounter = counter;
    symtabState.refCountSym = counter;
    if (UnitServices().reserveCounterStorage)
        UnitServices().reserveCounterStorage(counter, integer->size, static_cast<std::uint8_t>(integer->align & 0x0F));
}

// Adds the package units reachable from unit to the uses of the current one. The visited flag is
// set before descending, which ends cycles and takes a unit reached twice only once. It is not
// cleared here, so a further walk needs it cleared first.
void UseAllPkgUnits(UnitRecord* unit) {
    if (unit->flags & kUnitVisited) return;
    unit->flags |= kUnitVisited;
    UnitRecord* cur = CurrentUnit();
    const char* name = unit->unitSym ? unit->unitSym->name : unit->name;
    // A leading dot marks a package: it is not used itself, but the units it lists are still
    // walked.
    if (unit != cur && name[0] != '.') {
        bool used = false;
        // Skips the units that the current one uses already, so none is entered twice.
        for (Symbol* s = cur->unitSyms; s && !used; s = s->next) used = UnitOfUnitSym(s) == unit;
        if (!used) {
            UseUnit1(name);
            if (UnitServices().linkImports) UnitServices().linkImports(unit);
        }
    }
    for (Symbol* s = unit->unitSyms; s; s = s->next) {
        UnitRecord* used = UnitOfUnitSym(s);
        if (used && (used->flags & kUnitInPackage) && !(used->flags & kUnitVisited)) UseAllPkgUnits(used);
    }
}

void EndCompilationUnit3(UnitRecord* unit, Symbol* unitSym) {
    const UnitCompileServices& s = UnitServices();
    // Only the main source of a job gets here, and only when it is not a plain unit.
    if ((unit->flags & kUnitMain) && UnitKind() != tUnit && compOptions.compileMode != 3 && s.finalizePackage)
        s.finalizePackage();
    if (s.endUnit) s.endUnit(unit, unit->routines);
    // Changed after endUnit, which still gets a unit symbol, and before the attribute check.
    // Unlike in CompileUnitFinalize, it is not turned back here.
    unitSym->kind = kSymProc;
    if (s.verifyUnitAttributes) s.verifyUnitAttributes(unitSym);
    ExprReset();
}
