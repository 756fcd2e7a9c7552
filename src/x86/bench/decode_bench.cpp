// Decoder throughput (not a test): instructions per second for decoding alone and for decoding
// with the full text, over the mingw .text sample of the differential test; beside it Zydis
// (instruction only, with operands, with its Intel text) and Capstone over the same bytes in the
// same run, with the ratios printed at the end, and the time llvm-mc takes to disassemble the
// same bytes (one process run, including its start-up and the parsing of its textual input).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "disassembler.h"
#include "benchmark_rates.h"
#include "peer_decoder_runs.h"
#include "golden_sample_code.h"

namespace {

class Buffer : public x86::Disassembler {
public:
    explicit Buffer(const std::vector<uint8_t>& code) : code_(code) {}
    const uint8_t* ReadProcBytes(x86::ProcAddr a, unsigned& n) override {
        const uint32_t at = a.pointer();
        if (at >= code_.size()) {
            n = 0;
            return nullptr;
        }
        if (n > code_.size() - at) n = unsigned(code_.size() - at);
        return code_.data() + at;
    }
    x86::ProcAddr ReadProcRegister(x86::RegName_t) override { return x86::ProcAddr::flat(0); }
    bool IsStack32() override { return true; }
    x86::ProcAddr PrevBoundary(x86::ProcAddr a) override { return a; }
    int AddrToName(x86::ProcAddr, x86::RegName_t, char*, unsigned) override { return 0; }
    const char* HexPrefix() override { return nullptr; }

private:
    const std::vector<uint8_t>& code_;
};

const std::vector<uint8_t>& code() {
    static const std::vector<uint8_t> c = GoldenSampleCode();
    return c;
}

void BM_Decode(benchmark::State& state) {
    Buffer b(code());
    int64_t count = 0;
    for (auto _ : state) {
        uint32_t at = 0;
        while (unsigned n = b.inst.Decode(x86::ProcAddr::flat(at))) {
            at += n;
            ++count;
        }
    }
    state.SetItemsProcessed(count);
}
BENCHMARK(BM_Decode)->Unit(benchmark::kMillisecond);

void BM_DecodeAndFormat(benchmark::State& state) {
    Buffer b(code());
    int64_t count = 0;
    char pre[64], mn[64], args[1024];
    for (auto _ : state) {
        uint32_t at = 0;
        while (unsigned n = b.inst.Decode(x86::ProcAddr::flat(at))) {
            b.inst.GetPrefix(pre, sizeof pre);
            b.inst.GetMnemonic(mn, sizeof mn);
            b.inst.GetArguments(args, sizeof args);
            benchmark::DoNotOptimize(args[0]);
            at += n;
            ++count;
        }
    }
    state.SetItemsProcessed(count);
}
BENCHMARK(BM_DecodeAndFormat)->Unit(benchmark::kMillisecond);

void BM_Line(benchmark::State& state) {
    Buffer b(code());
    int64_t count = 0;
    char line[256];
    for (auto _ : state) {
        uint32_t at = 0;
        while (at < code().size()) {
            b.GetDisassemblyAt(x86::ProcAddr::flat(at), line, sizeof line);
            benchmark::DoNotOptimize(line[0]);
            at += b.inst.GetLength() ? b.inst.GetLength() : 1;
            ++count;
        }
    }
    state.SetItemsProcessed(count);
}
BENCHMARK(BM_Line)->Unit(benchmark::kMillisecond);

#ifdef X86_BENCH_ZYDIS
void zydisRun(benchmark::State& state, ZydisDepth depth) {
    RunZydis(state, code(), ZYDIS_MACHINE_MODE_LEGACY_32, ZYDIS_STACK_WIDTH_32, depth);
}
void BM_ZydisDecode(benchmark::State& state) { zydisRun(state, ZydisDepth::Instruction); }
void BM_ZydisOperands(benchmark::State& state) { zydisRun(state, ZydisDepth::Operands); }
void BM_ZydisLine(benchmark::State& state) { zydisRun(state, ZydisDepth::Text); }
BENCHMARK(BM_ZydisDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZydisOperands)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZydisLine)->Unit(benchmark::kMillisecond);
#endif

#ifdef X86_BENCH_CAPSTONE
void BM_CapstoneLine(benchmark::State& state) { RunCapstone(state, code(), CS_MODE_32); }
BENCHMARK(BM_CapstoneLine)->Unit(benchmark::kMillisecond);
#endif

// llvm-mc on the same bytes, timed as one process run per iteration.
void BM_LlvmMc(benchmark::State& state) {
    const std::vector<uint8_t>& c = code();
    char path[] = "/tmp/x86dec_bench_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) {
        state.SkipWithError("no temporary file");
        return;
    }
    FILE* f = fdopen(fd, "w");
    for (size_t i = 0; i < c.size(); ++i) std::fprintf(f, "0x%02x%c", c[i], i % 16 == 15 ? '\n' : ' ');
    std::fclose(f);
    Buffer b(c);
    int64_t perRun = 0;
    for (uint32_t at = 0; unsigned n = b.inst.Decode(x86::ProcAddr::flat(at)); at += n) ++perRun;
    const std::string cmd =
        std::string("llvm-mc -triple=i386 --disassemble -output-asm-variant=1 < ") + path + " > /dev/null 2>&1";
    int64_t count = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const int rc = std::system(cmd.c_str());
        const auto t1 = std::chrono::steady_clock::now();
        if (rc != 0) {
            state.SkipWithError("llvm-mc failed or is missing");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        count += perRun;
    }
    std::remove(path);
    state.SetItemsProcessed(count);
}
BENCHMARK(BM_LlvmMc)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// The console report with the ratios at the end.
class RatioReporter : public RateReporter {
public:
    void printRatios() {
        for (const auto& [name, rate] : medians) rates[name] = rate;
        static const char* const pairs[][2] = {
            {"BM_Decode", "BM_ZydisDecode"}, {"BM_Decode", "BM_ZydisOperands"}, {"BM_Line", "BM_ZydisLine"},
            {"BM_Line", "BM_CapstoneLine"},  {"BM_Line", "BM_LlvmMc"},
        };
        std::printf("\nM instructions/s:");
        for (const auto& [name, rate] : rates) std::printf(" %s %.2f", name.c_str() + 3, rate / 1e6);
        std::printf("\n");
        for (const auto& pair : pairs) {
            auto a = rates.find(pair[0]), b = rates.find(pair[1]);
            if (a == rates.end() || b == rates.end() || b->second <= 0) continue;
            std::printf("%-10s / %-14s %.2f\n", pair[0] + 3, pair[1] + 3, a->second / b->second);
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
