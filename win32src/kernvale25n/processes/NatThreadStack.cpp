// The queries of a stopped thread's merged call stack: the shared merge collects the frames once
// per stop; a frame's header comes again from the source that described it, and the address of a
// deeper frame is the return address stored at the frame before it.
#include <cstring>

#include "IEvaluator.h"
#include "IProc.h"
#include "NatThread.h"

namespace kvn {

const StackItem* NatThread::stackItem(uint32_t index) {
    dbkAssert(threadState() == DbkTState_STOPPED);
    if (threadState() != DbkTState_STOPPED) return nullptr;
    if (!callStack.collected) callStack.collectStackInfo();
    // Frames count from 1; index 0 names none.
    if (index == 0) {
        dbkAssertFct("index > 0", __FILE__, __LINE__);
        return nullptr;
    }
    if (!(index <= uint32_t(callStack.items.n()))) {
        dbkAssertFct("index <= items.n()", __FILE__, __LINE__);
        return nullptr;
    }
    const StackItem& item = callStack.item(int(index) - 1);
    if (!item.src) {
        dbkAssertFct("item.src", __FILE__, __LINE__);
        return nullptr;
    }
    return &item;
}

bool NatThread::holdsCurrentInstruction(IThread& thd, const StackItem& innermost) {
    auto* nat = dynamic_cast<NatThread*>(&thd);
    IEvaluator* eval = thd.getCurrEvaluator();
    if (!nat || !eval || !thd.iProc || innermost.retPos.file_index == 0) return false;
    DbkProcAddr_t here;
    std::memset(&here, 0, sizeof here);
    here.form = DAF_32;
    here.u.a32.off = nat->currentAddress();
    DbkProcAddr_t lineStart;
    CodePos line{0, 0, 0};
    // Code without a line of the evaluator's (a library's) may lie inside its innermost frame.
    if (eval->findSourceLine(here, &lineStart, &line) <= 0 || line.file_index == 0) return false;
    // The frame's position is in the client's numbering, as the process answers a line.
    thd.iProc->codePosMap.exportCodePos(eval, line);
    return line.file_index == innermost.retPos.file_index && line.line_no == innermost.retPos.line_no &&
           line.symtab_no == innermost.retPos.symtab_no;
}

bool NatThread::frameExists(uint32_t index) {
    if (threadState() != DbkTState_STOPPED) return false;
    if (!callStack.collected) callStack.collectStackInfo();
    return callStack.hasFrame(index);
}

uint64_t NatThread::callHeader(uint32_t index, char* hdr, int32_t hdrSize) {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("StackComposite::getCallHeader(%u)", unsigned(index));
    const StackItem* item = stackItem(index);
    if (!item) return 0;
    uint64_t frameAddr = item->src->getCallHeader(*this, item->index, hdr, hdrSize);
    if (frameAddr != item->frameAddr && dbkDebugEnabled)
        dbkOds("ERROR: frameAddr 0x%x != item.frameAddr 0x%x", unsigned(frameAddr), unsigned(item->frameAddr));
    if (dbkDebugEnabled)
        dbkOds(DbkODS_DBEVAL32, "StackSource(%s)::getCallHeader(%d) => hdr:%s, frameAddr:%p", item->src->identString(),
               int(item->index), hdr ? hdr : "", reinterpret_cast<void*>(uintptr_t(frameAddr)));
    return frameAddr;
}

uint64_t NatThread::callFrame(uint32_t index) {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("StackComposite::getCallFrame(%u)", unsigned(index));
    const StackItem* item = stackItem(index);
    if (!item) return 0;
    if (dbkDebugEnabled)
        dbkOds("frameAddr 0x%x, stackSource %s fStart(%d,%d,0x%x) retPos(%d,%d,0x%x) nItems %d",
               unsigned(item->frameAddr), item->src ? item->src->identString() : "??", int(item->funcStart.file_index),
               int(item->funcStart.line_no), unsigned(item->funcStart.symtab_no), int(item->retPos.file_index),
               int(item->retPos.line_no), unsigned(item->retPos.symtab_no), callStack.nItems());
    return item->frameAddr;
}

bool NatThread::callPos(uint32_t index, CodePos* funcStart, CodePos* funcEnd, int32_t* frameNo, DbkProcAddr_t* addr,
                        CodePos* codePos) {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("StackComposite::getCallPos(%u)", unsigned(index));
    const StackItem* item = stackItem(index);
    if (!item) return false;
    if (codePos) *codePos = item->retPos;
    if (funcStart) *funcStart = item->funcStart;
    if (funcEnd) *funcEnd = item->funcEnd;
    if (frameNo) *frameNo = item->frameNo;
    if (addr) {
        std::memset(addr, 0, sizeof *addr);
        addr->form = DAF_32;
        if (index == 1) {
            addr->u.a32.off = currentAddress();
        } else {
            // The word at the frame address of the frame before is this frame's return address.
            uint32_t prevFrame = uint32_t(callStack.item(int(index) - 2).frameAddr);
            uint32_t retAddr = 0;
            if (prevFrame != 0 && iProc) retAddr = iProc->getMemAddr(prevFrame);
            if (dbkDebugEnabled)
                dbkOds("frame[%d] frameAddr 0x%x retAddr 0x%x", int(index), unsigned(prevFrame), unsigned(retAddr));
            addr->u.a32.off = retAddr;
        }
    }
    return true;
}

}  // namespace kvn
