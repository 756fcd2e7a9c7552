#pragma once
// The kernel32 imports both runners of compiled 32-bit programs serve (the whole-program loader
// and the debugged programs' debuggee): one page of "int3; ret n" stubs, the return popping each
// routine's stdcall arguments, bound to the image's kernel32 imports; the thread's stack and TEB;
// and each stub's hook served through the fake debuggee's own pieces (the console, the heap and
// the structured exceptions' dispatch). A runner adds stubs of its own after the imports' and
// handles them itself.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "FakeW32ExceptionDispatch.h"
#include "FakeW32Heap.h"
#include "FakeW32Image.h"
#include "FakeW32Memory.h"
#include "NatDebugApi.h"

namespace pe32hooks {

constexpr std::uint32_t kHookPage = 0x7FFD0000, kTeb = 0x7FFDE000;
constexpr std::uint32_t kStackTop = 0x00300000, kStackSize = 0x00100000;

std::string Hex(std::uint32_t value);

// What a hook did: the run goes on, the program ended (by ExitProcess, a return from its entry
// point or an exception no frame took) or the run cannot go on (error says why).
struct HookStep {
    enum Kind { RESUME, EXIT, FAIL } kind = RESUME;
    std::uint32_t exitCode = 0;
    std::string error;
    bool byException = false;  // an exit the exceptions' dispatch made
};

class Pe32ImportHooks {
public:
    explicit Pe32ImportHooks(fakew32::FakeW32Memory& memory);
    Pe32ImportHooks(const Pe32ImportHooks&) = delete;
    Pe32ImportHooks& operator=(const Pe32ImportHooks&) = delete;

    // A stub of the runner's own (an int3 and a plain return); Serve does not know it.
    std::uint32_t AddStub();
    // Writes the stubs' page and maps the image (at its preferred base when base is 0) with its
    // kernel32 imports bound to the stubs; false with error set when it does not map.
    bool MapImage(const std::vector<std::uint8_t>& image, std::uint32_t base, fakew32::FakeImage& mapped,
                  std::string& error);
    // The thread's stack and TEB, and its context at the entry point: the entry's return lands on
    // a stub, x87 and SSE exceptions are masked.
    void PrepareThread(std::uint32_t entry, kvn::W32Context& context);
    // Serves the hook whose int3 is at the address, the context the thread's as it stopped there;
    // what WriteFile writes to the standard output is appended to output.
    HookStep Serve(std::uint32_t at, kvn::W32Context& context, std::string& output);

    fakew32::FakeW32ExceptionDispatch& Exceptions() { return exceptions_; }
    std::size_t LiveHeapBlocks() const { return heap_.liveBlocks(); }

private:
    enum class Hook;
    std::uint32_t Add(Hook hook, std::uint16_t argumentBytes);
    fakew32::FakeExceptionStubs AddExceptionStubs();

    fakew32::FakeW32Memory& memory_;
    std::map<std::uint32_t, Hook> hookAt_;
    std::map<std::string, std::uint32_t> bound_;
    std::vector<std::uint8_t> stubs_;
    std::uint32_t entryReturn_ = 0;
    fakew32::FakeW32Heap heap_;
    fakew32::FakeW32ExceptionDispatch exceptions_;
};

}  // namespace pe32hooks
