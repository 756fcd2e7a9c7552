// The managed frames a managed evaluator contributes to a thread's call stack, and the source line
// of a managed address. Frames are numbered from 1, the innermost first.
#include <cstdio>

#include "DbkTrace.h"
#include "IProc.h"
#include "WMCClass.h"
#include "WMCCodePos.h"
#include "WMCEvaluator.h"
#include "WMCFunction.h"
#include "WMCTContext.h"
#include "WMCThread.h"

namespace {

// The stack of the thread's context, fetched once per stop; null without context or stack.
WMCTContext::StackInfo* callStackOf(IThread& thd) {
    auto* t = dynamic_cast<WMCThread*>(&thd);
    return t && t->context ? t->context->refreshStackInfo() : nullptr;
}

// The stack and 0-based index of frame index (from 1), or null outside the stack.
WMCTContext::StackInfo* callStackFrame(IThread& thd, uint32_t index, size_t* at) {
    WMCTContext::StackInfo* info = callStackOf(thd);
    if (!info || index < 1 || index > uint32_t(info->count) || index > info->funcs.size()) return nullptr;
    *at = size_t(index) - 1;
    return info;
}

}  // namespace

int32_t WMCEvaluator::getCallCount(IThread& thd) {
    WMCTContext::StackInfo* info = callStackOf(thd);
    return info ? info->count : 0;
}

uint64_t WMCEvaluator::getCallHeader(IThread& thd, uint32_t index, char* hdr, int32_t hdrSize) {
    size_t at = 0;
    WMCTContext::StackInfo* info = callStackFrame(thd, index, &at);
    WMCFunction* func = info ? info->funcs[at] : nullptr;
    if (!func || !hdr || hdrSize <= 0) return 0;
    const char* name = func->name ? func->name : "";
    const char* cls = nullptr;
    if (_ourProc && _ourProc->iProcOpts.qualifyMethods && func->cls) cls = func->cls->qualName();
    if (cls && *cls)
        std::snprintf(hdr, size_t(hdrSize), "%s::%s()", cls, name);
    else
        std::snprintf(hdr, size_t(hdrSize), "%s()", name);
    if (dbkDebugEnabled) dbkOds("hdr size %d \"%s\"", int(hdrSize), hdr);
    return 0;
}

CodePos WMCEvaluator::getCallPos(IThread& thd, uint32_t index, CodePos*, CodePos*, int32_t* frameNo,
                                 DbkProcAddr_t* retAddr) {
    size_t at = 0;
    WMCTContext::StackInfo* info = callStackFrame(thd, index, &at);
    CodePos cp{0x80000000u, 0, 0};
    if (!info || at >= info->addrs.size()) return cp;
    DbkProcAddr_t addr = info->addrs[at];
    DbkProcAddr_t lineStart{};
    uint32_t lineLength = 0;
    wmcFindSourceLine(primary(), addr, &lineStart, &lineLength, &cp);
    if (frameNo) *frameNo = 0;
    if (retAddr) *retAddr = addr;
    return cp;
}

const char* WMCEvaluator::identString() { return "WMCEvaluator"; }

int32_t WMCEvaluator::findSourceLine(const DbkProcAddr_t& addr, DbkProcAddr_t* lineStart, CodePos* cp) {
    DbkProcAddr_t start{};
    uint32_t lineLength = 0;
    if (!wmcFindSourceLine(this, addr, &start, &lineLength, cp)) return 0;
    if (lineStart) *lineStart = start;
    return int32_t(lineLength);
}
