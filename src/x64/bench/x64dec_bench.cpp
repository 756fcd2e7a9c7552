// Instructions per second of the decoder (alone and with the text line) beside LLVM's
// disassembler, over the real code runs of the differential test's reference file.
//   build/<preset>/bin/x64dec_bench
#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "disassembler.h"

#ifdef X64_BENCH_LLVM
#include <llvm-c/Disassembler.h>
#include <llvm-c/Target.h>
#endif

namespace {

std::vector<uint8_t> realCode() {
    std::vector<uint8_t> code;
    std::ifstream in(X64_GOLDEN);
    std::string ln;
    while (std::getline(in, ln)) {
        if (ln.rfind("T ", 0) != 0) continue;
        std::istringstream is(ln);
        std::string tag, name, hex;
        is >> tag >> name >> hex;
        for (size_t i = 0; i + 1 < hex.size(); i += 2)
            code.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return code;
}

const std::vector<uint8_t>& code() {
    static const std::vector<uint8_t> c = realCode();
    return c;
}

// Code at address 0 of a flat buffer; no registers.
class FlatDisasm : public x64::Disassembler {
public:
    explicit FlatDisasm(const std::vector<uint8_t>& b) : bytes(b) {}
    const uint8_t* ReadProcBytes(const x64::ProcAddr& at, unsigned int& n) override {
        if (at.off >= bytes.size()) {
            n = 0;
            return nullptr;
        }
        if (n > bytes.size() - at.off) n = unsigned(bytes.size() - at.off);
        return bytes.data() + at.off;
    }
    x64::ProcAddr ReadProcRegister(x64::RegName_t) override { return x64::ProcAddr(0); }

private:
    const std::vector<uint8_t>& bytes;
};

void BM_x64dec_decode(benchmark::State& state) {
    FlatDisasm d(code());
    int64_t n = 0;
    for (auto _ : state) {
        uint64_t off = 0;
        while (off < code().size()) {
            int len = d.inst->Decode(x64::ProcAddr(off));
            off += len ? unsigned(len) : 1;
            ++n;
        }
    }
    state.SetItemsProcessed(n);
}
BENCHMARK(BM_x64dec_decode);

void BM_x64dec_line(benchmark::State& state) {
    FlatDisasm d(code());
    char line[256];
    int64_t n = 0;
    for (auto _ : state) {
        uint64_t off = 0;
        while (off < code().size()) {
            d.GetDisassemblyAt(x64::ProcAddr(off), line, sizeof line);
            benchmark::DoNotOptimize(line[0]);
            int len = d.GetLength();
            off += len ? unsigned(len) : 1;
            ++n;
        }
    }
    state.SetItemsProcessed(n);
}
BENCHMARK(BM_x64dec_line);

#ifdef X64_BENCH_LLVM
// LLVM's disassembler always produces the text as well.
void BM_llvm_line(benchmark::State& state) {
    LLVMInitializeX86TargetInfo();
    LLVMInitializeX86TargetMC();
    LLVMInitializeX86Disassembler();
    LLVMDisasmContextRef ctx = LLVMCreateDisasm("x86_64-pc-windows-gnu", nullptr, 0, nullptr, nullptr);
    LLVMSetDisasmOptions(ctx, LLVMDisassembler_Option_AsmPrinterVariant);
    std::vector<uint8_t> bytes = code();
    char line[256];
    int64_t n = 0;
    for (auto _ : state) {
        uint64_t off = 0;
        while (off < bytes.size()) {
            size_t len = LLVMDisasmInstruction(ctx, bytes.data() + off, bytes.size() - off, off, line, sizeof line);
            benchmark::DoNotOptimize(line[0]);
            off += len ? len : 1;
            ++n;
        }
    }
    LLVMDisasmDispose(ctx);
    state.SetItemsProcessed(n);
}
BENCHMARK(BM_llvm_line);
#endif

}  // namespace

BENCHMARK_MAIN();
