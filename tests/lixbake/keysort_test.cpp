// Sorting 64-bit keys in parts on several threads.
#include "keysort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

// spread must be at least 1, because 0 - 1 would wrap round to the largest 64-bit value. A spread
// of 1 makes each key 0.
struct KeyCase {
    const char* what;
    size_t count;
    uint64_t spread; // keys drawn from 0 .. spread - 1
};

TEST(SortKeysInParts, GivesTheAscendingKeysOnAnyThreadCount)
{
    const KeyCase cases[] = {
        {"no key", 0, 10},
        {"too few keys for parts", 3000, ~uint64_t(0)},
        {"distinct keys", 100000, ~uint64_t(0)},
        {"many equal keys", 60000, 5},
        {"all equal", 50000, 1},
    };
    for (const KeyCase& c : cases) {
        std::mt19937_64 random(3);
        std::uniform_int_distribution<uint64_t> key(0, c.spread - 1);
        std::vector<uint64_t> keys(c.count);
        for (uint64_t& k : keys)
            k = key(random);
        std::vector<uint64_t> want = keys;
        std::sort(want.begin(), want.end());
        for (int threads : {1, 2, 7}) {
            // The output is given its full size beforehand. Filling it with 1 exposes slots that
            // were never written, most clearly in the all-equal case, where each key is 0.
            std::vector<uint64_t> got(c.count, 1);
            SortKeysInParts(keys, got, WorkerContext(threads));
            EXPECT_EQ(got, want) << c.what << ", threads " << threads;
        }
    }
}

} // namespace
