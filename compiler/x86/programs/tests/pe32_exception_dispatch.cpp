/*
 * Carries Win32 exceptions and unwinds through an emulated thread by editing its context and
 * stack, one step per call. A raise or a fault writes a record and a context to the stack, then
 * dispatchFrom points the thread at a frame's handler. When that handler returns, handlerReturned
 * resumes the saved context or moves one frame out, until unhandled calls the filter or ends the
 * process. An unwind goes round between unwindStep and unwindHandlerReturned in the same way.
 * Between steps this object keeps only the filter; the rest is read back from the stack.
 */
#include "pe32_exception_dispatch.h"

#include <algorithm>
#include <cstdio>

#include "FakeW32Memory.h"
#include "NatDebugApi.h"

namespace {

constexpr std::uint32_t kChainEnd = 0xFFFFFFFFu;
// Bits of the record's flags word: an unwind without a target frame sets 2 and 4, so its handlers
// see 6 there.
constexpr std::uint32_t kNonContinuable = 1, kUnwinding = 2, kExitUnwind = 4;
constexpr std::uint32_t kStatusUnwind = 0xC0000027u;
constexpr std::uint32_t kContinueExecution = 0, kContinueSearch = 1;
// A filter says "continue" with -1, a frame's handler with 0. The two answers must not be mixed
// up, since a filter's 0 means searching on.
constexpr std::uint32_t kFilterContinueExecution = 0xFFFFFFFFu;
constexpr std::uint32_t kContextFull = 0x0001003Fu;  // control, integer, segments, x87, debug, extended

std::string DispatchHex(std::uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", v);
    return text;
}

Pe32DispatchStep DispatchFail(std::string why) {
    Pe32DispatchStep step;
    step.kind = Pe32DispatchStep::FAIL;
    step.error = std::move(why);
    return step;
}

// Reserves size bytes below top, rounded down to 16: top 0x1000 and size 20 give 0xFEC, then
// 0xFE0.
std::uint32_t Below(std::uint32_t top, std::uint32_t size) { return (top - size) & ~15u; }

}  // namespace

Pe32ExceptionDispatch::Pe32ExceptionDispatch(fakew32::FakeW32Memory& memory, std::uint32_t teb,
                                             Pe32ExceptionStubs stubs)
    : memory_(memory), teb_(teb), stubs_(stubs) {}

// A frame is two dwords, the next frame and the handler, so it must be aligned and fit whole below
// the stack's base: with base 0x00300000 the highest one accepted is 0x002FFFF8.
bool Pe32ExceptionDispatch::onStack(std::uint32_t frame) const {
    const std::uint32_t base = memory_.peek32(teb_ + 4), limit = memory_.peek32(teb_ + 8);
    return (frame & 3) == 0 && frame >= limit && frame <= base - 8;
}

// Reads the context back from emulated memory, so changes a handler made to the saved registers
// take effect.
Pe32DispatchStep Pe32ExceptionDispatch::resumeWith(std::uint32_t savedContext, kvn::W32Context& context) {
    if (!memory_.peek(savedContext, &context, sizeof context))
        return DispatchFail("context at " + DispatchHex(savedContext) + " lost");
    return {};
}

// At the hook: [ESP] the return address, then the code, the flags, the count and the arguments.
Pe32DispatchStep Pe32ExceptionDispatch::raiseException(kvn::W32Context& context) {
    const auto argument = [&](int i) { return memory_.peek32(context.Esp + 4 + 4 * std::uint32_t(i)); };
    kvn::W32ExceptionRecord record{};
    record.ExceptionCode = argument(0);
    // Only this bit is taken from the program; the unwinding bits are rtlUnwind's to set.
    record.ExceptionFlags = argument(1) & kNonContinuable;
    record.ExceptionAddress = memory_.peek32(context.Esp);
    // The record has room for 15 values, so a count of 20 is cut to 15 before the copy.
    record.NumberParameters = std::min<std::uint32_t>(argument(2), 15);
    for (std::uint32_t i = 0; i < record.NumberParameters; ++i)
        record.ExceptionInformation[i] = memory_.peek32(argument(3) + 4 * i);
    // The raiser's context as the call returns: a handler that continues resumes there.
    kvn::W32Context raiser = context;
    raiser.ContextFlags = kContextFull;
    raiser.Eip = record.ExceptionAddress;
    // Skips the return address and the four stdcall arguments, as the routine's own return would:
    // ESP 0x2FFF00 becomes 0x2FFF14.
    raiser.Esp = context.Esp + 4 + 16;
    raiser.Eax = 0;
    // Both blocks go below the current ESP, which leaves the raiser's live stack untouched while
    // handlers run.
    const std::uint32_t savedContext = Below(context.Esp, sizeof raiser);
    const std::uint32_t recordAt = Below(savedContext, sizeof record);
    memory_.poke(savedContext, &raiser, sizeof raiser);
    memory_.poke(recordAt, &record, sizeof record);
    return dispatchFrom(recordAt, savedContext, memory_.peek32(teb_), context);
}

