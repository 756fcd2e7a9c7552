/*
 * Merges the frames of several stack sources into one array and answers questions about it by
 * index. The current evaluator is walked first; the process's other sources follow, and each of
 * their frames takes a new slot, replaces a poorer item at the same address or is dropped. Sorting
 * between sources keeps the array fit for the binary search that finds duplicates. Only
 * getCallCount collects on demand: getCallHeader and getCallPos find nothing until a collection
 * has run.
 */
#include "StackComposite.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "DbkTrace.h"
#include "IEvaluator.h"
#include "IProc.h"
#include "IThread.h"

int stackItemQuality(const CodePos& retPos, const char* hdr) {
    if (retPos.file_index != 0) return 2;
    // The length test makes hdr[10] readable: in a header of exactly ten characters it is the
    // terminating zero.
    if (hdr[0] == ':' && std::strlen(hdr) >= 10 && hdr[10] != ';') return 1;
    return 0;
}

StackComposite::StackItems::~StackItems() { std::free(items); }

// Answers a slot with undefined contents, or null when memory runs out; the old buffer then stays
// valid because items is replaced only after success. A later append may move the buffer, so the
// slot must not be kept.
StackItem* StackComposite::StackItems::append() {
    if (nItems == nAllocated) {
        int want = nAllocated ? nAllocated * 2 : 16;
        void* p = std::realloc(items, sizeof(StackItem) * size_t(want));
        if (!p) return nullptr;
        items = static_cast<StackItem*>(p);
        nAllocated = want;
    }
    return &items[nItems++];
}

namespace {
bool frameBefore(const StackItem& x, const StackItem& y) {
    const StackItem* aa = &x;
    const StackItem* bb = &y;
    dbkAssert(aa && bb);
    uint64_t a = aa->frameAddr, b = bb->frameAddr;
    dbkAssert(a && b);
    return a < b;
}
}  // namespace

// The sort is stable because one source may report several frames at the same address, and those
// keep the order of its walk.
void StackComposite::sortItems() { std::stable_sort(items.items, items.items + items.nItems, frameBefore); }

bool StackComposite::collectStackInfo() {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("StackComposite(%d)::collectStackInfo", int(thd._dbkThreadId));
    dbkAssert(thd.threadState() == DbkTState_STOPPED);
    dbkAssert(!collected);
    bool ok = true;
    StackSource* first = dynamic_cast<StackSource*>(thd.getCurrEvaluator());
    lowestFurtherFrame = 0;
    if (first) ok = collectStackInfo(*first);
    // This has to happen before any sort, while item 0 is still the first frame the current
    // evaluator reported. Without the callback the limit stays 0 and excludes nothing.
    if (first && items.nItems > 0 && holdsCurrentInstruction && holdsCurrentInstruction(thd, items.items[0]))
        lowestFurtherFrame = items.items[0].frameAddr;
    if (ok && thd.iProc) {
        for (StackSource* src : thd.iProc->stackSources) {
            // The current evaluator may also be in the process's list; it has already been walked.
            if (src == first) continue;
            int before = items.nItems;
            // An incomplete walk here influences only the sorting; the method's result speaks for
            // the current evaluator alone.
            bool complete = collectStackInfo(*src);
            if (items.nItems > before && (complete || !sortOnlyComplete)) sortItems();
        }
    }
    collected = true;
    return ok;
}

