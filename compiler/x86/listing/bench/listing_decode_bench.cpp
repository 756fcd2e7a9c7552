// Listing decoder throughput (not a test): lines of text per second of DecodeInstructionLine over
// the mingw .text sample of the kernels' decoder test, repeated to a few hundred kilobytes, beside
// Zydis with its Intel formatter, Capstone in 32-bit mode and the kernels' own decoder (x86dec)
// over the same bytes in the same run, with the ratios printed at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "disassembler.h"
#include "listing_disassembler.h"
#include "benchmark_rates.h"
#include "peer_decoder_runs.h"
#include "golden_sample_code.h"

namespace {

const std::vector<uint8_t>& code() {
    static const std::vector<uint8_t> c = GoldenSampleCode();
    return c;
}

// The listing's read service over the sample: little-endian, zero past the end.
std::uint32_t ReadSample(std::int32_t offset, std::int32_t size) {
    const std::vector<uint8_t>& c = code();
    std::uint32_t v = 0;
    for (std::int32_t i = 0; i < size; ++i) {
        std::size_t at = static_cast<std::size_t>(offset) + static_cast<std::size_t>(i);
        if (at < c.size()) v |= static_cast<std::uint32_t>(c[at]) << (8 * i);
    }
    return v;
}

// No fixups and no labels: what the listing answers for plain code.
const char* NoName(std::int32_t, std::int32_t) { return nullptr; }
const char* NoLabel() { return nullptr; }

void BM_ListingLine(benchmark::State& state) {
    const DisasmReader reader{ReadSample, NoName, NoLabel};
    const std::int32_t size = static_cast<std::int32_t>(code().size());
    char line[1024];
    int64_t count = 0;
    for (auto _ : state) {
        DisasmPos pos{kListingDisasmMode, 0};
        while (pos.offset < size) {
            pos = DecodeInstructionLine(line, sizeof line, pos, reader);
            benchmark::DoNotOptimize(line[0]);
            ++count;
        }
    }
    state.SetItemsProcessed(count);
}
BENCHMARK(BM_ListingLine)->Unit(benchmark::kMillisecond);

class Buffer : public x86::Disassembler {
public:
    const uint8_t* ReadProcBytes(x86::ProcAddr a, unsigned& n) override {
        const uint32_t at = a.pointer();
        if (at >= code().size()) {
            n = 0;
            return nullptr;
        }
        if (n > code().size() - at) n = unsigned(code().size() - at);
        return code().data() + at;
    }
    x86::ProcAddr ReadProcRegister(x86::RegName_t) override { return x86::ProcAddr::flat(0); }
    bool IsStack32() override { return true; }
    x86::ProcAddr PrevBoundary(x86::ProcAddr a) override { return a; }
    int AddrToName(x86::ProcAddr, x86::RegName_t, char*, unsigned) override { return 0; }
    const char* HexPrefix() override { return nullptr; }
};

void BM_X86decLine(benchmark::State& state) {
    Buffer b;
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
BENCHMARK(BM_X86decLine)->Unit(benchmark::kMillisecond);

#ifdef BENCH_PEER_ZYDIS
void BM_ZydisLine(benchmark::State& state) {
    RunZydis(state, code(), ZYDIS_MACHINE_MODE_LEGACY_32, ZYDIS_STACK_WIDTH_32, ZydisDepth::Text);
}
BENCHMARK(BM_ZydisLine)->Unit(benchmark::kMillisecond);
#endif

#ifdef BENCH_PEER_CAPSTONE
void BM_CapstoneLine(benchmark::State& state) { RunCapstone(state, code(), CS_MODE_32); }
BENCHMARK(BM_CapstoneLine)->Unit(benchmark::kMillisecond);
#endif

// The console report with the ratios at the end.
class RatioReporter : public RateReporter {
public:
    void printRatios() {
        for (const auto& [name, rate] : medians) rates[name] = rate;
        std::printf("\nM lines/s:");
        for (const auto& [name, rate] : rates) std::printf(" %s %.2f", name.c_str() + 3, rate / 1e6);
        std::printf("\n");
        auto listing = rates.find("BM_ListingLine");
        if (listing == rates.end()) return;
        for (const char* peer : {"BM_ZydisLine", "BM_CapstoneLine", "BM_X86decLine"}) {
            auto p = rates.find(peer);
            if (p == rates.end() || p->second <= 0) continue;
            std::printf("ListingLine / %-12s %.2f\n", peer + 3, listing->second / p->second);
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
