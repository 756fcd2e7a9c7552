#include "FakeW32ExceptionDispatch.h"

#include <algorithm>
#include <cstdio>

#include "FakeW32Memory.h"

namespace fakew32 {

namespace {

constexpr uint32_t kChainEnd = 0xFFFFFFFFu;
constexpr uint32_t kNonContinuable = 1, kUnwinding = 2, kExitUnwind = 4;
constexpr uint32_t kStatusUnwind = 0xC0000027u;
constexpr uint32_t kContinueExecution = 0, kContinueSearch = 1;
constexpr uint32_t kFilterContinueExecution = 0xFFFFFFFFu;
constexpr uint32_t kContextFull = 0x0001003Fu;  // control, integer, segments, x87, debug, extended

std::string DispatchHex(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", v);
    return text;
}

FakeDispatchStep DispatchFail(std::string why) {
    FakeDispatchStep step;
    step.kind = FakeDispatchStep::FAIL;
    step.error = std::move(why);
    return step;
}

uint32_t Below(uint32_t top, uint32_t size) { return (top - size) & ~15u; }

}  // namespace

FakeW32ExceptionDispatch::FakeW32ExceptionDispatch(FakeW32Memory& memory, FakeExceptionStubs stubs, Unhandled unhandled)
    : memory_(memory), stubs_(stubs), unhandled_(unhandled) {}

bool FakeW32ExceptionDispatch::onStack(uint32_t teb, uint32_t frame) const {
    const uint32_t base = memory_.peek32(teb + 4), limit = memory_.peek32(teb + 8);
    return (frame & 3) == 0 && frame >= limit && frame <= base - 8;
}

FakeDispatchStep FakeW32ExceptionDispatch::resumeWith(uint32_t savedContext, kvn::W32Context& context) {
    if (!memory_.peek(savedContext, &context, sizeof context))
        return DispatchFail("context at " + DispatchHex(savedContext) + " lost");
    return {};
}

// At the hook: [ESP] the return address, then the code, the flags, the count and the arguments.
kvn::W32ExceptionRecord FakeW32ExceptionDispatch::raisedRecord(const FakeW32Memory& memory,
                                                               const kvn::W32Context& context, uint32_t address) {
    const auto argument = [&](int i) { return memory.peek32(context.Esp + 4 + 4 * uint32_t(i)); };
    kvn::W32ExceptionRecord record{};
    record.ExceptionCode = argument(0);
    record.ExceptionFlags = argument(1) & kNonContinuable;
    record.ExceptionAddress = address;
    record.NumberParameters = std::min<uint32_t>(argument(2), 15);
    for (uint32_t i = 0; i < record.NumberParameters; ++i)
        record.ExceptionInformation[i] = memory.peek32(argument(3) + 4 * i);
    return record;
}

kvn::W32Context FakeW32ExceptionDispatch::raiserContext(const FakeW32Memory& memory, const kvn::W32Context& context) {
    kvn::W32Context raiser = context;
    raiser.ContextFlags = kContextFull;
    raiser.Eip = memory.peek32(context.Esp);
    raiser.Esp = context.Esp + 4 + 16;
    raiser.Eax = 0;
    return raiser;
}

FakeDispatchStep FakeW32ExceptionDispatch::raiseException(uint32_t teb, kvn::W32Context& context) {
    const kvn::W32ExceptionRecord record = raisedRecord(memory_, context, memory_.peek32(context.Esp));
    const kvn::W32Context raiser = raiserContext(memory_, context);
    return dispatch(teb, record, raiser, context);
}

FakeDispatchStep FakeW32ExceptionDispatch::raiseFault(uint32_t teb, kvn::W32Context& context, uint32_t code,
                                                      std::initializer_list<uint32_t> info) {
    kvn::W32ExceptionRecord record{};
    record.ExceptionCode = code;
    record.ExceptionAddress = context.Eip;
    for (uint32_t value : info) record.ExceptionInformation[record.NumberParameters++] = value;
    kvn::W32Context faulting = context;
    faulting.ContextFlags = kContextFull;
    return dispatch(teb, record, faulting, context);
}

// The copies lie below the stack the exception was raised on.
FakeDispatchStep FakeW32ExceptionDispatch::dispatch(uint32_t teb, const kvn::W32ExceptionRecord& record,
                                                    const kvn::W32Context& at, kvn::W32Context& context) {
    const uint32_t savedContext = Below(at.Esp, sizeof at);
    const uint32_t recordAt = Below(savedContext, sizeof record);
    memory_.poke(savedContext, &at, sizeof at);
    memory_.poke(recordAt, &record, sizeof record);
    return dispatchFrom(teb, recordAt, savedContext, memory_.peek32(teb), context);
}

FakeDispatchStep FakeW32ExceptionDispatch::dispatchFrom(uint32_t teb, uint32_t record, uint32_t savedContext,
                                                        uint32_t frame, kvn::W32Context& context) {
    if (frame == kChainEnd) return unhandled(record, savedContext, context);
    if (!onStack(teb, frame)) {
        // The system takes a chain it cannot walk for one without a frame that takes the exception.
        if (unhandled_ == Unhandled::TO_DEBUGGER) return unhandled(record, savedContext, context);
        return DispatchFail("exception frame " + DispatchHex(frame) + " is not on the thread's stack");
    }
    // The handler's arguments lie below the record; the run comes back at the stub with ESP on them.
    const uint32_t esp = record - 20;
    const uint32_t call[5] = {stubs_.handlerReturn, record, frame, savedContext, 0};
    memory_.poke(esp, call, sizeof call);
    context.Esp = esp;
    context.Eip = memory_.peek32(frame + 4);
    context.EFlags &= ~0x500u;  // a handler starts without the trace and direction flags
    return {};
}

FakeDispatchStep FakeW32ExceptionDispatch::handlerReturned(uint32_t teb, kvn::W32Context& context) {
    const uint32_t record = memory_.peek32(context.Esp), frame = memory_.peek32(context.Esp + 4);
    const uint32_t savedContext = memory_.peek32(context.Esp + 8);
    if (context.Eax == kContinueExecution) {
        if (memory_.peek32(record + 4) & kNonContinuable)
            return DispatchFail("a handler continued the non-continuable exception " +
                                DispatchHex(memory_.peek32(record)));
        return resumeWith(savedContext, context);
    }
    // On to the next frame out (a nested or collided answer as well: no frame here asks for more).
    return dispatchFrom(teb, record, savedContext, memory_.peek32(frame), context);
}

FakeDispatchStep FakeW32ExceptionDispatch::unhandled(uint32_t record, uint32_t savedContext, kvn::W32Context& context) {
    if (unhandled_ == Unhandled::TO_DEBUGGER) {
        FakeDispatchStep step;
        step.kind = FakeDispatchStep::SECOND_CHANCE;
        memory_.peek(record, &step.record, sizeof step.record);
        if (const FakeDispatchStep restored = resumeWith(savedContext, context);
            restored.kind != FakeDispatchStep::RESUME)
            return restored;
        return step;
    }
    if (filter_) {
        const uint32_t pointers = record - 8;
        memory_.poke32(pointers, record);
        memory_.poke32(pointers + 4, savedContext);
        const uint32_t esp = pointers - 8;
        memory_.poke32(esp, stubs_.filterReturn);
        memory_.poke32(esp + 4, pointers);
        context.Esp = esp;
        context.Eip = filter_;
        return {};
    }
    FakeDispatchStep step;
    step.kind = FakeDispatchStep::EXIT;
    step.exitCode = memory_.peek32(record);
    step.error =
        "unhandled exception " + DispatchHex(step.exitCode) + " at " + DispatchHex(memory_.peek32(record + 12));
    return step;
}

// The filter is stdcall: its return popped the pointer to the two pointers.
FakeDispatchStep FakeW32ExceptionDispatch::filterReturned(kvn::W32Context& context) {
    const uint32_t record = memory_.peek32(context.Esp), savedContext = memory_.peek32(context.Esp + 4);
    if (context.Eax == kFilterContinueExecution) {
        if (memory_.peek32(record + 4) & kNonContinuable)
            return DispatchFail("the filter continued the non-continuable exception " +
                                DispatchHex(memory_.peek32(record)));
        return resumeWith(savedContext, context);
    }
    // Executing the handler and searching on both end the process, with the exception's code.
    FakeDispatchStep step;
    step.kind = FakeDispatchStep::EXIT;
    step.exitCode = memory_.peek32(record);
    return step;
}

// At the hook: [ESP] the return address, then the target frame, the target address, the record and
// the value EAX is to hold afterwards.
FakeDispatchStep FakeW32ExceptionDispatch::rtlUnwind(uint32_t teb, kvn::W32Context& context) {
    const auto argument = [&](int i) { return memory_.peek32(context.Esp + 4 + 4 * uint32_t(i)); };
    const uint32_t returnAddress = memory_.peek32(context.Esp), target = argument(0);
    kvn::W32Context caller = context;
    caller.ContextFlags = kContextFull;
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
    record.ExceptionFlags |= kUnwinding | (target ? 0 : kExitUnwind);
    const uint32_t savedContext = Below(context.Esp, sizeof caller);
    const uint32_t recordAt = Below(savedContext, sizeof record);
    memory_.poke(savedContext, &caller, sizeof caller);
    memory_.poke(recordAt, &record, sizeof record);
    // The dispatcher context the handlers are given holds the target frame.
    memory_.poke32(recordAt - 4, target);
    return unwindStep(teb, recordAt, savedContext, recordAt - 4, context);
}

FakeDispatchStep FakeW32ExceptionDispatch::unwindStep(uint32_t teb, uint32_t record, uint32_t savedContext,
                                                      uint32_t target, kvn::W32Context& context) {
    const uint32_t frame = memory_.peek32(teb), targetFrame = memory_.peek32(target);
    if (frame == (targetFrame ? targetFrame : kChainEnd)) return resumeWith(savedContext, context);
    if (frame == kChainEnd) return DispatchFail("unwind target " + DispatchHex(targetFrame) + " is not on the chain");
    if (targetFrame && frame > targetFrame)
        return DispatchFail("unwind target " + DispatchHex(targetFrame) + " lies below the frame " +
                            DispatchHex(frame));
    if (!onStack(teb, frame))
        return DispatchFail("exception frame " + DispatchHex(frame) + " is not on the thread's stack");
    const uint32_t esp = target - 20;
    const uint32_t call[5] = {stubs_.unwindReturn, record, frame, savedContext, target};
    memory_.poke(esp, call, sizeof call);
    context.Esp = esp;
    context.Eip = memory_.peek32(frame + 4);
    context.EFlags &= ~0x500u;  // a handler starts without the trace and direction flags
    return {};
}

// The frame whose handler returned is unlinked, whatever it answered.
FakeDispatchStep FakeW32ExceptionDispatch::unwindHandlerReturned(uint32_t teb, kvn::W32Context& context) {
    const uint32_t record = memory_.peek32(context.Esp), frame = memory_.peek32(context.Esp + 4);
    const uint32_t savedContext = memory_.peek32(context.Esp + 8), target = memory_.peek32(context.Esp + 12);
    memory_.poke32(teb, memory_.peek32(frame));
    return unwindStep(teb, record, savedContext, target, context);
}

FakeDispatchStep FakeW32ExceptionDispatch::setUnhandledExceptionFilter(kvn::W32Context& context) {
    context.Eax = filter_;
    filter_ = memory_.peek32(context.Esp + 4);
    return {};
}

}  // namespace fakew32
