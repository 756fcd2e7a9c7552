// The source-page protection manager: the count of requests and the handler's life.
#include "MemProtMgr.h"

#include "DbkTrace.h"
#include "ExeFile.h"
#include "W64MemProtHndlr.h"
#include "W64Proc.h"

namespace w64 {

namespace {

const char* protTyName(MemProtTy_t ty) {
    switch (ty) {
        case MemProtTy_NONE: return "NONE";
        case MemProtTy_OS: return "OS";
        case MemProtTy_LINE_NUM: return "LINE_NUM";
    }
    return "?";
}

}  // namespace

MemProtMgr::MemProtMgr(W64Proc& p) : proc(p) {}

void MemProtMgr::osProtectAllSource() {
    if (dbkDebugEnabled) dbkOds("MemProtMgr::osProtectAllSource() refCount %d->%d", int(refCount), int(refCount + 1));
    if (refCount++ > 0) return;
    dbkAssert(!hndlr);
    hndlr = new W64MemProtHndlr(proc);
    proc.getEvHndlrMgr().addHndlr(hndlr);
    IListIter<ExeFile> it(proc.exeFiles);
    while (ExeFile* image = it.next())
        if (image->hasDbgInfo()) osProtectPE64File(image);
}

void MemProtMgr::osProtectPE64File(ExeFile* image) {
    dbkAssert(image);
    if (image && image->hasDbgInfo() && refCount > 0) {
        // The memory map is never read, so every page of the image's code counts as unmapped and
        // no range is recorded.
        constexpr uint64_t page = 4096;
        for (int32_t i = 0; i < image->nObjects(); ++i) {
            const ObjInfo& o = image->object(i);
            if (!o.isText) continue;
            for (uint64_t at = o.base / page * page; at <= (o.base + o.len + page) / page * page; at += page)
                if (dbkDebugEnabled) dbkOds("skipping unmapped memory at %08llx", (unsigned long long)at);
        }
    }
    printRanges("osProtectPE64File");
}

void MemProtMgr::unprotectAll() {
    if (dbkDebugEnabled)
        dbkOds("MemProtMgr::unprotectAll() inUnprotect %d refcount %d", int(inUnprotect), int(refCount));
    if (refCount == 0 || inUnprotect) return;
    if (--refCount > 0) return;
    inUnprotect = true;
    // No range was ever recorded, so there is no protection to restore and no line breakpoint
    // to clear.
    dbkAssert(hndlr);
    if (hndlr) proc.getEvHndlrMgr().cancelHndlr(hndlr);
    hndlr = nullptr;
    inUnprotect = false;
    printRanges("unprotectAll");
}

void MemProtMgr::disableOS() {
    // No range is ever recorded, so no page protection has to be restored.
}

void MemProtMgr::flushVM() {
    if (!scanned) return;
    scanned = false;
}

MemProtTy_t MemProtMgr::accessProtection(uint64_t addr) {
    Range* r = ranges.find(addr);
    MemProtTy_t ty = r ? r->protTy : MemProtTy_NONE;
    printRanges("accessProtection");
    if (dbkDebugEnabled) dbkOds("MemProtMgr::accessProtection(%p)->%s", reinterpret_cast<void*>(addr), protTyName(ty));
    return ty;
}

void MemProtMgr::printRanges(const char* title) {
    if (!dbkDebugEnabled) return;
    dbkOds("MemProtMgr::printRanges");
    SkipList<Range, uint64_t, true>::Iter it(ranges);
    while (Range* r = it.next())
        dbkOds("%s%s%08x-%08x (%d) %s needsP %d ef %s", title, " ", unsigned(r->start), unsigned(r->end),
               int((r->end - r->start) / 4096), protTyName(r->protTy), int(r->needsProtect), "nil");
}

}  // namespace w64
