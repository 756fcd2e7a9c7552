// The data breakpoints of one native process: write watches of 1, 2 or 4 naturally aligned bytes
// in the debug registers of every thread while one of the four is free, every other read or write
// watch by protecting the pages it covers. It records the current debug-register hit or page fault
// for the data-breakpoint handler, which lets the faulting instruction run and asks the client.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "DataPageInfo.h"
#include "DebugRegs.h"

class IAddrBkPt;

namespace kvn {

class DataBkPtHndlr;
class W32Proc;
class W32Thread;

class DataBkPtSummary {
public:
    using DebugRegs = kvn::DebugRegs;

    explicit DataBkPtSummary(W32Proc& proc);
    ~DataBkPtSummary();
    DataBkPtSummary(const DataBkPtSummary&) = delete;
    DataBkPtSummary& operator=(const DataBkPtSummary&) = delete;

    // Starts watching a READ or WRITE breakpoint; false when its range cannot be read.
    bool addBkPt(IAddrBkPt* bp);
    // Stops watching it; false when it was not watched.
    bool delBkPt(IAddrBkPt* bp);
    // Whether a page of the process still watches bp (the pointer is only compared).
    bool watchesOnPage(const IAddrBkPt* bp) const;

    // Puts bp in a debug register of every thread when the system and the breakpoint allow it.
    bool canEnreg(IAddrBkPt* bp);
    // A single step of thread: whether a debug register of ours caught a write (faultBkPt then
    // names its breakpoint).
    bool checkException(W32Thread* thread);
    // Before the thread runs again after a debug-register hit: the hit is over, DR6 cleared.
    void resetDRegs(W32Thread* thread);
    // An access violation: whether it touched a watched page, which is then open and the handler
    // armed at the faulting instruction.
    bool reduceFault(uint32_t effAddr, bool wasWriteFault, uint32_t faultSite, W32Thread* thread);
    // The faulting instruction has run: the page is protected again while it still holds watches.
    void endFault();
    // The process is ending: the thread's debug registers are switched off.
    void procGoing(W32Thread* thread);
    // A new thread gets the debug registers of the process's first thread.
    void createThread(W32Thread* thread);
    // Forgets the registers held, the handler and the hit.
    void reset();

    // The watched page at pageAddr (a multiple of 4096), or null.
    DataPageInfo* findPage(uint32_t pageAddr);

    // Tests: VESSIK_NOHARDBP is read again at the next use (it is otherwise read once).
    static void forgetNoHardBp();

    int32_t nRegBkPts = 0;
    DebugRegs debugRegs;
    DataBkPtHndlr* hndlr = nullptr;
    uint32_t effAddr = 0;
    uint32_t faultSite = 0;
    int32_t wasWriteFault = 0;
    W32Thread* faultThread = nullptr;
    DataPageInfo* faultPage = nullptr;
    IAddrBkPt* faultBkPt = nullptr;
    W32Proc* iProc;
    // Ordered by pageAddr.
    std::vector<std::unique_ptr<DataPageInfo>> pages;

private:
    // The page at pageAddr, made in its place when there is none.
    DataPageInfo& pageFor(uint32_t pageAddr);
    // Whether every byte of [addr, addr + len) can be watched: pages watched already were readable
    // when they were first protected, the others are read now.
    bool rangeReadable(uint32_t addr, int32_t len);
    // The process's threads that the debug registers go to, first thread first.
    std::vector<W32Thread*> threads();
    bool readDRegs(W32Thread* thread);
    bool writeDRegs(W32Thread* thread);
    void makeHndlr();
};

}  // namespace kvn
