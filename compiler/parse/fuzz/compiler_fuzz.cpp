// The compiler fuzzer: mutates a seed corpus of sources and compiles each mutant in a child
// process of its own, on a thread with a small stack, under a limit of processor time. A child
// that ends by a signal, ends with a sanitizer report or does not end in time is a finding: its
// source and its output are kept in the output folder. Inputs are made from the run's seed and their number
// alone, so a run is repeated exactly, also with another number of parallel children.
//
// In its unit-file mode the inputs are damaged unit files instead: each unit of the unit-file
// corpus is compiled once, and each input is a mutant of one of those files, loaded (its source
// gone) by the program that uses that unit. There an internal error is a finding too: a damaged
// unit file is a bad unit format, not a fault of the compiler.
//
//   compiler_fuzz --seeds FILE [--count N] [--seed S] [--jobs J] [--timeout SECONDS]
//                 [--stack-kb K] [--out DIR]
//   compiler_fuzz --units [--count N] [--seed S] [--jobs J] [--timeout SECONDS] [--stack-kb K] [--out DIR]
//   compiler_fuzz --replay FILE [--stack-kb K]     compiles one source in this process; for FILE.xqu
//                                                  the program FILE.pas over that unit file
//
// Exit status: 0 when every input ended with the compiler's own messages, 1 after a finding,
// 2 for a usage error.

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host_callbacks.h"
#include "in_memory_compiler.h"
#include "nesting_depth.h"
#include "source_mutations.h"
#include "unit_file_corpus.h"
#include "unit_file_mutations.h"

// A sanitizer report ends the child with this status, told apart from the compiler's own ends.
constexpr int kSanitizerExit = 86;

extern "C" const char* __asan_default_options() { return "exitcode=86:detect_leaks=0:abort_on_error=0"; }
extern "C" const char* __ubsan_default_options() { return "exitcode=86:halt_on_error=1:print_stacktrace=1"; }

namespace {

constexpr int kFuzzDefaultStackKb = static_cast<int>(kSmallestHostStack / 1024);

struct FuzzOptions {
    std::string seeds;
    bool units = false;
    std::string replay;
    std::string out = "fuzz-findings";
    long count = 300;
    std::uint64_t seed = 1;
    int jobs = 1;
    double timeout = 10;
    int stackKb = kFuzzDefaultStackKb;
};

// ---- the compile of one source ------------------------------------------------------------

bool fuzzPrintMessages = false;  // a replay shows the messages (their first 200 bytes)
bool fuzzPrintInternal = false;  // a unit-file child shows its internal errors, which are findings there
int fuzzMessageCount = 0;

constexpr char kFuzzInternalError[] = "F2084 Internal Error";

UIHostHandle QX_HOSTCALL FuzzMultiLine(std::uint8_t, std::int32_t, const char*, std::int32_t line, std::int32_t,
                                       std::int32_t, const char* text, UIHostHandle) {
    // Every message must be a terminated text; reading it all shows a missing terminator.
    volatile std::size_t length = std::strlen(text);
    (void)length;
    ++fuzzMessageCount;
    if (fuzzPrintMessages || (fuzzPrintInternal && std::strncmp(text, kFuzzInternalError, 20) == 0))
        std::printf("(%d) %.200s\n", static_cast<int>(line), text);
    return nullptr;
}

constexpr char kFuzzSystemSource[] =
    "unit System;\ninterface\ntype\n  TDateTime = type Double;\n"
    "  TGUID = record D1: Cardinal; D2, D3: Word; D4: array[0..7] of Byte; end;\n  TVarRec = record end;\n"
    "  TE = (Red, Green);\n  P = ^TE;\n  A = array[0..3] of Byte;\n  TObject = class end;\n"
    "  IInterface = interface end;\n  TClassHelperBase = class end;\n"
    "  TCustomAttribute = class(TObject) end;\nconst C = 10;\nvar V: A;\n"
    // The run-time helpers the code generator's stubs jump to (an abstract method's, a package's).
    "  _AbstractError, _InitPkg: Byte;\n"
    "implementation\nend.\n";

void StartFuzzCompiler() { StartInMemoryCompiler(FuzzMultiLine, kFuzzSystemSource); }

// A source compiled as the main unit, or (with a unit file) the program P compiled over U's file.
struct FuzzInput {
    std::string text;
    std::string unitFile;
    bool unitMode = false;
};

void* FuzzCompileOnThread(void* arg) {
    const auto* input = static_cast<const FuzzInput*>(arg);
    if (input->unitMode) {
        RemoveInMemoryFile("U.pas");
        AddInMemoryFile("U.xqu", input->unitFile);
        AddInMemorySource("P", input->text);
        CompileInMemory("P");
    } else {
        AddInMemorySource("Fuzz", input->text);
        CompileInMemory("Fuzz");
    }
    ReleaseInMemoryUnits();
    return nullptr;
}

// Compiles the input on a thread with the given stack; false when no thread.
bool FuzzCompileWithStack(const FuzzInput& input, int stackKb) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, static_cast<std::size_t>(stackKb) * 1024);
    pthread_t thread;
    bool started = pthread_create(&thread, &attr, FuzzCompileOnThread, const_cast<FuzzInput*>(&input)) == 0;
    pthread_attr_destroy(&attr);
    if (started) pthread_join(thread, nullptr);
    return started;
}

