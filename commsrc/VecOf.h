// Segmented vector: elements live in sub-vectors that never move unless the vector is movable,
// in which case it is kept as one contiguous block.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Allocator.h"
#include "DbkAssert.h"

class VecBase {
public:
    struct SubVec {
        int nAllocated;
        int nUsed;
        // then nAllocated elements, starting at elemsOffset
    };
    static constexpr size_t elemsOffset =
        (sizeof(SubVec) + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) * alignof(std::max_align_t);
    static char* elems(SubVec* s) { return reinterpret_cast<char*>(s) + elemsOffset; }

    VecBase(uint32_t elemSize, bool canMoveItems, int sizeOfFirstSubVecAlloc, Allocator& a);
    ~VecBase();
    VecBase(const VecBase&) = delete;
    VecBase& operator=(const VecBase&) = delete;

    int nElem() const;
    // Room for one more element (not cleared), or null when memory ran out.
    void* alloc();
    // Removes an element of a movable vector; later elements move down by one.
    void freeSlot(void* elem);
    void* atIndex(int i) const;
    void freeAll(bool release);
    bool newSubVec();
    // Sets the size of the first allocation while nothing has been allocated yet.
    void setSize(int n);
    void dirty() {}

    Allocator* allocator;
    SubVec* currVec;
    uint32_t elemSize;
    int nSubVecPtrsAllocated;
    int nSubVecs;
    bool canMoveItems;
    int nFreedSlots;
    int sizeOfFirstSubVecAlloc;
    int sizeOfLastSubVecAlloc;
    SubVec** vecs;
};

class VecBaseIter {
public:
    explicit VecBaseIter(const VecBase& v) : vec(v) { reset(); }
    void reset();
    void* next();

protected:
    bool nextSubVec();

    char* cur;
    char* nextElem;
    char* end;
    const VecBase& vec;
    VecBase::SubVec* subVec;
    int subVecIndex;
};

using CmpFunc_t = int (*)(const void*, const void*);

template <class T>
class VecOf : public VecBase {
public:
    bool skipDtor;

    VecOf(bool canMoveItems, int sizeOfFirstSubVecAlloc, bool skipDtors, Allocator& a)
        : VecBase(uint32_t(sizeof(T)), canMoveItems, sizeOfFirstSubVecAlloc, a), skipDtor(skipDtors) {}
    ~VecOf() {
        if (!skipDtor) callDtors();
        VecBase::freeAll(true);
    }

    T* alloc() { return static_cast<T*>(VecBase::alloc()); }
    T* atIndex(int i) const {
        if (nSubVecs == 1) {
            SubVec* subVec = vecs[0];
            dbkAssert(i < subVec->nUsed);
            if (i < 0 || i >= subVec->nUsed) return nullptr;
            return reinterpret_cast<T*>(elems(subVec)) + i;
        }
        return static_cast<T*>(VecBase::atIndex(i));
    }
    T& operator[](int i) const { return *atIndex(i); }
    void freeSlot(T* e) {
        if (!skipDtor) e->~T();
        VecBase::freeSlot(e);
    }
    void freeAll(bool release) {
        if (!skipDtor) callDtors();
        VecBase::freeAll(release);
    }
    void callDtors() {
        for (int s = 0; s < nSubVecs; ++s) {
            T* e = reinterpret_cast<T*>(elems(vecs[s]));
            for (int i = 0; i < vecs[s]->nUsed; ++i) e[i].~T();
        }
    }
    // Sorting and binary search over a movable (single-block) vector of plain elements.
    void sort(CmpFunc_t cmp) { vecSort(*this, cmp); }
    T* bsearch(const T* key, CmpFunc_t cmp) const { return static_cast<T*>(vecBsearch(*this, key, cmp)); }
};

void vecSort(VecBase& v, CmpFunc_t cmp);
void* vecBsearch(const VecBase& v, const void* key, CmpFunc_t cmp);

template <class T>
class VecIter : public VecBaseIter {
public:
    explicit VecIter(const VecOf<T>& v) : VecBaseIter(v) {}
    T* next() { return static_cast<T*>(VecBaseIter::next()); }
};
