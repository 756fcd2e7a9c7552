// A queue of numbered variable-length records in a chain of fixed-size blocks, with marks that
// step forwards and backwards over the records.
#pragma once

#include <cstdint>

using EvOccurNo_t = uint32_t;

struct EventBufBlk {
    EventBufBlk* next;  // newer block
    EventBufBlk* prev;  // older block
    char* top;          // end of the used part of this block
    char* data() { return reinterpret_cast<char*>(this + 1); }
};

struct EventBufMark {
    EventBufBlk* blk = nullptr;
    char* offset = nullptr;  // a position inside the block's data
    EvOccurNo_t eventNo = 0;
};

class EventBuf {
public:
    // The longest record.
    static constexpr int32_t maxRecord = 8192;

    explicit EventBuf(int32_t blockSize);
    ~EventBuf();
    EventBuf(const EventBuf&) = delete;
    EventBuf& operator=(const EventBuf&) = delete;

    // Appends a record of n bytes and answers where its body goes; none (nothing stored) for
    // 0 bytes, more than maxRecord or more than a block holds with the trailing length.
    char* Save(int32_t n);
    // Drops the oldest record.
    void Remove();
    bool isEmpty() const { return sameMark(bottomMark, topMark); }
    // Drops every record and every block but a fresh one; numbering starts again.
    void bufReset();
    // The body of the record at a mark.
    char* eventAt(const EventBufMark& m) const;
    // The length of the record at a mark.
    int32_t lengthAt(const EventBufMark& m) const;
    EventBufMark getFirstMark() const { return bottomMark; }
    EventBufMark getLastMark() const;
    bool NextMark(const EventBufMark& from, EventBufMark& to) const;
    bool PrevMark(const EventBufMark& from, EventBufMark& to) const;
    static bool sameMark(const EventBufMark& a, const EventBufMark& b) {
        return a.blk == b.blk && a.offset == b.offset;
    }
    // The body of the record with that number, or none; the search cursor stays on it.
    char* findEvent(EvOccurNo_t no);
    EvOccurNo_t firstEventNo() const { return isEmpty() ? 0 : bottomMark.eventNo; }
    EvOccurNo_t lastEventNo() const { return isEmpty() ? 0 : topMark.eventNo - 1; }
    void dumpEventBufBlks() const;

    // Bytes of record data one block holds.
    int32_t blockRoom() const { return EventBufBlkSz - int32_t(sizeof(EventBufBlk)); }
    // Blocks allocated now.
    int32_t blockCount() const { return nBlocks; }

private:
    // Makes sure the next n new blocks can be had without failing midway through a record.
    bool reserveBlocks(int32_t n);
    void freeSpareBlocks();
    void AddEventBufBlk();
    char* AdvanceTopMark(int32_t n);
    char* blockEnd(EventBufBlk* b) const { return reinterpret_cast<char*>(b) + EventBufBlkSz; }
    void freeBlock(EventBufBlk* b);
    // A position at the top of a block that is not the newest is the next block's start.
    void normalize(EventBufMark& m) const;

    int32_t EventBufBlkSz;
    EventBufMark current;
    EventBufMark topMark;
    EventBufMark bottomMark;
    int32_t nBlocks = 0;
    EventBufBlk* spare = nullptr;  // blocks reserved for the record being stored, chained by next
    int32_t nSpare = 0;
};
