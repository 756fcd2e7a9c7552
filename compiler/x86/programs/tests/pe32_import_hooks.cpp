/*
 * Builds a page of breakpoint stubs, binds a program's imports to them and does each routine's
 * work when the thread stops at one. The constructor lays out the built-in stubs in a byte vector,
 * and MapImage copies that vector into emulated memory, so a runner's AddStub calls have to come
 * before it. PrepareThread then sets up the stack, the thread block and the first registers.
 * During the run, Serve looks up the stopped address, reads arguments from the emulated stack and
 * answers through the context.
 */
#include "pe32_import_hooks.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "FakeW32Console.h"

namespace pe32hooks {

enum class Pe32ImportHooks::Hook {
    WRITE_FILE,
    EXIT_PROCESS,
    GET_STD_HANDLE,
    GET_PROCESS_HEAP,
    HEAP_ALLOC,
    HEAP_FREE,
    RAISE_EXCEPTION,
    RTL_UNWIND,
    SET_UNHANDLED_FILTER,
    ENTRY_RETURN,
    // The stubs the exceptions' handlers and the filter return to.
    HANDLER_RETURN,
    UNWIND_RETURN,
    FILTER_RETURN,
    // A runner's own stub.
    RUNNER,
};

namespace {

// The unsigned char parameter matters: tolower is undefined for negative values other than EOF.
std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

}  // namespace

std::string Hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

// AddExceptionStubs runs while exceptions_ is being initialised and fills hookAt_, bound_, stubs_
// and entryReturn_. Members are built in declaration order, so those four must stay declared ahead
// of exceptions_.
Pe32ImportHooks::Pe32ImportHooks(fakew32::FakeW32Memory& memory)
    : memory_(memory),
      heap_(memory),
      exceptions_(memory, AddExceptionStubs(), fakew32::FakeW32ExceptionDispatch::Unhandled::TO_FILTER) {}

fakew32::FakeExceptionStubs Pe32ImportHooks::AddExceptionStubs() {
    // The imports' stubs come first, then the entry's return, then the exceptions' returns.
    struct ImportHook {
        const char* name;
        Hook hook;
        std::uint16_t argumentBytes;
    };
    // The byte count is four per stdcall argument: WriteFile takes five, hence 20. A wrong count
    // would leave the caller's ESP off after the return.
    static constexpr ImportHook kImports[] = {
        {"WriteFile", Hook::WRITE_FILE, 20},
        {"ExitProcess", Hook::EXIT_PROCESS, 4},
        {"GetStdHandle", Hook::GET_STD_HANDLE, 4},
        {"GetProcessHeap", Hook::GET_PROCESS_HEAP, 0},
        {"HeapAlloc", Hook::HEAP_ALLOC, 12},
        {"HeapFree", Hook::HEAP_FREE, 12},
        {"RaiseException", Hook::RAISE_EXCEPTION, 16},
        {"RtlUnwind", Hook::RTL_UNWIND, 16},
        {"SetUnhandledExceptionFilter", Hook::SET_UNHANDLED_FILTER, 4},
    };
    for (const ImportHook& h : kImports) bound_[h.name] = Add(h.hook, h.argumentBytes);
    entryReturn_ = Add(Hook::ENTRY_RETURN, 0);
    fakew32::FakeExceptionStubs stubs;
    stubs.handlerReturn = Add(Hook::HANDLER_RETURN, 0);
    stubs.unwindReturn = Add(Hook::UNWIND_RETURN, 0);
    stubs.filterReturn = Add(Hook::FILTER_RETURN, 0);
    return stubs;
}

// Each stub is four bytes, so addresses follow from the vector's size: the first is 0x7FFD0000,
// the next 0x7FFD0004. A count of 20 is stored low byte first, giving CC C2 14 00.
std::uint32_t Pe32ImportHooks::Add(Hook hook, std::uint16_t argumentBytes) {
    const std::uint32_t at = kHookPage + std::uint32_t(stubs_.size());
    stubs_.insert(stubs_.end(), {0xCC, 0xC2, std::uint8_t(argumentBytes), std::uint8_t(argumentBytes >> 8)});
    if (hook != Hook::RUNNER) hookAt_[at] = hook;
    return at;
}

std::uint32_t Pe32ImportHooks::AddStub() { return Add(Hook::RUNNER, 0); }

bool Pe32ImportHooks::MapImage(const std::vector<std::uint8_t>& image, std::uint32_t base, fakew32::FakeImage& mapped,
                               std::string& error) {
    memory_.commit(kHookPage, fakew32::kPageSize, kvn::kW32PageExecuteRead);
    memory_.poke(kHookPage, stubs_.data(), stubs_.size());
    // The DLL's name matches in any case, the function's only exactly; zero stands for an import
    // that has no stub.
    const auto resolve = [&](const std::string& dll, const std::string& function) -> std::uint32_t {
        if (Lower(dll) != "kernel32.dll") return 0;
        const auto found = bound_.find(function);
        return found == bound_.end() ? 0 : found->second;
    };
    return fakew32::fakeMapImageAt(memory_, image, base, resolve, mapped, error);
}

void Pe32ImportHooks::PrepareThread(std::uint32_t entry, kvn::W32Context& context) {
    memory_.commit(kStackTop - kStackSize, kStackSize, kvn::kW32PageReadWrite);
    memory_.commit(kTeb, fakew32::kPageSize, kvn::kW32PageReadWrite);
    memory_.poke32(kTeb + 0x00, 0xFFFFFFFFu);  // no exception handler registered
    memory_.poke32(kTeb + 0x04, kStackTop);
    memory_.poke32(kTeb + 0x08, kStackTop - kStackSize);
    // Offset 0x18 of the thread block holds its own linear address, which programs read through
    // FS.
    memory_.poke32(kTeb + 0x18, kTeb);
    // The entry starts as if called, with ESP 0x002FFFF0 on its return address; returning from it
    // reaches the ENTRY_RETURN hook.
    const std::uint32_t esp = kStackTop - 16;
    memory_.poke32(esp, entryReturn_);
    context.Eip = entry;
    context.Esp = esp;
    context.EFlags = 0x202;
    // Bytes 0 and 1 form the control word 0x037F, and bytes 24 and 25 the MXCSR value 0x1F80, both
    // low byte first as in an FXSAVE area.
    context.ExtendedRegisters[0] = 0x7F;  // FCW: x87 exceptions masked, extended precision
    context.ExtendedRegisters[1] = 0x03;
    context.ExtendedRegisters[24] = 0x80;  // MXCSR: SSE exceptions masked
    context.ExtendedRegisters[25] = 0x1F;
}

HookStep Pe32ImportHooks::Serve(std::uint32_t at, kvn::W32Context& context, std::string& output) {
    HookStep done;
    const auto hook = hookAt_.find(at);
    if (hook == hookAt_.end()) {
        done.kind = HookStep::FAIL;
        done.error = "breakpoint at " + Hex(at);
        return done;
    }
    // Valid for the import hooks, where ESP is on the return address: argument 0 is at ESP + 4,
    // argument 2 at ESP + 12.
    const auto argument = [&](int i) { return memory_.peek32(context.Esp + 4 + 4 * std::uint32_t(i)); };
    switch (hook->second) {
        case Hook::WRITE_FILE:
            context.Eax = fakew32::fakeWriteFile(memory_, argument(0), argument(1), argument(2), argument(3), output);
            return done;
        case Hook::GET_STD_HANDLE: context.Eax = fakew32::fakeGetStdHandle(std::int32_t(argument(0))); return done;
        case Hook::GET_PROCESS_HEAP: context.Eax = fakew32::kFakeProcessHeap; return done;
        case Hook::HEAP_ALLOC: context.Eax = heap_.alloc(argument(0), argument(2)); return done;
        case Hook::HEAP_FREE:
            // Releasing a block that is not live stops the run with an error instead of returning
            // FALSE to the program.
            if (!heap_.release(argument(0), argument(2))) {
                done.kind = HookStep::FAIL;
                done.error = "HeapFree of " + Hex(argument(2)) + ", no live block";
                return done;
            }
            context.Eax = 1;
            return done;
        case Hook::EXIT_PROCESS:
            done.kind = HookStep::EXIT;
            done.exitCode = argument(0);
            return done;
        case Hook::ENTRY_RETURN:
            done.kind = HookStep::EXIT;
            done.exitCode = context.Eax;
            return done;
        default: break;
    }
    // The last arm serves FILTER_RETURN by elimination, so a new hook without its own case above
    // would end up there.
    const fakew32::FakeDispatchStep step =
        hook->second == Hook::RAISE_EXCEPTION        ? exceptions_.raiseException(kTeb, context)
        : hook->second == Hook::RTL_UNWIND           ? exceptions_.rtlUnwind(kTeb, context)
        : hook->second == Hook::SET_UNHANDLED_FILTER ? exceptions_.setUnhandledExceptionFilter(context)
        : hook->second == Hook::HANDLER_RETURN       ? exceptions_.handlerReturned(kTeb, context)
        : hook->second == Hook::UNWIND_RETURN        ? exceptions_.unwindHandlerReturned(kTeb, context)
                                                     : exceptions_.filterReturned(context);
    done.kind = step.kind == fakew32::FakeDispatchStep::RESUME ? HookStep::RESUME
                : step.kind == fakew32::FakeDispatchStep::EXIT ? HookStep::EXIT
                                                               : HookStep::FAIL;
    done.exitCode = step.exitCode;
    done.error = step.error;
    // Set for a resumed step as well; it tells something about the ending only together with EXIT.
    done.byException = true;
    return done;
}

}  // namespace pe32hooks
