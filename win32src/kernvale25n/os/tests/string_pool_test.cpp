// The native kernel's string pool: 1024-byte blocks, big texts in areas of their own, the shared
// empty text, clearing, and refused memory.
#include <gtest/gtest.h>

#include <string>

#include "CountingAlloc.h"
#include "NatStringPool.h"

namespace {

int natPoolRingSize(const ListBase& ring) {
    int n = 0;
    ListBaseIter it(ring);
    while (it.next()) ++n;
    return n;
}

}  // namespace

TEST(NatStringPool, EmptyTextsShareOneByteAndTakeNoBlock) {
    kvn::NatStringPool pool;
    const char* a = pool.addString("");
    const char* b = pool.addString("");
    EXPECT_EQ(a, &pool.empty);
    EXPECT_EQ(a, b);
    EXPECT_EQ(*a, '\0');
    EXPECT_TRUE(pool.used.isEmpty());
    EXPECT_EQ(pool.current, nullptr);
}

TEST(NatStringPool, TextsArePackedAndBigOnesGetAnAreaOfTheirOwn) {
    CountingAlloc alloc;
    {
        kvn::NatStringPool pool(alloc);
        const char* abc = pool.addString("abc");
        std::string big(2000, 'x');
        const char* bigCopy = pool.addString(big.c_str());
        const char* de = pool.addString("de");
        ASSERT_NE(bigCopy, nullptr);
        EXPECT_EQ(bigCopy, big);
        // Packed without alignment right behind the previous small text.
        EXPECT_EQ(de, abc + 4);
        EXPECT_EQ(natPoolRingSize(pool.used), 1);
        EXPECT_EQ(natPoolRingSize(pool.spare), 1);

        // Exactly a block's size still goes into a block: a new one, the spare big block first.
        char* full = static_cast<char*>(pool.alloc(1024));
        EXPECT_EQ(natPoolRingSize(pool.used), 2);
        EXPECT_TRUE(pool.spare.isEmpty());
        EXPECT_EQ(full, pool.current->data);
        EXPECT_EQ(pool.current->used, 1024u);
        EXPECT_EQ(bigCopy, big);  // the big block's area stays its own
        EXPECT_STREQ(abc, "abc");
    }
    EXPECT_EQ(alloc.live, 0);
}

TEST(NatStringPool, ClearDeletesBothRingsAndTheNextTextStartsAFreshBlock) {
    CountingAlloc alloc;
    kvn::NatStringPool pool(alloc);
    pool.addString("one");
    pool.addString(std::string(1500, 'y').c_str());
    pool.clear();
    EXPECT_EQ(alloc.live, 0);
    EXPECT_EQ(pool.current, nullptr);
    const char* two = pool.addString("two");
    ASSERT_NE(pool.current, nullptr);
    EXPECT_EQ(two, pool.current->data);
    EXPECT_EQ(pool.current->used, 4u);
}

TEST(NatStringPool, RefusedMemoryAnswersNullAndKeepsEarlierTexts) {
    CountingAlloc alloc;
    kvn::NatStringPool pool(alloc);
    const char* first = pool.addString("first");
    pool.alloc(1024 - 6);  // the block is full
    alloc.refuse = true;
    EXPECT_EQ(pool.addString("second"), nullptr);
    EXPECT_EQ(pool.addString(std::string(3000, 'z').c_str()), nullptr);
    alloc.refuse = false;
    EXPECT_STREQ(first, "first");
    const char* third = pool.addString("third");
    EXPECT_STREQ(third, "third");
    EXPECT_STREQ(first, "first");
}

TEST(NatStringPool, AddStringPtrReplacesTheCallersPointer) {
    kvn::NatStringPool pool;
    char text[] = "name";
    char* p = text;
    const char* copy = pool.addStringPtr(&p);
    EXPECT_EQ(p, copy);
    EXPECT_NE(p, text);
    EXPECT_STREQ(p, "name");
}
