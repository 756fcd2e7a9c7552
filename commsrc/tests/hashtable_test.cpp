#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>

#include "HashTable.h"

namespace {

struct Rec {
    int id;
};
using RecTable = HashTable<Rec*, int>;

// The table grows before the insertion that finds more than three quarters of its buckets in use,
// and not one insertion earlier.
TEST(HashTableGrowth, DoublesWhenTheInsertionFindsTooManyBucketsInUse) {
    struct Case {
        int buckets;
        int usedBeforeLastInsert;
        uint32_t expectedBuckets;
    };
    const Case cases[] = {{30, 22, 30}, {30, 23, 60}, {50, 37, 50}, {50, 38, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.buckets << " buckets, " << c.usedBeforeLastInsert << " used");
        RecTable t(c.buckets, 12, &IntKeyHash<Rec*>::hash, &IntKeyHash<Rec*>::equal);
        std::vector<Rec> recs(size_t(c.usedBeforeLastInsert) + 1);
        for (int k = 0; k < c.usedBeforeLastInsert; ++k) {
            recs[size_t(k)].id = k;
            ASSERT_NE(t.insert(k, &recs[size_t(k)]), nullptr);
        }
        ASSERT_EQ(t.usedBucketCount(), c.usedBeforeLastInsert);
        ASSERT_EQ(t.bucketCount(), uint32_t(c.buckets));
        recs.back().id = 1000;
        t.insert(1000, &recs.back());
        EXPECT_EQ(t.bucketCount(), c.expectedBuckets);
        for (const Rec& r : recs) EXPECT_EQ(t.find(r.id), &r) << r.id;
    }
}

// Equal keys: the one inserted last is found first; removing it uncovers the earlier one. Removal
// answers whether it found something and lowers no count.
TEST(HashTableChains, LastInsertedWinsAndRemovalUncoversTheEarlier) {
    RecTable t(50, 12, &IntKeyHash<Rec*>::hash, &IntKeyHash<Rec*>::equal);
    Rec first{1}, second{2}, other{3};
    t.insert(7, &first);
    t.insert(57, &other);  // the same bucket, another key
    t.insert(7, &second);
    EXPECT_EQ(t.find(7), &second);
    EXPECT_EQ(t.find(57), &other);
    EXPECT_TRUE(t.remove(7));
    EXPECT_EQ(t.find(7), &first);
    EXPECT_EQ(t.find(57), &other);
    EXPECT_TRUE(t.remove(7));
    EXPECT_EQ(t.find(7), nullptr);
    EXPECT_FALSE(t.remove(7));
    EXPECT_FALSE(t.remove(8));
    EXPECT_EQ(t.entryCount(), 3);
    EXPECT_EQ(t.usedBucketCount(), 1);
}

// Many keys, removals and growths against a plain map: every live key is found, no removed one.
TEST(HashTableChains, AgreesWithAMapThroughGrowthsAndRemovals) {
    RecTable t(3, 4, &IntKeyHash<Rec*>::hash, &IntKeyHash<Rec*>::equal);
    std::map<int, Rec> model;
    std::mt19937 rng(11);
    std::vector<std::unique_ptr<Rec>> storage;
    for (int i = 0; i < 3000; ++i) {
        int key = int(rng() % 1500) - 200;  // negative keys hash as large unsigned numbers
        if (rng() % 4 == 0) {
            bool had = model.erase(key) > 0;
            EXPECT_EQ(t.remove(key), had);
        } else if (!model.count(key)) {
            storage.push_back(std::make_unique<Rec>(Rec{key}));
            model[key] = *storage.back();
            t.insert(key, storage.back().get());
        }
    }
    EXPECT_GT(t.bucketCount(), 3u);
    for (int key = -200; key < 1300; ++key) {
        Rec* r = t.find(key);
        if (model.count(key)) {
            ASSERT_NE(r, nullptr) << key;
            EXPECT_EQ(r->id, key);
        } else {
            EXPECT_EQ(r, nullptr) << key;
        }
    }
}

}  // namespace
