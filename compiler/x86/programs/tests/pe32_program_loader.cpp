#include "pe32_program_loader.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>

#include "FakeW32Console.h"
#include "FakeW32Cpu.h"
#include "FakeW32ExceptionDispatch.h"
#include "FakeW32Heap.h"
#include "FakeW32Image.h"

namespace {

// The hooks' page: each import is "int3; ret n", the return popping the stdcall arguments; one more
// stub catches a return from the entry point.
constexpr std::uint32_t kHookPage = 0x7FFD0000, kTeb = 0x7FFDE000;
constexpr std::uint32_t kStackTop = 0x00300000, kStackSize = 0x00100000;
constexpr std::uint32_t kStatusAccessViolation = 0xC0000005u, kStatusIntegerDivideByZero = 0xC0000094u;

enum class Hook {
    WRITE_FILE,
    EXIT_PROCESS,
    GET_STD_HANDLE,
    GET_PROCESS_HEAP,
    HEAP_ALLOC,
    HEAP_FREE,
    ENTRY_RETURN,
    // Structured exceptions: the three imports and the stubs their handlers and filter return to.
    RAISE_EXCEPTION,
    RTL_UNWIND,
    SET_UNHANDLED_FILTER,
    HANDLER_RETURN,
    UNWIND_RETURN,
    FILTER_RETURN,
};

struct ImportHook {
    const char* name;
    Hook hook;
    std::uint16_t argumentBytes;
};
constexpr ImportHook kHooks[] = {
    {"WriteFile", Hook::WRITE_FILE, 20},       {"ExitProcess", Hook::EXIT_PROCESS, 4},
    {"GetStdHandle", Hook::GET_STD_HANDLE, 4}, {"GetProcessHeap", Hook::GET_PROCESS_HEAP, 0},
    {"HeapAlloc", Hook::HEAP_ALLOC, 12},       {"HeapFree", Hook::HEAP_FREE, 12},
    {"GetStdHandle", Hook::GET_STD_HANDLE, 4}, {"RaiseException", Hook::RAISE_EXCEPTION, 16},
    {"RtlUnwind", Hook::RTL_UNWIND, 16},       {"SetUnhandledExceptionFilter", Hook::SET_UNHANDLED_FILTER, 4},
};

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

std::string Hex(std::uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", v);
    return text;
}

}  // namespace

