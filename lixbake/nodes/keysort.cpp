#include "keysort.h"

#include <algorithm>
#include <vector>

#include "blocks.h"
#include "indexgroups.h"

namespace {

// Parts per thread, so that uneven parts still spread over the threads;
// fewest keys worth a part of their own; keys sampled per part for the
// splitters, so that the parts come out of about even size.
constexpr int kPartsPerThread = 4;
constexpr size_t kMinPart = 4096;
constexpr size_t kSamplesPerPart = 32;

} // namespace

void SortKeysInParts(std::span<const uint64_t> keys, std::span<uint64_t> sorted,
                     const WorkerContext& threads)
{
    const size_t n = keys.size();
    const int parts =
        int(std::min<size_t>(size_t(threads.Count()) * kPartsPerThread, n / kMinPart));
    if (threads.Count() <= 1 || parts <= 1) {
        std::copy(keys.begin(), keys.end(), sorted.begin());
        std::sort(sorted.begin(), sorted.end());
        return;
    }
    // Part p takes the keys above splitter p - 1 and up to splitter p: equal
    // keys share a part, and every key of a part is below those of the next.
    const size_t samples = size_t(parts) * kSamplesPerPart;
    std::vector<uint64_t> sample(samples);
    for (size_t k = 0; k < samples; k++)
        sample[k] = keys[k * n / samples];
    std::sort(sample.begin(), sample.end());
    std::vector<uint64_t> splitters(size_t(parts) - 1);
    for (int p = 1; p < parts; p++)
        splitters[p - 1] = sample[size_t(p) * kSamplesPerPart];
    UnfilledArray<int> partOf(n); // filled for every key below
    ForEachIndex(int(n), threads, [&](int i) {
        partOf[i] =
            int(std::lower_bound(splitters.begin(), splitters.end(), keys[i]) - splitters.begin());
    });
    IndexGroups members = GroupIndices({partOf.data(), partOf.size()}, parts, threads);
    ParallelFor(parts, threads, [&](int p, int) {
        uint64_t* out = sorted.data() + members.Start[p];
        for (int i : members[p])
            *out++ = keys[i];
        std::sort(sorted.begin() + members.Start[p], sorted.begin() + members.Start[p + 1]);
    });
}
