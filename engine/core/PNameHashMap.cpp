/*
 * Supplies the two pieces the name map's layout rests on: the prime bucket counts and the name
 * hash.
 */
#include "engine/core/PNameHashMap.h"

#include <algorithm>
#include <array>

namespace hashmap_detail {
namespace {

constexpr std::array<uint32_t, 28> kPrimes = {
    53u,        97u,        193u,       389u,       769u,        1543u,       3079u,
    6151u,      12289u,     24593u,     49157u,     98317u,      196613u,     393241u,
    786433u,    1572869u,   3145739u,   6291469u,   12582917u,   25165843u,   50331653u,
    100663319u, 201326611u, 402653189u, 805306457u, 1610612741u, 3221225473u, 4294967291u};

}  // namespace

size_t BucketCountFor(size_t requested) {
  // A request above the largest prime still gets that largest prime.
  auto it = std::lower_bound(kPrimes.begin(), kPrimes.end(), requested);
  return it == kPrimes.end() ? kPrimes.back() : *it;
}

uint32_t HashName(std::string_view name) {
  uint32_t h = 0;
  // For "ab": 97, then 5 × 97 + 98 = 583; a byte 0xE0 adds -32, wrapping modulo 2^32.
  for (char c : name) h = 5 * h + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
  return h;
}

}  // namespace hashmap_detail