Pe32ProgramRun RunPe32Program(const std::vector<std::uint8_t>& image, std::uint32_t base, std::uint64_t budget) {
    Pe32ProgramRun run;
    if (!fakew32::FakeW32Cpu::available()) {
        run.error = "no emulator";
        return run;
    }
    fakew32::FakeW32Memory memory;
    fakew32::FakeW32Cpu cpu(memory);
    std::map<std::uint32_t, Hook> hookAt;
    std::vector<std::uint8_t> stubs;
    auto addStub = [&](Hook hook, std::uint16_t argumentBytes) {
        const std::uint32_t at = kHookPage + std::uint32_t(stubs.size());
        stubs.insert(stubs.end(), {0xCC, 0xC2, std::uint8_t(argumentBytes), std::uint8_t(argumentBytes >> 8)});
        hookAt[at] = hook;
        return at;
    };
    std::map<std::string, std::uint32_t> bound;
    for (const ImportHook& h : kHooks) bound[h.name] = addStub(h.hook, h.argumentBytes);
    const std::uint32_t entryReturn = addStub(Hook::ENTRY_RETURN, 0);
    fakew32::FakeExceptionStubs exceptionStubs;
    exceptionStubs.handlerReturn = addStub(Hook::HANDLER_RETURN, 0);
    exceptionStubs.unwindReturn = addStub(Hook::UNWIND_RETURN, 0);
    exceptionStubs.filterReturn = addStub(Hook::FILTER_RETURN, 0);
    fakew32::FakeW32ExceptionDispatch exceptions(memory, exceptionStubs,
                                                 fakew32::FakeW32ExceptionDispatch::Unhandled::TO_FILTER);
    memory.commit(kHookPage, fakew32::kPageSize, kvn::kW32PageExecuteRead);
    memory.poke(kHookPage, stubs.data(), stubs.size());

    fakew32::FakeImage mapped;
    const auto resolve = [&](const std::string& dll, const std::string& function) -> std::uint32_t {
        if (Lower(dll) != "kernel32.dll") return 0;
        const auto found = bound.find(function);
        return found == bound.end() ? 0 : found->second;
    };
    if (!fakew32::fakeMapImageAt(memory, image, base, resolve, mapped, run.error)) return run;
    run.imageBase = mapped.base;
    if (!mapped.entry) {
        run.error = "no entry point";
        return run;
    }
    memory.commit(kStackTop - kStackSize, kStackSize, kvn::kW32PageReadWrite);
    memory.commit(kTeb, fakew32::kPageSize, kvn::kW32PageReadWrite);
    memory.poke32(kTeb + 0x00, 0xFFFFFFFFu);  // no exception handler registered
    memory.poke32(kTeb + 0x04, kStackTop);
    memory.poke32(kTeb + 0x08, kStackTop - kStackSize);
    memory.poke32(kTeb + 0x18, kTeb);
    fakew32::FakeW32Heap heap(memory);
    const std::uint32_t esp = kStackTop - 16;
    memory.poke32(esp, entryReturn);

    kvn::W32Context context{};
    context.Eip = mapped.entry;
    context.Esp = esp;
    context.EFlags = 0x202;
    context.ExtendedRegisters[0] = 0x7F;  // FCW: x87 exceptions masked, extended precision
    context.ExtendedRegisters[1] = 0x03;
    context.ExtendedRegisters[24] = 0x80;  // MXCSR: SSE exceptions masked
    context.ExtendedRegisters[25] = 0x1F;
    cpu.load(context, kTeb);
    for (;;) {
        const fakew32::FakeStep stop = cpu.run(budget);
        // A division by zero and a refused access are exceptions the program's frames may take.
        if (stop.kind == fakew32::FakeStep::DIVIDE_ERROR || stop.kind == fakew32::FakeStep::ACCESS_VIOLATION) {
            cpu.unload(context);
            const bool divide = stop.kind == fakew32::FakeStep::DIVIDE_ERROR;
            run.faults.push_back(
                (divide ? "divide error at " : "access to " + Hex(stop.faultAddress) + " refused at ") +
                Hex(context.Eip));
            const fakew32::FakeDispatchStep step =
                divide
                    ? exceptions.raiseFault(kTeb, context, kStatusIntegerDivideByZero, {})
                    : exceptions.raiseFault(kTeb, context, kStatusAccessViolation, {stop.faultKind, stop.faultAddress});
            if (step.kind != fakew32::FakeDispatchStep::RESUME) {
                run.error = step.error;
                run.exited = step.kind == fakew32::FakeDispatchStep::EXIT;
                run.exitCode = step.exitCode;
                return run;
            }
            cpu.load(context, kTeb);
            continue;
        }
        if (stop.kind != fakew32::FakeStep::INT3) {
            if (stop.kind == fakew32::FakeStep::DONE)
                run.error = "instruction budget spent";
            else
                run.error = "stopped at " +
                            Hex(stop.kind == fakew32::FakeStep::ACCESS_VIOLATION ? stop.faultAddress : cpu.eip()) +
                            (stop.kind == fakew32::FakeStep::DIVIDE_ERROR       ? " (divide error)"
                             : stop.kind == fakew32::FakeStep::ACCESS_VIOLATION ? " (access refused)"
                                                                                : " (interrupt)");
            return run;
        }
        cpu.unload(context);
        const auto hook = hookAt.find(context.Eip - 1);
        if (hook == hookAt.end()) {
            run.error = "breakpoint at " + Hex(context.Eip - 1);
            return run;
        }
        const auto argument = [&](int i) { return memory.peek32(context.Esp + 4 + 4 * std::uint32_t(i)); };
        switch (hook->second) {
            case Hook::WRITE_FILE:
                context.Eax =
                    fakew32::fakeWriteFile(memory, argument(0), argument(1), argument(2), argument(3), run.output);
                break;
            case Hook::GET_STD_HANDLE: context.Eax = fakew32::fakeGetStdHandle(std::int32_t(argument(0))); break;
            case Hook::GET_PROCESS_HEAP: context.Eax = fakew32::kFakeProcessHeap; break;
            case Hook::HEAP_ALLOC: context.Eax = heap.alloc(argument(0), argument(2)); break;
            case Hook::HEAP_FREE:
                if (!heap.release(argument(0), argument(2))) {
                    run.error = "HeapFree of " + Hex(argument(2)) + ", no live block";
                    return run;
                }
                context.Eax = 1;
                break;
            case Hook::EXIT_PROCESS:
                run.exited = true;
                run.exitCode = argument(0);
                run.heapBlocksLive = heap.liveBlocks();
                return run;
            case Hook::ENTRY_RETURN:
                run.exited = true;
                run.exitCode = context.Eax;
                run.heapBlocksLive = heap.liveBlocks();
                return run;
            default: {
                const fakew32::FakeDispatchStep step =
                    hook->second == Hook::RAISE_EXCEPTION        ? exceptions.raiseException(kTeb, context)
                    : hook->second == Hook::RTL_UNWIND           ? exceptions.rtlUnwind(kTeb, context)
                    : hook->second == Hook::SET_UNHANDLED_FILTER ? exceptions.setUnhandledExceptionFilter(context)
                    : hook->second == Hook::HANDLER_RETURN       ? exceptions.handlerReturned(kTeb, context)
                    : hook->second == Hook::UNWIND_RETURN        ? exceptions.unwindHandlerReturned(kTeb, context)
                                                                 : exceptions.filterReturned(context);
                if (step.kind == fakew32::FakeDispatchStep::RESUME) break;
                run.error = step.error;
                run.exited = step.kind == fakew32::FakeDispatchStep::EXIT;
                run.exitCode = step.exitCode;
                return run;
            }
        }
        cpu.load(context, kTeb);
    }
}
