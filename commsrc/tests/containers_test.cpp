/*
 * Exercises the containers of the kernel: linked lists, a skip list, a segmented vector, a string
 * pool with its table, and a bit set. Several tests run a random sequence of operations against a
 * standard container as the model and compare the two as they go; the generators have fixed seeds,
 * so a failure repeats. CountingAlloc shows whether memory was given back and lets a test refuse
 * it. AssertCapture records the conditions of failed assertions, so misuse can be tested without
 * stopping the program. The tests also read internal fields such as counts and block pointers, so
 * a change of internal layout can break them even when behaviour stays the same.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "AssertCapture.h"
#include "CountingAlloc.h"
#include "DbkList.h"
#include "SimpleBitSet.h"
#include "SkipList.h"
#include "StringPool.h"
#include "VecOf.h"

namespace {

// ---- lists

struct Item : ListLink {
    // The links are part of the element itself, so an item can be on one list at a time.
    int v;
    int* dtorCount;
    explicit Item(int value, int* dc = nullptr) : v(value), dtorCount(dc) {}
    // Overrides the destructor of the link, which lets an owning list destroy an item through its
    // base. The counter may be null for items whose end is of no interest.
    ~Item() override {
        if (dtorCount) ++*dtorCount;
    }
};

// Front to back, whatever kind of list it is; the links must all be Items, as the iterator casts
// to that type.
std::vector<int> values(const ListBase& l) {
    std::vector<int> out;
    IListIter<Item> it(l);
    while (Item* i = it.next()) out.push_back(i->v);
    return out;
}

// The list is a closed ring known by its last link, and the link after the last is the first. A
// null last means empty. The loop tests at its end because it starts on the very link where it
// must stop; a ring of one item points to itself.
void checkRing(const ListBase& l) {
    if (!l.last) return;
    const ListLink* p = l.last;
    do {
        ASSERT_EQ(p->next->prev, p);
        p = p->next;
    } while (p != l.last);
}

// The model holds the index of an item, which equals its value. Both ends, the order, the
// membership test and the ring are compared after the steps, so a broken link is caught close to
// the operation that caused it.
TEST(List, MatchesADequeUnderRandomOperations) {
    Item items[16] = {Item(0), Item(1), Item(2),  Item(3),  Item(4),  Item(5),  Item(6),  Item(7),
                      Item(8), Item(9), Item(10), Item(11), Item(12), Item(13), Item(14), Item(15)};
    // Declared after the items, so it goes away first while they still exist. This list does not
    // own them.
    IListOfPtrs<Item> list;
    std::deque<int> model;
    std::mt19937 rng(7);
    for (int step = 0; step < 2000; ++step) {
        int k = int(rng() % 16);
        bool on = std::find(model.begin(), model.end(), k) != model.end();
        ASSERT_EQ(list.isOnList(&items[k]), on);
        if (on) {
            list.unlink(&items[k]);
            model.erase(std::find(model.begin(), model.end(), k));
            // An item on a ring has a non-null next even when it is alone, so null marks it as
            // being on no list.
            EXPECT_EQ(items[k].next, nullptr);
        } else if (rng() % 2) {
            list.append(&items[k]);
            model.push_back(k);
        } else {
            list.insert(&items[k]);
            model.push_front(k);
        }
        checkRing(list);
        ASSERT_EQ(values(list), std::vector<int>(model.begin(), model.end()));
        ASSERT_EQ(list.isEmpty(), model.empty());
        if (!model.empty()) {
            EXPECT_EQ(static_cast<Item*>(list.firstLink())->v, model.front());
            EXPECT_EQ(static_cast<Item*>(list.lastLink())->v, model.back());
        }
    }
}

// The end is sticky: after the last link the iterator keeps answering null and does not go round
// the ring again, until reset() starts it over.
TEST(List, IteratorStopsAfterTheLastLinkAndResets) {
    Item a(1), b(2);
    IListOfPtrs<Item> list;
    IListIter<Item> empty(list);
    EXPECT_EQ(empty.next(), nullptr);
    list.append(&a);
    list.append(&b);
    IListIter<Item> it(list);
    EXPECT_EQ(it.next(), &a);
    EXPECT_EQ(it.next(), &b);
    EXPECT_EQ(it.next(), nullptr);
    EXPECT_EQ(it.next(), nullptr);
    it.reset();
    EXPECT_EQ(it.next(), &a);
}

TEST(List, AppendListMovesEverythingAndChecksOwner) {
    Item a(1), b(2), c(3);
    IListOfPtrs<Item> x, y;
    x.append(&a);
    y.append(&b);
    y.append(&c);
    // The argument is a whole list, whose links move over and leave y empty.
    x.append(static_cast<ListBase&>(y));
    EXPECT_EQ(values(x), (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(y.isEmpty());
    checkRing(x);
    IListOfPtrs<Item> z;
    z.append(static_cast<ListBase&>(x));  // into an empty list
    EXPECT_EQ(values(z), (std::vector<int>{1, 2, 3}));

    AssertCapture cap;
    CountingAlloc other;
    // This list has an allocator as its owner and z has none. The links must not change to a
    // different owner, which would later free memory that it did not give out.
    IListOf<Item> owned(&other);
    owned.append(static_cast<ListBase&>(z));
    EXPECT_EQ(cap.conditions(), std::vector<std::string>{"x.owner == owner"});
    // Clearing through the base just lets go of the links, so the owning destructor finds nothing
    // to destroy or free.
    static_cast<ListBase&>(owned).clear();  // the links live on the stack
}

// Counts destructors and live blocks apart, to tell clear(), which destroys and frees, from
// lfree(), which just frees. The sum is 3 from clear(), none from lfree() and 1 from the list's
// own destructor.
TEST(List, OwningListDestroysOrJustFreesItsElements) {
    CountingAlloc alloc;
    int dtors = 0;
    {
        IListOf<Item> list(&alloc);
        // The memory must come from the allocator given to the list, since the list returns it
        // there.
        for (int i = 0; i < 3; ++i) list.append(new (alloc.alloc(sizeof(Item))) Item(i, &dtors));
        list.clear();
        EXPECT_EQ(dtors, 3);
        EXPECT_EQ(alloc.live, 0);
        for (int i = 0; i < 2; ++i) list.append(new (alloc.alloc(sizeof(Item))) Item(i, &dtors));
        list.lfree();
        EXPECT_EQ(dtors, 3);  // no destructors ran
        EXPECT_EQ(alloc.live, 0);
        list.append(new (alloc.alloc(sizeof(Item))) Item(9, &dtors));
    }
    EXPECT_EQ(dtors, 4);  // the destructor cleared the rest
    EXPECT_EQ(alloc.live, 0);

    AssertCapture cap;
    // Without an owner there is nothing to give the memory back to, so lfree() reports this.
    IListOf<Item> unowned(nullptr);
    unowned.lfree();
    EXPECT_EQ(cap.conditions(), std::vector<std::string>{"owner"});
}

// The list wraps the values in items of its own, taken from its allocator. With b appended, a
// inserted at the front and c appended, the order is a, b, c.
TEST(List, ListOfKeepsValuesInItems) {
    CountingAlloc alloc;
    {
        ListOf<std::string> l(&alloc);
        l.append("b");
        l.insert("a");
        l.append("c");
        ListIter<std::string> it(l);
        std::string joined;
        while (std::string* s = it.next()) joined += *s;
        EXPECT_EQ(joined, "abc");
    }
    EXPECT_EQ(alloc.live, 0);
}

// ---- skip list

struct Elem {
    uint32_t key;
    int* dtors;
    // Negative when this element comes before k. It compares instead of subtracting, since an
    // unsigned difference would wrap: 1 - 2 is a large positive number.
    int keyCmp(uint32_t k) const { return key < k ? -1 : key > k ? 1 : 0; }
    ~Elem() {
        if (dtors) ++*dtors;
    }
};

// The count is the whole part of the base 2 logarithm, but at least 8. So 511 gives 8, 512 gives
// 9, and 100000, which lies between 2^16 and 2^17, gives 16.
TEST(SkipList, LevelCountFollowsTheExpectedSize) {
    struct Case {
        int expected, levels;
    } cases[] = {{1, 8}, {256, 8}, {257, 8}, {511, 8}, {512, 9}, {1023, 9}, {1024, 10}, {100000, 16}};
    for (const auto& c : cases) {
        SkipListBase s(c.expected, 0);
        EXPECT_EQ(s.maxLvl, c.levels) << c.expected;
    }
}

// Fixes the exact random numbers, because the shape of the list follows from them.
TEST(SkipList, RandomSequenceAndLevelRule) {
    SkipListBase s(256, 0);
    const uint32_t first[] = {1103527590u, 2524885223u, 662824084u, 3295386429u, 4182499122u};
    for (uint32_t v : first) EXPECT_EQ(s.getRand(), v);

    // From a fresh seed: only draws with bit 8 set add a level; the fourth node takes three draws.
    SkipListBase t(256, 0);
    // The first three draws listed above have bit 8 clear and give level 1. The fourth and fifth
    // have it set and the sixth has not, so the fourth node ends at level 3.
    std::vector<int> levels;
    for (int i = 0; i < 8; ++i) levels.push_back(t.getNewLvl());
    EXPECT_EQ(levels, (std::vector<int>{1, 1, 1, 3, 1, 1, 1, 2}));

    // The level never exceeds the maximum.
    SkipListBase u(256, 0);
    // Many draws, so that long runs of set bits get a chance to reach the limit.
    for (int i = 0; i < 5000; ++i) {
        int l = u.getNewLvl();
        ASSERT_GE(l, 1);
        ASSERT_LE(l, u.maxLvl);
    }
}

TEST(SkipList, MatchesAnOrderedMapUnderRandomOperations) {
    int dtors = 0;
    std::map<uint32_t, Elem*> model;
    {
        // The third template argument makes the list own its elements, and at most 128 unlinked
        // nodes are kept for reuse.
        SkipList<Elem, uint32_t, true> list(512, 128);
        std::mt19937 rng(3);
        for (int step = 0; step < 5000; ++step) {
            // A small range of keys, so that duplicates and hits are as much part of the run as
            // misses.
            uint32_t key = rng() % 300;
            switch (rng() % 3) {
                case 0: {
                    Elem* e = new Elem{key, &dtors};
                    // A key that is already present is refused and the list does not take the
                    // element, so it is deleted here.
                    bool added = list.add(e, key);
                    ASSERT_EQ(added, model.count(key) == 0);
                    if (added)
                        model[key] = e;
                    else
                        delete e;
                    break;
                }
                case 1: {
                    // Unlinking hands the element back to the caller, even from an owning list.
                    Elem* e = list.unlink(key);
                    auto it = model.find(key);
                    ASSERT_EQ(e, it == model.end() ? nullptr : it->second);
                    if (e) {
                        model.erase(it);
                        delete e;
                    }
                    break;
                }
                default: {
                    auto it = model.find(key);
                    ASSERT_EQ(list.find(key), it == model.end() ? nullptr : it->second);
                }
            }
            ASSERT_LE(list.freeCount, 128);
            ASSERT_EQ(list.isEmpty(), model.empty());
        }
        // The iteration has to come out in ascending key order, as the map's does.
        SkipList<Elem, uint32_t, true>::Iter it(list);
        std::vector<uint32_t> keys;
        while (Elem* e = it.next()) keys.push_back(e->key);
        std::vector<uint32_t> expect;
        for (auto& kv : model) expect.push_back(kv.first);
        EXPECT_EQ(keys, expect);
        // Forgets the deletions made during the run, so that the count after the block covers just
        // those of the list's destructor.
        dtors = 0;
    }
    // The owning list deleted what it still held.
    EXPECT_EQ(size_t(dtors), model.size());
}

TEST(SkipList, EmptyListAndAbsentKeys) {
    // A list that does not own its elements, because a and b live on the stack.
    SkipList<Elem, uint32_t, false> list(16, 4);
    EXPECT_TRUE(list.isEmpty());
    // advance() answers 0 for an exact hit. An empty list has to answer something else, or a
    // caller would take it for a hit.
    EXPECT_EQ(list.advance(5), -1);
    EXPECT_EQ(list.find(5), nullptr);
    EXPECT_EQ(list.unlink(5), nullptr);
    Elem a{5, nullptr}, b{5, nullptr};
    EXPECT_TRUE(list.add(&a, 5));
    EXPECT_FALSE(list.add(&b, 5));
    EXPECT_EQ(list.find(5), &a);
    EXPECT_NE(list.advance(4), 0);
    EXPECT_EQ(list.advance(5), 0);
    EXPECT_EQ(list.unlink(6), nullptr);
    EXPECT_EQ(list.unlink(5), &a);
    EXPECT_TRUE(list.isEmpty());
    // The node went to the free list and is reused.
    EXPECT_EQ(list.freeCount, 1);
    // The key is held in the element and also passed to add(). The two must agree, since later
    // comparisons ask the element.
    b.key = 7;
    EXPECT_TRUE(list.add(&b, 7));
    EXPECT_EQ(list.freeCount, 0);
    EXPECT_EQ(list.unlink(7), &b);
}

// Five nodes are unlinked but the limit is 2, so the other three are not kept.
TEST(SkipList, FreeListIsBoundedByFreeMax) {
    SkipList<Elem, uint32_t, false> list(16, 2);
    Elem e[5] = {{1, nullptr}, {2, nullptr}, {3, nullptr}, {4, nullptr}, {5, nullptr}};
    for (auto& x : e) list.add(&x, x.key);
    for (auto& x : e) list.unlink(x.key);
    EXPECT_EQ(list.freeCount, 2);
}

// ---- segmented vector

TEST(VecOf, GrowsBySubVectorsOfDoublingSize) {
    CountingAlloc alloc;
    {
        // The arguments are: movable elements or not, the size of the first sub-vector, whether
        // element destructors are skipped, and the allocator.
        VecOf<int> v(false, 2, true, alloc);
        std::vector<int*> addrs;
        for (int i = 0; i < 14; ++i) {
            int* p = v.alloc();
            *p = i;
            addrs.push_back(p);
        }
        // 14 elements fill these three exactly, which is why the next one opens a fourth.
        EXPECT_EQ(v.nSubVecs, 3);  // 2 + 4 + 8
        EXPECT_EQ(v.vecs[0]->nAllocated, 2);
        EXPECT_EQ(v.vecs[1]->nAllocated, 4);
        EXPECT_EQ(v.vecs[2]->nAllocated, 8);
        EXPECT_EQ(v.nElem(), 14);
        for (int i = 0; i < 14; ++i) {
            EXPECT_EQ(v.atIndex(i), addrs[size_t(i)]);
            EXPECT_EQ(v[i], i);
        }
        EXPECT_EQ(v.atIndex(14), nullptr);
        EXPECT_EQ(v.atIndex(-1), nullptr);
        v.alloc();  // a fourth sub-vector needs more pointer room than the first four
        // The fourth sub-vector has 16 places and already holds one. Of these 16 elements 15 fill
        // it, and the last one opens the fifth.
        for (int i = 0; i < 16; ++i) v.alloc();
        EXPECT_EQ(v.nSubVecs, 5);
        EXPECT_GE(v.nSubVecPtrsAllocated, 8);
        // Elements of a non-movable vector never move.
        for (int i = 0; i < 14; ++i) EXPECT_EQ(v.atIndex(i), addrs[size_t(i)]);
        VecIter<int> it(v);
        int n = 0;
        while (int* p = it.next()) {
            // Later elements were allocated but not written, so they are counted and their values
            // are not read.
            if (n < 14) {
                EXPECT_EQ(*p, n);
            }
            ++n;
        }
        // 14 + 1 + 16 elements.
        EXPECT_EQ(n, 31);
    }
    EXPECT_EQ(alloc.live, 0);
}

// A movable vector must stay in one sub-vector while it grows. Its elements may change address, so
// the test looks them up by index again and keeps no pointers.
TEST(VecOf, MovableVectorStaysOneBlockAndFreeSlotMatchesModel) {
    CountingAlloc alloc;
    {
        VecOf<int> v(true, 2, true, alloc);
        std::vector<int> model;
        std::mt19937 rng(11);
        for (int step = 0; step < 600; ++step) {
            // Adds in about two steps out of three, so the vector grows over the run while slots
            // are also freed in between.
            if (model.empty() || rng() % 3) {
                int x = int(rng() % 1000);
                *v.alloc() = x;
                model.push_back(x);
            } else {
                size_t i = rng() % model.size();
                // Freeing a slot closes the gap and keeps the order of the rest, just as erase
                // does in the model.
                v.freeSlot(v.atIndex(int(i)));
                model.erase(model.begin() + long(i));
            }
            ASSERT_EQ(v.nSubVecs, 1);
            ASSERT_EQ(v.nElem(), int(model.size()));
        }
        for (size_t i = 0; i < model.size(); ++i) ASSERT_EQ(v[int(i)], model[i]);
        // Contiguous: sort and search work on the single block.
        v.sort([](const void* a, const void* b) { return *(const int*)a - *(const int*)b; });
        std::sort(model.begin(), model.end());
        for (size_t i = 0; i < model.size(); ++i) ASSERT_EQ(v[int(i)], model[i]);
        int key = model[model.size() / 2];
        // Values may occur more than once, so the value found is checked and not its position. The
        // subtraction in the comparison cannot overflow, as values lie between 0 and 999.
        int* found = v.bsearch(&key, [](const void* a, const void* b) { return *(const int*)a - *(const int*)b; });
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(*found, key);
    }
    EXPECT_EQ(alloc.live, 0);
}

// freeAll(false) drops the elements but keeps the sub-vectors. The next 14 elements then take the
// second (4), the third (8) and last the first (2). freeAll(true) gives up the sub-vectors and the
// pointer array too.
TEST(VecOf, FreeAllWithoutReleaseRefillsLaterSubVectorsFirst) {
    VecOf<int> v(false, 2, true, StdAlloc::get());
    for (int i = 0; i < 14; ++i) v.alloc();
    char* first = VecBase::elems(v.vecs[0]);
    char* second = VecBase::elems(v.vecs[1]);
    char* third = VecBase::elems(v.vecs[2]);
    v.freeAll(false);
    EXPECT_EQ(v.nElem(), 0);
    EXPECT_EQ(v.nSubVecs, 3);
    std::vector<char*> got;
    for (int i = 0; i < 14; ++i) got.push_back(reinterpret_cast<char*>(v.alloc()));
    // Byte addresses, so the step of 4 is the size of an int.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(got[size_t(i)], second + 4 * i);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(got[size_t(4 + i)], third + 4 * i);
    EXPECT_EQ(got[12], first);
    EXPECT_EQ(got[13], first + 4);
    EXPECT_EQ(v.nSubVecs, 3);  // nothing new was allocated
    v.freeAll(true);
    EXPECT_EQ(v.nSubVecs, 0);
    EXPECT_EQ(v.vecs, nullptr);
}

struct Counted {
    static int dtors;
    int x;
    ~Counted() { ++dtors; }
};
int Counted::dtors = 0;

// The third constructor argument is the sole difference between the two halves. Six elements with
// a first size of 4 spread over two sub-vectors, so both have to be visited.
TEST(VecOf, ElementDestructorsRunUnlessSkipped) {
    Counted::dtors = 0;
    {
        VecOf<Counted> v(false, 4, false, StdAlloc::get());
        // alloc() gives bare room, so the element is built in place.
        for (int i = 0; i < 6; ++i) new (v.alloc()) Counted{i};
    }
    EXPECT_EQ(Counted::dtors, 6);
    Counted::dtors = 0;
    {
        VecOf<Counted> v(false, 4, true, StdAlloc::get());
        for (int i = 0; i < 6; ++i) new (v.alloc()) Counted{i};
    }
    EXPECT_EQ(Counted::dtors, 0);
}

TEST(VecOf, MisuseIsReported) {
    // Declared first and so destroyed last: the hooks stay in place while the vectors are
    // destroyed.
    AssertCapture cap;
    VecOf<int> fixed(false, 4, true, StdAlloc::get());
    int* p = fixed.alloc();
    fixed.freeSlot(p);  // not movable
    VecOf<int> one(true, 4, true, StdAlloc::get());
    *one.alloc() = 1;
    EXPECT_EQ(one.atIndex(3), nullptr);
    int stray = 0;
    // The address belongs to no sub-vector; the call must report that and leave the count at 1.
    one.freeSlot(&stray);
    VecOf<int> none(false, 0, true, StdAlloc::get());
    EXPECT_EQ(none.alloc(), nullptr);
    // One condition for each misuse, in the order of the calls above.
    EXPECT_EQ(cap.conditions(),
              (std::vector<std::string>{"canMoveItems", "i < subVec->nUsed", "subVec", "sizeOfFirstSubVecAlloc"}));
    EXPECT_EQ(one.nElem(), 1);
}

// A refused allocation must leave the vector usable, so the same call works once memory is
// available again.
TEST(VecOf, RefusedMemoryGivesNoElement) {
    CountingAlloc alloc;
    VecOf<int> v(false, 4, true, alloc);
    alloc.refuse = true;
    EXPECT_EQ(v.alloc(), nullptr);
    alloc.refuse = false;
    EXPECT_NE(v.alloc(), nullptr);
}

// ---- string pool and table

TEST(StringPool, BlockSizesAndBigBlocks) {
    CountingAlloc alloc;
    {
        StringPool pool(alloc);
        // The largest request that still goes into an ordinary block. It leaves no room for even
        // one more byte, which the request for 1 byte below relies on.
        void* a = pool.addMem(511);
        ASSERT_NE(a, nullptr);
        StringPoolBlock* block = pool.currBlock;
        EXPECT_EQ(a, block->mem);
        EXPECT_EQ(block->nUsed, 511);
        // One byte more and the request gets a block of its own.
        void* big = pool.addMem(512);
        ASSERT_NE(big, nullptr);
        EXPECT_EQ(pool.currBlock, block);  // the current block is unchanged
        EXPECT_FALSE(pool.freeBlocks.isEmpty());
        std::memset(big, 'x', 512);
        // A small request that does not fit takes the waiting big block as an ordinary block.
        void* c = pool.addMem(1);
        EXPECT_NE(pool.currBlock, block);
        EXPECT_EQ(c, pool.currBlock->mem);
        // The big memory must still hold its contents after its block was taken up again.
        EXPECT_EQ(static_cast<char*>(big)[511], 'x');
        EXPECT_TRUE(pool.freeBlocks.isEmpty());
    }
    EXPECT_EQ(alloc.live, 0);
}

TEST(StringPool, StringsSurviveUntilClearAndBlocksAreReused) {
    CountingAlloc alloc;
    {
        StringPool pool(alloc);
        EXPECT_EQ(pool.addString(""), pool.addString(""));
        // Empty strings share one constant, so they need no room in the pool.
        EXPECT_EQ(pool.addString(""), StringPool::ourNull);
        std::vector<std::pair<const char*, std::string>> kept;
        for (int i = 0; i < 300; ++i) {
            // Varied lengths make the strings end at different places in the blocks, and the
            // appended number makes them distinct.
            std::string s(size_t(i % 40), char('a' + i % 26));
            s += std::to_string(i);
            kept.emplace_back(pool.addString(s.c_str()), s);
        }
        std::string huge(2000, 'h');
        const char* h = pool.addString(huge.c_str());
        for (auto& k : kept) ASSERT_STREQ(k.first, k.second.c_str());
        EXPECT_EQ(std::string(h), huge);
        int blocksBefore = alloc.live;
        pool.clear();
        EXPECT_EQ(pool.currBlock, nullptr);
        // The pointers in kept are no longer valid after clear(), so the strings are added again
        // from the copies held beside them.
        for (auto& k : kept) pool.addString(k.second.c_str());
        EXPECT_EQ(alloc.live, blocksBefore);  // cleared blocks were reused
        pool.empty();
        EXPECT_EQ(alloc.live, 0);
    }
    EXPECT_EQ(alloc.live, 0);
}

// Covers both the ordinary and the big request. The failure must not leave a half-made block
// behind that would spoil the next string.
TEST(StringPool, RefusedMemoryGivesNull) {
    CountingAlloc alloc;
    StringPool pool(alloc);
    alloc.refuse = true;
    EXPECT_EQ(pool.addString("abc"), nullptr);
    EXPECT_EQ(pool.addMem(4096), nullptr);
    alloc.refuse = false;
    EXPECT_STREQ(pool.addString("abc"), "abc");
}

// The hash starts at 5381 and for each byte multiplies by 33 and adds it: "a" gives 177573 + 97 =
// 177670. The byte 0xff counts as -1 and gives 177572; taken as unsigned it would give 177828.
TEST(StringTable, HashIsDjb2OverSignedBytes) {
    EXPECT_EQ(StringTable::strHash(""), 5381u);
    EXPECT_EQ(StringTable::strHash("a"), 5381u * 33 + 97);
    EXPECT_EQ(StringTable::strHash("\xff"), 5381u * 33 - 1);
    EXPECT_EQ(StringTable::strHash("ab"), (5381u * 33 + 97) * 33 + 98);
}

// Equal strings must give the same pointer and index whatever the starting size, zero included.
// Indexes follow the order of first insertion.
TEST(StringTable, InternsAndNumbersFromOne) {
    for (int startSize : {0, 1, 3, 8, 64}) {
        SCOPED_TRACE(startSize);
        CountingAlloc alloc;
        {
            StringTable t(startSize, alloc);
            unsigned i1 = 0, i2 = 0;
            const char* a = t.addString("alpha", &i1);
            EXPECT_EQ(i1, 1u);
            EXPECT_EQ(t.addString("alpha", &i2), a);
            EXPECT_EQ(i2, 1u);
            std::map<std::string, std::pair<const char*, unsigned>> model{{"alpha", {a, 1}}};
            std::mt19937 rng(unsigned(startSize) + 1);
            for (int step = 0; step < 3000; ++step) {
                std::string s("s");
                // 700 possible names over 3000 steps, so both new and repeated strings occur
                // often.
                s += std::to_string(rng() % 700);
                unsigned idx = 0;
                const char* p = t.addString(s.c_str(), &idx);
                auto it = model.find(s);
                if (it == model.end()) {
                    // The model does not hold the new string yet, so its size plus one is the next
                    // index.
                    ASSERT_EQ(idx, unsigned(model.size() + 1));
                    model[s] = {p, idx};
                } else {
                    ASSERT_EQ(p, it->second.first);
                    ASSERT_EQ(idx, it->second.second);
                }
                ASSERT_STREQ(p, s.c_str());
            }
            EXPECT_EQ(t.nStrings, int(model.size()));
            // Insertion order is kept.
            unsigned expect = 1;
            for (StringTable::Entry* e = t.firstEntry; e; e = e->tableNext) ASSERT_EQ(e->strIndex, expect++);
            EXPECT_EQ(expect, unsigned(model.size() + 1));
        }
        EXPECT_EQ(alloc.live, 0);
    }
}

// Changing the number of buckets must not move or renumber the strings: the pointers and indexes
// taken at the start are expected again after shrinking and after growing.
TEST(StringTable, SetSizeRebuildsTheBuckets) {
    StringTable t(4);
    unsigned ia, ib;
    const char* a = t.addString("a", &ia);
    const char* b = t.addString("b", &ib);
    t.setSize(0);
    // A size of zero still has to leave one bucket to look in.
    EXPECT_GE(t.tabSize, 1);
    unsigned i;
    EXPECT_EQ(t.addString("b", &i), b);
    EXPECT_EQ(i, ib);
    EXPECT_EQ(t.addString("a", &i), a);
    EXPECT_EQ(i, ia);
    t.setSize(256);  // larger than the array it replaces
    EXPECT_GE(t.tabSize, 128);
    EXPECT_EQ(t.addString("b", &i), b);
    EXPECT_EQ(t.addString("a", &i), a);
    EXPECT_EQ(i, ia);
    EXPECT_EQ(t.nChains, 2);
}

// ---- bit set

TEST(SimpleBitSet, ResizeKeepsBitsAndClearsNewWords) {
    CountingAlloc alloc;
    {
        SimpleBitSet s(alloc);
        s.resize(0);
        EXPECT_EQ(s.nUnits, 0u);
        EXPECT_EQ(s.bits, nullptr);
        // 33 bits need two words of 32. In the same way 200 bits need seven, which makes bits up
        // to 223 readable.
        s.resize(33);
        EXPECT_EQ(s.nUnits, 2u);
        EXPECT_EQ(s.bits[0], 0u);
        EXPECT_EQ(s.bits[1], 0u);
        s.set(0);
        s.set(32);
        uint32_t* before = s.bits;
        s.resize(64);  // same word count: nothing happens
        EXPECT_EQ(s.bits, before);
        s.resize(200);
        EXPECT_EQ(s.nUnits, 7u);
        EXPECT_TRUE(s.isSet(0));
        EXPECT_TRUE(s.isSet(32));
        // Starts inside the old second word and runs through the new ones, so leftover contents of
        // the new memory would be seen.
        for (unsigned b = 33; b < 224; ++b) ASSERT_FALSE(s.isSet(b));
        EXPECT_FALSE(s.isSet(100000));
        s.set(100000);  // out of range: ignored
        alloc.refuse = true;
        s.resize(1000);
        // A refused resize keeps the old size and bits.
        EXPECT_EQ(s.nUnits, 7u);
        alloc.refuse = false;
    }
    EXPECT_EQ(alloc.live, 0);
}

}  // namespace
