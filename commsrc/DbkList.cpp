#include "DbkList.h"

#include "DbkAssert.h"

void ListBase::linkAfterLast(ListLink* l) {
    if (!last) {
        l->next = l;
        l->prev = l;
        return;
    }
    ListLink* first = last->next;
    l->prev = last;
    l->next = first;
    last->next = l;
    first->prev = l;
}

void ListBase::insert(ListLink* l) {
    linkAfterLast(l);
    if (!last) last = l;
}

void ListBase::append(ListLink* l) {
    linkAfterLast(l);
    last = l;
}

void ListBase::unlink(ListLink* l) {
    if (l == last) last = (l->prev == l) ? nullptr : l->prev;
    l->prev->next = l->next;
    l->next->prev = l->prev;
    l->next = nullptr;
    l->prev = nullptr;
}

bool ListBase::isOnList(const ListLink* l) const {
    if (!last || !l) return false;
    const ListLink* p = last;
    do {
        if (p == l) return true;
        p = p->next;
    } while (p != last);
    return false;
}

void ListBase::append(ListBase& x) {
    dbkAssert(x.owner == owner);
    if (!x.last) return;
    if (!last) {
        last = x.last;
    } else {
        ListLink* first = last->next;
        ListLink* xFirst = x.last->next;
        last->next = xFirst;
        xFirst->prev = last;
        x.last->next = first;
        first->prev = x.last;
        last = x.last;
    }
    x.last = nullptr;
}
