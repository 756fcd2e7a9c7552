// The x86 whole-program benchmark: a generated program of routines with assignments, arithmetic,
// if, while, repeat, for, case, calls, records and arrays is compiled by the x86 library through
// its compile job (the command line parsed, the units compiled by the driver, the link writing a
// PE32 image), System and SysInit loaded from their unit files, and the same source by the
// reference compiler `fpc -Mobjfpc` in the same run; prints the lines per second of each, in
// elapsed and processor time, their ratio and the peak resident set of each process.
// Not a test (nothing here asserts a time): run by hand, e.g. compiler_x86_program_bench 100000;
// --ours-only skips the reference compiler (for a profile of our compile alone); --source FILE
// compiles that program instead of the generated one.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#if defined(__linux__)
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

#include "code_gen_hooks.h"
#include "compile_jobs.h"
#include "host_callbacks.h"
#include "in_memory_compiler.h"
#include "process_memory.h"
#include "program_source.h"
#include "runtime_helpers_fixture.h"

namespace {

int messageCount = 0;

UIHostHandle QX_HOSTCALL PrintMessage(std::uint8_t, std::int32_t, const char* fileName, std::int32_t line, std::int32_t,
                                      std::int32_t, const char* text, UIHostHandle) {
    if (++messageCount <= 10) std::fprintf(stderr, "%s(%d): %s\n", fileName ? fileName : "", line, text);
    return nullptr;
}

// The benchmark's System: the types the compiler looks up in every System, the run-time helpers
// the generated code calls (empty: the image is linked, not run) and the stand-ins the stubs jump to.
const std::string kProgramSystemSource =
    "unit System; interface type TObject = class end; IInterface = interface end; "
    "TDateTime = type Double; TGUID = record D1: Cardinal; D2, D3: Word; D4: array[0..7] of Byte; end; "
    "TVarRec = record end; var IsConsole: Boolean; _AbstractError, _InitPkg: Byte; " QX_TEST_HELPER_DECLARATIONS
    "procedure _BoundErr; procedure _IntOver; "
    "implementation " QX_TEST_HELPER_BODIES "procedure _BoundErr; begin end; procedure _IntOver; begin end; end.";
// The SysInit variables every image's link asks for and the helpers package entries jump to.
constexpr char kProgramSysInitSource[] =
    "unit SysInit; interface var TlsIndex, PtrToNil: Byte; _PackageLoad, _PackageUnload, _DelayLoadHelper2: Byte; "
    "implementation end.";

struct Measure {
    bool ok = false;
    double seconds = 0;
    double cpuSeconds = 0;
    std::int64_t peakBytes = -1;    // the process's peak resident set during the compile
    std::int64_t countedLines = 0;  // the compiler's own count
};

std::uint32_t Le32(const std::string& bytes, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<std::uint8_t>(bytes[at + i]);
    return v;
}

// Whether the bytes are a PE32 image for the i386.
bool IsPe32Image(const std::string& bytes) {
    if (bytes.size() < 0x40 || bytes.compare(0, 2, "MZ") != 0) return false;
    std::uint32_t pe = Le32(bytes, 0x3C);
    if (pe + 26 > bytes.size() || bytes.compare(pe, 4, std::string("PE\0\0", 4)) != 0) return false;
    std::uint32_t machine = Le32(bytes, pe + 4) & 0xFFFF;
    std::uint32_t magic = Le32(bytes, pe + 24) & 0xFFFF;
    return machine == 0x14C && magic == 0x10B;
}

// System and SysInit compiled from their sources and kept as unit files; their sources then go,
// so that every later job loads them.
bool PrecompileRuntimeUnits() {
    AddInMemorySource("SysInit", kProgramSysInitSource);
    AddInMemorySource("Boot", "unit Boot; interface implementation end.");
    KeepInMemoryWrittenFiles(true);
    bool ok = CompileInMemory("Boot") != nullptr && messageCount == 0;
    ReleaseInMemoryUnits();
    RemoveInMemoryFile("Boot.pas");
    RemoveInMemoryFile("Boot.xqu");
    RemoveInMemoryFile("System.pas");
    RemoveInMemoryFile("SysInit.pas");
    ok = ok && InMemoryFileBytes("System.xqu") && InMemoryFileBytes("SysInit.xqu");
    if (!ok) std::fprintf(stderr, "System and SysInit did not compile\n");
    return ok;
}

// One compile job of the program through the library, linked to Speed.exe.
Measure CompileOurs(const std::string& source, std::size_t* imageBytes) {
    Measure m;
    AddInMemorySource("Speed", source);
    RemoveInMemoryFile("Speed.exe");
    int messagesBefore = messageCount;
    CompileResult result{};
    std::int64_t residentBefore = RestartPeakResidentSet();
    std::clock_t cpuStart = std::clock();
    auto start = std::chrono::steady_clock::now();
    CompilerCompileCmdLine("-$M16384,1048576", "Speed.pas", &result, 1);
    auto stop = std::chrono::steady_clock::now();
    std::clock_t cpuStop = std::clock();
    m.peakBytes = residentBefore < 0 ? -1 : StatusBytes("VmHWM");
    m.seconds = std::chrono::duration<double>(stop - start).count();
    m.cpuSeconds = static_cast<double>(cpuStop - cpuStart) / CLOCKS_PER_SEC;
    m.countedLines = result.totalLines;
    const std::string* image = result.outputFileName[0] ? InMemoryFileBytes(result.outputFileName) : nullptr;
    *imageBytes = image ? image->size() : 0;
    m.ok = messageCount == messagesBefore && image && IsPe32Image(*image);
    if (!m.ok)
        std::fprintf(stderr, "our compile failed: %d messages, output \"%s\"%s\n", messageCount - messagesBefore,
                     result.outputFileName, image && !IsPe32Image(*image) ? ", not a PE32 image" : "");
    RemoveInMemoryFile("Speed.exe");
    return m;
}

// The reference compiler on the same source in a directory of its own: its time, processor time
// and peak resident set (from the child's resource use), and the lines it says it compiled.
Measure CompileReference(const std::string& source) {
    Measure m;
#if defined(__linux__)
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("x86_program_bench_" + std::to_string(getpid()));
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    std::filesystem::create_directories(dir);
    const std::string file = (dir / "Speed.pas").string();
    const std::string log = (dir / "fpc.log").string();
    {
        std::ofstream out(file, std::ios::binary);
        out << source;
    }
    const std::string outputDir = "-FE" + dir.string();
    const char* argv[] = {"fpc", "-Mobjfpc", outputDir.c_str(), file.c_str(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t child = 0;
    auto start = std::chrono::steady_clock::now();
    int spawned = posix_spawnp(&child, "fpc", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage{};
    if (spawned == 0 && wait4(child, &status, 0, &usage) == child) {
        m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        m.cpuSeconds =
            usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
        m.peakBytes = static_cast<std::int64_t>(usage.ru_maxrss) * 1024;
        m.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    // "N lines compiled, T sec"
    const std::string said = text.str();
    std::size_t at = said.find(" lines compiled");
    if (at != std::string::npos) {
        std::size_t begin = said.rfind('\n', at);
        m.countedLines = std::atoll(said.c_str() + (begin == std::string::npos ? 0 : begin + 1));
    }
    if (!m.ok)
        std::fprintf(stderr, "fpc failed (%s): %s\n", spawned == 0 ? "its exit status" : "not started",
                     said.substr(0, 2000).c_str());
    std::filesystem::remove_all(dir, ignored);
#else
    (void)source;
    std::fprintf(stderr, "the reference compiler is run on Linux only\n");
#endif
    return m;
}

void Print(const char* who, const Measure& m, int lines) {
    std::printf(
        "  %-4s %.3f s, %.0f lines per second (processor %.3f s, %.0f lines per second), peak resident set "
        "%.1f MB",
        who, m.seconds, lines / m.seconds, m.cpuSeconds, lines / m.cpuSeconds,
        m.peakBytes < 0 ? 0.0 : static_cast<double>(m.peakBytes) / (1024 * 1024));
    std::printf(", its own line count %lld\n", static_cast<long long>(m.countedLines));
}

}  // namespace

int main(int argc, char** argv) {
    int wanted = 100000;
    bool oursOnly = false;
    const char* sourceFile = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--ours-only") == 0)
            oursOnly = true;
        else if (std::strcmp(argv[i], "--source") == 0 && i + 1 < argc)
            sourceFile = argv[++i];
        else
            wanted = std::atoi(argv[i]);
    }
    int lines = 0;
    std::string source = ProgramBenchSource(wanted, &lines);
    if (sourceFile) {
        std::ifstream in(sourceFile, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        source = text.str();
        lines = 0;
        for (char c : source) lines += c == '\n';
    }
    std::printf("program: lines %d, source bytes %zu\n", lines, source.size());

    StartInMemoryCompiler(PrintMessage, kProgramSystemSource.c_str());
    // The code generator, as the library's start makes it ready.
    InitCodeGen();
    if (!PrecompileRuntimeUnits()) return 1;
    std::size_t imageBytes = 0;
    Measure ours = CompileOurs(source, &imageBytes);
    if (!ours.ok) return 1;
    std::printf("  image %zu bytes\n", imageBytes);
    Print("ours", ours, lines);
    ClearInMemorySources();
    if (oursOnly) return 0;
    Measure reference = CompileReference(source);
    if (!reference.ok) return 1;
    Print("fpc", reference, lines);
    std::printf("ours against fpc: %.2f times its rate (processor time %.2f times)\n", reference.seconds / ours.seconds,
                reference.cpuSeconds / ours.cpuSeconds);
    return 0;
}
