#include <cstdlib>
#include <cstring>

#include "DbkAssert.h"
#include "VecOf.h"

VecBase::VecBase(uint32_t elemSz, bool canMove, int firstAlloc, Allocator& a)
    : allocator(&a),
      currVec(nullptr),
      elemSize(elemSz),
      nSubVecPtrsAllocated(0),
      nSubVecs(0),
      canMoveItems(canMove),
      nFreedSlots(0),
      sizeOfFirstSubVecAlloc(firstAlloc < 0 ? 0 : firstAlloc),
      sizeOfLastSubVecAlloc(0),
      vecs(nullptr) {}

VecBase::~VecBase() { freeAll(true); }

int VecBase::nElem() const {
    int n = 0;
    for (int i = 0; i < nSubVecs; ++i) n += vecs[i]->nUsed;
    return n;
}

bool VecBase::newSubVec() {
    dirty();
    dbkAssert(sizeOfFirstSubVecAlloc);
    if (sizeOfFirstSubVecAlloc <= 0) return false;
    if (nSubVecs + 1 >= nSubVecPtrsAllocated) {
        int want = nSubVecPtrsAllocated == 0 ? 4 : nSubVecPtrsAllocated * 2;
        void* p = allocator->realloc(vecs, int(sizeof(SubVec*)) * want);
        if (!p) return false;
        vecs = static_cast<SubVec**>(p);
        nSubVecPtrsAllocated = want;
    }
    long long newSize = sizeOfLastSubVecAlloc == 0 ? sizeOfFirstSubVecAlloc : 2LL * sizeOfLastSubVecAlloc;
    long long bytes = (long long)elemsOffset + newSize * (long long)elemSize;
    if (bytes > 0x7FFFFFFF) return false;
    if (canMoveItems && nSubVecs > 0) {
        void* p = allocator->realloc(vecs[nSubVecs - 1], int(bytes));
        if (!p) return false;
        vecs[nSubVecs - 1] = static_cast<SubVec*>(p);
    } else {
        void* p = allocator->alloc(int(bytes));
        if (!p) return false;
        SubVec* s = static_cast<SubVec*>(p);
        s->nUsed = 0;
        vecs[nSubVecs++] = s;
    }
    sizeOfLastSubVecAlloc = int(newSize);
    currVec = vecs[nSubVecs - 1];
    currVec->nAllocated = int(newSize);
    return true;
}

void* VecBase::alloc() {
    dirty();
    SubVec* s = nullptr;
    if (nFreedSlots > 0) {
        for (int i = 0; i < nSubVecs; ++i) {
            if (vecs[i] != currVec && vecs[i]->nUsed < vecs[i]->nAllocated) {
                s = vecs[i];
                --nFreedSlots;
                break;
            }
        }
    }
    if (!s) {
        if (!currVec || currVec->nUsed >= currVec->nAllocated) {
            if (!newSubVec()) return nullptr;
        }
        s = currVec;
    }
    return elems(s) + size_t(s->nUsed++) * elemSize;
}

void VecBase::freeSlot(void* elem) {
    dirty();
    dbkAssert(canMoveItems);
    dbkAssert(nSubVecs);
    SubVec* subVec = nullptr;
    char* e = static_cast<char*>(elem);
    for (int i = 0; i < nSubVecs && !subVec; ++i) {
        char* b = elems(vecs[i]);
        if (e >= b && e < b + size_t(vecs[i]->nUsed) * elemSize) subVec = vecs[i];
    }
    dbkAssert(subVec);
    if (!subVec) return;
    char* end = elems(subVec) + size_t(subVec->nUsed) * elemSize;
    std::memmove(e, e + elemSize, size_t(end - (e + elemSize)));
    --subVec->nUsed;
    if (subVec != currVec) ++nFreedSlots;
}

void* VecBase::atIndex(int i) const {
    if (i < 0) return nullptr;
    for (int s = 0; s < nSubVecs; ++s) {
        if (i < vecs[s]->nUsed) return elems(vecs[s]) + size_t(i) * elemSize;
        i -= vecs[s]->nUsed;
    }
    return nullptr;
}

void VecBase::freeAll(bool release) {
    if (nSubVecs == 0) return;
    dirty();
    nFreedSlots = 0;
    if (release) {
        for (int i = 0; i < nSubVecs; ++i) allocator->free(vecs[i]);
        allocator->free(vecs);
        vecs = nullptr;
        nSubVecs = 0;
        nSubVecPtrsAllocated = 0;
        currVec = nullptr;
        sizeOfLastSubVecAlloc = 0;
        return;
    }
    for (int i = 0; i < nSubVecs; ++i) {
        vecs[i]->nUsed = 0;
        if (i > 0) nFreedSlots += vecs[i]->nAllocated;
    }
    currVec = vecs[0];
}

void VecBase::setSize(int n) {
    if (nSubVecs == 0 && n > 0) sizeOfFirstSubVecAlloc = n;
}

void VecBaseIter::reset() {
    subVecIndex = -1;
    subVec = nullptr;
    cur = nextElem = end = nullptr;
    nextSubVec();
}

bool VecBaseIter::nextSubVec() {
    while (++subVecIndex < vec.nSubVecs) {
        subVec = vec.vecs[subVecIndex];
        if (subVec->nUsed > 0) {
            nextElem = VecBase::elems(subVec);
            end = nextElem + size_t(subVec->nUsed) * vec.elemSize;
            return true;
        }
    }
    subVec = nullptr;
    nextElem = end = nullptr;
    return false;
}

void* VecBaseIter::next() {
    if (!nextElem) return nullptr;
    cur = nextElem;
    nextElem += vec.elemSize;
    if (nextElem >= end) nextSubVec();
    return cur;
}

void vecSort(VecBase& v, CmpFunc_t cmp) {
    dbkAssert(v.canMoveItems);
    if (!v.canMoveItems || v.nSubVecs != 1) return;
    std::qsort(VecBase::elems(v.vecs[0]), size_t(v.vecs[0]->nUsed), v.elemSize, cmp);
}

void* vecBsearch(const VecBase& v, const void* key, CmpFunc_t cmp) {
    dbkAssert(v.canMoveItems);
    if (!v.canMoveItems || v.nSubVecs != 1) return nullptr;
    return std::bsearch(key, VecBase::elems(v.vecs[0]), size_t(v.vecs[0]->nUsed), v.elemSize, cmp);
}