bool StackComposite::collectStackInfo(StackSource& src) {
    if (dbkDebugEnabled)
        dbkOds("StackComposite(%d)::collectStackInfo(%p:%s)", int(thd._dbkThreadId), static_cast<void*>(&src),
               src.identString());
    int32_t n = src.getCallCount(thd);
    if (dbkDebugEnabled) dbkOds("%s: getcallCount: %u", src.identString(), unsigned(n));
    // Fixed before the loop, so that a source's frames are compared with those of earlier sources
    // and not with each other.
    const int m = items.nItems;
    bool ok = true;
    for (int32_t i = 1; i <= n; ++i) {
        char hdr[16];
        hdr[0] = '\0';
        uint64_t frameAddr = src.getCallHeader(thd, uint32_t(i), hdr, int32_t(sizeof hdr));
        hdr[sizeof hdr - 1] = '\0';
        if (frameAddr == 0) {
            ok = false;
            if (m > 0) break;
        }
        // With a limit of 0x1000 a frame at 0xff0 is skipped, while one at 0x1000 goes on to the
        // duplicate search.
        if (m > 0 && frameAddr != 0 && frameAddr < lowestFurtherFrame) {
            if (dbkDebugEnabled)
                dbkOds("%s: frame 0x%llx lies inside the current frame, left out", src.identString(),
                       static_cast<unsigned long long>(frameAddr));
            continue;
        }
        StackItem it;
        std::memset(&it, 0, sizeof it);
        it.index = uint32_t(i);
        it.frameAddr = frameAddr;
        it.retPos = src.getCallPos(thd, uint32_t(i), &it.funcStart, &it.funcEnd, &it.frameNo, &it.retAddr);
        it.src = &src;
        it.quality = stackItemQuality(it.retPos, hdr);

        // The first m items come from earlier sources, in frame-address order.
        int lo = 0, hi = m - 1, found = -1;
        while (lo <= hi) {
            int mid = (lo + hi) / 2;
            uint64_t fa = items.items[mid].frameAddr;
            if (fa == frameAddr) {
                found = mid;
                break;
            }
            if (fa < frameAddr)
                lo = mid + 1;
            else
                hi = mid - 1;
        }
        if (found < 0) {
            // On equal quality the earlier source's item stays. Replacing in place keeps the
            // order, as both items have the same address.
            if (StackItem* slot = items.append()) *slot = it;
        } else if (items.items[found].quality < it.quality) {
            items.items[found] = it;
        }
    }
    return ok;
}

int32_t StackComposite::getCallCount() {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("StackComposite(%d)::getCallCount", int(thd._dbkThreadId));
    dbkAssert(thd.threadState() == DbkTState_STOPPED);
    if (!collected) collectStackInfo();
    return items.nItems;
}

// Maps an index counted from 1 to its item. The range test comes first, so a bad index or an
// uncollected stack gives null before any assertion is reached.
const StackItem* StackComposite::checkedItem(uint32_t index) {
    if (!collected || index < 1 || index > uint32_t(items.nItems)) return nullptr;
    dbkAssert(thd.threadState() == DbkTState_STOPPED);
    dbkAssert(collected);
    dbkAssert(index <= uint32_t(items.n()));
    const StackItem& item = items.items[index - 1];
    dbkAssert(item.src);
    return item.src ? &item : nullptr;
}

// The header text is not stored, so the source is asked again under its own index, and the
// assertion expects the same frame address as at collection.
uint64_t StackComposite::getCallHeader(uint32_t index, char* hdr, int32_t size) {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("StackComposite(%d)::getCallHeader", int(thd._dbkThreadId));
    const StackItem* found = checkedItem(index);
    if (!found) return 0;
    const StackItem& item = *found;
    uint64_t frameAddr = item.src->getCallHeader(thd, item.index, hdr, size);
    dbkAssert(frameAddr == item.frameAddr);
    if (dbkDebugEnabled)
        dbkOds("StackSource(%s)::getCallHeader(%d) => hdr:%s, frameAddr:%p", item.src->identString(), int(item.index),
               hdr ? hdr : "", reinterpret_cast<void*>(uintptr_t(frameAddr)));
    return frameAddr;
}

bool StackComposite::getCallPos(uint32_t index, CodePos* funcStart, CodePos* funcEnd, int32_t* frameNo,
                                DbkProcAddr_t* retAddr, CodePos* retPos) {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("StackComposite(%d)::getCallPos", int(thd._dbkThreadId));
    const StackItem* found = checkedItem(index);
    if (!found) return false;
    if (funcStart) *funcStart = found->funcStart;
    if (funcEnd) *funcEnd = found->funcEnd;
    if (frameNo) *frameNo = found->frameNo;
    if (retAddr) *retAddr = found->retAddr;
    if (retPos) *retPos = found->retPos;
    return true;
}
