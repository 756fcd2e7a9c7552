// Declaration and statement speed benchmark: a generated unit of declarations (types, constants,
// variables and routine headings in the interface, their empty bodies in the implementation) and
// a generated unit of about as many lines whose routine bodies hold statements are compiled by the
// compile engine after a small System unit; prints for each lines per second on one core and the
// compiler's memory per line, for a first and a second compile in the same process, and the
// statement unit's rate against the declaration unit's. Memory per line is the compiler's zones
// and tracked heap at the end of the compile, and the process's peak resident set growth over the
// compile (Linux only), which also holds what was freed before the end and the allocator's waste.
// Not a test: run by hand, e.g. compiler_declaration_bench 200000.
// A long list of one kind instead shows whether entering its items grows linearly:
// compiler_declaration_bench --list locals|parameters|overloads COUNT (a routine with COUNT local
// variables, a routine with COUNT parameters and a body, COUNT overloads of a unit-level routine).

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#if defined(__linux__)
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "declaration_source.h"
#include "diagnostics.h"
#include "statement_source.h"
#include "host_callbacks.h"
#include "in_memory_compiler.h"
#include "process_memory.h"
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
    std::int64_t peakGrowth;  // -1: not measured
    bool failed;
};

// Compiles the generated unit (System is already loaded), measures it, then frees every unit.
Result CompileBench() {
    std::int64_t heapBefore = ZoneBytes(heapZone) + TrackedHeapBytes();
    int messagesBefore = messageCount;
    std::int64_t residentBefore = RestartPeakResidentSet();
    std::clock_t cpuStart = std::clock();
    auto start = std::chrono::steady_clock::now();
    UnitRecord* unit = CompileInMemory("Bench");
    auto stop = std::chrono::steady_clock::now();
    std::clock_t cpuStop = std::clock();
    std::int64_t peak = residentBefore < 0 ? -1 : StatusBytes("VmHWM");
    Result r{std::chrono::duration<double>(stop - start).count(),
             static_cast<double>(cpuStop - cpuStart) / CLOCKS_PER_SEC,
             0,
             ZoneBytes(heapZone) + TrackedHeapBytes() - heapBefore,
             peak < 0 ? -1 : peak - residentBefore,
             !unit || messageCount != messagesBefore};
    if (unit) r.unitBytes = ZoneBytes(unit->zone) + ZoneBytes(unit->tmpZone);
    ReleaseInMemoryUnits();
    return r;
}

// Lines per second in processor time of the first and the second compile; zero when a compile
// failed or reported anything.
struct Rates {
    double first = 0;
    double second = 0;
};

// Compiles the given unit twice and prints both.
Rates MeasureUnit(const char* title, const std::string& source, int lines) {
    std::printf("%s: lines %d, source bytes %zu\n", title, lines, source.size());
    AddInMemorySource("Bench", source);
    // The first compile takes fresh memory from the system; the second reuses the blocks the
    // first gave back, as a compiler that lives in the IDE's process does. System and SysInit
    // are compiled before the clock starts.
    Rates rates;
    bool failed = false;
    for (const char* run : {"first", "second"}) {
        if (!CompileInMemory("SysInit") || !UnitFindByAlias("System")) {
            std::fprintf(stderr, "System did not compile\n");
            return Rates();
        }
        int messagesBefore = messageCount;
        Result r = CompileBench();
        failed |= r.failed;
        double rate = lines / r.cpuSeconds;
        if (rates.first == 0)
            rates.first = rate;
        else
            rates.second = rate;
        std::printf(
            "  %-6s compile: %.3f s, %.0f lines per second (processor %.3f s, %.0f lines per second), %.1f "
            "bytes per line (unit zones %.1f, heap %.1f)",
            run, r.seconds, lines / r.seconds, r.cpuSeconds, lines / r.cpuSeconds,
            static_cast<double>(r.unitBytes + r.heapBytes) / lines, static_cast<double>(r.unitBytes) / lines,
            static_cast<double>(r.heapBytes) / lines);
        if (r.peakGrowth >= 0)
            std::printf(", peak resident growth %.1f bytes per line", static_cast<double>(r.peakGrowth) / lines);
        if (r.failed) std::printf(" with %d messages", messageCount - messagesBefore);
        std::printf("\n");
    }
    return failed ? Rates() : rates;
}

// MeasureUnit in a process of its own where there are processes to fork, so that the memory one
// unit's compiles took and gave back does not hide what the next one takes.
Rates MeasureUnitAlone(const char* title, const std::string& source, int lines) {
#if defined(__linux__)
    int channel[2];
    if (pipe(channel) == 0) {
        std::fflush(stdout);
        pid_t child = fork();
        if (child == 0) {
            close(channel[0]);
            StartInMemoryCompiler(PrintMessage, kBenchSystemSource);
            Rates rates = MeasureUnit(title, source, lines);
            std::fflush(stdout);
            bool sent = write(channel[1], &rates, sizeof rates) == static_cast<ssize_t>(sizeof rates);
            _exit(sent ? 0 : 1);
        }
        close(channel[1]);
        Rates rates;
        if (child < 0 || read(channel[0], &rates, sizeof rates) != static_cast<ssize_t>(sizeof rates)) rates = Rates();
        close(channel[0]);
        if (child > 0) waitpid(child, nullptr, 0);
        return rates;
    }
#endif
    StartInMemoryCompiler(PrintMessage, kBenchSystemSource);
    return MeasureUnit(title, source, lines);
}

}  // namespace

int main(int argc, char** argv) {
    int lines = 0;
    if (argc > 1 && std::string(argv[1]) == "--list") {
        std::string source = argc > 3 ? ListSource(argv[2], std::atoi(argv[3])) : std::string();
        if (source.empty()) {
            std::fprintf(stderr, "usage: compiler_declaration_bench --list locals|parameters|overloads COUNT\n");
            return 2;
        }
        for (char c : source) lines += c == '\n';
        StartInMemoryCompiler(PrintMessage, kBenchSystemSource);
        bool failed = MeasureUnit("list", source, lines).first == 0;
        ClearInMemorySources();
        return failed;
    }
    int wanted = argc > 1 ? std::atoi(argv[1]) : 200000;
    std::string declarations = DeclarationBenchSource(wanted, &lines);
    Rates declarationRates = MeasureUnitAlone("declarations", declarations, lines);
    declarations = std::string();
    std::string statements = StatementBenchSource(wanted, &lines);
    Rates statementRates = MeasureUnitAlone("statements", statements, lines);
    ClearInMemorySources();
    if (declarationRates.first == 0 || statementRates.first == 0) return 1;
    std::printf("statements against declarations in processor time: first compiles %.2f, second compiles %.2f\n",
                statementRates.first / declarationRates.first, statementRates.second / declarationRates.second);
    return 0;
}