// ---- the corpus ---------------------------------------------------------------------------

bool ReadFuzzFile(const std::string& path, std::string* out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    *out = s.str();
    return true;
}

// Records of the seed file: a decimal length, a line feed, that many bytes.
bool ReadFuzzSeeds(const std::string& path, std::vector<std::string>* seeds) {
    std::string data;
    if (!ReadFuzzFile(path, &data)) return false;
    std::size_t i = 0;
    while (i < data.size()) {
        std::size_t eol = data.find('\n', i);
        if (eol == std::string::npos) return false;
        std::size_t length = std::strtoul(data.substr(i, eol - i).c_str(), nullptr, 10);
        if (eol + 1 + length > data.size()) return false;
        seeds->push_back(data.substr(eol + 1, length));
        i = eol + 1 + length;
    }
    return !seeds->empty();
}

// The unit files of the unit-file mode, as the compiler writes them: one per pair of the corpus.
std::vector<std::string> unitFileSeeds;

// Compiles every pair of the unit-file corpus from its sources and keeps U's file. A program that
// does not compile cleanly is a fault of the corpus: no seeds then. A file that does not serve its
// program undamaged is the compiler's fault, reported and left out.
bool PrepareUnitFileSeeds() {
    KeepInMemoryWrittenFiles(true);
    for (std::size_t i = 0; i < kUnitFilePairCount; ++i) {
        const UnitFilePair& pair = kUnitFilePairs[i];
        AddInMemorySource("U", pair.unit);
        AddInMemorySource("P", pair.program);
        fuzzMessageCount = 0;
        fuzzPrintMessages = true;
        bool compiled = CompileInMemory("P") != nullptr;
        fuzzPrintMessages = false;
        const std::string* image = InMemoryFileBytes("U.xqu");
        if (!compiled || fuzzMessageCount || !image) {
            std::fprintf(stderr, "compiler_fuzz: the unit-file pair '%s' does not compile cleanly\n", pair.what);
            return false;
        }
        std::string file = *image;
        ReleaseInMemoryUnits();
        // Undamaged, the file alone serves the program: a check that refused it would make every
        // mutant of it a refusal that proves nothing.
        RemoveInMemoryFile("U.pas");
        RemoveInMemoryFile("P.xqu");
        AddInMemoryFile("U.xqu", file);
        fuzzPrintMessages = true;
        compiled = CompileInMemory("P") != nullptr;
        fuzzPrintMessages = false;
        ReleaseInMemoryUnits();
        if (!compiled || fuzzMessageCount)
            std::fprintf(stderr, "compiler_fuzz: the unit file of the pair '%s' does not serve its program: left out\n",
                         pair.what);
        else
            unitFileSeeds.push_back(file);
        for (const char* name : {"U.pas", "U.xqu", "P.pas", "P.xqu", "System.xqu", "SysInit.xqu"})
            RemoveInMemoryFile(name);
    }
    KeepInMemoryWrittenFiles(false);
    return !unitFileSeeds.empty();
}

// Input n of a run: a mutant of one seed, or now and then a nested construct alone; in the
// unit-file mode a mutant of one unit file with the program that uses it.
FuzzInput MakeFuzzInput(const std::vector<std::string>& seeds, std::uint64_t runSeed, long n, bool unitMode) {
    FuzzRandom random(runSeed * 1000003u + static_cast<std::uint64_t>(n));
    FuzzInput input;
    if (unitMode) {
        auto count = static_cast<std::uint32_t>(unitFileSeeds.size());
        std::uint32_t pair = random.Below(count);
        const std::string& other = unitFileSeeds[random.Below(count)];
        input.unitMode = true;
        input.text = kUnitFilePairs[pair].program;
        input.unitFile = MutateUnitFile(unitFileSeeds[pair], other, random);
        return input;
    }
    if (random.Below(16) == 0) {
        static const int kDepths[] = {1000, 3000, 100000};
        input.text = NestedUnitSource(static_cast<int>(random.Below(kNestingKinds)), kDepths[random.Below(3)]);
        return input;
    }
    const std::string& seed = seeds[random.Below(static_cast<std::uint32_t>(seeds.size()))];
    const std::string& other = seeds[random.Below(static_cast<std::uint32_t>(seeds.size()))];
    input.text = MutateSource(seed, other, random);
    return input;
}

