// The process's source-page protection: how many users asked for it, and the memory-protection
// handler that lives while any request is outstanding. No page of the debuggee is ever
// protected, so the ranges and the memory map stay empty.
#pragma once

#include <cstdint>

#include "SkipList.h"

class ExeFile;

namespace w64 {

class W64Proc;
class W64MemProtHndlr;

enum MemProtTy_t : uint32_t {
    MemProtTy_NONE = 0,
    MemProtTy_OS = 1,
    MemProtTy_LINE_NUM = 2,
};

class MemProtMgr {
public:
    struct Range {
        uint64_t start = 0;
        uint64_t end = 0;  // exclusive
        uint32_t origProt = 0;
        MemProtTy_t protTy = MemProtTy_NONE;
        bool disabled = false;
        bool needsProtect = false;
        ExeFile* image = nullptr;
        int32_t keyCmp(uint64_t k) const { return end <= k ? -1 : (start <= k ? 0 : 1); }
    };

    explicit MemProtMgr(W64Proc& proc);
    MemProtMgr(const MemProtMgr&) = delete;
    MemProtMgr& operator=(const MemProtMgr&) = delete;

    bool isActive() const { return hndlr != nullptr; }
    void osProtectAllSource();
    void osProtectPE64File(ExeFile* image);
    void unprotectAll();
    void disableOS();
    void flushVM();
    MemProtTy_t accessProtection(uint64_t addr);
    void printRanges(const char* title);
    int32_t requests() const { return refCount; }
    W64MemProtHndlr* handler() const { return hndlr; }

private:
    SkipList<Range, uint64_t, true> ranges{512};
    bool scanned = false;
    SkipList<Range, uint64_t, true> vmMap{512};
    W64MemProtHndlr* hndlr = nullptr;
    bool inUnprotect = false;
    W64Proc& proc;
    int32_t refCount = 0;
};

}  // namespace w64
