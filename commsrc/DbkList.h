// Intrusive circular lists: last->next is the first link, every prev points back.
#pragma once

#include <new>
#include <utility>

#include "Allocator.h"
#include "DbkAssert.h"

class ListLink {
public:
    ListLink* next = nullptr;
    ListLink* prev = nullptr;
    virtual ~ListLink() = default;
};

class ListBase {
public:
    ListLink* last = nullptr;
    Allocator* owner;

    explicit ListBase(Allocator* ownerAlloc = nullptr) : owner(ownerAlloc) {}
    ListBase(const ListBase&) = delete;
    ListBase& operator=(const ListBase&) = delete;

    // Puts the link first.
    void insert(ListLink* l);
    // Puts the link last.
    void append(ListLink* l);
    void unlink(ListLink* l);
    bool isEmpty() const { return last == nullptr; }
    ListLink* firstLink() const { return last ? last->next : nullptr; }
    ListLink* lastLink() const { return last; }
    bool isOnList(const ListLink* l) const;
    // Forgets all links without touching them.
    void clear() { last = nullptr; }
    // Moves all of x to the end of this list; x ends empty.
    void append(ListBase& x);

private:
    void linkAfterLast(ListLink* l);
};

class ListBaseIter {
public:
    explicit ListBaseIter(const ListBase& list) : lst(list) { reset(); }
    void reset() { cur = lst.firstLink(); }
    // Answers the current link and moves on; null once the ring has been walked.
    ListLink* next() {
        ListLink* l = cur;
        if (l) cur = (l == lst.last) ? nullptr : l->next;
        return l;
    }

private:
    const ListBase& lst;
    ListLink* cur;
};

// Owning list of ListLink-derived elements whose memory came from the owner allocator.
template <class T>
class IListOf : public ListBase {
public:
    explicit IListOf(Allocator* ownerAlloc = &StdAlloc::get()) : ListBase(ownerAlloc) {}
    ~IListOf() { clear(); }

    T* first() const { return static_cast<T*>(firstLink()); }
    T* lastElem() const { return static_cast<T*>(lastLink()); }
    using ListBase::append;
    void append(T* e) { ListBase::append(static_cast<ListLink*>(e)); }

    // Runs each element's destructor and returns its memory to the owner.
    void clear() {
        while (ListLink* l = firstLink()) {
            unlink(l);
            l->~ListLink();
            if (owner) owner->free(l);
        }
    }
    // Returns each link's memory to the owner without running destructors.
    void lfree() {
        dbkAssert(owner);
        while (ListLink* l = firstLink()) {
            unlink(l);
            if (owner) owner->free(l);
        }
    }
};

// The same list without ownership.
template <class T>
class IListOfPtrs : public ListBase {
public:
    IListOfPtrs() : ListBase(nullptr) {}
    T* first() const { return static_cast<T*>(firstLink()); }
    T* lastElem() const { return static_cast<T*>(lastLink()); }
};

template <class T>
class IListIter : public ListBaseIter {
public:
    explicit IListIter(const ListBase& list) : ListBaseIter(list) {}
    T* next() { return static_cast<T*>(ListBaseIter::next()); }
};

// A list of values, each kept in an item of its own.
template <class T>
class ListOf : public ListBase {
public:
    struct Item : ListLink {
        T val;
        explicit Item(const T& v) : val(v) {}
    };

    explicit ListOf(Allocator* ownerAlloc = &StdAlloc::get()) : ListBase(ownerAlloc) {}
    ~ListOf() { clear(); }

    T* append(const T& v) {
        void* mem = owner->alloc(int(sizeof(Item)));
        if (!mem) return nullptr;
        Item* it = new (mem) Item(v);
        ListBase::append(static_cast<ListLink*>(it));
        return &it->val;
    }
    T* insert(const T& v) {
        void* mem = owner->alloc(int(sizeof(Item)));
        if (!mem) return nullptr;
        Item* it = new (mem) Item(v);
        ListBase::insert(static_cast<ListLink*>(it));
        return &it->val;
    }
    void clear() {
        while (ListLink* l = firstLink()) {
            unlink(l);
            l->~ListLink();
            owner->free(l);
        }
    }
};

template <class T>
class ListIter : public ListBaseIter {
public:
    explicit ListIter(const ListOf<T>& list) : ListBaseIter(list) {}
    T* next() {
        ListLink* l = ListBaseIter::next();
        return l ? &static_cast<typename ListOf<T>::Item*>(l)->val : nullptr;
    }
};
