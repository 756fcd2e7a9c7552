// Delay loading in unicorn: a call through the routine's stub first goes through its entry and
// its module's tail to the delay-load helper (modelled by its contract: it takes the descriptor
// and the slot's address off the stack, binds the slot and answers the routine's address), and
// reaches the routine with EAX, EDX and ECX as the caller left them; the second call goes
// through the bound slot straight to the routine.

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "MissingPrerequisite.h"
#include "stubs.h"
#include "stubs_fixture.h"
#include "x86_emulator.h"

namespace delay_load_emulated {

constexpr std::uint32_t kStub = 0x420000;
constexpr std::uint32_t kEntry = 0x421000;
constexpr std::uint32_t kTail = 0x422000;
constexpr std::uint32_t kRoutine = 0x423000;
constexpr std::uint32_t kSlot = 0x4F0000;
constexpr std::uint32_t kDescriptor = 0x4F0100;
constexpr std::uint32_t kRecord = 0x4F0200;  // EAX, EDX, ECX and the count of the routine's runs

std::vector<std::uint8_t> Word(std::uint32_t v) {
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
            static_cast<std::uint8_t>(v >> 24)};
}

TEST_F(StubsTest, TheFirstCallBindsTheSlotAndTheSecondGoesStraightThrough) {
    X86Emulator m;
    if (!m.error.empty()) SKIP_OR_FAIL_MISSING("unicorn");
    Symbol* slot = Global("__imp_Late", Std(kStdInteger));
    Symbol* descriptor = Global("lib.dll descriptor", Std(kStdInteger));
    Symbol* tail = Stub("lib.dll");
    Symbol* entry = Stub("$thunk_Late");
    Symbol* stub = Stub("Late");
    Block tailBlock = Made([&] { x86::GenDelayImportThunkTail(tail, descriptor); });
    Block entryBlock = Made([&] { x86::GenDelayImportThunkEntry(entry, slot, tail); });
    Block stubBlock = Made([&] { x86::GenDelayImportStub(stub, slot); });
    ASSERT_EQ(tailBlock.bytes.size(), 16u);
    ASSERT_EQ(entryBlock.bytes.size(), 13u);
    ASSERT_EQ(stubBlock.bytes.size(), 8u);

    std::map<Symbol*, std::uint32_t> placed = {
        {slot, kSlot}, {descriptor, kDescriptor}, {tail, kTail}, {entry, kEntry}, {stub, kStub}};
    auto place = [&](const Block& b, std::uint32_t base) {
        std::vector<std::uint8_t> code = b.bytes;
        for (const Fix& f : b.fixups) {
            if (f.kind != 4 && f.kind != 5) continue;
            auto at = placed.find(f.target);
            std::uint32_t target = at != placed.end() ? at->second : m.AddressOf(f.target);
            std::uint32_t value;
            std::memcpy(&value, &code[static_cast<std::size_t>(f.offset)], 4);
            value += target;
            if (f.kind == 5) value -= base + static_cast<std::uint32_t>(f.offset) + 4;
            std::memcpy(&code[static_cast<std::size_t>(f.offset)], &value, 4);
        }
        m.Write(base, code.data(), code.size());
    };
    place(tailBlock, kTail);
    place(entryBlock, kEntry);
    place(stubBlock, kStub);
    // The loader leaves the slot pointing at the routine's entry thunk.
    m.Write(kSlot, Word(kEntry).data(), 4);
    // The routine records the argument registers and counts its runs.
    std::vector<std::uint8_t> routineCode = {0xA3};
    for (std::uint8_t b : Word(kRecord)) routineCode.push_back(b);
    routineCode.insert(routineCode.end(), {0x89, 0x15});
    for (std::uint8_t b : Word(kRecord + 4)) routineCode.push_back(b);
    routineCode.insert(routineCode.end(), {0x89, 0x0D});
    for (std::uint8_t b : Word(kRecord + 8)) routineCode.push_back(b);
    routineCode.insert(routineCode.end(), {0xFF, 0x05});
    for (std::uint8_t b : Word(kRecord + 12)) routineCode.push_back(b);
    routineCode.push_back(0xC3);
    m.Write(kRoutine, routineCode.data(), routineCode.size());
    // The caller: CALL stub; RET.
    std::vector<std::uint8_t> caller = {0xE8};
    for (std::uint8_t b : Word(kStub - (X86Emulator::kCodeBase + 5))) caller.push_back(b);
    caller.push_back(0xC3);
    m.Load(caller, {});

    // The helper: stdcall (descriptor, slot address); binds the slot and answers the routine.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> helperArgs;
    m.behaviours["@DelayLoadHelper2"] = [&](X86Emulator::HelperState& s) {
        std::vector<std::uint8_t> top = m.Read(s.esp, 12);
        std::uint32_t ret, desc, slotAddress;
        std::memcpy(&ret, &top[0], 4);
        std::memcpy(&desc, &top[4], 4);
        std::memcpy(&slotAddress, &top[8], 4);
        helperArgs.push_back({desc, slotAddress});
        m.Write(slotAddress, Word(kRoutine).data(), 4);
        s.eax = kRoutine;
        // RET 8: the return address moves over the two arguments.
        m.Write(s.esp + 8, &ret, 4);
        s.esp += 8;
    };

    const struct {
        const char* what;
        X86Emulator::Regs in;
        std::size_t helperCalls;
    } runs[] = {
        {"the first call", {0xA1A1A1A1, 0xD2D2D2D2, 0xC3C3C3C3, 0x44, 0x55, 0x66, 0x77}, 1},
        {"the second call", {0x0A0A0A0A, 0x0D0D0D0D, 0x0C0C0C0C, 0x44, 0x55, 0x66, 0x77}, 1},
    };
    std::uint32_t count = 0;
    for (const auto& run : runs) {
        m.Call(run.in);
        ASSERT_EQ(m.error, "") << run.what;
        EXPECT_EQ(m.Esp(), X86Emulator::kStackTop - 0x100 + 4) << run.what;
        EXPECT_EQ(helperArgs.size(), run.helperCalls) << run.what;
        std::vector<std::uint8_t> rec = m.Read(kRecord, 16);
        std::uint32_t eax, edx, ecx, runsNow;
        std::memcpy(&eax, &rec[0], 4);
        std::memcpy(&edx, &rec[4], 4);
        std::memcpy(&ecx, &rec[8], 4);
        std::memcpy(&runsNow, &rec[12], 4);
        EXPECT_EQ(runsNow, ++count) << run.what << ": the routine ran";
        EXPECT_EQ(eax, run.in.eax) << run.what;
        EXPECT_EQ(edx, run.in.edx) << run.what;
        EXPECT_EQ(ecx, run.in.ecx) << run.what;
        std::vector<std::uint8_t> bound = m.Read(kSlot, 4);
        EXPECT_EQ(bound, Word(kRoutine)) << run.what << ": the slot is bound";
    }
    ASSERT_EQ(helperArgs.size(), 1u);
    EXPECT_EQ(helperArgs[0].first, kDescriptor) << "the module's descriptor";
    EXPECT_EQ(helperArgs[0].second, kSlot) << "the routine's slot";
}

}  // namespace delay_load_emulated
