#include "SkipList.h"

#include <cstddef>
#include <cstdlib>

#include "DbkAssert.h"

SkipListBase::SkipListBase(int expectedSize, int freeMaxCount)
    : freeList(nullptr), freeCount(0), freeMax(freeMaxCount < 0 ? 0 : freeMaxCount) {
    randSeed = 1;
    if (expectedSize > 256) {
        int l = 0;
        for (unsigned v = unsigned(expectedSize); v > 1; v >>= 1) ++l;
        maxLvl = l;
    } else {
        maxLvl = 8;
    }
    head = createNode(maxLvl);
    rover = static_cast<Node**>(std::malloc(sizeof(Node*) * size_t(maxLvl)));
    reset();
}

SkipListBase::~SkipListBase() {
    destroyList();
    destroyNode(head);
    std::free(rover);
}

void SkipListBase::reset() {
    listLvl = 0;
    for (int i = 0; i < maxLvl; ++i) {
        head->fwd[i] = nullptr;
        rover[i] = head;
    }
}

uint32_t SkipListBase::getRand() {
    randSeed = randSeed * 1103515245u + 12345u;
    return randSeed;
}

int SkipListBase::getNewLvl() {
    int lvl = 1;
    while (lvl < maxLvl && (getRand() & 0x100) != 0) ++lvl;
    return lvl;
}

SkipListBase::Node* SkipListBase::createNode(int lvl) {
    size_t size = offsetof(Node, fwd) + sizeof(Node*) * size_t(lvl < 1 ? 1 : lvl);
    Node* n = static_cast<Node*>(std::malloc(size));
    if (!n) return nullptr;
    n->data = nullptr;
    n->lvl = lvl;
    for (int i = 0; i < lvl; ++i) n->fwd[i] = nullptr;
    return n;
}

void SkipListBase::destroyNode(Node* n) { std::free(n); }

SkipListBase::Node* SkipListBase::getNode() {
    if (freeList) {
        Node* n = freeList;
        freeList = n->fwd[0];
        --freeCount;
        return n;
    }
    return createNode(getNewLvl());
}

void SkipListBase::putNode(Node* n) {
    dbkAssert(n);
    if (!n) return;
    n->data = nullptr;
    if (freeCount == freeMax) {
        destroyNode(n);
    } else {
        n->fwd[0] = freeList;
        freeList = n;
        ++freeCount;
    }
}

void SkipListBase::addNode(void* data) {
    Node* n = getNode();
    dbkAssert(n);
    if (!n) return;
    if (n->lvl > listLvl) {
        // Levels newly in use start from the head.
        for (int i = listLvl; i < n->lvl; ++i) rover[i] = head;
        listLvl = n->lvl;
    }
    n->data = data;
    for (int i = 0; i < n->lvl; ++i) {
        n->fwd[i] = rover[i]->fwd[i];
        rover[i]->fwd[i] = n;
    }
}

void SkipListBase::unlinkRoverNext() {
    Node* n = rover[0]->fwd[0];
    if (!n) return;
    for (int i = 0; i < n->lvl; ++i) {
        if (rover[i]->fwd[i] == n) rover[i]->fwd[i] = n->fwd[i];
    }
    putNode(n);
}

void SkipListBase::destroyList() {
    Node* n = head->fwd[0];
    while (n) {
        Node* next = n->fwd[0];
        destroyNode(n);
        n = next;
    }
    while (freeList) {
        Node* next = freeList->fwd[0];
        destroyNode(freeList);
        freeList = next;
    }
    freeCount = 0;
    reset();
}
