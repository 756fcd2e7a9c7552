// Declaration speed benchmark: a generated unit of declarations (types, constants, variables and
// routines with empty bodies) is scanned and declared; prints lines per second on one core and
// the compiler's memory per line. Not a test: run by hand, e.g. compiler_declaration_bench 200000.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "block_services.h"
#include "code_insight.h"
#include "compiler_state.h"
#include "declaration_blocks.h"
#include "diagnostics.h"
#include "directive_words.h"
#include "host_callbacks.h"
#include "include_files.h"
#include "lookup_services.h"
#include "memory.h"
#include "name_hash.h"
#include "scanner.h"
#include "scanner_services.h"
#include "section_services.h"
#include "source_reader.h"
#include "symbol.h"
#include "symbol_table.h"
#include "type_records.h"
#include "unit.h"
#include "unit_symbols.h"

namespace {

UnitRecord* systemRecord = nullptr;
int messageCount = 0;

void PrintMessage(std::uint8_t, std::int32_t, const char*, std::int32_t line, std::int32_t, std::int32_t,
                  const char* text) {
    if (++messageCount <= 10) std::fprintf(stderr, "line %d: %s\n", line, text);
}

UIHostHandle PrintMultiLine(UIHostHandle, std::uint8_t kind, std::int32_t number, const char* fileName,
                            std::int32_t line, std::int32_t startCol, std::int32_t endCol, const char* text) {
    PrintMessage(kind, number, fileName, line, startCol, endCol, text);
    return nullptr;
}

int NoProgress(int, const char*, std::int32_t) { return 0; }

const HostCallbacks host{PrintMultiLine, PrintMessage, NoProgress};

UnitRecord* FindUnit(const char* name) { return systemRecord && NameCmp(name, "System") == 0 ? systemRecord : nullptr; }

UnitRecord* OpenUnit(const char* name) {
    UnitRecord* unit = NewUnit(name);
    unit->state = 8;
    StartSymtab(unit);
    unit->unitSym = NewSymbol(kSymUnit, nullptr, name);
    return unit;
}

void DeclareType(const char* name, TypeRecord* type) {
    std::uint8_t hash = HashName(name);
    Symbol* s = SymEnterHash(hash, name, &symtabState.curUnit->symTab[hash], 0);
    s->kind = kSymType;
    s->flags = kSymFlagInterface;
    s->type = type;
    if (!type->typeSym) type->typeSym = s;
}

// System with the types the generated declarations use.
void MakeSystem() {
    systemRecord = OpenUnit("System");
    systemUnit = systemRecord;
    struct Std {
        const char* name;
        int slot;
    };
    for (Std s : {Std{"Boolean", kStdBoolean},
                  {"AnsiChar", kStdAnsiChar},
                  {"WideChar", kStdWideChar},
                  {"Char", kStdWideChar},
                  {"Byte", kStdByte},
                  {"Word", kStdWord},
                  {"Integer", kStdInteger},
                  {"Cardinal", kStdCardinal},
                  {"Int64", kStdInt64},
                  {"Pointer", kStdPointer}})
        DeclareType(s.name, StdType(s.slot));
    DeclareType("Double", NewRealType(kRealDouble, 8, 0));
    TypeRecord* unicode = NewUnicodeStringType();
    DeclareType("UnicodeString", unicode);
    DeclareType("String", unicode);
    DeclareType("AnsiString", NewAnsiStringType());
}

// One group of declarations, 20 lines; "@" stands for the group's number.
constexpr char kGroup[] =
    "type\n"
    "  TEnum@ = (ea@, eb@, ec@);\n"
    "  TSub@ = 0..@;\n"
    "  TArr@ = array[0..15] of TSub@;\n"
    "  PArr@ = ^TArr@;\n"
    "  TSet@ = set of TEnum@;\n"
    "  TProc@ = procedure(A: Integer; const S: string);\n"
    "const\n"
    "  C@ = @ * 2 + 1;\n"
    "  S@ = 'text @';\n"
    "  T@: Integer = @;\n"
    "var\n"
    "  V@: TArr@;\n"
    "  W@, X@: Integer;\n"
    "procedure P@(A: TSub@; var B: TArr@);\n"
    "begin\n"
    "end;\n"
    "function F@(const S: string; P: PArr@): Integer;\n"
    "begin\n"
    "end;\n";

void AppendGroup(std::string& out, int n) {
    std::string number = std::to_string(n);
    for (const char* p = kGroup; *p; ++p) {
        if (*p == '@')
            out += number;
        else
            out += *p;
    }
}
constexpr int kGroupLines = 20;

std::int64_t ZoneBytes(const HZDesc* z) { return z ? HZSize(z) : 0; }

std::int64_t TrackedHeapBytes() {
    std::int64_t total = 0;
    for (const MemBlockHeader* b = memRoot.next; b && b != &memRoot; b = b->next) total += b->size;
    return total;
}

struct Result {
    double seconds;
    std::int64_t unitBytes;
    std::int64_t heapBytes;
    int trap;
};

// Declares the source as the implementation part of a new unit using System, then frees the unit.
Result Compile(char* text) {
    UnitRecord* unit = OpenUnit("Bench");
    Symbol* uses = GetUnitSym(systemRecord, nullptr);  // uses System
    uses->flags &= static_cast<std::uint8_t>(~kSymFlagHidden);
    symtabState.systemUnitSym = uses;
    symtabState.unitScope->owner = unit->unitSym;
    std::int64_t unitBefore = ZoneBytes(unitZone) + ZoneBytes(utmpZone);
    std::int64_t heapBefore = ZoneBytes(heapZone) + TrackedHeapBytes();
    auto start = std::chrono::steady_clock::now();
    int trap = UnwindProtect(
        [](void* source) {
            OpenString(static_cast<const char*>(source));
            Scan();
            Block(symtabState.curUnit->unitSym, symtabState.curUnit, 0, 0);
            return 0;
        },
        text);
    auto stop = std::chrono::steady_clock::now();
    Result r{std::chrono::duration<double>(stop - start).count(),
             ZoneBytes(unitZone) + ZoneBytes(utmpZone) - unitBefore,
             ZoneBytes(heapZone) + TrackedHeapBytes() - heapBefore, trap};
    ScannerCleanup();
    UnitFree(unit);
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    int lines = argc > 1 ? std::atoi(argv[1]) : 200000;
    if (lines < kGroupLines) lines = kGroupLines;

    ResetCompilerState();
    InstallHostCallbacks(&host);
    InitSymtab();
    msgSourceHooks.translateLine = [](std::int32_t, std::int32_t*, char*) { return 0; };
    lookupServices.unitFind = FindUnit;
    lookupServices.unitUse = [](const char* name, UnitRecord*) { return FindUnit(name); };
    lookupServices.qualifiedUnitUse = [](const char* name, UnitRecord*) { return FindUnit(name); };
    InitDecl();
    MakeSystem();
    ResetCodeInsight();
    scannerState = {};
    token = {};
    InitScanner();

    std::string source;
    int groups = lines / kGroupLines;
    source.reserve(static_cast<std::size_t>(groups) * 700 + 16);
    for (int i = 0; i < groups; ++i) AppendGroup(source, i);
    source += "end.\n";
    lines = groups * kGroupLines + 1;
    std::printf("lines            %d\n", lines);
    std::printf("source bytes     %zu\n", source.size());

    // The first compile takes fresh memory from the system; the second reuses the blocks the
    // first gave back, as a compiler that lives in the IDE's process does.
    int failed = 0;
    for (const char* run : {"first", "second"}) {
        Result r = Compile(source.data());
        failed |= r.trap != 0 || messageCount != 0;
        std::printf("%-6s compile: %.3f s, %.0f lines per second, %.1f bytes per line (unit zones %.1f, heap %.1f)%s\n",
                    run, r.seconds, lines / r.seconds, static_cast<double>(r.unitBytes + r.heapBytes) / lines,
                    static_cast<double>(r.unitBytes) / lines, static_cast<double>(r.heapBytes) / lines,
                    failed ? " with messages" : "");
    }
    DoneScanner();
    return failed;
}
