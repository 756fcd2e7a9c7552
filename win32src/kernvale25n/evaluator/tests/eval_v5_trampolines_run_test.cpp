// The i686 kernel's trampolines for a version-5 evaluator library, from their nasm source, run in
// the fake processor: a caller of the library's kind pushes the arguments first to last, the
// kernel's callback (played by the test) finds them in declared order the C way, its result comes
// back in eax, and the caller's stack is as it was before it pushed them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "FakeW32Cpu.h"
#include "FakeW32Memory.h"
#include "MissingPrerequisite.h"
#include "NatDebugApi.h"
#include "TestEnv.h"

// The fake processor runs code on the hosts that have unicorn, never in the Windows builds.
#if !defined(_WIN32) && defined(FAKE_W32_NASM_TOOL) && defined(EVALV5_TRAMPOLINES_ASM)
namespace {

constexpr uint32_t v5tCode = 0x00400000u, v5tTablePtr = 0x00500000u, v5tTable = 0x00500100u;
constexpr uint32_t v5tCallbacks = 0x00600000u, v5tStack = 0x00200000u, v5tTeb = 0x7FFDE000u;
constexpr uint32_t v5tBack = v5tCode + 0xF00, v5tStackTop = v5tStack + 0xF000;

// The kernel's callback of a slot, as the test plays it.
uint32_t v5tCallbackAt(int slot) { return v5tCallbacks + 0x10u * uint32_t(slot); }

class EvalV5TrampolinesRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fakew32::FakeW32Cpu::available()) SKIP_OR_FAIL_MISSING("unicorn for the fake processor");
        const std::string nasm = FAKE_W32_NASM_TOOL;
        if (nasm.empty() || nasm.find("NOTFOUND") != std::string::npos) SKIP_OR_FAIL_MISSING("nasm");
        const std::string bin = dir.str() + "/trampolines.bin";
        const std::string cmd =
            nasm + " -f bin -DEVALV5_FLAT=0x" + hex(v5tTablePtr) + " -o " + bin + " " + EVALV5_TRAMPOLINES_ASM;
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        std::ifstream in(bin, std::ios::binary);
        image.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        ASSERT_GT(image.size(), 8u * 4u);
        cpu = new fakew32::FakeW32Cpu(memory);  // before the pages, which it mirrors as they come
        ASSERT_TRUE(memory.commit(v5tCode, 4096, 0x20));
        ASSERT_TRUE(memory.commit(v5tTablePtr, 4096, 0x04));
        ASSERT_TRUE(memory.commit(v5tCallbacks, 4096, 0x20));
        ASSERT_TRUE(memory.commit(v5tStack, 0x10000, 0x04));
        ASSERT_TRUE(memory.commit(v5tTeb, 4096, 0x04));
        memory.poke(v5tCode, image.data(), image.size());
        memory.poke32(v5tTablePtr, v5tTable);
        for (int slot = 0; slot < 8; ++slot) memory.poke32(v5tTable + 4u * uint32_t(slot), v5tCallbackAt(slot));
        const uint8_t stop = 0xCC;
        memory.poke(v5tBack, &stop, 1);
    }
    void TearDown() override { delete cpu; }

    static std::string hex(uint32_t v) {
        char b[16];
        std::snprintf(b, sizeof b, "%x", v);
        return b;
    }
    // The trampoline of a slot: the flat image starts with their offsets.
    uint32_t trampoline(int slot) {
        uint32_t off = 0;
        std::memcpy(&off, image.data() + 4 * slot, 4);
        return v5tCode + off;
    }

    // Calls the slot's trampoline as the library does, each argument (its double words in memory
    // order) pushed in declared order; the callback answers result and records the double words
    // above its return address. Answers the context on the return to the caller.
    kvn::W32Context call(int slot, const std::vector<std::vector<uint32_t>>& args, uint32_t result,
                         std::vector<uint32_t>& seen, int& calls) {
        uint32_t sp = v5tStackTop;
        size_t total = 0;
        for (const auto& arg : args) {
            sp -= 4u * uint32_t(arg.size());
            for (size_t i = 0; i < arg.size(); ++i) memory.poke32(sp + 4u * uint32_t(i), arg[i]);
            total += arg.size();
        }
        sp -= 4;
        memory.poke32(sp, v5tBack);
        kvn::W32Context c{};
        c.Esp = sp;
        c.Ebp = 0x0BADF00Du;
        c.Ebx = 0x1234u;
        c.Eip = trampoline(slot);
        c.EFlags = 0x202;
        cpu->load(c, v5tTeb);
        calls = 0;
        for (int i = 0; i < 500 && cpu->eip() != v5tBack; ++i) {
            if (cpu->eip() >= v5tCallbacks && cpu->eip() < v5tCallbacks + 0x100) {
                // the kernel's callback: reads its arguments, answers, returns; its caller removes them
                cpu->unload(c);
                EXPECT_EQ(c.Eip, v5tCallbackAt(slot)) << "the slot's callback";
                seen.clear();
                for (size_t k = 0; k < total; ++k) seen.push_back(memory.peek32(c.Esp + 4u + 4u * uint32_t(k)));
                ++calls;
                c.Eax = result;
                c.Eip = memory.peek32(c.Esp);
                c.Esp += 4;
                cpu->load(c, v5tTeb);
                continue;
            }
            const uint32_t at = cpu->eip();
            const fakew32::FakeStep s = cpu->step();
            EXPECT_EQ(s.kind, fakew32::FakeStep::DONE) << std::hex << at;
            if (s.kind != fakew32::FakeStep::DONE) break;
        }
        cpu->unload(c);
        return c;
    }

    TempDir dir;
    std::vector<char> image;
    fakew32::FakeW32Memory memory;
    fakew32::FakeW32Cpu* cpu = nullptr;
};

