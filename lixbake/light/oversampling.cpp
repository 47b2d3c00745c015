#include "oversampling.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <vector>

#include "layout.h"
#include "lightmap.h"
#include "lixassert.h"

namespace {

// The smoothing kernel reaches this far from its centre; the box test adds
// the oversampling to it.
constexpr int kKernelReach = 3;
// Grids held per face being lit: the laid-out one and the copy lit for a
// group of lights.
constexpr double kGridsPerFace = 2.0;

} // namespace

uint64_t PhysicalMemory()
{
    long pages = sysconf(_SC_PHYS_PAGES);
    long size = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || size <= 0)
        return 0;
    return uint64_t(pages) * uint64_t(size);
}

int LargestOversampling(const World& world, uint64_t memoryBytes, int threads)
{
    double largest = INT_MAX - kKernelReach; // the kernel's box bound
    std::vector<double> samples;             // per face that gets a grid, at oversampling 1
    for (int f = 0; f < world.NumFaces; f++) {
        const Face& face = world.Faces[f];
        if (face.texture_system == 0 || face.lightmapvalue == 0)
            continue;
        double u, v;
        LayoutGridLines(world.TextureSystems[face.texture_system], face.UvMin, face.UvMax, u, v);
        if (u <= 0 || v <= 0)
            continue;
        // Each side, and the lixel count, must stay an int.
        largest = std::min({largest, std::floor(INT_MAX / u), std::floor(INT_MAX / v),
                            std::floor(std::sqrt(INT_MAX / (u * v)))});
        samples.push_back(u * v);
    }
    if (memoryBytes > 0 && !samples.empty()) {
        size_t held = std::min(samples.size(), size_t(std::max(threads, 1)));
        std::partial_sort(
            samples.begin(), samples.begin() + held, samples.end(), std::greater<double>());
        double lixels = 0;
        for (size_t i = 0; i < held; i++)
            lixels += samples[i];
        double perStep = lixels * kGridsPerFace * sizeof(Lixel);
        largest = std::min(largest, std::floor(std::sqrt(double(memoryBytes) / perStep)));
    }
    return static_cast<int>(std::max(largest, 1.0));
}

void CheckOversampling(const World& world)
{
    // The bound is never below 1, and the scan over every face it takes
    // would only delay the run.
    if (world.Settings.Oversampling <= 1)
        return;
    int largest = LargestOversampling(world, PhysicalMemory(), world.Threads.Count());
    if (world.Settings.Oversampling > largest)
        LixFatal("LightWorld: -o %d needs light-map grids larger than this machine's memory or "
                 "their arithmetic can hold; the largest value that fits is %d.\n",
                 world.Settings.Oversampling, largest);
}
