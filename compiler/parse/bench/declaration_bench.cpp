// Declaration speed benchmark: a generated unit of declarations (types, constants, variables and
// routine headings in the interface, their empty bodies in the implementation) is compiled by the
// compile engine after a small System unit; prints lines per second on one core and the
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

#include "declaration_source.h"
#include "diagnostics.h"
#include "host_callbacks.h"
#include "in_memory_compiler.h"
#include "unit_list.h"
#include "memory.h"
#include "unit.h"

namespace {

int messageCount = 0;

UIHostHandle QX_HOSTCALL PrintMessage(std::uint8_t, std::int32_t, const char* fileName, std::int32_t line, std::int32_t,
                                      std::int32_t, const char* text, UIHostHandle) {
    if (++messageCount <= 10) std::fprintf(stderr, "%s(%d): %s\n", fileName ? fileName : "", line, text);
    return nullptr;
}

// One declaration list of the named kind; empty for an unknown kind.
std::string ListSource(const std::string& kind, int count) {
    std::string out = "unit Bench;\ninterface\n";
    auto each = [&](const char* item) {
        for (int i = 0; i < count; ++i) AppendDeclarationGroup(out, item, i);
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
    UnitRecord* unit = CompileInMemory("Bench");
    auto stop = std::chrono::steady_clock::now();
    std::clock_t cpuStop = std::clock();
    Result r{std::chrono::duration<double>(stop - start).count(),
             static_cast<double>(cpuStop - cpuStart) / CLOCKS_PER_SEC, 0,
             ZoneBytes(heapZone) + TrackedHeapBytes() - heapBefore, !unit || messageCount != messagesBefore};
    if (unit) r.unitBytes = ZoneBytes(unit->zone) + ZoneBytes(unit->tmpZone);
    ReleaseInMemoryUnits();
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
        source = DeclarationBenchSource(argc > 1 ? std::atoi(argv[1]) : 200000, &lines);
    }
    std::printf("lines            %d\n", lines);
    std::printf("source bytes     %zu\n", source.size());

    StartInMemoryCompiler(PrintMessage, kBenchSystemSource);
    AddInMemorySource("Bench", source);

    // The first compile takes fresh memory from the system; the second reuses the blocks the
    // first gave back, as a compiler that lives in the IDE's process does. System and SysInit
    // are compiled before the clock starts.
    int failed = 0;
    for (const char* run : {"first", "second"}) {
        if (!CompileInMemory("SysInit") || !UnitFindByAlias("System")) {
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
    ClearInMemorySources();
    return failed;
}
