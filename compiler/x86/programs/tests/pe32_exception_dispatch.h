#pragma once
// Structured exceptions of a whole program, dispatched as the system does. RaiseException builds
// the exception record and the raiser's context on the thread's stack and calls each handler of
// the chain at FS:[0] with (record, establisher frame, context, dispatcher context); a handler
// that asks to go on passes the exception to the next frame out. Past the last frame the filter
// set by SetUnhandledExceptionFilter decides, else the process ends with the exception's code.
// RtlUnwind calls the handlers from the head of the chain to its target frame with the unwinding
// flag set, unlinks each, and returns to its caller (or to the address it names) with the
// caller's registers. The handlers are called through return stubs: the state of each step lies
// on the emulated stack, beside the handler's arguments, so dispatches and unwinds nest.

#include <cstdint>
#include <initializer_list>
#include <string>

namespace fakew32 {
class FakeW32Memory;
}
namespace kvn {
struct W32Context;
}

// The addresses a handler or the filter returns to: each is an int3 the loader stops at.
struct Pe32ExceptionStubs {
    std::uint32_t handlerReturn = 0;
    std::uint32_t unwindReturn = 0;
    std::uint32_t filterReturn = 0;
};

// What the run does after a step: go on with the context as the step left it, end with a code,
// or stop short.
struct Pe32DispatchStep {
    enum Kind { RESUME, EXIT, FAIL } kind = RESUME;
    std::uint32_t exitCode = 0;
    std::string error;
};

class Pe32ExceptionDispatch {
public:
    Pe32ExceptionDispatch(fakew32::FakeW32Memory& memory, std::uint32_t teb, Pe32ExceptionStubs stubs);

    // Each takes the context at its stub (ESP on the return address of the call, or on the
    // arguments of the handler that returned) and leaves the one the run goes on with.
    Pe32DispatchStep raiseException(kvn::W32Context& context);
    // A fault of the instruction at EIP: dispatched as an exception of that code with those arguments,
    // which continuing runs again.
    Pe32DispatchStep raiseFault(kvn::W32Context& context, std::uint32_t code,
                                std::initializer_list<std::uint32_t> info);
    Pe32DispatchStep handlerReturned(kvn::W32Context& context);
    Pe32DispatchStep rtlUnwind(kvn::W32Context& context);
    Pe32DispatchStep unwindHandlerReturned(kvn::W32Context& context);
    Pe32DispatchStep setUnhandledExceptionFilter(kvn::W32Context& context);
    Pe32DispatchStep filterReturned(kvn::W32Context& context);

private:
    Pe32DispatchStep dispatchFrom(std::uint32_t record, std::uint32_t savedContext, std::uint32_t frame,
                                  kvn::W32Context& context);
    Pe32DispatchStep unwindStep(std::uint32_t record, std::uint32_t savedContext, std::uint32_t target,
                                kvn::W32Context& context);
    Pe32DispatchStep unhandled(std::uint32_t record, std::uint32_t savedContext, kvn::W32Context& context);
    bool onStack(std::uint32_t frame) const;
    Pe32DispatchStep resumeWith(std::uint32_t savedContext, kvn::W32Context& context);

    fakew32::FakeW32Memory& memory_;
    std::uint32_t teb_;
    Pe32ExceptionStubs stubs_;
    std::uint32_t filter_ = 0;
};
