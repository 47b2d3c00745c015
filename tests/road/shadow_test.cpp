// lixbake lights faces with shadows: a floor lit by one omni light, once
// bare and once with a crate floating between it and the light. The floor
// lixels whose ray to the light passes through the crate are darker with
// it (only the ambient light is left), and every lixel whose ray clears the
// crate is the same byte in both runs.
#include "litfile.h"
#include "roadrun.h"
#include "shadowroom.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>

namespace {

// The multiplier lixbake turns light into bytes with by default.
constexpr double LIGHT_MULTIPLIER = 512;
// A ray this far inside the crate's sides is blocked; one this far outside
// is clear. Occluders stop rays a unit beyond their edges, and grid points
// are written to six digits.
constexpr double INSIDE_MARGIN = 2.0;
constexpr double OUTSIDE_MARGIN = 3.0;
constexpr double POSITION_TOLERANCE = 0.05;
// A grid point this close to a face's edge belongs to that face.
constexpr double EDGE_TOLERANCE = 0.01;

struct FloorLixel {
    V3 position;
    int byte;
};

// Floor lixels by their grid point, rounded to whole units.
using FloorMap = std::map<std::pair<long, long>, FloorLixel>;

struct ShadowRun {
    bool ok = false;
    std::string report;
    LitFile lit;
    FloorMap floor;
    int floorFaces = 0;
    // Grid points on the edge of two floor faces whose lixels differ.
    std::vector<std::string> edgeMismatches;
};

bool Near(V3 a, V3 b, double tolerance)
{
    return Length(a - b) <= tolerance;
}

bool IsFloor(const LitFile& lit, const LitFace& face)
{
    return Near(FaceNormal(lit, face), {0, 0, 1}, 1e-4) && std::fabs(FaceDist(lit, face)) < 1e-3;
}

bool InsideFloor(V3 p)
{
    const double lastX = SHADOW_FLOOR_XS[std::size(SHADOW_FLOOR_XS) - 1];
    const double lastY = SHADOW_FLOOR_YS[std::size(SHADOW_FLOOR_YS) - 1];
    return p.x >= -POSITION_TOLERANCE && p.y >= -POSITION_TOLERANCE &&
           p.x <= lastX + POSITION_TOLERANCE && p.y <= lastY + POSITION_TOLERANCE;
}

// Whether the segment from p to q meets the box grown by `grow` (negative
// shrinks it): the slab test.
bool SegmentMeetsBox(V3 p, V3 q, AxisBox box, double grow)
{
    double lo[3] = {box.lo.x - grow, box.lo.y - grow, box.lo.z - grow};
    double hi[3] = {box.hi.x + grow, box.hi.y + grow, box.hi.z + grow};
    double from[3] = {p.x, p.y, p.z}, delta[3] = {q.x - p.x, q.y - p.y, q.z - p.z};
    double enter = 0, leave = 1;
    for (int axis = 0; axis < 3; axis++) {
        if (std::fabs(delta[axis]) < 1e-12) {
            if (from[axis] < lo[axis] || from[axis] > hi[axis])
                return false;
            continue;
        }
        double t0 = (lo[axis] - from[axis]) / delta[axis],
               t1 = (hi[axis] - from[axis]) / delta[axis];
        enter = std::max(enter, std::min(t0, t1));
        leave = std::min(leave, std::max(t0, t1));
    }
    return enter <= leave;
}

// Runs bspbuild and lixbake on the shadow world in `dir`, and gathers the
// floor's lixels from the light maps of the lit world.
ShadowRun LightShadowWorld(const std::string& dir, bool withCrate)
{
    ShadowRun run;
    std::filesystem::create_directories(dir);
    WriteShadowWorld(dir + "/room.tn1", withCrate);
    for (const auto& [tool, args] : std::vector<std::pair<std::string, std::vector<std::string>>>{
             {"bspbuild", {"room.tn1", "room.tn2"}}, {"lixbake", {"room.tn2", "room.tn3"}}}) {
        ToolRun program = RunStage(tool, args, dir);
        run.report += "---- " + tool + "\n" + program.output;
        if (program.status != 0)
            return run;
    }
    run.lit = ReadLitFile(dir + "/room.tn3");
    for (const LitFace& face : run.lit.faces) {
        if (!IsFloor(run.lit, face))
            continue;
        run.floorFaces++;
        const LitLightMap& map = run.lit.lightMaps.at(face.lightMap);
        std::vector<uint8_t> bytes = run.lit.Record(map.bin);
        if (bytes.size() != static_cast<size_t>(map.samplesU) * map.samplesV) {
            run.report += "floor light map holds " + std::to_string(bytes.size()) + " bytes for " +
                          std::to_string(map.samplesU) + " x " + std::to_string(map.samplesV) +
                          " samples\n";
            return run;
        }
        // The floor is lit in several faces whose grids overlap; a grid point
        // outside a face is lit on that face's edge, so only the faces that
        // hold the point tell its light.
        for (int r = 0; r < map.samplesV; r++)
            for (int k = 0; k < map.samplesU; k++) {
                V3 p = LixelPosition(run.lit, face, k, r);
                if (!InsideFloor(p) || !FaceContains(run.lit, face, p, EDGE_TOLERANCE))
                    continue;
                int byte = bytes[r * map.samplesU + k];
                auto [at, added] = run.floor.try_emplace(
                    {std::lround(p.x), std::lround(p.y)}, FloorLixel{p, byte});
                if (!added && at->second.byte != byte)
                    run.edgeMismatches.push_back(
                        std::to_string(at->first.first) + ", " + std::to_string(at->first.second) +
                        ": " + std::to_string(at->second.byte) + " and " + std::to_string(byte));
            }
    }
    run.ok = true;
    return run;
}

class CrateShadow : public ::testing::Test {
protected:
    void SetUp() override
    {
        SKIP_WITHOUT_ROAD_PROGRAMS();
        ASSERT_NO_THROW(bare = LightShadowWorld(dir.Path("bare"), false));
        ASSERT_TRUE(bare.ok) << bare.report;
        ASSERT_NO_THROW(crate = LightShadowWorld(dir.Path("crate"), true));
        ASSERT_TRUE(crate.ok) << crate.report;
    }

