/*
 * Watches data for one debuggee in two ways, by debug register where canEnreg accepts the
 * breakpoint and by page protection otherwise. addBkPt tries the registers first and splits what
 * is left over into page fragments. A hit arrives through checkException for registers or
 * reduceFault for pages; both record it in the same fault fields, which resetDRegs and endFault
 * clear again. The member debugRegs is a single image used for every thread, so a method loads it
 * from a thread before it changes and writes it back; resetDRegs instead relies on the image that
 * checkException left.
 */
#include "DataBkPtSummary.h"

#include <algorithm>
#include <string>

#include "BackEndHooks.h"
#include "DataBkPtHndlr.h"
#include "DbkAssert.h"
#include "DbkOs.h"
#include "DbkTrace.h"
#include "EvHndlrs.h"
#include "IAddrBkPt.h"
#include "NatDebugApi.h"
#include "NatSession.h"
#include "W32Proc.h"
#include "W32TContext.h"
#include "W32Thread.h"

namespace kvn {

namespace {

// -1 until VESSIK_NOHARDBP was read; the setting holds for the library's life.
int dataNoHardBp = -1;

// Only the result of os_getenvAll decides, the text it reads is not looked at. The answer is kept
// in dataNoHardBp, so the environment is asked once until forgetNoHardBp sets it back to -1.
bool dataRegsRefusedByEnv() {
    if (dataNoHardBp < 0) {
        std::string value;
        dataNoHardBp = os_getenvAll("VESSIK_NOHARDBP", value) ? 1 : 0;
    }
    return dataNoHardBp == 1;
}

// A debug register compares the address with its low bits masked off: only a naturally aligned
// range is watched exactly.
bool dataRegFits(uint64_t addr, int32_t len) {
    // Four bytes at 0x1002 are refused, since 0x1002 % 4 is 2, and go to page protection; two
    // bytes at the same address fit.
    return (len == 1 || len == 2 || len == 4) && (addr % uint64_t(len)) == 0;
}

// The hook is one static pointer for all processes, so the summary is found through the thread's
// own process. A thread whose process is not a W32Proc is ignored.
void dataResetDRegsHook(W32Thread& thread) {
    if (auto* proc = dynamic_cast<W32Proc*>(thread.iProc)) proc->dataBkPts().resetDRegs(&thread);
}

}  // namespace

void DataBkPtSummary::forgetNoHardBp() { dataNoHardBp = -1; }

DataBkPtSummary::DataBkPtSummary(W32Proc& proc) : iProc(&proc) {
    // A thread's registers are written back through its context; a debug-register hit must be
    // over by then.
    W32TContext::resetDRegs = dataResetDRegsHook;
    reset();
}

DataBkPtSummary::~DataBkPtSummary() = default;

// Threads of another kind than W32Thread are left out. The order matters: callers take the front
// element as the source of the register image.
std::vector<W32Thread*> DataBkPtSummary::threads() {
    std::vector<W32Thread*> out;
    IListIter<IThread> it(iProc->threads);
    while (IThread* t = it.next())
        if (auto* w = dynamic_cast<W32Thread*>(t)) out.push_back(w);
    return out;
}

bool DataBkPtSummary::readDRegs(W32Thread* thread) {
    W32Context c{};
    c.ContextFlags = kW32ContextDebugRegisters;
    if (!natDebugApi().getThreadContext(thread->threadHandle, c)) return false;
    debugRegs.load(c);
    return true;
}

// makeContext gives null until something was loaded, so a write without an earlier successful
// readDRegs returns false and does not touch the thread.
bool DataBkPtSummary::writeDRegs(W32Thread* thread) {
    const W32Context* c = debugRegs.makeContext();
    return c && natDebugApi().setThreadContext(thread->threadHandle, *c);
}

bool DataBkPtSummary::canEnreg(IAddrBkPt* bp) {
    if (!iProc->session.multiProcOk || dataRegsRefusedByEnv()) return false;
    // With fewer than four registers counted as taken, addBp below finds a free one. Read watches
    // are turned away here and end up on pages.
    if (nRegBkPts >= 4 || bp->acc != DbkMemAcc_WRITE || !dataRegFits(bp->addr, bp->len)) return false;
    const std::vector<W32Thread*> all = threads();
    if (all.empty()) return false;
    for (W32Thread* t : all) {
        // The registers are read and changed once, from the first thread; all the others receive
        // that same image, so every thread holds the breakpoint in the same register.
        if (t == all.front()) {
            if (!readDRegs(t)) {
                if (dbkDebugEnabled)
                    dbkOds("DataBkPtSummary::canEnreg getContext osTId 0x%x failed %d", unsigned(t->osThreadId()),
                           int(natDebugApi().lastError()));
                dbkAssertFct("GetThreadContext failed", __FILE__, __LINE__);
            }
            debugRegs.addBp(bp);
        }
        const bool ok = writeDRegs(t);
        if (dbkDebugEnabled) {
            if (ok)
                dbkOds("DataBkPtSummary::canEnreg setContext osTId 0x%x OK", unsigned(t->osThreadId()));
            else
                dbkOds("DataBkPtSummary::canEnreg setContext osTId 0x%x failed %d", unsigned(t->osThreadId()),
                       int(natDebugApi().lastError()));
        }
    }
    // The count and the flag change together, because delBkPt looks at both to choose between
    // freeing a register and searching the pages.
    ++nRegBkPts;
    bp->boundToDataReg = 1;
    return true;
}

// The binary search needs pages sorted by pageAddr, and pageAddr must already be rounded down to a
// page start, as only an exact match counts.
DataPageInfo* DataBkPtSummary::findPage(uint32_t pageAddr) {
    auto it = std::lower_bound(pages.begin(), pages.end(), pageAddr,
                               [](const std::unique_ptr<DataPageInfo>& p, uint32_t a) { return p->pageAddr < a; });
    return it != pages.end() && (*it)->pageAddr == pageAddr ? it->get() : nullptr;
}

// Inserting at the lower bound keeps the order findPage depends on. The vector holds pointers, so
// a DataPageInfo stays where it is when others are inserted, and faultPage remains valid.
DataPageInfo& DataBkPtSummary::pageFor(uint32_t pageAddr) {
    auto it = std::lower_bound(pages.begin(), pages.end(), pageAddr,
                               [](const std::unique_ptr<DataPageInfo>& p, uint32_t a) { return p->pageAddr < a; });
    if (it != pages.end() && (*it)->pageAddr == pageAddr) return **it;
    return **pages.insert(it, std::make_unique<DataPageInfo>(*iProc, pageAddr));
}

bool DataBkPtSummary::rangeReadable(uint32_t addr, int32_t len) {
    // The end is computed in 64 bits so that a range near the top of the 32-bit space does not
    // wrap to a small number and skip the loop.
    const uint64_t end = uint64_t(addr) + uint64_t(len);
    std::vector<uint8_t> buf;
    for (uint64_t start = addr; start < end;) {
        // Each piece stops at the next page boundary or at the end. For addr 0x1FFE and len 4 the
        // pieces are 0x1FFE-0x2000 and 0x2000-0x2002, two bytes each.
        const uint64_t stopAt = std::min(end, (start / kDataPageSize + 1) * kDataPageSize);
        const int32_t n = int32_t(stopAt - start);
        // A page protected against reads cannot be read now, but it was readable when its first
        // watch came.
        const DataPageInfo* page = findPage(uint32_t(start) & ~(kDataPageSize - 1));
        if (!page || !page->isProtected) {
            buf.resize(size_t(n));
            int32_t got = 0;
            if (iProc->getMem(uint32_t(start), n, buf.data(), &got) < 0 || got < n) return false;
        }
        start = stopAt;
    }
    return true;
}

// Does nothing once a handler exists. The pointer can stay null when there is no maker or the
// maker returns none, which is why its users test it first.
void DataBkPtSummary::makeHndlr() {
    if (hndlr) return;
    if (!DataBkPtHndlr::make) {
        natNotImplemented("DataBkPtHndlr");
        return;
    }
    hndlr = DataBkPtHndlr::make(*iProc);
    if (hndlr) iProc->evHndlrs->addHndlr(hndlr);
}

bool DataBkPtSummary::addBkPt(IAddrBkPt* bp) {
    if (dbkDebugEnabled)
        dbkOds("dataBkPt add bkPt addr 0x%x len %d %s ", unsigned(bp->addr), int(bp->len), bkPtAccessName(bp->acc));
    if (canEnreg(bp)) {
        // A register hit goes to the handler as well.
        makeHndlr();
        return true;
    }
    // The whole range is tested before any page is changed, so a refused breakpoint leaves no
    // fragment and no protection behind.
    if (bp->len <= 0 || bp->addr > 0xFFFFFFFFu || !rangeReadable(uint32_t(bp->addr), bp->len)) return false;
    const uint64_t end = bp->addr + uint64_t(bp->len);
    for (uint64_t start = bp->addr; start < end;) {
        const uint64_t stopAt = std::min(end, (start / kDataPageSize + 1) * kDataPageSize);
        DataPageInfo& page = pageFor(uint32_t(start) & ~(kDataPageSize - 1));
        DataPageFrag frag;
        frag.bkPt = bp;
        frag.addr = uint32_t(start);
        frag.len = int32_t(stopAt - start);
        page.frags.push_back(frag);
        // The fragment has to be on the page by now: toggleProtect picks read-only or no access
        // from the fragments it finds there.
        page.toggleProtect(true);
        if (dbkDebugEnabled)
            dbkOds("dataBkPt add bkPt page 0x%x-0x%x added frag 0x%x-0x%x", unsigned(page.pageAddr),
                   unsigned(page.pageAddr + kDataPageSize), unsigned(frag.addr), unsigned(frag.addr + frag.len));
        start = stopAt;
    }
    makeHndlr();
    return true;
}

bool DataBkPtSummary::delBkPt(IAddrBkPt* bp) {
    if (dbkDebugEnabled) dbkOds("dataBkPt del bkPt addr 0x%x len %d", unsigned(bp->addr), int(bp->len));
    bool found = false;
    // A bound breakpoint takes this path only while registers are counted. After procGoing or
    // reset the count is 0 and the other branch just drops the flag.
    if (bp->boundToDataReg && nRegBkPts != 0) {
        const std::vector<W32Thread*> all = threads();
        if (!all.empty() && !readDRegs(all.front())) {
            if (dbkDebugEnabled)
                dbkOds("DataBkPtSummary::delBkPt getContext osTId 0x%x failed %d", unsigned(all.front()->osThreadId()),
                       int(natDebugApi().lastError()));
            dbkAssertFct("GetThreadContext failed", __FILE__, __LINE__);
        }
        found = debugRegs.delBp(bp);
        for (W32Thread* t : all)
            if (!writeDRegs(t) && dbkDebugEnabled)
                dbkOds("DataBkPtSummary::delBkPt setContext osTId 0x%x failed %d", unsigned(t->osThreadId()),
                       int(natDebugApi().lastError()));
        --nRegBkPts;
        bp->boundToDataReg = 0;
    } else {
        // The registers went with the process; the breakpoint holds none any more.
        bp->boundToDataReg = 0;
        for (auto& page : pages) {
            auto it = std::find_if(page->frags.begin(), page->frags.end(),
                                   [bp](const DataPageFrag& f) { return f.bkPt == bp; });
            if (it == page->frags.end()) continue;
            page->frags.erase(it);
            found = true;
            // The old protection is stored in the page object, so it must be put back before the
            // loop below destroys that object.
            if (page->frags.empty()) page->toggleProtect(false);
        }
        for (auto it = pages.begin(); it != pages.end();) {
            if ((*it)->frags.empty()) {
                // The open page of the current fault has nothing left to protect again.
                if (faultPage == it->get()) faultPage = nullptr;
                it = pages.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Without this the handler would go on with a step for a breakpoint that is no longer watched.
    if (bp == faultBkPt && hndlr) hndlr->cancel();
    return found;
}

bool DataBkPtSummary::watchesOnPage(const IAddrBkPt* bp) const {
    for (const auto& page : pages)
        for (const DataPageFrag& f : page->frags)
            if (f.bkPt == bp) return true;
    return false;
}

// Replaces the hit recorded before, and clears the site, address and thread when no register
// matches.
bool DataBkPtSummary::checkException(W32Thread* thread) {
    if (nRegBkPts == 0) return false;
    if (!readDRegs(thread)) {
        if (dbkDebugEnabled)
            dbkOds("DataBkPtSummary::checkException getContext osTId 0x%x failed %d", unsigned(thread->osThreadId()),
                   int(natDebugApi().lastError()));
        dbkAssertFct("GetThreadContext failed", __FILE__, __LINE__);
    }
    if (dbkDebugEnabled) dbkOds("DataBkPtSummary::checkException() dr7 0x%x", unsigned(debugRegs.dr7));
    faultBkPt = nullptr;
    // DR6 can show a match for a register that is not enabled, so the DR7 enable bits must agree.
    // For DR3 these are bit 0x8 in DR6 and 0xC0 in DR7. The loop ends at the lowest matching
    // register that has an owner.
    for (int n = 0; n < 4 && !faultBkPt; ++n)
        if ((debugRegs.dr6 & (1u << n)) && (debugRegs.dr7 & dr7EnableBits(n))) faultBkPt = debugRegs.ownerOf(n);
    if (faultBkPt) {
        faultThread = thread;
        // The registers are armed for writes only, and they do not tell which byte was touched, so
        // the breakpoint's own address stands for the effective address.
        wasWriteFault = 1;
        faultSite = thread->context ? thread->context->currIp() : 0;
        effAddr = uint32_t(faultBkPt->addr);
    } else {
        effAddr = faultSite = 0;
        faultThread = nullptr;
    }
    if (dbkDebugEnabled) dbkOds("DataBkPtSummary::checkException -> %d", int(faultBkPt != nullptr));
    return faultBkPt != nullptr;
}

void DataBkPtSummary::resetDRegs(W32Thread* thread) {
    if (nRegBkPts == 0 || !faultBkPt) return;
    // A faultBkPt that owns no register belongs to a page fault, and endFault finishes that one.
    if (std::find(std::begin(debugRegs.owners), std::end(debugRegs.owners), faultBkPt) == std::end(debugRegs.owners))
        return;
    // The image is the hitting thread's: another thread's write-back leaves the hit alone.
    if (thread != faultThread) return;
    effAddr = faultSite = 0;
    faultThread = nullptr;
    faultBkPt = nullptr;
    // The processor does not clear these four hit bits itself; left set, they would show the old
    // hit again at the next single step.
    debugRegs.dr6 &= ~0xFu;
    if (!writeDRegs(thread) && dbkDebugEnabled)
        dbkOds("DataBkPtSummary::canEnreg resetDRegs osTId 0x%x failed %d", unsigned(thread->osThreadId()),
               int(natDebugApi().lastError()));
    // The image is marked as used up, so the next write needs a fresh read from a thread.
    debugRegs.haveContext = 0;
    if (dbkDebugEnabled)
        dbkOds("DataBkPtSummary::resetDRegs DRs cleared for osTID 0x%x", unsigned(thread->osThreadId()));
}

bool DataBkPtSummary::reduceFault(uint32_t addr, bool wasWrite, uint32_t site, W32Thread* thread) {
    // Rounding down gives the page start, for example 0x12345 becomes 0x12000. An access elsewhere
    // on a watched page is accepted too; whether it touches a watched range is not decided here.
    faultPage = findPage(addr & ~(kDataPageSize - 1));
    if (!faultPage) {
        effAddr = faultSite = 0;
        faultThread = nullptr;
        wasWriteFault = 0;
        return false;
    }
    effAddr = addr;
    wasWriteFault = wasWrite ? 1 : 0;
    faultSite = site;
    faultThread = thread;
    // The page is opened before the handler is armed, because the instruction has to get through
    // when it runs again. endFault closes the page.
    faultPage->toggleProtect(false);
    if (hndlr) hndlr->armSite(site);
    return true;
}

void DataBkPtSummary::endFault() {
    effAddr = faultSite = 0;
    faultThread = nullptr;
    faultBkPt = nullptr;
    // delBkPt may have emptied the page during the step or set faultPage to null, and then there
    // is nothing to protect.
    if (faultPage && !faultPage->frags.empty()) faultPage->toggleProtect(true);
    faultPage = nullptr;
}

void DataBkPtSummary::procGoing(W32Thread* thread) {
    if (nRegBkPts == 0) return;
    if (readDRegs(thread)) {
        // A zero DR7 disables all four registers at once, so the addresses and owners can stay
        // until reset clears them.
        debugRegs.dr7 = 0;
        if (!writeDRegs(thread) && dbkDebugEnabled)
            dbkOds("DataBkPtSummary::procGoing setContext osTId 0x%x failed %d", unsigned(thread->osThreadId()),
                   int(natDebugApi().lastError()));
    } else if (dbkDebugEnabled) {
        dbkOds("DataBkPtSummary::procGoing getContext osTId 0x%x failed %d", unsigned(thread->osThreadId()),
               int(natDebugApi().lastError()));
    }
    nRegBkPts = 0;
}

void DataBkPtSummary::createThread(W32Thread* thread) {
    // While a hit is pending the first thread's registers show it: they are not copied then.
    if (nRegBkPts == 0 || (faultBkPt && faultBkPt->boundToDataReg)) return;
    const std::vector<W32Thread*> all = threads();
    // The first thread has no earlier one to copy from.
    if (all.empty() || all.front() == thread) return;
    if (!readDRegs(all.front())) {
        if (dbkDebugEnabled)
            dbkOds("DataBkPtSummary::createThread getContext osTId 0x%x failed %d", unsigned(all.front()->osThreadId()),
                   int(natDebugApi().lastError()));
        return;
    }
    if (dbkDebugEnabled)
        dbkOds("copying DR from osTID 0x%x dr7 0x%x", unsigned(all.front()->osThreadId()), unsigned(debugRegs.dr7));
    if (!writeDRegs(thread) && dbkDebugEnabled)
        dbkOds("handleCreateThread setContext osTId 0x%x failed %d", unsigned(thread->osThreadId()),
               int(natDebugApi().lastError()));
}

void DataBkPtSummary::reset() {
    // The pointer is only dropped, as the handler list owns the handler.
    hndlr = nullptr;
    faultBkPt = nullptr;
    nRegBkPts = 0;
    // No register is held any more: none has an owner.
    debugRegs.clear();
}

}  // namespace kvn
