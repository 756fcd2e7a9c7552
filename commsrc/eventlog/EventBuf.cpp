// The block-chained record queue. A record of n bytes is framed as a 16-bit length, the body
// and the length again; each piece is contiguous, but consecutive pieces may lie in
// consecutive blocks, so the marks step over block boundaries by the rules below.
#include "EventBuf.h"

#include <cstdlib>
#include <initializer_list>
#include <cstring>

#include "DbkAssert.h"
#include "DbkTrace.h"

namespace {

constexpr int32_t lengthSize = 2;

void put16(char* p, int32_t v) {
    p[0] = char(v & 0xFF);
    p[1] = char((v >> 8) & 0xFF);
}

int32_t get16(const char* p) { return int32_t(uint8_t(p[0]) | uint8_t(p[1]) << 8); }

// Blocks are allocated with a little slack past the usable size.
constexpr int32_t blockSlack = 15;

}  // namespace

EventBuf::EventBuf(int32_t blockSize) : EventBufBlkSz(blockSize) {
    dbkAssert(blockSize > int32_t(sizeof(EventBufBlk)) + 2 * lengthSize);
    bufReset();
}

EventBuf::~EventBuf() {
    for (EventBufBlk* b = topMark.blk; b;) {
        EventBufBlk* older = b->prev;
        freeBlock(b);
        b = older;
    }
    freeSpareBlocks();
}

void EventBuf::freeBlock(EventBufBlk* b) {
    free(b);
    --nBlocks;
}

void EventBuf::bufReset() {
    for (EventBufBlk* b = topMark.blk; b;) {
        EventBufBlk* older = b->prev;
        freeBlock(b);
        b = older;
    }
    current = topMark = bottomMark = EventBufMark();
    AddEventBufBlk();
}

void EventBuf::freeSpareBlocks() {
    while (spare) {
        EventBufBlk* b = spare;
        spare = b->next;
        free(b);
    }
    nSpare = 0;
}

bool EventBuf::reserveBlocks(int32_t n) {
    while (nSpare < n) {
        auto* b = static_cast<EventBufBlk*>(malloc(size_t(EventBufBlkSz) + blockSlack));
        if (!b) return false;
        b->next = spare;
        spare = b;
        ++nSpare;
    }
    return true;
}

void EventBuf::AddEventBufBlk() {
    EventBufBlk* nblk = spare;
    if (nblk) {
        spare = nblk->next;
        --nSpare;
    } else {
        nblk = static_cast<EventBufBlk*>(malloc(size_t(EventBufBlkSz) + blockSlack));
    }
    if (!nblk) {
        dbkAssert((0));
        return;
    }
    ++nBlocks;
    if (dbkDebugEnabled) dbkOds("AddEventBufBlk nblk %lx size %d", (unsigned long)uintptr_t(nblk), int(EventBufBlkSz));
    nblk->next = nullptr;
    nblk->prev = nullptr;
    nblk->top = nblk->data();
    bool wasEmpty = isEmpty();
    bool currentAtTop = sameMark(current, topMark);
    EventBufBlk* newest = topMark.blk;
    if (newest && wasEmpty) {
        // No record lives in the older blocks: nothing will ever step back into them.
        for (EventBufBlk* b = newest; b;) {
            EventBufBlk* older = b->prev;
            freeBlock(b);
            b = older;
        }
        newest = nullptr;
    }
    if (newest) {
        nblk->prev = newest;
        newest->next = nblk;
    }
    topMark.blk = nblk;
    topMark.offset = nblk->data();
    if (!newest || wasEmpty) bottomMark = topMark;
    if (currentAtTop || wasEmpty) current = topMark;
}

char* EventBuf::AdvanceTopMark(int32_t n) {
    if (topMark.offset + n > blockEnd(topMark.blk)) AddEventBufBlk();
    char* at = topMark.offset;
    topMark.offset += n;
    topMark.blk->top += n;
    dbkAssert((topMark.blk->top <= ((char*)topMark.blk) + EventBufBlkSz));
    return at;
}

char* EventBuf::Save(int32_t n) {
    // A record must fit one block together with its trailing length: the stepping rules
    // allow a record to span two blocks, never three.
    if (n <= 0 || n > maxRecord || n + lengthSize > blockRoom()) {
        dbkAssert((0));
        return nullptr;
    }
    int32_t room = int32_t(blockEnd(topMark.blk) - topMark.offset), needed = 0;
    for (int32_t piece : {lengthSize, n, lengthSize}) {
        if (piece > room) {
            ++needed;
            room = blockRoom();
        }
        room -= piece;
    }
    if (!reserveBlocks(needed)) {
        dbkAssert((0));
        return nullptr;
    }
    bool wasEmpty = isEmpty();
    put16(AdvanceTopMark(lengthSize), n);
    char* body = AdvanceTopMark(n);
    put16(AdvanceTopMark(lengthSize), n);
    if (wasEmpty) {
        bottomMark.eventNo = 1;
        topMark.eventNo = 2;
        current = bottomMark;
    } else {
        ++topMark.eventNo;
    }
    return body;
}

