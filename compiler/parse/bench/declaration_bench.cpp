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

UnitRecord* FindUnit(const char* name) {
    return systemRecord && NameCmp(name, "System") == 0 ? systemRecord : nullptr;
}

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
    UnitRecord* main = OpenUnit("Bench");
    GetUnitSym(systemRecord, nullptr)->flags &= static_cast<std::uint8_t>(~kSymFlagHidden);
    symtabState.systemUnitSym = GetUnitSym(systemRecord, nullptr);
    symtabState.unitScope->owner = main->unitSym;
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

    std::int64_t unitBefore = ZoneBytes(unitZone) + ZoneBytes(utmpZone);
    std::int64_t heapBefore = ZoneBytes(heapZone) + TrackedHeapBytes();
    auto start = std::chrono::steady_clock::now();
    int trap = UnwindProtect(
        [](void* text) {
            OpenString(static_cast<const char*>(text));
            Scan();
            Block(symtabState.curUnit->unitSym, symtabState.curUnit, 0, 0);
            return 0;
        },
        source.data());
    auto stop = std::chrono::steady_clock::now();
    std::int64_t unitBytes = ZoneBytes(unitZone) + ZoneBytes(utmpZone) - unitBefore;
    std::int64_t heapBytes = ZoneBytes(heapZone) + TrackedHeapBytes() - heapBefore;

    double seconds = std::chrono::duration<double>(stop - start).count();
    std::printf("lines            %d\n", lines);
    std::printf("source bytes     %zu\n", source.size());
    std::printf("messages         %d (errors %d, trap %d)\n", messageCount, errCnt, trap);
    std::printf("time             %.3f s\n", seconds);
    std::printf("lines per second %.0f\n", lines / seconds);
    std::printf("unit zones       %lld bytes (%.1f per line)\n", static_cast<long long>(unitBytes),
                static_cast<double>(unitBytes) / lines);
    std::printf("heap             %lld bytes (%.1f per line)\n", static_cast<long long>(heapBytes),
                static_cast<double>(heapBytes) / lines);
    std::printf("memory per line  %.1f bytes\n", static_cast<double>(unitBytes + heapBytes) / lines);
    ScannerCleanup();
    DoneScanner();
    return messageCount == 0 && trap == 0 ? 0 : 1;
}
