// A thread's call stack merged from every stack source of its process: frames are keyed by
// their frame address, a frame reported twice keeps the better-described item.
#pragma once

#include <cstdint>

#include "DbkInterfaces.h"

class IThread;

// Something that can walk a thread's stack (an evaluator that knows the frames of its code).
class StackSource {
public:
    // An owner may delete a source it made through this base.
    virtual ~StackSource() = default;
    virtual int32_t getCallCount(IThread& thd) = 0;
    // Frame index from 1; answers the frame address, 0 on failure.
    virtual uint64_t getCallHeader(IThread& thd, uint32_t index, char* hdr, int32_t hdrSize) = 0;
    virtual CodePos getCallPos(IThread& thd, uint32_t index, CodePos* funcStart, CodePos* funcEnd, int32_t* frameNo,
                               DbkProcAddr_t* retAddr) = 0;
    virtual const char* identString() = 0;
};

struct StackItem {
    uint32_t index;  // the frame's index within its own source
    uint64_t frameAddr;
    DbkProcAddr_t retAddr;
    CodePos retPos;
    CodePos funcStart;
    CodePos funcEnd;
    int32_t frameNo;
    StackSource* src;
    int quality;  // 0, 1 or 2: how well the source described the frame
};

// The quality of a frame: 2 with a source position, 1 with a header of the form ":xxxxxxxx "
// naming more than the address, else 0.
int stackItemQuality(const CodePos& retPos, const char* hdr);

class StackComposite {
public:
    // A growable buffer of items: room for 16 at first, doubled when full.
    struct StackItems {
        StackItem* items = nullptr;
        int nAllocated = 0;
        int nItems = 0;
        ~StackItems();
        StackItem* append();
        int n() const { return nItems; }
    };

    explicit StackComposite(IThread& thread) : thd(thread) {}
    StackComposite(const StackComposite&) = delete;
    StackComposite& operator=(const StackComposite&) = delete;

    bool collectStackInfo();
    bool collectStackInfo(StackSource& src);
    int32_t getCallCount();
    uint64_t getCallHeader(uint32_t index, char* hdr, int32_t size);
    bool getCallPos(uint32_t index, CodePos* funcStart, CodePos* funcEnd, int32_t* frameNo, DbkProcAddr_t* retAddr,
                    CodePos* retPos);
    void clear() {
        items.nItems = 0;
        collected = false;
        lowestFurtherFrame = 0;
    }
    int nItems() const { return items.nItems; }
    // Whether the collected stack has a frame at the index (frames count from 1).
    bool hasFrame(uint32_t index) const { return collected && index >= 1 && index <= uint32_t(items.nItems); }
    const StackItem& item(int i) const { return items.items[i]; }

    bool collected = false;
    // Whether a further source's items are sorted in only when its walk was complete (the native
    // kernel's merge); otherwise after every source that added items.
    bool sortOnlyComplete = false;
    // Whether the current evaluator's innermost frame is the activation at the thread's current
    // instruction (a back end that can tell answers it). When it is, nothing lies inside it: a
    // further source's frame below it describes that same activation again, less well, and is
    // left out.
    bool (*holdsCurrentInstruction)(IThread& thd, const StackItem& innermost) = nullptr;
    StackItems items;
    IThread& thd;

private:
    void sortItems();
    // Frames of further sources below this address are left out (0: none).
    uint64_t lowestFurtherFrame = 0;
    const StackItem* checkedItem(uint32_t index);
};
