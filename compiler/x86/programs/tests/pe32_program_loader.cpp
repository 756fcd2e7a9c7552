/*
 * Runs a PE32 image in an emulated processor until it exits, fails or spends its budget. After
 * mapping the image and preparing the thread, a loop runs the processor to its next stop, unloads
 * the registers into a context, lets the hooks or the exception dispatch change that context, and
 * loads it back. Whatever ends the loop is recorded in the returned run.
 */
#include "pe32_program_loader.h"

#include "FakeW32Cpu.h"
#include "pe32_import_hooks.h"

namespace {

using pe32hooks::Hex;
using pe32hooks::kTeb;

// NTSTATUS codes passed to the dispatch as the exception's code.
constexpr std::uint32_t kStatusAccessViolation = 0xC0000005u, kStatusIntegerDivideByZero = 0xC0000094u;

}  // namespace

Pe32ProgramRun RunPe32Program(const std::vector<std::uint8_t>& image, std::uint32_t base, std::uint64_t budget) {
    Pe32ProgramRun run;
    if (!fakew32::FakeW32Cpu::available()) {
        run.error = "no emulator";
        return run;
    }
    fakew32::FakeW32Memory memory;
    fakew32::FakeW32Cpu cpu(memory);
    pe32hooks::Pe32ImportHooks hooks(memory);
    fakew32::FakeImage mapped;
    if (!hooks.MapImage(image, base, mapped, run.error)) return run;
    run.imageBase = mapped.base;
    if (!mapped.entry) {
        run.error = "no entry point";
        return run;
    }
    kvn::W32Context context{};
    hooks.PrepareThread(mapped.entry, context);
    cpu.load(context, kTeb);
    for (;;) {
        const fakew32::FakeStep stop = cpu.run(budget);
        // A division by zero and a refused access are exceptions the program's frames may take.
        if (stop.kind == fakew32::FakeStep::DIVIDE_ERROR || stop.kind == fakew32::FakeStep::ACCESS_VIOLATION) {
            cpu.unload(context);
            const bool divide = stop.kind == fakew32::FakeStep::DIVIDE_ERROR;
            // Noted before the dispatch, so a fault that the program handles is still listed.
            run.faults.push_back(
                (divide ? "divide error at " : "access to " + Hex(stop.faultAddress) + " refused at ") +
                Hex(context.Eip));
            // An access violation carries two values, the kind of access and the address; a
            // division by zero carries none.
            const fakew32::FakeDispatchStep step =
                divide ? hooks.Exceptions().raiseFault(kTeb, context, kStatusIntegerDivideByZero, {})
                       : hooks.Exceptions().raiseFault(kTeb, context, kStatusAccessViolation,
                                                       {stop.faultKind, stop.faultAddress});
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
        // The processor stops after the one-byte int3, so EIP 0x7FFD0001 means the stub at
        // 0x7FFD0000. An int3 in the program's own code has no hook there and ends the run as a
        // failure.
        const pe32hooks::HookStep step = hooks.Serve(context.Eip - 1, context, run.output);
        if (step.kind != pe32hooks::HookStep::RESUME) {
            run.error = step.error;
            run.exited = step.kind == pe32hooks::HookStep::EXIT;
            run.exitCode = step.exitCode;
            // Blocks are counted only after ExitProcess or a return from the entry; for other
            // endings the field stays 0, which then says nothing about the heap.
            if (run.exited && !step.byException) run.heapBlocksLive = hooks.LiveHeapBlocks();
            return run;
        }
        // After an import such as WriteFile, EIP is still on the stub's return instruction, which
        // now runs and pops the arguments.
        cpu.load(context, kTeb);
    }
}
