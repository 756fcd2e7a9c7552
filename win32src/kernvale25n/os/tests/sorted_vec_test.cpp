// The kernel's sorted vector keeps its items in key order whatever order they come in.
#include <gtest/gtest.h>

#include <cstdint>

#include "NatSortedVec.h"

namespace {

struct SortedVecItem {
    uint32_t key;
    int value;
};

TEST(NatSortedVec, FindsInsertsAndRemovesByKey) {
    kvn::NatSortedVec<SortedVecItem, uint32_t, &SortedVecItem::key> v;
    for (uint32_t k : {50u, 10u, 40u, 20u, 30u}) v.insert({k, int(k)});
    v.insert({20, 99});  // the same key replaces
    ASSERT_EQ(v.size(), 5u);
    for (size_t i = 0; i < v.size(); ++i) EXPECT_EQ(v[i].key, 10u * (i + 1));
    ASSERT_NE(v.find(20), nullptr);
    EXPECT_EQ(v.find(20)->value, 99);
    EXPECT_EQ(v.find(25), nullptr);
    EXPECT_EQ(v.find(60), nullptr);
    EXPECT_TRUE(v.remove(10));
    EXPECT_FALSE(v.remove(10));
    EXPECT_EQ(v.find(10), nullptr);
    EXPECT_EQ(v[0].key, 20u);
    v.free();
    EXPECT_EQ(v.size(), 0u);
}

}  // namespace