// ---- children -----------------------------------------------------------------------------

enum class FuzzOutcome { kClean, kCrash, kSanitizer, kHang, kInternal };

struct FuzzChild {
    pid_t pid;
    long input;
    std::chrono::steady_clock::time_point start;
    bool killed;
};

std::string FuzzLogPath(const FuzzOptions& o, long n) { return o.out + "/input-" + std::to_string(n) + ".log"; }

pid_t StartFuzzChild(const FuzzOptions& o, const FuzzInput& input, long n) {
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid != 0) return pid;
    int log = open(FuzzLogPath(o, n).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (log >= 0) {
        dup2(log, 1);
        dup2(log, 2);
        close(log);
    }
    // The limit counts the child's own processor time: a loaded machine slows every child down,
    // only a child that keeps computing is hung. A child that waits forever meets the wall-clock
    // limit instead, set far above it.
    rlim_t cpu = static_cast<rlim_t>(std::ceil(o.timeout));
    struct rlimit limit = {cpu, cpu + 1};
    setrlimit(RLIMIT_CPU, &limit);
    fuzzPrintInternal = input.unitMode;
    bool started = FuzzCompileWithStack(input, o.stackKb);
    std::fflush(nullptr);
    _exit(started ? 0 : 3);
}

bool FuzzLogMentionsSanitizer(const std::string& log) {
    return log.find("Sanitizer") != std::string::npos || log.find("runtime error:") != std::string::npos;
}

FuzzOutcome ClassifyFuzzChild(const FuzzOptions& o, const FuzzChild& c, int status) {
    if (c.killed || (WIFSIGNALED(status) && (WTERMSIG(status) == SIGXCPU || WTERMSIG(status) == SIGKILL)))
        return FuzzOutcome::kHang;
    std::string log;
    ReadFuzzFile(FuzzLogPath(o, c.input), &log);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && !FuzzLogMentionsSanitizer(log))
        return log.find(kFuzzInternalError) == std::string::npos ? FuzzOutcome::kClean : FuzzOutcome::kInternal;
    if ((WIFEXITED(status) && WEXITSTATUS(status) == kSanitizerExit) || FuzzLogMentionsSanitizer(log))
        return FuzzOutcome::kSanitizer;
    return FuzzOutcome::kCrash;
}

const char* FuzzOutcomeName(FuzzOutcome outcome) {
    switch (outcome) {
        case FuzzOutcome::kCrash: return "crash";
        case FuzzOutcome::kSanitizer: return "sanitizer";
        case FuzzOutcome::kHang: return "hang";
        case FuzzOutcome::kInternal: return "internal";
        default: return "clean";
    }
}

// The first line of the log that says what went wrong, to tell distinct findings apart.
std::string FuzzFindingSummary(const std::string& log) {
    for (const char* marker : {"runtime error:", "ERROR: AddressSanitizer", "SUMMARY:", kFuzzInternalError}) {
        std::size_t at = log.find(marker);
        if (at == std::string::npos) continue;
        std::size_t eol = log.find('\n', at);
        return log.substr(at, eol == std::string::npos ? std::string::npos : eol - at);
    }
    return "";
}