Pe32DispatchStep Pe32ExceptionDispatch::raiseFault(kvn::W32Context& context, std::uint32_t code,
                                                   std::initializer_list<std::uint32_t> info) {
    kvn::W32ExceptionRecord record{};
    record.ExceptionCode = code;
    record.ExceptionAddress = context.Eip;
    // The count starts at zero and grows with each value; nothing caps it here, so callers must
    // pass at most 15.
    for (std::uint32_t value : info) record.ExceptionInformation[record.NumberParameters++] = value;
    kvn::W32Context faulting = context;
    faulting.ContextFlags = kContextFull;
    const std::uint32_t savedContext = Below(context.Esp, sizeof faulting);
    const std::uint32_t recordAt = Below(savedContext, sizeof record);
    memory_.poke(savedContext, &faulting, sizeof faulting);
    memory_.poke(recordAt, &record, sizeof record);
    return dispatchFrom(recordAt, savedContext, memory_.peek32(teb_), context);
}

Pe32DispatchStep Pe32ExceptionDispatch::dispatchFrom(std::uint32_t record, std::uint32_t savedContext,
                                                     std::uint32_t frame, kvn::W32Context& context) {
    if (frame == kChainEnd) return unhandled(record, savedContext, context);
    if (!onStack(frame)) return DispatchFail("exception frame " + DispatchHex(frame) + " is not on the thread's stack");
    // The handler's arguments lie below the record; the run comes back at the stub with ESP on them.
    const std::uint32_t esp = record - 20;
    // Laid out as a cdecl call. With the record at 0x2FF800 the handler starts at ESP 0x2FF7EC;
    // its return pops one dword, and handlerReturned finds the record, frame and context from
    // 0x2FF7F0 up.
    const std::uint32_t call[5] = {stubs_.handlerReturn, record, frame, savedContext, 0};
    memory_.poke(esp, call, sizeof call);
    context.Esp = esp;
    context.Eip = memory_.peek32(frame + 4);
    return {};
}

Pe32DispatchStep Pe32ExceptionDispatch::handlerReturned(kvn::W32Context& context) {
    const std::uint32_t record = memory_.peek32(context.Esp), frame = memory_.peek32(context.Esp + 4);
    const std::uint32_t savedContext = memory_.peek32(context.Esp + 8);
    if (context.Eax == kContinueExecution) {
        if (memory_.peek32(record + 4) & kNonContinuable)
            return DispatchFail("a handler continued the non-continuable exception " +
                                DispatchHex(memory_.peek32(record)));
        // Nothing needs popping first: the saved context brings its own ESP, which drops the
        // record and the handler's arguments.
        return resumeWith(savedContext, context);
    }
    // On to the next frame out (a nested or collided answer as well: no frame here asks for more).
    return dispatchFrom(record, savedContext, memory_.peek32(frame), context);
}

Pe32DispatchStep Pe32ExceptionDispatch::unhandled(std::uint32_t record, std::uint32_t savedContext,
                                                  kvn::W32Context& context) {
    if (filter_) {
        // The pair of pointers sits right under the record, the call below it. For a record at
        // 0x2FF800 the pair is at 0x2FF7F8 and the filter starts at ESP 0x2FF7F0; its stdcall
        // return leaves ESP on the pair, where filterReturned reads it.
        const std::uint32_t pointers = record - 8;
        memory_.poke32(pointers, record);
        memory_.poke32(pointers + 4, savedContext);
        const std::uint32_t esp = pointers - 8;
        memory_.poke32(esp, stubs_.filterReturn);
        memory_.poke32(esp + 4, pointers);
        context.Esp = esp;
        context.Eip = filter_;
        return {};
    }
    Pe32DispatchStep step;
    step.kind = Pe32DispatchStep::EXIT;
    step.exitCode = memory_.peek32(record);
    // An EXIT step carries text here, so a non-empty error alone does not mean FAIL. Offset 12 of
    // the record is the exception's address.
    step.error =
        "unhandled exception " + DispatchHex(step.exitCode) + " at " + DispatchHex(memory_.peek32(record + 12));
    return step;
}

