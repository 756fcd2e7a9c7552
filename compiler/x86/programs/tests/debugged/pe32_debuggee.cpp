#include "pe32_debuggee.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "FakeW32Cpu.h"
#include "FakeW32ExceptionDispatch.h"
#include "FakeW32Heap.h"
#include "FakeW32Image.h"

namespace {

// The same hooks' page, stack and standard handles as the program loader's; one more stub is the
// address a debuggee call returns to.
constexpr std::uint32_t kHookPage = 0x7FFD0000, kTeb = 0x7FFDE000;
constexpr std::uint32_t kStackTop = 0x00300000, kStackSize = 0x00100000;
constexpr std::uint32_t kScratch = 0x7FFC0000, kScratchSize = 0x00010000;
constexpr std::uint32_t kStdOutput = 0x0000F001, kStdError = 0x0000F002, kStdInput = 0x0000F000;

enum class Hook {
    WRITE_FILE,
    EXIT_PROCESS,
    GET_STD_HANDLE,
    ENTRY_RETURN,
    CALL_RETURN,
    // The heap and the structured exceptions, served by the fake debuggee's shared pieces as the
    // program loader serves them, with the stubs the handlers and the filter return to.
    GET_PROCESS_HEAP,
    HEAP_ALLOC,
    HEAP_FREE,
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

struct Pe32Debuggee::Hooks {
    std::map<std::uint32_t, Hook> at;
    std::map<std::string, std::uint32_t> bound;
    std::vector<std::uint8_t> stubs;
    kvn::W32Context context{};
    std::unique_ptr<fakew32::FakeW32Heap> heap;
    std::unique_ptr<fakew32::FakeW32ExceptionDispatch> exceptions;

