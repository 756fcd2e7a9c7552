#pragma once
// Whole 32-bit programs in unicorn: a PE32 image mapped in the fake 32-bit debuggee (at its
// preferred base or, through its base relocations, at another), its kernel32 imports bound to
// hooks (WriteFile appends to the program's output, ExitProcess stops the run with its code,
// GetStdHandle answers the standard handles, GetProcessHeap, HeapAlloc and HeapFree keep a heap
// whose released blocks are filled and never reused, see FakeW32Heap.h; RaiseException, RtlUnwind
// and SetUnhandledExceptionFilter dispatch structured exceptions as the system does, see
// FakeW32ExceptionDispatch.h, as do a division by zero and a refused access), and a run from its
// entry to the end. The console routines, the heap and the dispatch are the fake debuggee's own
// pieces, which its stub kernel32 serves them by too.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct Pe32ProgramRun {
    bool exited = false;  // through ExitProcess, a return from the entry point or an unhandled exception
    std::uint32_t exitCode = 0;
    std::string output;  // what WriteFile wrote to the standard output, in order
    std::string error;   // why the image did not map or the run stopped short
    // The processor's faults (a division by zero, a refused access), each dispatched as an exception.
    std::vector<std::string> faults;
    std::uint32_t imageBase = 0;
    std::size_t heapBlocksLive = 0;  // heap blocks not released at the exit
};

// base 0 maps the image at its preferred base. budget bounds the instructions run between two
// hooks (a program that loops for ever stops with an error).
Pe32ProgramRun RunPe32Program(const std::vector<std::uint8_t>& image, std::uint32_t base = 0,
                              std::uint64_t budget = 400'000'000);
