// Grouping the indices 0 .. n - 1 by a group number on several threads:
// each group holds its indices in ascending order, so the result is the one
// a counting pass on one thread gives, whatever the thread count and
// without any thread racing another for a place.
#pragma once

#include <span>

#include "workpool.h"

// Groups of indices: group g holds Items[Start[g]] .. Items[Start[g + 1] - 1],
// ascending.
struct IndexGroups {
    UnfilledArray<int> Start; // group -> its first item; one more than the groups
    UnfilledArray<int> Items; // every index, group after group

    std::span<const int> operator[](int g) const
    {
        return {Items.data() + Start[g], size_t(Start[g + 1] - Start[g])};
    }
};

// The indices i of groupOf grouped by groupOf[i], which lies in 0 .. groups - 1.
IndexGroups GroupIndices(std::span<const int> groupOf, int groups, const WorkerContext& threads);
