// Grouping indices by group number on several threads.
#include "indexgroups.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// Each group's indices, ascending, as a plain scan gives them.
std::vector<std::vector<int>> ScannedGroups(const std::vector<int>& groupOf, int groups)
{
    std::vector<std::vector<int>> want(static_cast<size_t>(groups));
    for (int i = 0; i < int(groupOf.size()); i++)
        want[groupOf[i]].push_back(i);
    return want;
}

// spread must be from 1 to groups: the random range 0 .. spread - 1 may not be empty, and
// ScannedGroups uses each number as an index without a check.
struct GroupCase {
    const char* what;
    int count;
    int groups;
    int spread; // group numbers drawn from 0 .. spread - 1
};

TEST(GroupIndices, GivesEachGroupItsIndicesInAscendingOrderOnAnyThreadCount)
{
    const GroupCase cases[] = {
        {"no index", 0, 5, 5},
        {"one group", 5000, 1, 1},
        {"fewer groups than coarse groups", 20000, 37, 37},
        {"more groups than indices", 30000, 70001, 70001},
        {"a power of two of groups", 50000, 1 << 16, 1 << 16},
        {"all in a few of many groups", 40000, 100000, 7},
    };
    for (const GroupCase& c : cases) {
        // Seeding again for each case keeps its input independent of the cases before it.
        std::mt19937 random(11);
        std::uniform_int_distribution<int> group(0, c.spread - 1);
        std::vector<int> groupOf(size_t(c.count));
        for (int& g : groupOf)
            g = group(random);
        std::vector<std::vector<int>> want = ScannedGroups(groupOf, c.groups);
        for (int threads : {1, 3, 8}) {
            IndexGroups got = GroupIndices(groupOf, c.groups, WorkerContext(threads));
            ASSERT_EQ(got.Start[0], 0) << c.what;
            // Start has an entry past the last group, holding the total count. With no index, both
            // checked entries are 0.
            ASSERT_EQ(got.Start[c.groups], c.count) << c.what;
            for (int g = 0; g < c.groups; g++) {
                std::span<const int> items = got[g];
                // std::span has no equality operator, so the items are copied into a vector.
                // ASSERT stops at the first wrong group, where EXPECT could print up to 100000
                // failures.
                ASSERT_EQ(std::vector<int>(items.begin(), items.end()), want[g])
                    << c.what << ", group " << g << ", threads " << threads;
            }
        }
    }
}

} // namespace
