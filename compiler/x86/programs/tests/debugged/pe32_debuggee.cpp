#include "pe32_debuggee.h"

#include "FakeW32Cpu.h"
#include "pe32_import_hooks.h"

namespace {

using pe32hooks::Hex;
using pe32hooks::kTeb;

// The debugger's own memory (the evaluator's stack space), below the hooks' page.
constexpr std::uint32_t kScratch = 0x7FFC0000, kScratchSize = 0x00010000;

}  // namespace

struct Pe32Debuggee::Hooks {
    std::unique_ptr<pe32hooks::Pe32ImportHooks> imports;
    kvn::W32Context context{};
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
    // The imports' hooks as the program loader serves them; one more stub is the address a
    // debuggee call returns to.
    hooks_->imports = std::make_unique<pe32hooks::Pe32ImportHooks>(*memory_);
    callReturn_ = hooks_->imports->AddStub();
    fakew32::FakeImage mapped;
    if (!hooks_->imports->MapImage(image, base, mapped, error)) return false;
    imageBase = mapped.base;
    entryPoint = mapped.entry;
    if (!entryPoint) {
        error = "no entry point";
        return false;
    }
    memory_->commit(kScratch, kScratchSize, kvn::kW32PageReadWrite);
    kvn::W32Context& c = hooks_->context;
    hooks_->imports->PrepareThread(entryPoint, c);
    registers_ = {};
    registers_.esp = c.Esp;
    registers_.eip = c.Eip;
    registers_.eflags = c.EFlags;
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
        if (at == callReturn_) {
            error = "a return to the call's address outside a call";
            return Stop::FAULT;
        }
        kvn::W32Context& c = hooks_->context;
        const pe32hooks::HookStep step = hooks_->imports->Serve(at, c, output);
        if (step.kind == pe32hooks::HookStep::EXIT) {
            exited = true;
            exitCode = step.exitCode;
            return Stop::EXITED;
        }
        if (step.kind != pe32hooks::HookStep::RESUME) {
            error = step.error;
            return Stop::FAULT;
        }
        registers_.eax = c.Eax, registers_.ebx = c.Ebx, registers_.ecx = c.Ecx, registers_.edx = c.Edx;
        registers_.esi = c.Esi, registers_.edi = c.Edi, registers_.ebp = c.Ebp, registers_.esp = c.Esp;
        registers_.eip = c.Eip, registers_.eflags = c.EFlags;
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
