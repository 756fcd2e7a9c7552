// Execution breakpoints kept once per address with a reference count, grouped per memory page
// in clusters that also record the page's memory-protection breakpoints.
#pragma once

#include <cstdint>

#include "SimpleBitSet.h"
#include "SkipList.h"

class ExecBkPtCluster;
class IProc;

using BkPtAddr = uintptr_t;

constexpr BkPtAddr bkPtPageSize = 4096;
constexpr BkPtAddr pageStart(BkPtAddr a) { return a & ~(bkPtPageSize - 1); }

class ExecBkPt {
public:
    ExecBkPt(BkPtAddr a, ExecBkPtCluster& c) : _cluster(c), _addr(a) {}

    BkPtAddr addr() const { return _addr; }
    int32_t refCount() const { return _refCount; }
    int32_t incrRefCount() { return ++_refCount; }
    int32_t decrRefCount() { return --_refCount; }
    bool isSet() const { return _isSet; }
    void isSet(bool s) { _isSet = s; }
    uint8_t savedByte() const { return _savedByte; }
    void savedByte(uint8_t b) { _savedByte = b; }
    bool disabled() const { return _disabled; }
    ExecBkPtCluster& cluster() { return _cluster; }

    // Records a breakpoint instruction that another path already wrote over byte.
    void markSet(uint8_t byte);
    void disable(IProc& proc);
    void enable(IProc& proc);
    // Writes the breakpoint instruction (keeping the replaced byte) or restores the byte; the
    // platform's operation, which leaves the breakpoint unset when memory cannot be written.
    void toggleSet(bool setIt, IProc& proc);

    int keyCmp(BkPtAddr key) const { return _addr < key ? -1 : (_addr == key ? 0 : 1); }

private:
    ExecBkPtCluster& _cluster;
    int32_t _refCount = 0;
    uint8_t _savedByte = 0;
    bool _isSet = false;
    bool _disabled = false;
    BkPtAddr _addr;
};

class ExecBkPtCluster {
public:
    explicit ExecBkPtCluster(BkPtAddr addr);
    ~ExecBkPtCluster();
    ExecBkPtCluster(const ExecBkPtCluster&) = delete;
    ExecBkPtCluster& operator=(const ExecBkPtCluster&) = delete;

    ExecBkPt* find(BkPtAddr addr, bool addIt);
    void remove(ExecBkPt* bkpt);
    // Puts the replaced bytes back into a copy of memory for [start, end), which lies in this page;
    // buffer[0] holds the byte at start.
    void patchBkPts(BkPtAddr start, BkPtAddr end, uint8_t* buffer);
    bool findMemProtBkPt(BkPtAddr addr);
    void toggleMemProtBkPt(BkPtAddr addr, bool onOff);
    void clearAllMemProtBkPts(IProc* proc);
    // Platform operations: turn an armed memory-protection breakpoint into a set execution
    // breakpoint with one reference (none when addr is not one), and arm or disarm the page's
    // memory-protection breakpoints.
    ExecBkPt* memProtToBkPt(IProc* proc, BkPtAddr addr);
    void applyMemProtBkPts(IProc* proc, bool toggleOn);

    int keyCmp(BkPtAddr key) const { return pgStart < key ? -1 : (pgStart == key ? 0 : 1); }

    BkPtAddr pgStart;
    int32_t nMemProtBkPts = 0;
    SimpleBitSet* memProtBkPtSet = nullptr;  // exists only while nMemProtBkPts is non-zero
    uint8_t* mpSavedBytes = nullptr;         // by offset in the page; filled and freed by the platform
    SkipList<ExecBkPt, BkPtAddr, true> bkPts;
};

// The three operations that touch the debuggee, supplied by each build's back end.
class ExecBkPtPlatform {
public:
    virtual void toggleSet(ExecBkPt& bkPt, bool setIt, IProc& proc) = 0;
    virtual ExecBkPt* memProtToBkPt(ExecBkPtCluster& cluster, IProc* proc, BkPtAddr addr) = 0;
    virtual void applyMemProtBkPts(ExecBkPtCluster& cluster, IProc* proc, bool toggleOn) = 0;

protected:
    ~ExecBkPtPlatform() = default;
};

// The root kernel's operations, which only report that they are not to be used.
ExecBkPtPlatform& rootExecBkPtPlatform();
// Installs a back end's operations (the root kernel's when null); answers the previous ones.
ExecBkPtPlatform* setExecBkPtPlatform(ExecBkPtPlatform* ops);
ExecBkPtPlatform& execBkPtPlatform();
