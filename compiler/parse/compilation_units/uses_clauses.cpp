// Uses, requires and contains clauses, the run-time units every unit loads, and the implicit use
// of System.Variants.

#include "uses_clauses.h"

#include <cstring>
#include <initializer_list>
#include <memory>

#include "compile_progress.h"
#include "diagnostics.h"
#include "error_recovery.h"
#include "lookup_services.h"
#include "memory.h"
#include "multibyte_text.h"
#include "name_hash.h"
#include "options.h"
#include "scanner.h"
#include "symbol.h"
#include "symbol_table.h"
#include "type_records.h"
#include "unit.h"
#include "unit_compile_services.h"
#include "unit_symbols.h"
#include "unit_uses.h"
#include "message_ids.h"

namespace {

enum : std::int32_t {
    kMsgUnitMissingName = ErrId(240),    // E2158
    kMsgPackageUnitInUses = ErrId(294),  // E2212
};

constexpr const char* kSystemName = "System";
constexpr const char* kSysInitName = "SysInit";
constexpr const char* kVariantsName = "System.Variants";
constexpr const char* kUnitFileExtension = ".xqu";

bool SameUnitName(const char* a, const char* b) { return HashName(a) == HashName(b) && NameCmp(a, b) == 0; }

const UnitCompileServices& Services() { return unitCompileServices; }

void ReportNamespacePrefix(const char* prefix) {
    if (Services().tamblorNamespaceIdent) Services().tamblorNamespaceIdent(prefix);
}

// A name of a program's uses clause or a package's contains clause, kept until the clause ends.
Symbol* NewMainUsesEntry(const char* name, std::int32_t line) {
    std::int32_t length = static_cast<std::int32_t>(std::strlen(name));
    auto* entry = static_cast<Symbol*>(HZAllocZ(heapZone, length + 65));
    entry->kind = kSymUnit;
    entry->hash = HashName(name);
    entry->value = static_cast<std::uint64_t>(line);
    std::memcpy(entry->name, name, static_cast<std::size_t>(length) + 1);
    return entry;
}

UnitRecord* SysInitUnitRecord() {
    if (sysinitUnit) return sysinitUnit;
    if (symtabState.sysinitUnitSym) return UnitOfUnitSym(symtabState.sysinitUnitSym);
    UnitRecord* cur = symtabState.curUnit;
    if (!cur) InternalError("D", kDNoSysInitUnit);
    if (cur->unitSym && SameUnitName(cur->unitSym->name, kSysInitName)) return cur;
    // SysInit is among the first units every unit loads.
    for (Symbol* used = cur->unitSyms; used; used = used->next)
        if (SameUnitName(used->name, kSysInitName) && UnitOfUnitSym(used)) return UnitOfUnitSym(used);
    InternalError("D", kDNoSysInitUnit);
}

Symbol* LookupInUnitScope(UnitRecord* unit, std::uint8_t hash, const char* name) {
    for (Symbol* s = unit->symTab[hash]; s; s = s->hashNext)
        if (s->level >= 0 && s->kind != kSymNamespace && s->hash == hash && NameCmp(s->name, name) == 0) return s;
    return nullptr;
}

bool ImportsVariantType(Symbol* unitSym) {
    for (Symbol* s = ImportListOf(unitSym); s; s = s->next)
        if (s->kind == kSymType && s->type && s->type->form == kFormVariant) return true;
    return false;
}

}  // namespace

// Leading checks of every name of a clause: false when the clause must end.
bool AtUsesClauseName() {
    if (token.code == tTamblorPoint) ReportNamespacePrefix("");
    if (token.code == tIdent) return true;
    return SkipTo(cIdent, 0) != 0 && token.code == tIdent;
}

// After a name: true when another name follows (its separator passed).
bool NextUsesClauseName(const char* nameSoFar, int form) {
    UICompProgress();
    if (token.code == tComma) {
        Scan();
        return true;
    }
    if (token.code == tSemicolon) return false;
    if (token.code == tTamblorPoint && form != kUsesRequires) ReportNamespacePrefix(nameSoFar);
    SkipTo(cComma | cSemicolon, 0);
    if (token.code != tComma) return false;
    Scan();
    return true;
}

bool IsPackageUnitSymbol(const Symbol* unitSym) { return unitSym->name[0] == '.'; }

// The file name after IN, in UTF-8, in the token's text buffer.
const char* UsesInFileName() {
    if (token.code == tString) {
        std::int32_t length = 0;
        char* text = LStrToUtf8Str(&HeapAllocator, scannerState.ansiCodePage, token.text, token.length, &length);
        if (text && length > 0) {
            if (length >= kDottedNameSize) length = kDottedNameSize - 1;
            std::memcpy(token.text, text, static_cast<std::size_t>(length));
            token.text[length] = 0;
        }
        return token.text;
    }
    std::int32_t length = WideToUtf8String(token.text, kDottedNameSize - 1, token.wideText, token.wideLength);
    token.text[length > 0 ? length : 0] = 0;
    return token.text;
}

