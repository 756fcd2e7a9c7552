#include "X86Crawler.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "DbkAssert.h"
#include "DbkRegs.h"
#include "DbkTrace.h"
#include "IThread.h"
#include "PEFile.h"
#include "W32Proc.h"
#include "W32TContext.h"
#include "W32Thread.h"

namespace kvn {

namespace {

constexpr uint32_t kInitialFrameBytes = 512;

// Appends text cut to the room left before the terminator.
void appendCut(char* hdr, int32_t hdrSize, const char* text) {
    const size_t used = std::strlen(hdr);
    if (used + 1 >= size_t(hdrSize)) return;
    const size_t room = size_t(hdrSize) - 1 - used;
    const size_t n = std::min(std::strlen(text), room);
    std::memcpy(hdr + used, text, n);
    hdr[used + n] = '\0';
}

}  // namespace

X86Crawler::X86Crawler(W32Proc& p) : proc(p) {
    frames = static_cast<Frame*>(std::malloc(kInitialFrameBytes));
    framesBytes = frames ? kInitialFrameBytes : 0;
}

X86Crawler::~X86Crawler() { std::free(frames); }

void X86Crawler::crawlStack(IThread& thread) {
    RegState* rs = nullptr;
    if (auto* w = dynamic_cast<W32Thread*>(&thread); w && w->context) w->context->regs(&rs);
    nFrames = 0;
    curThread = &thread;
    if (!rs || rs->cpuTy != DbkCpu_IA32) {
        dbkAssertFct("rs->cpuTy == DbkCpu_IA32", __FILE__, __LINE__);
        return;
    }
    const uint32_t eip = rs->r32.eip, esp = rs->r32.esp;

    // A frame whose prologue has not run yet, or whose epilogue has, holds its return address
    // relative to esp; ebp still belongs to the caller. A push of ebp opens a prologue only when
    // the move of esp into ebp follows: inside a body it passes the frame on (a nested routine's
    // static link), and the frame is the body's own.
    uint8_t code[6] = {};
    const int32_t nCode = proc.getMemInternal(eip, code, int32_t(sizeof code));
    const bool movesEspToEbp =
        nCode >= 3 && ((code[1] == 0x89 && code[2] == 0xE5) || (code[1] == 0x8B && code[2] == 0xEC));
    uint32_t extraFrame = 0;
    bool haveExtra = false;
    if (nCode >= 1) {
        if ((code[0] == 0x55 && movesEspToEbp) || code[0] == 0xC8 || code[0] == 0xC3) {
            extraFrame = esp;
            haveExtra = true;
        } else if ((code[0] == 0x89 && nCode >= 2 && code[1] == 0xE5) || code[0] == 0xCF) {
            extraFrame = esp + 4;
            haveExtra = true;
        }
    }

    uint32_t framePtr = rs->r32.ebp, codeAddr = eip;
    if (haveExtra) {
        addRetAddr(thread, eip, extraFrame);
        uint32_t ret = 0;
        if (proc.getMemInternal(extraFrame, &ret, 4) != 4) return;
        codeAddr = ret;
    }
    for (uint32_t step = 0;; ++step) {
        if (step >= maxFrames || framePtr < esp || codeAddr == 0 || framePtr % 4 != 0) return;
        addRetAddr(thread, codeAddr, framePtr + 4);
        uint32_t pair[2] = {};
        if (proc.getMemInternal(framePtr, pair, int32_t(sizeof pair)) != int32_t(sizeof pair)) return;
        if (pair[0] <= framePtr) {
            if (dbkDebugEnabled) dbkOds("frames addr not strictly increasing, %d scanned", int(step));
            return;
        }
        framePtr = pair[0];
        codeAddr = pair[1];
    }
}

void X86Crawler::addRetAddr(IThread& thread, uint32_t retAddr, uint32_t frameAddr) {
    if (dbkDebugEnabled)
        dbkOds("X86Crawler::addRetAddr( retAddr %08lx, frameAddr %08lx) tId 0x%x", static_cast<unsigned long>(retAddr),
               static_cast<unsigned long>(frameAddr), unsigned(thread.osThreadId()));
    if (framesBytes / sizeof(Frame) == nFrames) {
        // A list that cannot grow drops the frame.
        if (framesBytes == 0 || framesBytes > UINT32_MAX / 2) return;
        auto* grown = static_cast<Frame*>(std::realloc(frames, size_t(framesBytes) * 2));
        if (!grown) return;
        frames = grown;
        framesBytes *= 2;
    }
    frames[nFrames++] = {frameAddr, retAddr};
    if (dbkDebugEnabled) {
        char hdr[512];
        getCallHeader(thread, nFrames, hdr, int32_t(sizeof hdr));
        dbkOds("nFrames %u retAddr %08x frameAddr %08x => %s", unsigned(nFrames), unsigned(retAddr),
               unsigned(frameAddr), hdr);
    }
}

int32_t X86Crawler::getCallCount(IThread& thread) {
    crawlStack(thread);
    return int32_t(nFrames);
}

uint64_t X86Crawler::getCallHeader(IThread& thread, uint32_t n, char* hdr, int32_t hdrSize) {
    if (&thread != curThread) crawlStack(thread);
    if (!(n >= 1 && n <= nFrames)) {
        dbkAssertFct("n <= nFrames", __FILE__, __LINE__);
        return 0;
    }
    const Frame& f = frames[n - 1];
    if (!hdr || hdrSize <= 0) return f.frameAddr;
    char lead[16];
    std::snprintf(lead, sizeof lead, ":%08x ", unsigned(f.retAddr));
    hdr[0] = '\0';
    appendCut(hdr, hdrSize, lead);
    const size_t used = std::strlen(hdr);
    DbkProcAddr_t at;
    std::memset(&at, 0, sizeof at);
    at.form = DAF_32;
    at.u.a32.off = f.retAddr;
    if (used + 1 < size_t(hdrSize) && proc.internalGetNearestSymName(at, hdr + used, hdrSize - int32_t(used)) > 0)
        return f.frameAddr;
    hdr[used] = '\0';
    if (PEFile* pe = proc.peFileMap(f.retAddr)) {
        appendCut(hdr, hdrSize, "; ");
        appendCut(hdr, hdrSize, pe->modName());
    }
    return f.frameAddr;
}

CodePos X86Crawler::getCallPos(IThread& thread, uint32_t n, CodePos* funcStart, CodePos* funcEnd, int32_t* frameNo,
                               DbkProcAddr_t* retAddr) {
    if (&thread != curThread) crawlStack(thread);
    if (&thread != curThread) dbkAssertFct("&thread == curThread", __FILE__, __LINE__);
    CodePos zero;
    std::memset(&zero, 0, sizeof zero);
    if (funcStart) *funcStart = zero;
    if (funcEnd) *funcEnd = zero;
    if (frameNo) *frameNo = 0;
    if (retAddr) {
        std::memset(retAddr, 0, sizeof *retAddr);
        retAddr->form = DAF_32;
        if (n >= 1 && n <= nFrames) retAddr->u.a32.off = frames[n - 1].retAddr;
    }
    return zero;
}

}  // namespace kvn
