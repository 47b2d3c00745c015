// The bound of the oversampling option: grids that must fit the memory
// given and the int arithmetic of the grid.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>

#include "layout.h"
#include "litworld.h"
#include "oversampling.h"

namespace {

// A world of square floor faces of the given sides, standard mapping.
World FloorWorld(const std::vector<float>& sides)
{
    World world;
    int plane = AddTestPlane(world, Vec3(0, 0, 1), 0);
    int system = AddStandardSystem(world, plane);
    for (float side : sides)
        AddTestFace(world, {Vec3(0, 0, 0), Vec3(0, side, 0), Vec3(side, side, 0), Vec3(side, 0, 0)},
                    plane, 1, system);
    return world;
}

double Lixels(const World& world, int f)
{
    double u, v;
    const Face& face = world.Faces[f];
    LayoutGridLines(world.TextureSystems[face.texture_system], face.UvMin, face.UvMax, u, v);
    return u * v;
}

// Memory for the grids of k-times oversampled faces of lixels lixels, each
// with its lit copy.
uint64_t MemoryFor(double lixels, int k)
{
    return uint64_t(lixels * k * k * 2 * sizeof(Lixel));
}

TEST(Oversampling, TheLargestValueIsTheLastWhoseGridsFitTheMemory)
{
    World world = FloorWorld({256, 64});
    double big = Lixels(world, 0), small = Lixels(world, 1);
    ASSERT_GT(big, small);
    // One thread holds the largest face's grids; two hold both faces'.
    for (int k : {1, 7, 40}) {
        EXPECT_EQ(LargestOversampling(world, MemoryFor(big, k), 1), k);
        EXPECT_EQ(LargestOversampling(world, MemoryFor(big, k) - 1, 1), std::max(k - 1, 1));
        EXPECT_EQ(LargestOversampling(world, MemoryFor(big + small, k), 2), k);
        EXPECT_EQ(LargestOversampling(world, MemoryFor(big + small, k) - 1, 8), std::max(k - 1, 1));
    }
}

TEST(Oversampling, WithoutAMemoryBoundTheGridArithmeticBoundsIt)
{
    World world = FloorWorld({256});
    int expected = static_cast<int>(std::floor(std::sqrt(INT_MAX / Lixels(world, 0))));
    EXPECT_EQ(LargestOversampling(world, 0, 1), expected);
    // A level with no face to light: only the smoothing kernel's bound.
    World empty;
    EXPECT_EQ(LargestOversampling(empty, 0, 1), INT_MAX - 3);
    EXPECT_GT(PhysicalMemory(), 0u);
}

} // namespace
