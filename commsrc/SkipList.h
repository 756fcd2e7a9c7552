// Skip list of elements ordered by unsigned keys (addresses), with recycled nodes.
#pragma once

#include <cstdint>

class SkipListBase {
public:
    struct Node {
        void* data;
        int lvl;
        Node* fwd[1];  // lvl forward pointers
    };

    SkipListBase(int expectedSize, int freeMax);
    ~SkipListBase();
    SkipListBase(const SkipListBase&) = delete;
    SkipListBase& operator=(const SkipListBase&) = delete;

    void reset();
    int getNewLvl();
    uint32_t getRand();
    void addNode(void* data);
    void unlinkRoverNext();
    Node* getNode();
    static Node* createNode(int lvl);
    void putNode(Node* n);
    static void destroyNode(Node* n);
    // Deletes every node of the list and of the free list.
    void destroyList();

    Node* head;
    Node** rover;
    int listLvl;
    int maxLvl;
    uint32_t randSeed;
    Node* freeList;
    int freeCount;
    int freeMax;
};

// T answers keyCmp(key): negative when its key is below key, 0 when equal, positive above.
template <class T, class K, bool owns>
class SkipList : public SkipListBase {
public:
    bool ownsElements = owns;

    explicit SkipList(int expectedSize = 256, int freeMax = 0) : SkipListBase(expectedSize, freeMax) {}
    ~SkipList() {
        if (ownsElements) {
            for (Node* n = head->fwd[0]; n; n = n->fwd[0]) delete static_cast<T*>(n->data);
        }
    }

    // Moves the rovers to the last node of each level whose key is below key. 0 when the next
    // node has that key, non-zero otherwise; -1 at once for an empty list.
    int advance(K key) {
        if (isEmpty()) return -1;
        Node* x = head;
        for (int i = listLvl - 1; i >= 0; --i) {
            while (x->fwd[i] && static_cast<T*>(x->fwd[i]->data)->keyCmp(key) < 0) x = x->fwd[i];
            rover[i] = x;
        }
        Node* n = x->fwd[0];
        return (n && static_cast<T*>(n->data)->keyCmp(key) == 0) ? 0 : 1;
    }
    T* find(K key) { return advance(key) == 0 ? static_cast<T*>(rover[0]->fwd[0]->data) : nullptr; }
    bool add(T* e, K key) {
        if (advance(key) == 0) return false;
        addNode(e);
        return true;
    }
    T* unlink(K key) {
        if (advance(key) != 0) return nullptr;
        T* e = static_cast<T*>(rover[0]->fwd[0]->data);
        unlinkRoverNext();
        return e;
    }
    bool isEmpty() const { return head->fwd[0] == nullptr; }

    class Iter {
    public:
        explicit Iter(const SkipList& l) : list(l) { reset(); }
        void reset() { cur = list.head->fwd[0]; }
        T* next() {
            if (!cur) return nullptr;
            T* e = static_cast<T*>(cur->data);
            cur = cur->fwd[0];
            return e;
        }

    private:
        const SkipList& list;
        Node* cur;
    };
};
