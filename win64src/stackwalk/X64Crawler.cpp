// The x64 stack walker: the walk over a thread's frames, the frame buffer and the frame texts.
#include "X64Crawler.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "DbkAssert.h"
#include "DbkTrace.h"
#include "IProc.h"
#include "IThread.h"
#include "X64Unwind.h"

namespace {
void* crawlPtr(uint64_t v) { return reinterpret_cast<void*>(uintptr_t(v)); }

// Appends text to buf while room remains, keeping it zero-ended.
void appendText(char* buf, uint32_t bufLen, const char* text) {
    size_t used = std::strlen(buf);
    size_t n = std::strlen(text);
    if (used + 1 >= bufLen) return;
    if (n > bufLen - 1 - used) n = bufLen - 1 - used;
    std::memcpy(buf + used, text, n);
    buf[used + n] = '\0';
}
}  // namespace

X64Crawler::X64Crawler() {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("X64Crawler::X64Crawler()");
    frames = static_cast<Frame*>(std::malloc(sizeof(Frame) * initialFrames));
    if (frames) nAllocated = initialFrames;
}

X64Crawler::~X64Crawler() { std::free(frames); }

void X64Crawler::addRetAddr(X64WalkProcess& proc, uint64_t retAddr, uint64_t frameAddr) {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("X64Crawler::addRetAddr( %p, %p", crawlPtr(retAddr), crawlPtr(frameAddr));
    if (nFrames == nAllocated) {
        // A buffer that cannot grow drops the frames that do not fit.
        uint32_t want = nAllocated ? nAllocated * 2 : initialFrames;
        void* p = std::realloc(frames, sizeof(Frame) * size_t(want));
        if (!p) return;
        frames = static_cast<Frame*>(p);
        nAllocated = want;
    }
    frames[nFrames++] = Frame{frameAddr, retAddr};
    if (dbkDebugEnabled) {
        char text[512];
        headerText(proc, retAddr, text, sizeof text);
        dbkOds("%u ret %p frame %p => \"%s\"", unsigned(nFrames), crawlPtr(retAddr), crawlPtr(frameAddr), text);
    }
}

void X64Crawler::crawlStack(IThread& thread) {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("X64Crawler::crawlStack()");
    curThread = &thread;
    nFrames = 0;
    X64WalkProcess* proc = dynamic_cast<X64WalkProcess*>(thread.iProc);
    curProc = proc;
    X64Regs regs;
    const bool isOurs = proc && proc->walkThreadRegs(thread, regs);
    dbkAssert(isOurs);
    if (!isOurs) return;

    addRetAddr(*proc, regs.rip, regs.sp());
    uint32_t walked = 1;
    while (regs.rip != 0) {
        uint64_t entryAddr, base;
        RuntimeFunction rf;
        if (fEntryAtAddr(*proc, regs.rip, &entryAddr, &base, &rf)) {
            uint64_t dummy = 0;
            frameUnwind(*proc, regs.rip, rf, regs, nFrames ? frames[nFrames - 1].frameAddr : dummy);
        } else {
            if (dbkDebugEnabled) dbkOds("no fEntry found for %p, what if leaf func ?", crawlPtr(regs.rip));
            // Right after a call on an aligned stack RSP is 8 modulo 16: the return address is on top.
            if (regs.sp() % 16 != 8) {
                if (dbkDebugEnabled)
                    dbkOds("%p: leaf func check failed and no fEntry found, stop further unwind", crawlPtr(regs.rip));
                break;
            }
            if (dbkDebugEnabled) dbkOds("%p: looks like leaf func", crawlPtr(regs.rip));
            uint8_t b[8];
            uint64_t rip = 0;
            if (proc->walkReadMem(regs.sp(), b, 8) == 8)
                for (int i = 7; i >= 0; --i) rip = rip << 8 | b[i];
            regs.rip = rip;
            regs.sp() += 8;
        }
        if (regs.rip == 0 || walked >= maxFrames) break;
        addRetAddr(*proc, regs.rip, regs.sp());
        ++walked;
    }
    if (dbkDebugEnabled) dbkOds("x64crawlStack() frameCount %d", int(nFrames));
}

int32_t X64Crawler::getCallCount(IThread& thread) {
    crawlStack(thread);
    if (dbkDebugEnabled) dbkOds("X64Crawler::getCallCount(osTid %d)->%d", int(thread.osThreadId()), int(nFrames));
    return int32_t(nFrames);
}

void X64Crawler::headerText(X64WalkProcess& proc, uint64_t retAddr, char* buf, uint32_t bufLen) {
    if (!buf || bufLen == 0) return;
    buf[0] = '\0';
    char addr[24];
    std::snprintf(addr, sizeof addr, ":%016" PRIX64 " ", retAddr);
    appendText(buf, bufLen, addr);
    const size_t used = std::strlen(buf);
    if (used + 1 < bufLen && proc.walkNearestSymName(retAddr, buf + used, int32_t(bufLen - used)) != 0) {
        buf[bufLen - 1] = '\0';
        return;
    }
    buf[used] = '\0';
    if (const char* path = proc.walkModulePathAt(retAddr)) {
        appendText(buf, bufLen, "; ");
        appendText(buf, bufLen, path);
    } else {
        appendText(buf, bufLen, "???");
    }
}

uint64_t X64Crawler::getCallHeader(IThread& thread, uint32_t n, char* buf, uint32_t bufLen, uint64_t& retAddr) {
    if (buf && bufLen) buf[0] = '\0';
    retAddr = 0;
    dbkAssert(&thread == curThread);
    dbkAssert(n <= nFrames);
    if (&thread != curThread || n == 0 || n > nFrames || !curProc) return 0;
    const Frame& f = frames[n - 1];
    headerText(*curProc, f.retAddr, buf, bufLen);
    retAddr = f.retAddr;
    return f.frameAddr;
}

uint64_t X64Crawler::getCallHeader(IThread& thread, uint32_t n, char* buf, int32_t bufLen) {
    uint64_t retAddr;
    return getCallHeader(thread, n, buf, bufLen > 0 ? uint32_t(bufLen) : 0, retAddr);
}

CodePos X64Crawler::getCallPos(IThread& thread, uint32_t n, CodePos* funcStart, CodePos* funcEnd, int32_t* frameNo,
                               DbkProcAddr_t* retAddr) {
    dbkAssert(&thread == curThread);
    const CodePos zero{0, 0, 0};
    if (funcStart) *funcStart = zero;
    if (funcEnd) *funcEnd = zero;
    if (frameNo) *frameNo = 0;
    if (retAddr) {
        std::memset(retAddr, 0, sizeof *retAddr);
        retAddr->form = DAF_64;
        if (&thread == curThread && n >= 1 && n <= nFrames) retAddr->u.a64.off = frames[n - 1].retAddr;
    }
    return zero;
}
