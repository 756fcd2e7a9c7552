// Handing a prepared call to the kernel.

#include "debuggee_call_run.h"

#include <cstring>
#include <initializer_list>

#include "register_cache.h"

#ifndef QX_TARGET_X86

int RunDebuggeeCall(const DebuggeeCallArgs& args, std::uint64_t code, std::uint64_t returnAddress,
                    dbeval32::REGISTERS* after) {
    std::int32_t bytes = kCallStackArea - args.stackOffset;
    if (bytes > kCallStackArea || bytes / 8 > kMaxCallStackWords) return 1;
    std::uint64_t block = 0;
    if (bytes > 0) {
        // The block is {count, words}; the kernel copies the words to the thread's stack.
        std::uint32_t reserve = static_cast<std::uint32_t>(bytes + 38) & ~15u;
        std::uint64_t top = ReserveStackSpace(reserve) & ~std::uint64_t{15};
        if (!top) return 1;
        block = top - static_cast<std::uint64_t>(bytes) - 8;
        std::uint8_t image[8 + kCallStackArea];
        std::uint64_t count = static_cast<std::uint64_t>(bytes / 8);
        std::memcpy(image, &count, 8);
        std::memcpy(image + 8, args.stack + args.stackOffset, static_cast<std::size_t>(bytes));
        if (UserMemPut(block, image, bytes + 8) != 0) return 1;
    }
    dbeval32::REGISTERS regs{};
    GetRegisters(&regs);
    auto* record = reinterpret_cast<std::uint8_t*>(&regs);
    for (std::int32_t reg : {1, 2, 8, 9}) std::memcpy(record + kRecGprOffset[reg], &args.intRegs[reg], 8);
    for (int i = 0; i < kArgRegPositions; ++i) std::memcpy(record + kRecXmm0 + 16 * i, &args.floatRegs[i], 8);
    regs.r64.rip = code;
    regs.r64.rbp = returnAddress;
    regs.r64.rbx = 0;
    regs.r64.rdi = block;
    SetRegisters(&regs);
    if (!CallFunction(code)) return 1;
    GetRegisters(after);
    return 0;
}

#endif