void EventBuf::normalize(EventBufMark& m) const {
    while (m.blk->next && m.offset == m.blk->top) {
        m.blk = m.blk->next;
        m.offset = m.blk->data();
    }
}

bool EventBuf::NextMark(const EventBufMark& m, EventBufMark& out) const {
    if (sameMark(m, topMark)) {
        out = topMark;
        return false;
    }
    int32_t n = get16(m.offset);
    intptr_t end = (m.offset - m.blk->data()) + n + 2 * lengthSize;
    intptr_t top = m.blk->top - m.blk->data();
    if (end == top) {
        if (m.blk->next) {
            out.blk = m.blk->next;
            out.offset = out.blk->data();
        } else {
            out = topMark;
        }
    } else if (end > top) {
        // The record continued in the next block: either its body and trailing length moved
        // there (the prefix was this block's last piece), or only the trailing length did.
        out.blk = m.blk->next;
        out.offset = out.blk->data() + (end - top > lengthSize ? n + lengthSize : lengthSize);
    } else {
        out.blk = m.blk;
        out.offset = m.offset + n + 2 * lengthSize;
    }
    // A record that filled its block to the end is followed by one in the next block.
    normalize(out);
    out.eventNo = m.eventNo + 1;
    return true;
}

bool EventBuf::PrevMark(const EventBufMark& m, EventBufMark& out) const {
    if (sameMark(m, bottomMark)) {
        out = bottomMark;
        return false;
    }
    EventBufBlk* blk = m.blk;
    char* t = m.offset;
    if (t == blk->data()) {
        blk = blk->prev;
        t = blk->top;
    }
    int32_t n = get16(t - lengthSize);
    intptr_t s = (t - blk->data()) - n - 2 * lengthSize;
    if (s >= 0) {
        out.blk = blk;
        out.offset = blk->data() + s;
    } else {
        out.blk = blk->prev;
        out.offset = out.blk->top - (-s > lengthSize ? n + lengthSize : lengthSize);
    }
    out.eventNo = m.eventNo - 1;
    return true;
}

char* EventBuf::eventAt(const EventBufMark& m) const {
    char* body = m.offset + lengthSize;
    if (body == m.blk->top && m.blk->next) return m.blk->next->data();
    return body;
}

int32_t EventBuf::lengthAt(const EventBufMark& m) const { return get16(m.offset); }

void EventBuf::Remove() {
    EventBufMark m;
    if (!NextMark(bottomMark, m)) return;
    if (m.blk != bottomMark.blk) {
        for (EventBufBlk* b = bottomMark.blk; b != m.blk;) {
            EventBufBlk* newer = b->next;
            freeBlock(b);
            b = newer;
        }
        m.blk->prev = nullptr;
    }
    if (sameMark(current, bottomMark)) current = m;
    bottomMark = m;
}

EventBufMark EventBuf::getLastMark() const {
    if (isEmpty()) return topMark;
    EventBufMark m;
    PrevMark(topMark, m);
    return m;
}

char* EventBuf::findEvent(EvOccurNo_t no) {
    if (dbkDebugEnabled) dbkOds("findEvent %ld", long(no));
    if (isEmpty() || no < firstEventNo() || no > lastEventNo()) return nullptr;
    EventBufMark m;
    while (current.eventNo < no && NextMark(current, m)) current = m;
    while (current.eventNo > no && PrevMark(current, m)) current = m;
    return eventAt(current);
}

void EventBuf::dumpEventBufBlks() const {
    if (!dbkDebugEnabled) return;
    for (EventBufBlk* b = topMark.blk; b; b = b->prev)
        dbkOds("blk %lx prev %lx next %lx top %lx", (unsigned long)uintptr_t(b), (unsigned long)uintptr_t(b->prev),
               (unsigned long)uintptr_t(b->next), (unsigned long)uintptr_t(b->top));
    const struct {
        const char* name;
        const EventBufMark& m;
    } marks[] = {{"topMark", topMark}, {"bottomMark", bottomMark}, {"current", current}};
    for (const auto& k : marks) {
        // Only a mark at a record has a length; the top is where the next record will go.
        int len = k.m.offset && !sameMark(k.m, topMark) ? int(lengthAt(k.m)) : -1;
        dbkOds("mark %s off %lx evN %ld len %d", k.name, (unsigned long)uintptr_t(k.m.offset), long(k.m.eventNo), len);
    }
}