TEST_F(EvalV5TrampolinesRunTest, ArgumentsReachTheCallbackInDeclaredOrderAndTheCallerIsBalanced) {
    struct Case {
        const char* callback;
        int slot;
        std::vector<std::vector<uint32_t>> args;  // declared order; a CodePos as its three words
    } cases[] = {
        {"findLineCodes", 0, {{0x00401234}}},
        {"getSrcLines", 1, {{17}}},
        {"getCompUnitNames", 2, {{0xA1}, {0xB2}, {0xC3}, {0xD4}}},
        {"getFuncEntryPoints", 3, {{0x00700000}, {0x00401000}, {0x30}, {0x40}}},
        {"getCodeRanges", 4, {{0x00401000}, {2}}},
        {"getCodePosRanges", 5, {{7, 42, 3}, {0x00401010}}},
        {"getScopes", 6, {{0x00701000}, {0x00702000}}},
        {"getVariableInfo", 7, {{1}, {2}, {3}, {4}, {5}, {6}, {7}}},
    };
    for (const auto& c : cases) {
        std::vector<uint32_t> seen, declared;
        for (const auto& arg : c.args) declared.insert(declared.end(), arg.begin(), arg.end());
        int calls = 0;
        const uint32_t result = 0x5000u + uint32_t(c.slot);
        const kvn::W32Context after = call(c.slot, c.args, result, seen, calls);
        EXPECT_EQ(calls, 1) << c.callback;
        EXPECT_EQ(seen, declared) << c.callback;
        EXPECT_EQ(after.Eip, v5tBack) << c.callback;
        EXPECT_EQ(after.Eax, result) << c.callback;
        EXPECT_EQ(after.Esp, v5tStackTop) << c.callback << ": the arguments are gone with the return";
        EXPECT_EQ(after.Ebp, 0x0BADF00Du) << c.callback;
        EXPECT_EQ(after.Ebx, 0x1234u) << c.callback;
    }
}

}  // namespace
#endif