int ScanNamespaceName(char* buffer, int bufferSize, int wildcard) {
    // A "*" after a dot is never part of a unit name.
    wildcard = 0;
    (void)wildcard;
    if (token.code != tIdent || decLevel != 0) InternalError("D", decLevel != 0 ? kDNameLevel : kDNameNotIdent);
    std::int32_t length = static_cast<std::int32_t>(std::strlen(token.text));
    if (length >= bufferSize) InternalError("D", kDNameTooLong);
    std::memcpy(buffer, token.text, static_cast<std::size_t>(length) + 1);
    Scan();
    while (token.code == tDot) {
        Scan();
        if (token.code != tIdent) {
            if (token.code == tTamblorPoint && length + 1 < bufferSize) {
                buffer[length++] = '.';
                buffer[length] = 0;
                ReportNamespacePrefix(buffer);
            }
            Expected(tIdent);
            break;
        }
        std::int32_t part = static_cast<std::int32_t>(std::strlen(token.text));
        if (length + 1 + part + 1 > bufferSize) InternalError("D", kDNameTooLong);
        buffer[length++] = '.';
        std::memcpy(buffer + length, token.text, static_cast<std::size_t>(part) + 1);
        length += part;
        Scan();
    }
    return 0;
}

void UsesClause(int form) {
    std::int32_t mark = HZSize(heapZone);
    auto* name = static_cast<char*>(HZAlloc(heapZone, kDottedNameSize));
    name[0] = 0;
    for (;;) {
        if (!AtUsesClauseName()) break;
        if (form == kUsesRequires) {
            char* start = token.start;
            Token nameToken = token;
            ScanNamespaceName(name, kDottedNameSize, 0);
            if (Services().usePackage) Services().usePackage(name);
            if (Services().makeDllSym) Services().makeDllSym(name);
            if (!unitZone) break;
            // The package may have been built with this scanner: read the name once more.
            token = nameToken;
            scannerState.cur = start;
            Scan();
            ScanNamespaceName(name, kDottedNameSize, 0);
        } else {
            Token nameToken = token;
            ++scannerState.breakNesting;
            ScanNamespaceName(name, kDottedNameSize, 0);
            --scannerState.breakNesting;
            char* after = scannerState.cur;
            auto afterName = std::make_unique<Token>(token);
            // Messages of the use point at the name.
            token = nameToken;
            Symbol* unitSym = UseUnit1(name);
            if (!unitSym || !unitZone) break;
            if (form == kUsesContains && (UnitOfUnitSym(unitSym)->flags & kUnitInPackage) &&
                Services().multiPackageUnitError)
                Services().multiPackageUnitError(unitSym);
            if (IsPackageUnitSymbol(unitSym)) Error(kMsgPackageUnitInUses, name);
            if (Services().setDisassemblyStream) Services().setDisassemblyStream();
            token = *afterName;
            scannerState.cur = after;
            // The raised nesting made a line end look like the end of the file.
            if (token.code == tEndOfFile) Scan();
        }
        if (!NextUsesClauseName(name, form)) break;
    }
    UICompProgress();
    HZShrink(heapZone, mark);
}

void ReadUsesInFileName(const char* name) {
    if (token.code != tIn) return;
    Scan();
    if (token.code == tString || token.code == tWideString) {
        const char* file = UsesInFileName();
        if (Services().setUnitFileName) Services().setUnitFileName(name, file);
    } else {
        Expected(tString);
    }
    Scan();
}

bool NextMainUsesName() {
    if (token.code == tComma) {
        Scan();
        return true;
    }
    if (token.code == tSemicolon) return false;
    SkipTo(cComma | cSemicolon, 0);
    if (token.code != tComma) return false;
    Scan();
    return true;
}

