// Benchmark loops of the peer decoders (Zydis, Capstone) over a block of code, shared by the x86 and x86-64
// decoder benchmarks so that both measure the peers the same way. Each part is there only when the
// benchmark found that peer's library.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#ifdef BENCH_PEER_ZYDIS
#include <Zydis/Zydis.h>

// Zydis in its three depths: the instruction alone, with its operands, and with the Intel text.
enum class ZydisDepth { Instruction, Operands, Text };

inline void RunZydis(benchmark::State& state, const std::vector<uint8_t>& bytes, ZydisMachineMode mode,
                     ZydisStackWidth width, ZydisDepth depth) {
    ZydisDecoder decoder;
    ZydisDecoderInit(&decoder, mode, width);
    ZydisFormatter formatter;
    ZydisFormatterInit(&formatter, ZYDIS_FORMATTER_STYLE_INTEL);
    ZydisDecodedInstruction instruction;
    ZydisDecodedOperand operands[ZYDIS_MAX_OPERAND_COUNT];
    char line[256];
    int64_t count = 0;
    for (auto _ : state) {
        size_t at = 0;
        while (at < bytes.size()) {
            ZyanStatus status;
            if (depth == ZydisDepth::Instruction)
                status = ZydisDecoderDecodeInstruction(&decoder, nullptr, bytes.data() + at, bytes.size() - at,
                                                       &instruction);
            else
                status = ZydisDecoderDecodeFull(&decoder, bytes.data() + at, bytes.size() - at, &instruction, operands);
            if (depth == ZydisDepth::Text && ZYAN_SUCCESS(status)) {
                ZydisFormatterFormatInstruction(&formatter, &instruction, operands, instruction.operand_count_visible,
                                                line, sizeof line, at, nullptr);
                benchmark::DoNotOptimize(line[0]);
            }
            benchmark::DoNotOptimize(instruction.length);
            at += ZYAN_SUCCESS(status) ? instruction.length : 1;
            ++count;
        }
    }
    state.SetItemsProcessed(count);
}
#endif

#ifdef BENCH_PEER_CAPSTONE
#include <capstone/capstone.h>

// Capstone always produces the text; its operand details are off.
inline void RunCapstone(benchmark::State& state, const std::vector<uint8_t>& bytes, cs_mode mode) {
    csh handle;
    if (cs_open(CS_ARCH_X86, mode, &handle) != CS_ERR_OK) {
        state.SkipWithError("cs_open failed");
        return;
    }
    cs_option(handle, CS_OPT_DETAIL, CS_OPT_OFF);
    cs_insn* insn = cs_malloc(handle);
    int64_t count = 0;
    for (auto _ : state) {
        size_t at = 0;
        while (at < bytes.size()) {
            const uint8_t* p = bytes.data() + at;
            size_t left = bytes.size() - at;
            uint64_t address = at;
            if (cs_disasm_iter(handle, &p, &left, &address, insn)) {
                benchmark::DoNotOptimize(insn->op_str[0]);
                at += insn->size;
            } else {
                at += 1;
            }
            ++count;
        }
    }
    cs_free(insn, 1);
    cs_close(&handle);
    state.SetItemsProcessed(count);
}
#endif
