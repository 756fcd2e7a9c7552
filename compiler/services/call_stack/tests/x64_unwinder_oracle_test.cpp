// The unwinder against the system's: at every instruction of mingw-built functions (frame
// pointers, variable, large and very large allocations, saved registers, saved XMM registers) and
// of a nasm-built function with a chained fragment, over a synthetic stack, RemoteUnwind and
// RtlVirtualUnwind must give the same rsp, rip and non-volatile registers.

#include <gtest/gtest.h>

#include "evaluator_client.h"

#if defined(_WIN32) && defined(DBEVAL32_X64)

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "MissingPrerequisite.h"
#include "fake_kernel.h"
#include "x64_unwinder.h"

namespace {

std::uint32_t Le32(const std::vector<std::uint8_t>& f, std::size_t at) {
    std::uint32_t v;
    std::memcpy(&v, f.data() + at, 4);
    return v;
}

struct Image {
    std::uint64_t linkBase = 0;
    std::uint32_t size = 0, pdata = 0, pdataSize = 0;
    std::vector<std::uint8_t> bytes;  // laid out at the sections' addresses
};

Image LayOut(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> f((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Image image;
    if (f.size() < 0x200) return image;
    std::size_t pe = Le32(f, 60), opt = pe + 24;
    std::uint16_t sections = static_cast<std::uint16_t>(f[pe + 6] | f[pe + 7] << 8);
    std::uint16_t optSize = static_cast<std::uint16_t>(f[pe + 20] | f[pe + 21] << 8);
    image.linkBase = Le32(f, opt + 24) | std::uint64_t{Le32(f, opt + 28)} << 32;
    image.size = Le32(f, opt + 56);
    image.pdata = Le32(f, opt + 112 + 3 * 8);
    image.pdataSize = Le32(f, opt + 112 + 3 * 8 + 4);
    image.bytes.assign(image.size, 0);
    for (std::uint16_t i = 0; i < sections; ++i) {
        std::size_t header = opt + optSize + 40u * i;
        std::uint32_t va = Le32(f, header + 12), raw = Le32(f, header + 20);
        std::uint32_t rawSize = Le32(f, header + 16);
        if (rawSize && raw + rawSize <= f.size() && va + rawSize <= image.size)
            std::memcpy(image.bytes.data() + va, f.data() + raw, rawSize);
    }
    return image;
}

// The address of each instruction of the listing, as linked.
std::vector<std::uint64_t> Instructions(const char* listing) {
    std::ifstream in(listing);
    std::vector<std::uint64_t> out;
    std::string line;
    while (std::getline(in, line)) {
        unsigned long long address;
        char colon, tab;
        std::istringstream s(line);
        if (line.size() > 2 && line[0] == ' ' && (s >> std::hex >> address >> colon) && colon == ':' && s.get(tab) &&
            tab == '\t')
            out.push_back(address);
    }
    return out;
}

constexpr std::uint32_t kStackSize = 0x100000;
constexpr std::uint64_t kFill = 0x7A00000000000000;

TEST(X64UnwinderOracle, AgreesWithTheSystemAtEveryInstruction) {
#if defined(UNWINDER_FIXTURE) && defined(UNWINDER_LISTING)
    Image image = LayOut(UNWINDER_FIXTURE);
    std::vector<std::uint64_t> instructions = Instructions(UNWINDER_LISTING);
    ASSERT_GT(image.pdataSize, 0u) << UNWINDER_FIXTURE;
    ASSERT_GT(instructions.size(), 50u) << UNWINDER_LISTING;
    FakeKernel kernel;
    kernel.memory.assign(image.size + kStackSize, 0);
    std::memcpy(kernel.memory.data(), image.bytes.data(), image.size);
    kernel.memBase = reinterpret_cast<std::uintptr_t>(kernel.memory.data());
    const std::uint64_t base = kernel.memBase;
    const std::uint64_t stackLow = base + image.size;
    evalClientOps = &kernel;
    int compared = 0, chained = 0, epilogs = 0;
    for (std::uint32_t at = image.pdata; at + 12 <= image.pdata + image.pdataSize; at += 12) {
        RUNTIME_FUNCTION function;
        std::memcpy(&function, image.bytes.data() + at, sizeof function);
        if (function.BeginAddress == 0) break;
        std::uint8_t flags = image.bytes[function.UnwindData & ~1u] >> 3;
        chained += (flags & 4) != 0;
        for (std::uint64_t linked : instructions) {
            std::uint64_t rva = linked - image.linkBase;
            if (rva < function.BeginAddress || rva >= function.EndAddress) continue;
            std::uint64_t pc = base + rva;
            // A fresh synthetic stack: each quadword tells where it was read from.
            for (std::uint32_t i = 0; i < kStackSize; i += 8) kernel.Put(stackLow + i, kFill + i);
            alignas(16) CONTEXT system{};
            system.ContextFlags = CONTEXT_FULL;
            system.Rsp = stackLow + 0x8000;
            system.Rbp = stackLow + 0x8200;
            system.Rbx = 0xB0;
            system.Rsi = 0x51;
            system.Rdi = 0xD1;
            system.R12 = 0x12;
            system.R13 = 0x13;
            system.R14 = 0x14;
            system.R15 = 0x15;
            system.Rip = pc;
            dbeval32::REGISTERS regs{};
            regs.r64.rsp = system.Rsp;
            regs.r64.rbp = system.Rbp;
            regs.r64.rbx = system.Rbx;
            regs.r64.rsi = system.Rsi;
            regs.r64.rdi = system.Rdi;
            regs.r64.r12 = system.R12;
            regs.r64.r13 = system.R13;
            regs.r64.r14 = system.R14;
            regs.r64.r15 = system.R15;
            regs.r64.rip = pc;
            RUNTIME_FUNCTION systemEntry = function;
            void* handlerData = nullptr;
            DWORD64 establisher = 0;
            RtlVirtualUnwind(UNW_FLAG_NHANDLER, base, pc, &systemEntry, &system, &handlerData, &establisher, nullptr);
            dbeval32::RunFunc entry{function.BeginAddress, function.EndAddress, function.UnwindData};
            std::uint64_t frame = 0;
            std::uint8_t restored = 0;
            epilogs += is_epilog(pc) == 1;
            EXPECT_EQ(RemoteUnwind(0, base, pc, &entry, &regs, nullptr, nullptr, &frame, &restored), 0u);
            char where[64];
            std::snprintf(where, sizeof where, "function %#x at %#llx", static_cast<unsigned>(function.BeginAddress),
                          static_cast<unsigned long long>(rva));
            EXPECT_EQ(regs.r64.rsp, system.Rsp) << where;
            EXPECT_EQ(regs.r64.rip, system.Rip) << where;
            EXPECT_EQ(regs.r64.rbp, system.Rbp) << where;
            EXPECT_EQ(regs.r64.rbx, system.Rbx) << where;
            EXPECT_EQ(regs.r64.rsi, system.Rsi) << where;
            EXPECT_EQ(regs.r64.rdi, system.Rdi) << where;
            EXPECT_EQ(regs.r64.r12, system.R12) << where;
            EXPECT_EQ(regs.r64.r13, system.R13) << where;
            EXPECT_EQ(regs.r64.r14, system.R14) << where;
            EXPECT_EQ(regs.r64.r15, system.R15) << where;
            ++compared;
        }
    }
    evalClientOps = nullptr;
    EXPECT_GT(compared, 100);
    EXPECT_GE(chained, 1) << "the nasm-built fragment";
    EXPECT_GT(epilogs, 5);
#else
    SKIP_OR_FAIL_MISSING("nasm (the unwinder's fixture)");
#endif
}

}  // namespace

#endif
