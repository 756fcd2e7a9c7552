// The call-stack walker for IA-32 threads of a native process: it follows the chain of saved frame
// pointers (ebp) from the thread's registers, with a look at the instruction at eip for a frame
// whose prologue has not yet run or whose epilogue already has. It keeps the frames of the last
// thread it walked.
#pragma once

#include <cstdint>

#include "StackComposite.h"

class IThread;

namespace kvn {

class W32Proc;

class X86Crawler : public StackSource {
public:
    struct Frame {
        uint32_t frameAddr;  // where the frame's return address lies
        uint32_t retAddr;    // the frame's code address
    };
    static_assert(sizeof(Frame) == 8);

    explicit X86Crawler(W32Proc& proc);
    ~X86Crawler() override;
    X86Crawler(const X86Crawler&) = delete;
    X86Crawler& operator=(const X86Crawler&) = delete;

    // Walks the thread again and answers the number of frames.
    int32_t getCallCount(IThread& thread) override;
    // Frame n (from 1, innermost) as ":%08x " and the nearest name of its code address, else "; "
    // and the module holding it; answers the frame address.
    uint64_t getCallHeader(IThread& thread, uint32_t n, char* hdr, int32_t hdrSize) override;
    // No source positions: all zero, the frame's code address in retAddr.
    CodePos getCallPos(IThread& thread, uint32_t n, CodePos* funcStart, CodePos* funcEnd, int32_t* frameNo,
                       DbkProcAddr_t* retAddr) override;
    const char* identString() override { return "X86Crawler"; }

    void crawlStack(IThread& thread);
    void addRetAddr(IThread& thread, uint32_t retAddr, uint32_t frameAddr);

    uint32_t maxFrames = 10000;
    Frame* frames = nullptr;   // owned (malloc)
    uint32_t framesBytes = 0;  // size of frames in bytes
    uint32_t nFrames = 0;
    IThread* curThread = nullptr;

private:
    W32Proc& proc;
};

}  // namespace kvn
