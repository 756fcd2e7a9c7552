// Execution breakpoints and their per-page clusters with the page's memory-protection breakpoints.
#include "ExecBkPt.h"

#include "DbkTrace.h"

namespace {

ExecBkPtPlatform* installedPlatform = nullptr;

}  // namespace

ExecBkPtPlatform* setExecBkPtPlatform(ExecBkPtPlatform* ops) {
    ExecBkPtPlatform* previous = &execBkPtPlatform();
    installedPlatform = ops;
    return previous;
}

ExecBkPtPlatform& execBkPtPlatform() { return installedPlatform ? *installedPlatform : rootExecBkPtPlatform(); }

void ExecBkPt::markSet(uint8_t byte) {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("ExecBkPt::markSet at 0x%x saved byte 0x%02x", unsigned(_addr), unsigned(byte));
    dbkAssert(_isSet == false);
    _isSet = true;
    _savedByte = byte;
}

void ExecBkPt::disable(IProc& proc) {
    if (_isSet && !_disabled) {
        toggleSet(false, proc);
        _disabled = true;
    }
}

void ExecBkPt::enable(IProc& proc) {
    if (_disabled) {
        toggleSet(true, proc);
        _disabled = false;
    }
}

void ExecBkPt::toggleSet(bool setIt, IProc& proc) { execBkPtPlatform().toggleSet(*this, setIt, proc); }

ExecBkPtCluster::ExecBkPtCluster(BkPtAddr addr) : pgStart(pageStart(addr)), bkPts(512, 128) {}

ExecBkPtCluster::~ExecBkPtCluster() { delete memProtBkPtSet; }

ExecBkPt* ExecBkPtCluster::find(BkPtAddr addr, bool addIt) {
    ExecBkPt* bp = bkPts.find(addr);
    if (!bp && addIt) {
        bp = new ExecBkPt(addr, *this);
        bkPts.add(bp, addr);
    }
    return bp;
}

void ExecBkPtCluster::remove(ExecBkPt* bkpt) {
    dbkAssert(bkpt->refCount() == 0 && !bkpt->isSet());
    if (bkPts.unlink(bkpt->addr()) == bkpt) delete bkpt;
}

void ExecBkPtCluster::patchBkPts(BkPtAddr start, BkPtAddr end, uint8_t* buffer) {
    dbkAssert(start >= pgStart && start <= end && end <= pgStart + bkPtPageSize);
    if (start < pgStart || end > pgStart + bkPtPageSize || start > end) return;
    SkipList<ExecBkPt, BkPtAddr, true>::Iter it(bkPts);
    while (ExecBkPt* bp = it.next()) {
        if (bp->addr() >= end) break;
        if (bp->addr() < start) continue;
        buffer[bp->addr() - start] = bp->savedByte();
        if (dbkDebugEnabled) dbkOds("patchBkPts @0x%08x byte 0x%02x", unsigned(bp->addr()), unsigned(bp->savedByte()));
    }
    if (memProtBkPtSet) {
        for (BkPtAddr a = start; a < end; ++a) {
            unsigned offset = unsigned(a - pgStart);
            if (!memProtBkPtSet->isSet(offset)) continue;
            uint8_t saved = mpSavedBytes ? mpSavedBytes[offset] : 0;
            buffer[a - start] = saved;
            if (dbkDebugEnabled) dbkOds("patchBkPts mm @0x%08x byte 0x%02x", unsigned(a), unsigned(saved));
        }
    }
}

bool ExecBkPtCluster::findMemProtBkPt(BkPtAddr addr) {
    if (nMemProtBkPts == 0) return false;
    dbkAssert(memProtBkPtSet);
    return memProtBkPtSet && memProtBkPtSet->isSet(unsigned(addr - pgStart));
}

void ExecBkPtCluster::toggleMemProtBkPt(BkPtAddr addr, bool onOff) {
    unsigned offset = unsigned(addr - pgStart);
    if (onOff) {
        if (!memProtBkPtSet) {
            memProtBkPtSet = new SimpleBitSet();
            memProtBkPtSet->resize(unsigned(bkPtPageSize));
        }
        if (!memProtBkPtSet->isSet(offset))
            ++nMemProtBkPts;
        else if (dbkDebugEnabled)
            dbkOds("toggleMemProtBkPt: bit %d already set", int(offset));
        memProtBkPtSet->set(offset);
    } else {
        if (memProtBkPtSet && memProtBkPtSet->isSet(offset))
            --nMemProtBkPts;
        else if (dbkDebugEnabled)
            dbkOds("toggleMemProtBkPt: bit %d already cleared", int(offset));
        if (memProtBkPtSet) memProtBkPtSet->clear(offset);
        if (nMemProtBkPts == 0) {
            delete memProtBkPtSet;
            memProtBkPtSet = nullptr;
        }
    }
    if (dbkDebugEnabled)
        dbkOds("toggleMemProtBkPt onOff %d addr %p offset %d start %p nMemProtBkPts %d", int(onOff),
               reinterpret_cast<void*>(addr), int(offset), reinterpret_cast<void*>(pgStart), int(nMemProtBkPts));
}

void ExecBkPtCluster::clearAllMemProtBkPts(IProc* proc) {
    if (dbkDebugEnabled)
        dbkOds("clearAllMemProtBkPts cluster start %p nMemProt %d", reinterpret_cast<void*>(pgStart),
               int(nMemProtBkPts));
    if (nMemProtBkPts != 0) {
        applyMemProtBkPts(proc, false);
        nMemProtBkPts = 0;
        delete memProtBkPtSet;
        memProtBkPtSet = nullptr;
    }
}

ExecBkPt* ExecBkPtCluster::memProtToBkPt(IProc* proc, BkPtAddr addr) {
    return execBkPtPlatform().memProtToBkPt(*this, proc, addr);
}

void ExecBkPtCluster::applyMemProtBkPts(IProc* proc, bool toggleOn) {
    execBkPtPlatform().applyMemProtBkPts(*this, proc, toggleOn);
}