int RunFuzz(const FuzzOptions& o) {
    std::vector<std::string> seeds;
    if (!o.units && !ReadFuzzSeeds(o.seeds, &seeds)) {
        std::fprintf(stderr, "compiler_fuzz: cannot read the seed corpus %s\n", o.seeds.c_str());
        return 2;
    }
    mkdir(o.out.c_str(), 0755);
    StartFuzzCompiler();
    if (o.units && !PrepareUnitFileSeeds()) return 1;

    std::map<FuzzOutcome, long> counts;
    std::map<std::string, long> distinct;
    std::vector<FuzzChild> running;
    long next = 0;
    auto started = std::chrono::steady_clock::now();
    auto finish = [&](const FuzzChild& c, int status) {
        FuzzOutcome outcome = ClassifyFuzzChild(o, c, status);
        ++counts[outcome];
        std::string log = FuzzLogPath(o, c.input);
        if (outcome == FuzzOutcome::kClean) {
            unlink(log.c_str());
            return;
        }
        std::string text;
        ReadFuzzFile(log, &text);
        std::string summary = FuzzFindingSummary(text);
        std::string name = o.out + "/" + FuzzOutcomeName(outcome) + "-" + std::to_string(c.input);
        FuzzInput input = MakeFuzzInput(seeds, o.seed, c.input, o.units);
        std::ofstream(name + ".pas", std::ios::binary) << input.text;
        if (input.unitMode) std::ofstream(name + ".xqu", std::ios::binary) << input.unitFile;
        rename(log.c_str(), (name + ".log").c_str());
        ++distinct[std::string(FuzzOutcomeName(outcome)) + ": " + summary];
        std::printf("input %ld: %s %s%s%s\n", c.input, FuzzOutcomeName(outcome), name.c_str(),
                    summary.empty() ? "" : " ", summary.c_str());
    };
    while (next < o.count || !running.empty()) {
        while (next < o.count && static_cast<int>(running.size()) < o.jobs) {
            pid_t pid = StartFuzzChild(o, MakeFuzzInput(seeds, o.seed, next, o.units), next);
            if (pid < 0) {
                std::perror("compiler_fuzz: fork");
                return 2;
            }
            running.push_back({pid, next++, std::chrono::steady_clock::now(), false});
        }
        int status = 0;
        pid_t done = waitpid(-1, &status, WNOHANG);
        if (done > 0) {
            for (std::size_t i = 0; i < running.size(); ++i) {
                if (running[i].pid != done) continue;
                finish(running[i], status);
                running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
                break;
            }
            continue;
        }
        auto now = std::chrono::steady_clock::now();
        for (FuzzChild& c : running) {
            if (!c.killed && std::chrono::duration<double>(now - c.start).count() > 10 * o.timeout) {
                kill(c.pid, SIGKILL);
                c.killed = true;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    long findings = counts[FuzzOutcome::kCrash] + counts[FuzzOutcome::kSanitizer] + counts[FuzzOutcome::kHang] +
                    counts[FuzzOutcome::kInternal];
    std::printf(
        "%ld %s (seed %llu, %zu seeds) in %.1f s: %ld clean, %ld crashes, %ld sanitizer reports, %ld hangs, "
        "%ld internal errors\n",
        o.count, o.units ? "unit-file inputs" : "inputs", static_cast<unsigned long long>(o.seed),
        o.units ? unitFileSeeds.size() : seeds.size(), seconds, counts[FuzzOutcome::kClean],
        counts[FuzzOutcome::kCrash], counts[FuzzOutcome::kSanitizer], counts[FuzzOutcome::kHang],
        counts[FuzzOutcome::kInternal]);
    for (const auto& [what, n] : distinct) std::printf("  %ld x %s\n", n, what.c_str());
    return findings ? 1 : 0;
}

int ReplayFuzzInput(const FuzzOptions& o) {
    FuzzInput input;
    const std::string unitSuffix = ".xqu";
    std::string source = o.replay;
    if (source.size() > unitSuffix.size() && source.compare(source.size() - unitSuffix.size(), 4, unitSuffix) == 0) {
        input.unitMode = true;
        if (!ReadFuzzFile(source, &input.unitFile)) {
            std::fprintf(stderr, "compiler_fuzz: cannot read %s\n", source.c_str());
            return 2;
        }
        source.replace(source.size() - unitSuffix.size(), unitSuffix.size(), ".pas");
    }
    if (!ReadFuzzFile(source, &input.text)) {
        std::fprintf(stderr, "compiler_fuzz: cannot read %s\n", source.c_str());
        return 2;
    }
    StartFuzzCompiler();
    fuzzPrintMessages = true;
    return FuzzCompileWithStack(input, o.stackKb) ? 0 : 2;
}

bool ParseFuzzOptions(int argc, char** argv, FuzzOptions* o) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--units") {
            o->units = true;
            continue;
        }
        if (i + 1 >= argc) return false;
        std::string value = argv[++i];
        if (arg == "--seeds")
            o->seeds = value;
        else if (arg == "--replay")
            o->replay = value;
        else if (arg == "--out")
            o->out = value;
        else if (arg == "--count")
            o->count = std::strtol(value.c_str(), nullptr, 10);
        else if (arg == "--seed")
            o->seed = std::strtoull(value.c_str(), nullptr, 10);
        else if (arg == "--jobs")
            o->jobs = std::max(1, std::atoi(value.c_str()));
        else if (arg == "--timeout")
            o->timeout = std::atof(value.c_str());
        else if (arg == "--stack-kb")
            o->stackKb = std::max(64, std::atoi(value.c_str()));
        else
            return false;
    }
    return !o->seeds.empty() || o->units || !o->replay.empty();
}

}  // namespace

int main(int argc, char** argv) {
    FuzzOptions options;
    if (!ParseFuzzOptions(argc, argv, &options)) {
        std::fprintf(stderr,
                     "usage: compiler_fuzz --seeds FILE|--units [--count N] [--seed S] [--jobs J] "
                     "[--timeout SECONDS] [--stack-kb K] [--out DIR]\n"
                     "       compiler_fuzz --replay FILE [--stack-kb K]\n");
        return 2;
    }
    return options.replay.empty() ? RunFuzz(options) : ReplayFuzzInput(options);
}
