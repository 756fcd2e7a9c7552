// The rewritten code against outside oracles: each no-op of the fill one instruction of its size
// by llvm-objdump; routines that compute the same in unicorn before and after the rewrite in both
// encodings; llvm-objdump's branch targets on the labels.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unicorn/unicorn.h>

#include "MissingPrerequisite.h"
#include "branch_fixture.h"
#include "command_output.h"
#include "no_op_fill.h"

namespace {

std::string BranchToolOutput(const std::string& command) {
    std::string out;
    CommandOutput(command, &out);
    return out;
}

bool BranchToolMissing(const char* tool) {
    std::string out;
    return CommandMissing(CommandOutput(std::string(tool) + " --version", &out));
}

#ifdef QX_TARGET_X86
constexpr const char* kTriple = "i386";
#else
constexpr const char* kTriple = "x86_64";
#endif

// Every no-op of the table is one instruction of exactly its size: llvm-objdump finds the next
// instruction right behind it.
TEST_F(BranchOptimiserTest, EveryNoOpIsOneInstructionOfItsSize) {
    for (const char* tool : {"llvm-mc", "llvm-objdump"})
        if (BranchToolMissing(tool)) SKIP_OR_FAIL_MISSING(tool);
    char folder[] = "/tmp/nops_XXXXXX";
    ASSERT_TRUE(mkdtemp(folder));
    std::string dir = folder;
    for (int size = 1; size <= 8; ++size) {
        const std::uint8_t* nop = NopBytes(size);
        {
            std::ofstream out(dir + "/n.s");
            out << ".byte ";
            for (int i = 0; i < size; ++i) out << (i ? "," : "") << static_cast<int>(nop[i]);
            out << "\nint3\n";
        }
        BranchToolOutput(std::string("llvm-mc -triple=") + kTriple + " -filetype=obj " + dir + "/n.s -o " + dir +
                         "/n.o 2>&1");
        std::istringstream in(BranchToolOutput("llvm-objdump -d --no-show-raw-insn " + dir + "/n.o"));
        std::vector<std::pair<long, std::string>> lines;
        for (std::string line; std::getline(in, line);) {
            std::size_t colon = line.find(':');
            std::size_t tab = line.find('\t');
            if (line.empty() || line[0] != ' ' || colon == std::string::npos || tab == std::string::npos || tab < colon)
                continue;
            lines.push_back({std::strtol(line.c_str(), nullptr, 16), line.substr(tab + 1)});
        }
        ASSERT_EQ(lines.size(), 2u) << size;
        EXPECT_EQ(lines[0].first, 0) << size;
        EXPECT_EQ(lines[1].first, size) << size << ": " << lines[0].second;
        EXPECT_EQ(lines[1].second.substr(0, 4), "int3") << size;
        EXPECT_EQ(lines[0].second.find("bad"), std::string::npos) << lines[0].second;
    }
    BranchToolOutput("rm -rf " + dir);
}

std::uint32_t Emulate(const Bytes& code, std::uint32_t ecx, bool x64) {
    uc_engine* uc = nullptr;
    if (uc_open(UC_ARCH_X86, x64 ? UC_MODE_64 : UC_MODE_32, &uc) != UC_ERR_OK) return 0xDEADBEEF;
    const std::uint64_t base = 0x100000, stack = 0x200000;
    uc_mem_map(uc, base, 0x10000, UC_PROT_ALL);
    uc_mem_map(uc, stack, 0x10000, UC_PROT_ALL);
    uc_mem_write(uc, base, code.data(), code.size());
    // The return address leads to a halt past the code.
    std::uint64_t sp = stack + 0x8000;
    std::uint64_t ret = base + 0x8000;
    std::uint8_t hlt = 0xF4;
    uc_mem_write(uc, ret, &hlt, 1);
    uc_mem_write(uc, sp, &ret, x64 ? 8 : 4);
    std::uint64_t zero = 0, c = ecx;
    uc_reg_write(uc, x64 ? UC_X86_REG_RSP : UC_X86_REG_ESP, &sp);
    uc_reg_write(uc, x64 ? UC_X86_REG_RAX : UC_X86_REG_EAX, &zero);
    uc_reg_write(uc, x64 ? UC_X86_REG_RCX : UC_X86_REG_ECX, &c);
    uc_emu_start(uc, base, ret, 0, 100000);
    std::uint64_t eax = 0;
    uc_reg_read(uc, x64 ? UC_X86_REG_RAX : UC_X86_REG_EAX, &eax);
    uc_close(uc);
    return static_cast<std::uint32_t>(eax);
}

TEST_F(BranchOptimiserTest, RewrittenRoutinesComputeTheSameInBothEncodings) {
    // What each program computes from ecx.
    std::uint32_t (*const expected[])(std::uint32_t) = {
        [](std::uint32_t ecx) -> std::uint32_t { return ecx == 3 ? 10 : 1; },
        [](std::uint32_t ecx) -> std::uint32_t { return ecx + 10; },
        [](std::uint32_t ecx) -> std::uint32_t { return ecx; },
    };
    std::vector<std::vector<Step>> programs = Programs();
    ASSERT_EQ(programs.size(), 3u);
    for (std::size_t p = 0; p < programs.size(); ++p) {
        NextCase();
        Bytes before = LongForm(programs[p]);
        Bytes after = Run(programs[p]);
        EXPECT_LE(after.size(), before.size());
        for (bool x64 : {false, true})
            for (std::uint32_t ecx : {0u, 1u, 3u, 7u}) {
                EXPECT_EQ(Emulate(before, ecx, x64), expected[p](ecx)) << p << " ecx " << ecx;
                EXPECT_EQ(Emulate(after, ecx, x64), expected[p](ecx)) << Hex(after) << " ecx " << ecx;
            }
    }
}

// llvm-objdump reads the rewritten jumps' targets as the labels' offsets.
TEST_F(BranchOptimiserTest, ObjdumpFindsTheJumpsOnTheirLabels) {
    for (const char* tool : {"llvm-mc", "llvm-objdump"})
        if (BranchToolMissing(tool)) SKIP_OR_FAIL_MISSING(tool);
    char folder[] = "/tmp/branches_XXXXXX";
    ASSERT_TRUE(mkdtemp(folder));
    std::string dir = folder;
    for (const auto& program : Programs()) {
        NextCase();
        Bytes code = Run(program);
        std::set<std::int32_t> labelOffsets;
        for (auto& [n, label] : labels) labelOffsets.insert(label->offset - start);
        {
            std::ofstream out(dir + "/r.s");
            out << ".byte ";
            for (std::size_t k = 0; k < code.size(); ++k) out << (k ? "," : "") << static_cast<int>(code[k]);
            out << "\n";
        }
        BranchToolOutput(std::string("llvm-mc -triple=") + kTriple + " -filetype=obj " + dir + "/r.s -o " + dir +
                         "/r.o 2>&1");
        std::istringstream in(BranchToolOutput("llvm-objdump -d --no-show-raw-insn " + dir + "/r.o"));
        int jumps = 0;
        for (std::string line; std::getline(in, line);) {
            std::size_t tab = line.find('\t');
            if (tab == std::string::npos || line.find(':') == std::string::npos) continue;
            std::string text = line.substr(tab + 1);
            if (text[0] != 'j' && text.rfind("loop", 0) != 0) continue;
            std::size_t hex = text.find("0x");
            ASSERT_NE(hex, std::string::npos) << line;
            auto target = static_cast<std::int32_t>(std::strtol(text.c_str() + hex, nullptr, 16));
            EXPECT_TRUE(labelOffsets.count(target)) << line;
            ++jumps;
        }
        EXPECT_GT(jumps, 0);
    }
    BranchToolOutput("rm -rf " + dir);
}

}  // namespace
