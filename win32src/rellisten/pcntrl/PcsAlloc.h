// Records of the process-control server live in the kernel lists, which return their memory to
// the run-time heap: they are made and destroyed here.
#pragma once

#include <new>
#include <utility>

#include "Allocator.h"
#include "DbkList.h"

template <class T, class... A>
T* pcsNew(A&&... args) {
    void* mem = StdAlloc::get().alloc(int(sizeof(T)));
    return new (mem) T(std::forward<A>(args)...);
}

template <class T>
void pcsDelete(T* record) {
    if (!record) return;
    record->~T();
    StdAlloc::get().free(record);
}

// Releases one counted interface reference and forgets it.
template <class I>
void pcsRelease(I*& intf) {
    if (intf) intf->Release();
    intf = nullptr;
}

// The first record of a list, in list order, that the test accepts; none when no record does.
template <class T, class Test>
T* pcsFind(const IListOf<T>& list, Test test) {
    IListIter<T> it(list);
    while (T* e = it.next())
        if (test(*e)) return e;
    return nullptr;
}