void MainUsesClause(int form) {
    std::int32_t mark = HZSize(heapZone);
    Symbol* entries = nullptr;
    Symbol** tail = &entries;
    Symbol* insightEntry = nullptr;
    char name[kDottedNameSize];
    for (;;) {
        if (!AtUsesClauseName()) break;
        std::int32_t line = scannerState.line;
        ScanNamespaceName(name, kDottedNameSize, 0);
        Symbol* entry = NewMainUsesEntry(name, line);
        *tail = entry;
        tail = &entry->next;
        if (token.code == tTamblorPoint) {
            insightEntry = entry;
            Scan();
        }
        ReadUsesInFileName(name);
        if (!NextMainUsesName()) break;
    }

    Symbol* insightSym = nullptr;
    int insightCount = 0;
    for (Symbol* entry = entries; entry; entry = entry->next) {
        Symbol* unitSym = UseUnit1(entry->name);
        // Nothing to use means the compile was abandoned while loading the unit.
        if (!unitSym || !unitZone) break;
        if (IsPackageUnitSymbol(unitSym)) {
            Error(kMsgPackageUnitInUses, entry->name);
        } else {
            if (form == kMainUsesContains && (UnitOfUnitSym(unitSym)->flags & kUnitInPackage) &&
                Services().multiPackageUnitError)
                Services().multiPackageUnitError(unitSym);
            if (compOptions.switches['Y' - 'A'] && Services().genDefEntryAt)
                Services().genDefEntryAt(unitSym, static_cast<std::int32_t>(entry->value));
            if (entry == insightEntry) {
                insightSym = unitSym;
                ++insightCount;
            }
        }
        UICompProgress();
    }
    UICompProgress();
    if (insightEntry && Services().tamblorSymbol) Services().tamblorSymbol(insightCount == 1 ? insightSym : nullptr);
    if (unitZone) HZShrink(heapZone, mark);
}

void LoadSystemInSymtab(Symbol* unitSym) {
    bool isSystem = SameUnitName(unitSym->name, kSystemName);
    bool isSysInit = SameUnitName(unitSym->name, kSysInitName);
    compilingSystem = isSystem;
    if (!isSystem) {
        Symbol* sys = UseUnit1(kSystemName);
        if (!sys) Fatal(kMsgUnitNotFound, kSystemName, kUnitFileExtension);
        symtabState.systemUnitSym = sys;
        systemUnit = UnitOfUnitSym(sys);
        struct Name {
            const char* text;
            TypeRecord** type;
            Symbol** sym;
        };
        for (Name n : {Name{"Char", &systemChar, nullptr},
                       {"WideChar", &systemWChar, nullptr},
                       {"AnsiChar", &systemAChar, nullptr},
                       {"TDateTime", nullptr, &systemTDateTime},
                       {"TGUID", nullptr, &systemTGUID},
                       {"TVarRec", nullptr, &systemTVarRec}}) {
            Symbol* s = FindFundamentalTypeSymInSystem(HashName(n.text), n.text);
            if (n.type) *n.type = s->type;
            if (n.sym) *n.sym = s;
        }
    } else {
        if (Services().enterStdNames) Services().enterStdNames();
        if (Services().initStdProc) Services().initStdProc();
    }
    if (!isSystem && !isSysInit) {
        if (Symbol* sysInit = UseUnit1(kSysInitName)) {
            symtabState.sysinitUnitSym = sysInit;
            sysinitUnit = UnitOfUnitSym(sysInit);
        }
    }
}

Symbol* FindFundamentalTypeSymInSystem(std::uint8_t hash, const char* name) {
    Symbol* s = systemUnit ? LookupInUnitScope(systemUnit, hash, name) : nullptr;
    if (!s) Fatal(kMsgUnitMissingName, kSystemName, name);
    return s;
}

int IsSystemUnit(const char* name) { return SameUnitName(name, kSystemName) || SameUnitName(name, kSysInitName); }

int IsSymFromSysInit(Symbol* sym) {
    UnitRecord* unit = SysInitUnitRecord();
    return LookupInUnitScope(unit, sym->hash, sym->name) == sym ? 1 : 0;
}

int ImplicitlyUseVariants(UnitRecord* unit) {
    if (unit->unitSym && SameUnitName(unit->unitSym->name, kVariantsName)) return 1;
    unit->flags |= kUnitVisited;
    for (Symbol* unitSym = unit->unitSyms; unitSym; unitSym = unitSym->next) {
        if (IsSystemUnit(unitSym->name) && ImportsVariantType(unitSym)) {
            if (Services().implicitlyUnitUse) Services().implicitlyUnitUse(kVariantsName, unit);
            return 1;
        }
        UnitRecord* usedUnit = UnitOfUnitSym(unitSym);
        if (!usedUnit) {
            usedUnit = lookupServices.unitFind ? lookupServices.unitFind(unitSym->name) : nullptr;
            if (!usedUnit) InternalError("D", kDVariantsUnitMissing);
            unitSym->value = reinterpret_cast<std::uintptr_t>(usedUnit);
        }
        bool currentTarget = !Services().isCurrentTargetUnit || Services().isCurrentTargetUnit(usedUnit);
        if (currentTarget && !(usedUnit->flags & kUnitVisited) && ImplicitlyUseVariants(usedUnit)) return 1;
    }
    return 0;
}

void UseSysCode(int) {}
