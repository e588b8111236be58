/*
 * Checks the name-keyed hash map: the hash of a name, how a requested capacity is rounded to a
 * bucket count, iteration order, growth, and removal. Iteration order depends on the hash and the
 * bucket count together. The expected key sequences therefore hold only for the 193 buckets that a
 * request of 100 gives.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/PNameHashMap.h"

namespace {

// Collects the keys in iteration order, so tests can compare the whole order in one expectation.
std::vector<std::string> Keys(const CPNameHashMap<int>& map) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : map) keys.push_back(key);
  return keys;
}

TEST(NameHashMap, HashesSignedBytesWith32BitWrap) {
  EXPECT_EQ(hashmap_detail::HashName(""), 0u);
  // Matches a hash that starts at 0 and, for each byte, multiplies by 5 and adds the byte: 0*5+97
  // = 97, then 97*5+98 = 583.
  EXPECT_EQ(hashmap_detail::HashName("ab"), 5u * 97u + 98u);
  EXPECT_EQ(hashmap_detail::HashName("fire"), 16046u);
  // The byte is read as signed (-23), and the sum wraps modulo 2^32 to 4294967296 - 23.
  EXPECT_EQ(hashmap_detail::HashName("\xe9"), 4294967273u);  // -23
  EXPECT_EQ(hashmap_detail::HashName("a_very_long_action_name_for_overflow"), 1849093923u);
}

TEST(NameHashMap, BucketCountsComeFromThePrimeList) {
  // A request is rounded up to the smallest listed count that is not below it: 100 and 193 give
  // 193, 194 gives 389, 20 gives 53.
  EXPECT_EQ(CPNameHashMap<int>(100).BucketCount(), 193u);
  EXPECT_EQ(CPNameHashMap<int>(20).BucketCount(), 53u);
  EXPECT_EQ(CPNameHashMap<int>(193).BucketCount(), 193u);
  EXPECT_EQ(CPNameHashMap<int>(194).BucketCount(), 389u);
}

TEST(NameHashMap, IteratesBucketByBucketNewestFirstInABucket) {
  CPNameHashMap<int> map(100);
  // Buckets (mod 193): right 157, up 118, tu 118, pause 34, fire 27.
  for (const char* name : {"right", "up", "pause", "tu", "fire"}) map[name] = 1;
  // Buckets come in ascending order. Inside bucket 118, "tu" was inserted after "up" and so comes
  // first.
  EXPECT_EQ(Keys(map), (std::vector<std::string>{"fire", "pause", "tu", "up", "right"}));
  // Assigning to an existing key writes the value in place and does not move it to the front of
  // its bucket.
  map["up"] = 2;  // an update keeps the place
  EXPECT_EQ(Keys(map), (std::vector<std::string>{"fire", "pause", "tu", "up", "right"}));
  EXPECT_EQ(*map.Find("up"), 2);
  EXPECT_TRUE(map.Erase("tu"));
  EXPECT_FALSE(map.Erase("tu"));
  EXPECT_EQ(map.Find("tu"), nullptr);
  EXPECT_EQ(Keys(map), (std::vector<std::string>{"fire", "pause", "up", "right"}));
  map.Clear();
  EXPECT_TRUE(map.Empty());
  EXPECT_EQ(map.begin(), map.end());
  // Clear removes the entries but keeps the grown bucket array.
  EXPECT_EQ(map.BucketCount(), 193u);
}

TEST(NameHashMap, GrowsPastItsBucketCount) {
  CPNameHashMap<int> map(100);
  for (int i = 0; i < 193; ++i) map["k" + std::to_string(i)] = i;
  EXPECT_EQ(map.BucketCount(), 193u);
  // With 193 entries in 193 buckets there is no growth. The 194th entry triggers it, and the map
  // moves to the next count on the list.
  map["k193"] = 193;
  EXPECT_EQ(map.BucketCount(), 389u);
  EXPECT_EQ(map.Size(), 194u);
  size_t seen = 0;
  for (const auto& [key, value] : map) {
    // Every key still pairs with its own value after the rehash, and the count of 194 shows none
    // were lost or duplicated.
    EXPECT_EQ(key, "k" + std::to_string(value));
    ++seen;
  }
  EXPECT_EQ(seen, 194u);
}

}  // namespace

namespace {

TEST(NameHashMap, EraseIfRemovesEveryEntryHoldingTheValue) {
  CPNameHashMap<int> map(100);
  map["a"] = 1;
  map["b"] = 2;
  map["c"] = 1;
  // EraseIf tests values, not keys, and returns how many entries it removed. A second pass finds
  // nothing left and returns 0.
  EXPECT_EQ(map.EraseIf([](int v) { return v == 1; }), 2u);
  EXPECT_EQ(Keys(map), (std::vector<std::string>{"b"}));
  EXPECT_EQ(map.EraseIf([](int v) { return v == 1; }), 0u);
}

}  // namespace
