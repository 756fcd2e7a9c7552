// Declaration speed benchmark: a generated unit of declarations (types, constants, variables and
// routine headings in the interface, their empty bodies in the implementation) is compiled by the
// compile driver after a small System unit; prints lines per second on one core and the
// compiler's memory per line, for a first and a second compile in the same process.
// Not a test: run by hand, e.g. compiler_declaration_bench 200000.
// A long list of one kind instead shows whether entering its items grows linearly:
// compiler_declaration_bench --list locals|parameters|overloads COUNT (a routine with COUNT local
// variables, a routine with COUNT parameters and a body, COUNT overloads of a unit-level routine).

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "compile_driver.h"
#include "diagnostics.h"
#include "host_callbacks.h"
#include "in_memory_compiler.h"
#include "memory.h"
#include "unit.h"

namespace {

int messageCount = 0;

UIHostHandle QX_HOSTCALL PrintMessage(std::uint8_t, std::int32_t, const char* fileName, std::int32_t line, std::int32_t,
                                      std::int32_t, const char* text, UIHostHandle) {
    if (++messageCount <= 10) std::fprintf(stderr, "%s(%d): %s\n", fileName ? fileName : "", line, text);
    return nullptr;
}

// The types the compiler looks up in every System beyond the ones it enters itself.
constexpr char kSystemSource[] =
    "unit System;\n"
    "interface\n"
    "type\n"
    "  TDateTime = type Double;\n"
    "  TGUID = record D1: Cardinal; D2, D3: Word; D4: array[0..7] of Byte; end;\n"
    "  TVarRec = record end;\n"
    "implementation\n"
    "end.\n";

// One group of interface declarations, 16 lines; "@" stands for the group's number.
constexpr char kInterfaceGroup[] =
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
    "function F@(const S: string; P: PArr@): Integer;\n";
constexpr int kInterfaceGroupLines = 16;

// The bodies of the group's routines, 6 lines.
constexpr char kImplementationGroup[] =
    "procedure P@(A: TSub@; var B: TArr@);\n"
    "begin\n"
    "end;\n"
    "function F@(const S: string; P: PArr@): Integer;\n"
    "begin\n"
    "end;\n";
constexpr int kImplementationGroupLines = 6;

void AppendGroup(std::string& out, const char* group, int n) {
    std::string number = std::to_string(n);
    for (const char* p = group; *p; ++p) {
        if (*p == '@')
            out += number;
        else
            out += *p;
    }
}

// One declaration list of the named kind; empty for an unknown kind.
std::string ListSource(const std::string& kind, int count) {
    std::string out = "unit Bench;\ninterface\n";
    auto each = [&](const char* item) {
        for (int i = 0; i < count; ++i) AppendGroup(out, item, i);
    };
    if (kind == "locals") {
        out += "implementation\nprocedure P;\nvar\n";
        each("  L@: Integer;\n");
        out += "begin\nend;\n";
    } else if (kind == "parameters") {
        out += "procedure P(";
        each("A@: Integer; ");
        out += "Z: Byte);\nimplementation\nprocedure P(";
        each("A@: Integer; ");
        out += "Z: Byte);\nbegin\nend;\n";
    } else if (kind == "overloads") {
        // Each overload takes a type of its own, so that their parameter lists differ; each type in
        // a section of its own, so that the time is the overloads'.
        each("type T@ = (e@);\n");
        each("procedure P(A: T@); overload;\n");
        out += "implementation\n";
        each("procedure P(A: T@);\nbegin\nend;\n");
    } else {
        return std::string();
    }
    return out + "end.\n";
}

std::int64_t ZoneBytes(const HZDesc* z) { return z ? HZSize(z) : 0; }

std::int64_t TrackedHeapBytes() {
    std::int64_t total = 0;
    for (const MemBlockHeader* b = memRoot.next; b && b != &memRoot; b = b->next) total += b->size;
    return total;
}

struct Result {
    double seconds;
    double cpuSeconds;  // the process's processor time: what a loaded machine does not inflate
    std::int64_t unitBytes;
    std::int64_t heapBytes;
    bool failed;
};

// Compiles the generated unit (System is already loaded), measures it, then frees every unit.
Result CompileBench() {
    std::int64_t heapBefore = ZoneBytes(heapZone) + TrackedHeapBytes();
    int messagesBefore = messageCount;
    std::clock_t cpuStart = std::clock();
    auto start = std::chrono::steady_clock::now();
    UnitRecord* unit = CompileSourceUnit("Bench");
    auto stop = std::chrono::steady_clock::now();
    std::clock_t cpuStop = std::clock();
    Result r{std::chrono::duration<double>(stop - start).count(),
             static_cast<double>(cpuStop - cpuStart) / CLOCKS_PER_SEC, 0,
             ZoneBytes(heapZone) + TrackedHeapBytes() - heapBefore, !unit || messageCount != messagesBefore};
    if (unit) r.unitBytes = ZoneBytes(unit->zone) + ZoneBytes(unit->tmpZone);
    ReleaseCompiledUnits();
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    std::string source;
    int lines = 0;
    if (argc > 1 && std::string(argv[1]) == "--list") {
        source = argc > 3 ? ListSource(argv[2], std::atoi(argv[3])) : std::string();
        if (source.empty()) {
            std::fprintf(stderr, "usage: compiler_declaration_bench --list locals|parameters|overloads COUNT\n");
            return 2;
        }
        for (char c : source) lines += c == '\n';
    } else {
        lines = argc > 1 ? std::atoi(argv[1]) : 200000;
        constexpr int kGroupLines = kInterfaceGroupLines + kImplementationGroupLines;
        int groups = lines / kGroupLines;
        if (groups < 1) groups = 1;

        source = "unit Bench;\ninterface\n";
        source.reserve(static_cast<std::size_t>(groups) * 900 + 64);
        for (int i = 0; i < groups; ++i) AppendGroup(source, kInterfaceGroup, i);
        source += "implementation\n";
        for (int i = 0; i < groups; ++i) AppendGroup(source, kImplementationGroup, i);
        source += "end.\n";
        lines = groups * kGroupLines + 4;
    }
    std::printf("lines            %d\n", lines);
    std::printf("source bytes     %zu\n", source.size());

    StartInMemoryCompiler(PrintMessage, kSystemSource);
    AddSourceUnit("Bench", source.c_str());

    // The first compile takes fresh memory from the system; the second reuses the blocks the
    // first gave back, as a compiler that lives in the IDE's process does. System and SysInit
    // are compiled before the clock starts.
    int failed = 0;
    for (const char* run : {"first", "second"}) {
        if (!CompileSourceUnit("SysInit") || !FindCompiledUnit("System")) {
            std::fprintf(stderr, "System did not compile\n");
            return 1;
        }
        Result r = CompileBench();
        failed |= r.failed;
        std::printf(
            "%-6s compile: %.3f s, %.0f lines per second (processor %.3f s, %.0f lines per second), %.1f "
            "bytes per line (unit zones %.1f, heap %.1f)%s\n",
            run, r.seconds, lines / r.seconds, r.cpuSeconds, lines / r.cpuSeconds,
            static_cast<double>(r.unitBytes + r.heapBytes) / lines, static_cast<double>(r.unitBytes) / lines,
            static_cast<double>(r.heapBytes) / lines, r.failed ? " with messages" : "");
    }
    ClearSourceUnits();
    return failed;
}