    std::uint32_t Add(Hook hook, std::uint16_t argumentBytes) {
        const std::uint32_t address = kHookPage + std::uint32_t(stubs.size());
        stubs.insert(stubs.end(), {0xCC, 0xC2, std::uint8_t(argumentBytes), std::uint8_t(argumentBytes >> 8)});
        at[address] = hook;
        return address;
    }
};

Pe32Debuggee::Pe32Debuggee()
    : memory_(std::make_unique<fakew32::FakeW32Memory>()),
      cpu_(std::make_unique<fakew32::FakeW32Cpu>(*memory_)),
      hooks_(std::make_unique<Hooks>()) {}

Pe32Debuggee::~Pe32Debuggee() = default;

bool Pe32Debuggee::Load(const std::vector<std::uint8_t>& image, std::uint32_t base) {
    if (!fakew32::FakeW32Cpu::available()) {
        error = "no emulator";
        return false;
    }
    for (const ImportHook& h : kHooks) hooks_->bound[h.name] = hooks_->Add(h.hook, h.argumentBytes);
    const std::uint32_t entryReturn = hooks_->Add(Hook::ENTRY_RETURN, 0);
    callReturn_ = hooks_->Add(Hook::CALL_RETURN, 0);
    fakew32::FakeExceptionStubs exceptionStubs;
    exceptionStubs.handlerReturn = hooks_->Add(Hook::HANDLER_RETURN, 0);
    exceptionStubs.unwindReturn = hooks_->Add(Hook::UNWIND_RETURN, 0);
    exceptionStubs.filterReturn = hooks_->Add(Hook::FILTER_RETURN, 0);
    hooks_->heap = std::make_unique<fakew32::FakeW32Heap>(*memory_);
    hooks_->exceptions = std::make_unique<fakew32::FakeW32ExceptionDispatch>(
        *memory_, exceptionStubs, fakew32::FakeW32ExceptionDispatch::Unhandled::TO_FILTER);
    memory_->commit(kHookPage, fakew32::kPageSize, kvn::kW32PageExecuteRead);
    memory_->poke(kHookPage, hooks_->stubs.data(), hooks_->stubs.size());
    fakew32::FakeImage mapped;
    const auto resolve = [&](const std::string& dll, const std::string& function) -> std::uint32_t {
        if (Lower(dll) != "kernel32.dll") return 0;
        const auto found = hooks_->bound.find(function);
        return found == hooks_->bound.end() ? 0 : found->second;
    };
    if (!fakew32::fakeMapImageAt(*memory_, image, base, resolve, mapped, error)) return false;
    imageBase = mapped.base;
    entryPoint = mapped.entry;
    if (!entryPoint) {
        error = "no entry point";
        return false;
    }
    memory_->commit(kStackTop - kStackSize, kStackSize, kvn::kW32PageReadWrite);
    memory_->commit(kScratch, kScratchSize, kvn::kW32PageReadWrite);
    memory_->commit(kTeb, fakew32::kPageSize, kvn::kW32PageReadWrite);
    memory_->poke32(kTeb + 0x00, 0xFFFFFFFFu);  // no exception handler registered
    memory_->poke32(kTeb + 0x04, kStackTop);
    memory_->poke32(kTeb + 0x08, kStackTop - kStackSize);
    memory_->poke32(kTeb + 0x18, kTeb);
    registers_ = {};
    registers_.esp = kStackTop - 16;
    memory_->poke32(registers_.esp, entryReturn);
    registers_.eip = entryPoint;
    registers_.eflags = 0x202;
    kvn::W32Context& c = hooks_->context;
    c.ExtendedRegisters[0] = 0x7F;  // FCW: x87 exceptions masked, extended precision
    c.ExtendedRegisters[1] = 0x03;
    c.ExtendedRegisters[24] = 0x80;  // MXCSR: SSE exceptions masked
    c.ExtendedRegisters[25] = 0x1F;
    return true;
}

std::uint32_t Pe32Debuggee::ScratchTop() const { return kScratch + kScratchSize; }

bool Pe32Debuggee::SetBreakpoint(std::uint32_t address) {
    if (breakpoints_.count(address)) return true;
    std::uint8_t original = 0;
    if (!memory_->peek(address, &original, 1)) return false;
    const std::uint8_t int3 = 0xCC;
    memory_->poke(address, &int3, 1);
    breakpoints_[address] = original;
    return true;
}

void Pe32Debuggee::ClearBreakpoint(std::uint32_t address) {
    const auto found = breakpoints_.find(address);
    if (found == breakpoints_.end()) return;
    memory_->poke(address, &found->second, 1);
    breakpoints_.erase(found);
}

std::size_t Pe32Debuggee::Read(std::uint32_t address, void* buffer, std::size_t size) const {
    const std::size_t done = memory_->debuggerRead(address, buffer, size);
    for (const auto& [at, original] : breakpoints_)
        if (at >= address && at - address < done) static_cast<std::uint8_t*>(buffer)[at - address] = original;
    return done;
}

std::size_t Pe32Debuggee::Write(std::uint32_t address, const void* buffer, std::size_t size) {
    const std::size_t done = memory_->debuggerWrite(address, buffer, size);
    // A breakpoint written over keeps its int3; the written byte is what goes back.
    for (auto& [at, original] : breakpoints_) {
        if (at < address || at - address >= done) continue;
        original = static_cast<const std::uint8_t*>(buffer)[at - address];
        const std::uint8_t int3 = 0xCC;
        memory_->poke(at, &int3, 1);
    }
    return done;
}

void Pe32Debuggee::LoadCpu() {
    kvn::W32Context& c = hooks_->context;
    c.Eax = registers_.eax, c.Ebx = registers_.ebx, c.Ecx = registers_.ecx, c.Edx = registers_.edx;
    c.Esi = registers_.esi, c.Edi = registers_.edi, c.Ebp = registers_.ebp, c.Esp = registers_.esp;
    c.Eip = registers_.eip, c.EFlags = registers_.eflags;
    cpu_->load(c, kTeb);
}

void Pe32Debuggee::UnloadCpu() {
    kvn::W32Context& c = hooks_->context;
    cpu_->unload(c);
    registers_.eax = c.Eax, registers_.ebx = c.Ebx, registers_.ecx = c.Ecx, registers_.edx = c.Edx;
    registers_.esi = c.Esi, registers_.edi = c.Edi, registers_.ebp = c.Ebp, registers_.esp = c.Esp;
    registers_.eip = c.Eip, registers_.eflags = c.EFlags;
}

Pe32Debuggee::Stop Pe32Debuggee::RunToBreak(std::uint64_t budget, std::uint32_t stopAt) {
    if (exited) return Stop::EXITED;
    LoadCpu();
    // Off a breakpoint: its own instruction runs once with the original byte in place.
    const auto under = breakpoints_.find(registers_.eip);
    if (under != breakpoints_.end()) {
        memory_->poke(under->first, &under->second, 1);
        const fakew32::FakeStep first = cpu_->step();
        const std::uint8_t int3 = 0xCC;
        memory_->poke(under->first, &int3, 1);
        if (first.kind != fakew32::FakeStep::DONE) {
            UnloadCpu();
            error = "the breakpoint's instruction stopped at " + Hex(registers_.eip);
            return Stop::FAULT;
        }
    }
    for (;;) {
        const fakew32::FakeStep stop = cpu_->run(budget);
        UnloadCpu();
        if (stop.kind != fakew32::FakeStep::INT3) {
            error = stop.kind == fakew32::FakeStep::DONE
                        ? "instruction budget spent"
                        : "stopped at " + Hex(stop.kind == fakew32::FakeStep::ACCESS_VIOLATION ? stop.faultAddress
                                                                                               : registers_.eip);
            return Stop::FAULT;
        }
        const std::uint32_t at = registers_.eip - 1;
        if (breakpoints_.count(at) || at == stopAt) {
            registers_.eip = at;
            return Stop::BREAKPOINT;
        }
        const auto hook = hooks_->at.find(at);
        if (hook == hooks_->at.end()) {
            error = "breakpoint at " + Hex(at);
            return Stop::FAULT;
        }
        const auto argument = [&](int i) { return memory_->peek32(registers_.esp + 4 + 4 * std::uint32_t(i)); };
        switch (hook->second) {
            case Hook::WRITE_FILE: {
                const std::uint32_t handle = argument(0), buffer = argument(1), count = argument(2);
                const std::uint32_t written = argument(3);
                std::string bytes(count, '\0');
                const bool ok =
                    (handle == kStdOutput || handle == kStdError) && memory_->peek(buffer, bytes.data(), count);
                if (ok && handle == kStdOutput) output += bytes;
                if (written) memory_->poke32(written, ok ? count : 0);
                registers_.eax = ok ? 1 : 0;
                break;
            }
            case Hook::GET_STD_HANDLE: {
                const std::int32_t which = std::int32_t(argument(0));
                registers_.eax = which == -11   ? kStdOutput
                                 : which == -12 ? kStdError
                                 : which == -10 ? kStdInput
                                                : 0xFFFFFFFFu;
                break;
            }
            case Hook::EXIT_PROCESS:
                exited = true;
                exitCode = argument(0);
                return Stop::EXITED;
            case Hook::ENTRY_RETURN:
                exited = true;
                exitCode = registers_.eax;
                return Stop::EXITED;
            case Hook::CALL_RETURN: error = "a return to the call's address outside a call"; return Stop::FAULT;
            case Hook::GET_PROCESS_HEAP: registers_.eax = fakew32::kFakeProcessHeap; break;
            case Hook::HEAP_ALLOC: registers_.eax = hooks_->heap->alloc(argument(0), argument(2)); break;
            case Hook::HEAP_FREE:
                if (!hooks_->heap->release(argument(0), argument(2))) {
                    error = "HeapFree of " + Hex(argument(2)) + ", no live block";
                    return Stop::FAULT;
                }
                registers_.eax = 1;
                break;
            default: {
                kvn::W32Context& c = hooks_->context;
                fakew32::FakeW32ExceptionDispatch& exceptions = *hooks_->exceptions;
                const fakew32::FakeDispatchStep step =
                    hook->second == Hook::RAISE_EXCEPTION        ? exceptions.raiseException(kTeb, c)
                    : hook->second == Hook::RTL_UNWIND           ? exceptions.rtlUnwind(kTeb, c)
                    : hook->second == Hook::SET_UNHANDLED_FILTER ? exceptions.setUnhandledExceptionFilter(c)
                    : hook->second == Hook::HANDLER_RETURN       ? exceptions.handlerReturned(kTeb, c)
                    : hook->second == Hook::UNWIND_RETURN        ? exceptions.unwindHandlerReturned(kTeb, c)
                                                                 : exceptions.filterReturned(c);
                if (step.kind == fakew32::FakeDispatchStep::EXIT) {
                    exited = true;
                    exitCode = step.exitCode;
                    return Stop::EXITED;
                }
                if (step.kind != fakew32::FakeDispatchStep::RESUME) {
                    error = step.error;
                    return Stop::FAULT;
                }
                registers_.eax = c.Eax, registers_.ebx = c.Ebx, registers_.ecx = c.Ecx, registers_.edx = c.Edx;
                registers_.esi = c.Esi, registers_.edi = c.Edi, registers_.ebp = c.Ebp, registers_.esp = c.Esp;
                registers_.eip = c.Eip, registers_.eflags = c.EFlags;
                break;
            }
        }
        LoadCpu();
    }
}

Pe32Debuggee::Stop Pe32Debuggee::Run(std::uint64_t budget) { return RunToBreak(budget, 0); }

bool Pe32Debuggee::Call(std::uint64_t budget) {
    const Pe32Registers before = registers_;
    std::int32_t words = std::int32_t(registers_.esi);
    if (words < 0 || words > 64) return false;
    std::vector<std::uint32_t> arguments(static_cast<std::size_t>(words));
    if (words && Read(registers_.edi, arguments.data(), arguments.size() * 4) != arguments.size() * 4) return false;
    std::uint32_t esp = registers_.esp;
    for (std::int32_t i = words; i > 0; --i) {
        esp -= 4;
        memory_->poke32(esp, arguments[std::size_t(i - 1)]);
    }
    esp -= 4;
    memory_->poke32(esp, callReturn_);
    registers_.esp = esp;
    registers_.eip = before.ebx;
    registers_.ebp = 0;
    const Stop stop = RunToBreak(budget, callReturn_);
    const bool returned = stop == Stop::BREAKPOINT && registers_.eip == callReturn_;
    const Pe32Registers after = registers_;
    registers_ = before;
    registers_.eax = after.eax;
    registers_.edx = after.edx;
    registers_.ecx = 0;
    registers_.eip = before.ebp;
    return returned;
}