    TempDir dir;
    ShadowRun bare, crate;
};

TEST_F(CrateShadow, FloorLightMapsLieOnTheFloorAtTheirOrigin)
{
    for (const ShadowRun* run : {&bare, &crate}) {
        ASSERT_GE(run->floorFaces, 1);
        for (const LitFace& face : run->lit.faces) {
            if (!IsFloor(run->lit, face))
                continue;
            const LitLightMap& map = run->lit.lightMaps.at(face.lightMap);
            EXPECT_EQ(map.bad, 0);
            EXPECT_TRUE(Near(map.origin, TexturePoint(run->lit, face, map.originU, map.originV),
                             POSITION_TOLERANCE));
            EXPECT_NEAR(map.origin.z, 0.0, POSITION_TOLERANCE);
            // One lixel every 16 units along the floor's standard-scale axes.
            EXPECT_NEAR(Length(LixelPosition(run->lit, face, 1, 0) - map.origin), 16.0, 1e-3);
            EXPECT_NEAR(Length(LixelPosition(run->lit, face, 0, 1) - map.origin), 16.0, 1e-3);
        }
    }
    // 512 x 256 units at 16 units a lixel, edges included.
    EXPECT_EQ(bare.floor.size(), 33u * 17u);
    EXPECT_EQ(crate.floor.size(), bare.floor.size());
}

TEST_F(CrateShadow, AGridPointOnTheEdgeOfTwoFloorFacesIsLitAlikeInBoth)
{
    for (const ShadowRun* run : {&bare, &crate}) {
        std::string listed;
        for (const std::string& m : run->edgeMismatches)
            listed += m + "\n";
        EXPECT_TRUE(run->edgeMismatches.empty()) << listed;
    }
}

TEST_F(CrateShadow, TheBareFloorIsLitEverywhereBelowTheBrightestByte)
{
    const int ambientByte =
        static_cast<int>(std::sqrt(3.0) * SHADOW_FLOOR_AMBIENT * LIGHT_MULTIPLIER);
    for (const auto& [key, lixel] : bare.floor) {
        EXPECT_GT(lixel.byte, ambientByte + 20) << "at " << key.first << ", " << key.second;
        EXPECT_LT(lixel.byte, 255) << "at " << key.first << ", " << key.second;
    }
}

TEST_F(CrateShadow, LixelsBehindTheCrateKeepOnlyTheAmbientLight)
{
    const int ambientByte =
        static_cast<int>(std::sqrt(3.0) * SHADOW_FLOOR_AMBIENT * LIGHT_MULTIPLIER);
    int shadowed = 0, clear = 0;
    for (const auto& [key, lixel] : bare.floor) {
        auto other = crate.floor.find(key);
        ASSERT_NE(other, crate.floor.end()) << "no lixel at " << key.first << ", " << key.second;
        const int withCrate = other->second.byte;
        if (SegmentMeetsBox(lixel.position, SHADOW_LIGHT, SHADOW_CRATE, -INSIDE_MARGIN)) {
            shadowed++;
            EXPECT_LT(withCrate, lixel.byte) << "at " << key.first << ", " << key.second;
            EXPECT_EQ(withCrate, ambientByte) << "at " << key.first << ", " << key.second;
        } else if (!SegmentMeetsBox(lixel.position, SHADOW_LIGHT, SHADOW_CRATE, OUTSIDE_MARGIN)) {
            clear++;
            EXPECT_EQ(withCrate, lixel.byte) << "at " << key.first << ", " << key.second;
        }
    }
    // The crate's shadow reaches from x 154 to 384 across a widening band.
    EXPECT_GT(shadowed, 60);
    EXPECT_GT(clear, 350);
}

} // namespace
