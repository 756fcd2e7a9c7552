// Instructions per second of the decoder (alone and with the text line) beside Zydis, Capstone
// and LLVM's disassembler over the same bytes in one run, with the ratios printed at the end.
//   build/host/bin/x64dec_bench [--code=FILE] [--megabytes=N] [benchmark options]
// FILE is an x86-64 ELF image (its executable sections are taken) or raw code; without it the
// real code runs of the differential test's reference file are used. The bytes are repeated or
// cut to N megabytes when N is given.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "disassembler.h"
#include "benchmark_rates.h"
#include "peer_decoder_runs.h"

#ifdef X64_BENCH_LLVM
#include <llvm-c/Disassembler.h>
#include <llvm-c/Target.h>
#endif

namespace {

// Keeps just the lines that begin with "T " and joins their third field, the hex bytes, into one
// stream, so the boundaries between runs are lost. A file that cannot be opened gives an empty
// vector, which main reports as an error.
std::vector<uint8_t> goldenRuns() {
    std::vector<uint8_t> code;
    std::ifstream in(X64_GOLDEN);
    std::string ln;
    while (std::getline(in, ln)) {
        if (ln.rfind("T ", 0) != 0) continue;
        std::istringstream is(ln);
        std::string tag, name, hex;
        is >> tag >> name >> hex;
        // Two digits make one byte, and an odd digit at the end is dropped: "0f1" yields 0x0f
        // alone.
        for (size_t i = 0; i + 1 < hex.size(); i += 2)
            code.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return code;
}

// memcpy lets the offset be unaligned for T. The bytes are taken in host order, so the value is
// little-endian only on a little-endian host.
template <typename T>
T readLE(const std::vector<uint8_t>& f, size_t at) {
    T v{};
    if (at + sizeof v <= f.size()) std::memcpy(&v, f.data() + at, sizeof v);
    return v;
}

// The executable sections of a 64-bit ELF image, or the whole file when it is none.
std::vector<uint8_t> fileCode(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> f((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // 64 bytes is the size of the ELF64 header. The literal is split because the E would otherwise
    // be read as a further digit of the hex escape; the 02 after the magic marks the 64-bit class.
    if (f.size() < 64 || std::memcmp(f.data(),
                                     "\x7f"
                                     "ELF\x02",
                                     5) != 0)
        return f;
    uint64_t shoff = readLE<uint64_t>(f, 0x28);
    uint16_t shentsize = readLE<uint16_t>(f, 0x3A), shnum = readLE<uint16_t>(f, 0x3C);
    // Sections are joined without gaps, so an offset in the result is not an address of the image.
    std::vector<uint8_t> code;
    for (unsigned i = 0; i < shnum; ++i) {
        size_t sh = size_t(shoff) + size_t(i) * shentsize;
        uint32_t type = readLE<uint32_t>(f, sh + 4);
        uint64_t flags = readLE<uint64_t>(f, sh + 8), off = readLE<uint64_t>(f, sh + 0x18);
        uint64_t size = readLE<uint64_t>(f, sh + 0x20);
        if (type == 1 /* PROGBITS */ && (flags & 4) /* executable */ && off + size <= f.size())
            code.insert(code.end(), f.begin() + long(off), f.begin() + long(off + size));
    }
    return code;
}

// The benchmark functions receive nothing but their state, so the bytes reach them through this
// one shared vector. main must fill and resize it before the benchmarks run.
std::vector<uint8_t>& code() {
    static std::vector<uint8_t> c;
    return c;
}

// Code at address 0 of a flat buffer; no registers.
class FlatDisasm : public x64::Disassembler {
public:
    // Keeps a reference, not a copy: the vector must outlive this object and must not change
    // during a run.
    explicit FlatDisasm(const std::vector<uint8_t>& b) : bytes(b) {}
    const uint8_t* ReadProcBytes(const x64::ProcAddr& at, unsigned int& n) override {
        if (at.off >= bytes.size()) {
            n = 0;
            return nullptr;
        }
        // Cuts the request at the end of the buffer: with 100 bytes and an offset of 90, a request
        // for 16 becomes 10. Decode then reports an instruction that runs past the end as
        // undecodable.
        if (n > bytes.size() - at.off) n = unsigned(bytes.size() - at.off);
        return bytes.data() + at.off;
    }
    x64::ProcAddr ReadProcRegister(x64::RegName_t) override { return x64::ProcAddr(0); }

private:
    const std::vector<uint8_t>& bytes;
};

// One pass of the state loop decodes the whole buffer. The count runs on over the passes, so the
// reported item rate is instructions per second; undecodable encodings count as items too.
void BM_ours_decode(benchmark::State& state) {
    FlatDisasm d(code());
    int64_t n = 0;
    for (auto _ : state) {
        uint64_t off = 0;
        while (off < code().size()) {
            int len = d.inst->Decode(x64::ProcAddr(off));
            // A length of 0 must still move the offset, or the loop would never end.
            off += len ? unsigned(len) : 1;
            ++n;
        }
    }
    state.SetItemsProcessed(n);
}
BENCHMARK(BM_ours_decode);

void BM_ours_line(benchmark::State& state) {
    FlatDisasm d(code());
    char line[256];
    int64_t n = 0;
    for (auto _ : state) {
        uint64_t off = 0;
        while (off < code().size()) {
            d.GetDisassemblyAt(x64::ProcAddr(off), line, sizeof line);
            // Makes the written text count as used, so that the compiler cannot drop the work of
            // producing it.
            benchmark::DoNotOptimize(line[0]);
            // GetDisassemblyAt has already decoded at this offset, so the length is read from that
            // state without a second decode.
            int len = d.GetLength();
            off += len ? unsigned(len) : 1;
            ++n;
        }
    }
    state.SetItemsProcessed(n);
}
BENCHMARK(BM_ours_line);

#ifdef X64_BENCH_ZYDIS
// Fixes the 64-bit mode and the shared bytes, so the three Zydis benchmarks differ only in the
// depth of work asked for.
void zydisRun(benchmark::State& state, ZydisDepth depth) {
    RunZydis(state, code(), ZYDIS_MACHINE_MODE_LONG_64, ZYDIS_STACK_WIDTH_64, depth);
}
void BM_zydis_decode(benchmark::State& state) { zydisRun(state, ZydisDepth::Instruction); }
void BM_zydis_operands(benchmark::State& state) { zydisRun(state, ZydisDepth::Operands); }
void BM_zydis_line(benchmark::State& state) { zydisRun(state, ZydisDepth::Text); }
BENCHMARK(BM_zydis_decode);
BENCHMARK(BM_zydis_operands);
BENCHMARK(BM_zydis_line);
#endif

#ifdef X64_BENCH_CAPSTONE
void BM_capstone_line(benchmark::State& state) { RunCapstone(state, code(), CS_MODE_64); }
BENCHMARK(BM_capstone_line);
#endif

#ifdef X64_BENCH_LLVM
// LLVM's disassembler always produces the text as well.
void BM_llvm_line(benchmark::State& state) {
    // The X86 target must be registered before LLVMCreateDisasm, which returns null for a target
    // it does not know.
    LLVMInitializeX86TargetInfo();
    LLVMInitializeX86TargetMC();
    LLVMInitializeX86Disassembler();
    LLVMDisasmContextRef ctx = LLVMCreateDisasm("x86_64-pc-windows-gnu", nullptr, 0, nullptr, nullptr);
    // Selects the alternate printer variant, which for X86 is Intel syntax.
    LLVMSetDisasmOptions(ctx, LLVMDisassembler_Option_AsmPrinterVariant);
    std::vector<uint8_t> bytes = code();
    char line[256];
    int64_t n = 0;
    for (auto _ : state) {
        uint64_t off = 0;
        while (off < bytes.size()) {
            size_t len = LLVMDisasmInstruction(ctx, bytes.data() + off, bytes.size() - off, off, line, sizeof line);
            benchmark::DoNotOptimize(line[0]);
            // LLVM returns 0 for bytes it cannot decode; stepping one byte keeps the walk going.
            off += len ? len : 1;
            ++n;
        }
    }
    LLVMDisasmDispose(ctx);
    state.SetItemsProcessed(n);
}
BENCHMARK(BM_llvm_line);
#endif

// The console report with the ratios at the end.
class RatioReporter : public RateReporter {
public:
    void printRatios() {
        // Where a median exists for a name, it replaces the plain rate before anything is printed.
        for (const auto& [name, rate] : medians) rates[name] = rate;
        static const char* const pairs[][2] = {
            {"BM_ours_decode", "BM_zydis_decode"}, {"BM_ours_decode", "BM_zydis_operands"},
            {"BM_ours_line", "BM_zydis_line"},     {"BM_ours_line", "BM_capstone_line"},
            {"BM_ours_line", "BM_llvm_line"},
        };
        std::printf("\nM instructions/s:");
        // Skipping three characters drops "BM_", so benchmark names must keep a prefix of that
        // length.
        for (const auto& [name, rate] : rates) std::printf(" %s %.2f", name.c_str() + 3, rate / 1e6);
        std::printf("\n");
        for (const auto& pair : pairs) {
            auto a = rates.find(pair[0]), b = rates.find(pair[1]);
            // A benchmark that was compiled out or filtered away has no rate, and its pairs are
            // skipped. The last test avoids dividing by zero.
            if (a == rates.end() || b == rates.end() || b->second <= 0) continue;
            // A ratio above 1 means the first of the pair is faster: 60 against 40 million prints
            // 1.50.
            std::printf("%-12s / %-16s %.2f\n", pair[0] + 3, pair[1] + 3, a->second / b->second);
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    const char* file = nullptr;
    double megabytes = 0;
    std::vector<char*> rest;
    // Starts at 0 so that the program name stays first in rest, where benchmark::Initialize
    // expects it.
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--code=", 7) == 0)
            file = argv[i] + 7;
        else if (std::strncmp(argv[i], "--megabytes=", 12) == 0)
            megabytes = std::atof(argv[i] + 12);
        else
            rest.push_back(argv[i]);
    }
    code() = file ? fileCode(file) : goldenRuns();
    // This check must come before the resizing, whose loop would never end with an empty source.
    if (code().empty()) {
        std::fprintf(stderr, "no code to decode\n");
        return 1;
    }
    if (megabytes > 0) {
        size_t want = size_t(megabytes * 1024 * 1024);
        std::vector<uint8_t> sized;
        sized.reserve(want);
        // Whole copies are appended until the last, which is cut to fit: 300 bytes sized to 1000
        // become 300, 300, 300 and 100. The cut and the seams may fall inside an instruction.
        while (sized.size() < want)
            sized.insert(sized.end(), code().begin(),
                         code().begin() + long(std::min(code().size(), want - sized.size())));
        code() = std::move(sized);
    }
    std::printf("%zu bytes of code\n", code().size());
    int count = int(rest.size());
    // Removes the options it knows and lowers count, so whatever is left after the program name is
    // unrecognized.
    benchmark::Initialize(&count, rest.data());
    if (benchmark::ReportUnrecognizedArguments(count, rest.data())) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