// The filter is stdcall: its return popped the pointer to the two pointers.
Pe32DispatchStep Pe32ExceptionDispatch::filterReturned(kvn::W32Context& context) {
    const std::uint32_t record = memory_.peek32(context.Esp), savedContext = memory_.peek32(context.Esp + 4);
    if (context.Eax == kFilterContinueExecution) {
        if (memory_.peek32(record + 4) & kNonContinuable)
            return DispatchFail("the filter continued the non-continuable exception " +
                                DispatchHex(memory_.peek32(record)));
        return resumeWith(savedContext, context);
    }
    // Executing the handler and searching on both end the process, with the exception's code.
    Pe32DispatchStep step;
    step.kind = Pe32DispatchStep::EXIT;
    step.exitCode = memory_.peek32(record);
    return step;
}

// At the hook: [ESP] the return address, then the target frame, the target address, the record and
// the value EAX is to hold afterwards.
Pe32DispatchStep Pe32ExceptionDispatch::rtlUnwind(kvn::W32Context& context) {
    const auto argument = [&](int i) { return memory_.peek32(context.Esp + 4 + 4 * std::uint32_t(i)); };
    const std::uint32_t returnAddress = memory_.peek32(context.Esp), target = argument(0);
    kvn::W32Context caller = context;
    caller.ContextFlags = kContextFull;
    // A null target address means going on after the call, as an ordinary return would.
    caller.Eip = argument(1) ? argument(1) : returnAddress;
    caller.Esp = context.Esp + 4 + 16;
    caller.Eax = argument(3);
    kvn::W32ExceptionRecord record{};
    if (argument(2)) {
        memory_.peek(argument(2), &record, sizeof record);
    } else {
        record.ExceptionCode = kStatusUnwind;
        record.ExceptionAddress = returnAddress;
    }
    // The flags are added to the copy, not to the program's own record. A null target unwinds the
    // whole chain, which the extra bit tells the handlers.
    record.ExceptionFlags |= kUnwinding | (target ? 0 : kExitUnwind);
    const std::uint32_t savedContext = Below(context.Esp, sizeof caller);
    const std::uint32_t recordAt = Below(savedContext, sizeof record);
    memory_.poke(savedContext, &caller, sizeof caller);
    memory_.poke(recordAt, &record, sizeof record);
    // The dispatcher context the handlers are given holds the target frame.
    memory_.poke32(recordAt - 4, target);
    return unwindStep(recordAt, savedContext, recordAt - 4, context);
}

Pe32DispatchStep Pe32ExceptionDispatch::unwindStep(std::uint32_t record, std::uint32_t savedContext,
                                                   std::uint32_t target, kvn::W32Context& context) {
    const std::uint32_t frame = memory_.peek32(teb_), targetFrame = memory_.peek32(target);
    // The target frame stays linked and its handler is not called. With frames 0x2FF000 and
    // 0x2FF100 and the second as target, only the first handler runs; a target of zero stops at
    // the chain's end instead.
    if (frame == (targetFrame ? targetFrame : kChainEnd)) return resumeWith(savedContext, context);
    if (frame == kChainEnd) return DispatchFail("unwind target " + DispatchHex(targetFrame) + " is not on the chain");
    // Outer frames have higher addresses, so a head above the target has already passed it. The
    // chain's end is tested earlier because 0xFFFFFFFF would compare as above any target.
    if (targetFrame && frame > targetFrame)
        return DispatchFail("unwind target " + DispatchHex(targetFrame) + " lies below the frame " +
                            DispatchHex(frame));
    if (!onStack(frame)) return DispatchFail("exception frame " + DispatchHex(frame) + " is not on the thread's stack");
    const std::uint32_t esp = target - 20;
    const std::uint32_t call[5] = {stubs_.unwindReturn, record, frame, savedContext, target};
    memory_.poke(esp, call, sizeof call);
    context.Esp = esp;
    context.Eip = memory_.peek32(frame + 4);
    return {};
}

// The frame whose handler returned is unlinked, whatever it answered.
Pe32DispatchStep Pe32ExceptionDispatch::unwindHandlerReturned(kvn::W32Context& context) {
    const std::uint32_t record = memory_.peek32(context.Esp), frame = memory_.peek32(context.Esp + 4);
    const std::uint32_t savedContext = memory_.peek32(context.Esp + 8), target = memory_.peek32(context.Esp + 12);
    // The head must move before unwindStep reads it again, or the same handler would be called
    // once more.
    memory_.poke32(teb_, memory_.peek32(frame));
    return unwindStep(record, savedContext, target, context);
}

// Hands back the previous filter in EAX before storing the new one; a null filter makes unhandled
// end the process directly. EIP and ESP stay as they are, so popping the argument is left to the
// code at the hook.
Pe32DispatchStep Pe32ExceptionDispatch::setUnhandledExceptionFilter(kvn::W32Context& context) {
    context.Eax = filter_;
    filter_ = memory_.peek32(context.Esp + 4);
    return {};
}
