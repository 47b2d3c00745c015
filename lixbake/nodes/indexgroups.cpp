/*
 * Groups plain indices through GroupRecords, with each index serving as its own record.
 */
#include "indexgroups.h"

IndexGroups GroupIndices(std::span<const int> groupOf, int groups, const WorkerContext& threads)
{
    return GroupRecords<int>(groupOf, groups, threads, [](int i) { return i; });
}
