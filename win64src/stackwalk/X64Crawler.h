// The x64 stack walker: a call-stack source that unwinds a stopped Win64 thread's frames with
// the runtime-function tables and unwind records of the modules its code lies in.
#pragma once

#include <cstdint>

#include "StackComposite.h"
#include "X64WalkProcess.h"

class X64Crawler : public StackSource {
public:
    struct Frame {
        uint64_t frameAddr;  // the frame's stack pointer, or what its frame register gives
        uint64_t retAddr;    // the frame's instruction address; the thread's RIP for the first
    };
    static constexpr uint32_t initialFrames = 64;
    static constexpr uint32_t maxFrames = 1024;

    X64Crawler();
    ~X64Crawler() override;
    X64Crawler(const X64Crawler&) = delete;
    X64Crawler& operator=(const X64Crawler&) = delete;

    int32_t getCallCount(IThread& thread) override;
    // Frame n (1 = innermost) of the last walk: its text into buf, its instruction address into
    // retAddr; answers its frame address. 0, an empty text and 0 for a frame that does not exist.
    uint64_t getCallHeader(IThread& thread, uint32_t n, char* buf, uint32_t bufLen, uint64_t& retAddr);
    uint64_t getCallHeader(IThread& thread, uint32_t n, char* buf, int32_t bufLen) override;
    // No source positions: all zero; retAddr gets the frame's instruction address.
    CodePos getCallPos(IThread& thread, uint32_t n, CodePos* funcStart, CodePos* funcEnd, int32_t* frameNo,
                       DbkProcAddr_t* retAddr) override;
    const char* identString() override { return "X64Crawler"; }

    // Walks the thread's stack anew.
    void crawlStack(IThread& thread);
    uint32_t frameCount() const { return nFrames; }
    const Frame& frame(uint32_t i) const { return frames[i]; }

private:
    void addRetAddr(X64WalkProcess& proc, uint64_t retAddr, uint64_t frameAddr);
    // The text of a frame at retAddr: ":%016llX " and the nearest name, "; " and the module path,
    // or "???".
    static void headerText(X64WalkProcess& proc, uint64_t retAddr, char* buf, uint32_t bufLen);

    Frame* frames = nullptr;
    uint32_t nAllocated = 0;
    uint32_t nFrames = 0;
    IThread* curThread = nullptr;
    X64WalkProcess* curProc = nullptr;
};
