// Decoder throughput (not a test): instructions per second for decoding alone and for decoding
// with the full text, over the mingw .text sample of the differential test; next to it the
// time llvm-mc takes to disassemble the same bytes (one process run, including its start-up
// and the parsing of its textual input), for scale.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "disassembler.h"

namespace {

const char kGoldenBinary[] =
#include "../tests/golden_binary.inc"
    ;

// The sample's instructions laid end to end, repeated to a few hundred kilobytes.
std::vector<uint8_t> sampleCode() {
    std::vector<uint8_t> one;
    std::istringstream in(kGoldenBinary);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        std::string addr, hex;
        unsigned len = 0;
        if (!(ls >> addr >> hex >> len) || len == 0) continue;
        for (unsigned i = 0; i < len && 2 * i + 1 < hex.size(); ++i)
            one.push_back(uint8_t(std::strtoul(hex.substr(2 * i, 2).c_str(), nullptr, 16)));
    }
    std::vector<uint8_t> code;
    while (code.size() < 256 * 1024) code.insert(code.end(), one.begin(), one.end());
    return code;
}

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
    static const std::vector<uint8_t> c = sampleCode();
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

}  // namespace

BENCHMARK_MAIN();
