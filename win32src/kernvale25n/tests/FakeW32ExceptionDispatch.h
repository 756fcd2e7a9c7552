// Structured exceptions of a program in the fake 32-bit machine, dispatched as the system does, for
// both runners: the whole-program loader of the compiler's tests and the fake debuggee's stub
// kernel32. A dispatch puts the exception record and the context it was raised in on the thread's
// stack and calls each handler of the chain at FS:[0] with (record, establisher frame, context,
// dispatcher context); a handler that asks to go on passes the exception to the next frame out.
// Past the last frame a program run alone goes to the filter set by SetUnhandledExceptionFilter,
// else the process ends with the exception's code; a debugged program's exception goes back to the
// debugger as its second chance instead, as the system has it. RtlUnwind calls the handlers from
// the head of the chain to its target frame with the unwinding flag set, unlinks each, and returns
// to its caller (or to the address it names) with the caller's registers. The handlers are called
// through return stubs: the state of each step lies on the emulated stack, beside the handler's
// arguments, so dispatches and unwinds nest.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "NatDebugApi.h"

namespace fakew32 {

class FakeW32Memory;

// The addresses a handler or the filter returns to: the runner carries out the step there.
struct FakeExceptionStubs {
    uint32_t handlerReturn = 0;
    uint32_t unwindReturn = 0;
    uint32_t filterReturn = 0;
};

// What the run does after a step: go on with the context as the step left it, end with a code,
// stop short, or (a debugged program) report the exception's second chance, the context then the
// one it was raised in.
struct FakeDispatchStep {
    enum Kind { RESUME, EXIT, FAIL, SECOND_CHANCE } kind = RESUME;
    uint32_t exitCode = 0;
    std::string error;
    kvn::W32ExceptionRecord record{};  // the exception of a second chance
};

class FakeW32ExceptionDispatch {
public:
    // Where an exception no frame takes goes.
    enum class Unhandled { TO_FILTER, TO_DEBUGGER };
    FakeW32ExceptionDispatch(FakeW32Memory& memory, FakeExceptionStubs stubs, Unhandled unhandled);

    // The record RaiseException makes of its arguments (ESP on the call's return address), raised
    // at the address given, and the raiser's context as the call returns, where a handler that
    // continues resumes.
    static kvn::W32ExceptionRecord raisedRecord(const FakeW32Memory& memory, const kvn::W32Context& context,
                                                uint32_t address);
    static kvn::W32Context raiserContext(const FakeW32Memory& memory, const kvn::W32Context& context);

    // Each takes the thread's TEB and its context at the stub (ESP on the return address of the
    // call, or on the arguments of the handler that returned) and leaves the one the run goes on with.
    FakeDispatchStep raiseException(uint32_t teb, kvn::W32Context& context);
    // A fault of the instruction at EIP: dispatched as an exception of that code with those
    // arguments, which continuing runs again.
    FakeDispatchStep raiseFault(uint32_t teb, kvn::W32Context& context, uint32_t code,
                                std::initializer_list<uint32_t> info);
    // The exception raised in the context at: dispatched along the chain from its head.
    FakeDispatchStep dispatch(uint32_t teb, const kvn::W32ExceptionRecord& record, const kvn::W32Context& at,
                              kvn::W32Context& context);
    FakeDispatchStep handlerReturned(uint32_t teb, kvn::W32Context& context);
    FakeDispatchStep rtlUnwind(uint32_t teb, kvn::W32Context& context);
    FakeDispatchStep unwindHandlerReturned(uint32_t teb, kvn::W32Context& context);
    // The two leave the return from the call to the runner (the stdcall argument is 4 bytes).
    FakeDispatchStep setUnhandledExceptionFilter(kvn::W32Context& context);
    FakeDispatchStep filterReturned(kvn::W32Context& context);

private:
    FakeDispatchStep dispatchFrom(uint32_t teb, uint32_t record, uint32_t savedContext, uint32_t frame,
                                  kvn::W32Context& context);
    FakeDispatchStep unwindStep(uint32_t teb, uint32_t record, uint32_t savedContext, uint32_t target,
                                kvn::W32Context& context);
    FakeDispatchStep unhandled(uint32_t record, uint32_t savedContext, kvn::W32Context& context);
    bool onStack(uint32_t teb, uint32_t frame) const;
    FakeDispatchStep resumeWith(uint32_t savedContext, kvn::W32Context& context);

    FakeW32Memory& memory_;
    FakeExceptionStubs stubs_;
    Unhandled unhandled_;
    uint32_t filter_ = 0;
};

}  // namespace fakew32
