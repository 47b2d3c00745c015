/*
 * Checks the world record that the baker's phases share: its default state, how its arrays grow,
 * and how lights are grouped by dimmer. The append functions keep a used count apart from the
 * allocated capacity, so an array can hold default records past its count. Releasing a world
 * brings counts, capacities and settings back to those of a new one. Grouping runs after the
 * lights are appended, because it reorders them and rebuilds the dimmers from their names.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "world.h"

namespace {

TEST(WorldModel, NewWorldIsEmptyWithDefaultSettings)
{
    World world;
    EXPECT_EQ(world.NumVerts, 0);
    EXPECT_EQ(world.NumFaces, 0);
    EXPECT_EQ(world.NumLights, 0);
    EXPECT_TRUE(world.Faces.empty());
    EXPECT_EQ(world.Settings.MaxLightSamples, 1000);
    EXPECT_EQ(world.Settings.MaxLightSamplesFloor, 1000);
    EXPECT_EQ(world.Settings.Oversampling, 1);
    EXPECT_FLOAT_EQ(world.Settings.LightMultiplier, 512.0f);
    EXPECT_EQ(world.LightMaps, nullptr);
}

// Lets one test drive every growing array. The lambdas in the table capture nothing, so they
// convert to these plain function pointers; append returns the index of the new record.
struct GrowthCase {
    const char* name;
    int step;
    int (*append)(World&);
    int (*capacity)(const World&);
    int (*count)(const World&);
};

const GrowthCase kGrowthCases[] = {
    {"vertices", 5000, [](World& w) { return AppendVertex(w, Vertex()); },
     [](const World& w) { return w.VertCapacity; }, [](const World& w) { return w.NumVerts; }},
    {"faces", 5000, [](World& w) { return AppendFace(w, Face()); },
     [](const World& w) { return w.FaceCapacity; }, [](const World& w) { return w.NumFaces; }},
    {"lights", 100, [](World& w) { return AppendLight(w, Light()); },
     [](const World& w) { return w.LightCapacity; }, [](const World& w) { return w.NumLights; }},
    {"dimmers", 100, [](World& w) { return AppendDimmer(w, Dimmer()); },
     [](const World& w) { return w.DimmerCapacity; }, [](const World& w) { return w.NumDimmers; }},
    {"texture systems", 1000, [](World& w) { return AppendTextureSystem(w, TextureSystem()); },
     [](const World& w) { return w.TextureSystemCapacity; },
     [](const World& w) { return w.NumTextureSystems; }},
};

TEST(WorldModel, ArraysGrowByTheirSteps)
{
    for (const GrowthCase& c : kGrowthCases) {
        World world;
        // The first append allocates a whole step, and the array then fills to exactly that step
        // without growing. The next append gets index step and adds a second one: for vertices,
        // index 5000, capacity 10000 and count 5001.
        EXPECT_EQ(c.append(world), 0) << c.name;
        EXPECT_EQ(c.capacity(world), c.step) << c.name;
        for (int i = 1; i < c.step; i++)
            c.append(world);
        EXPECT_EQ(c.capacity(world), c.step) << c.name;
        EXPECT_EQ(c.append(world), c.step) << c.name;
        EXPECT_EQ(c.capacity(world), 2 * c.step) << c.name;
        EXPECT_EQ(c.count(world), c.step + 1) << c.name;
    }
}

TEST(WorldModel, AppendCopiesTheRecordAndGrowthKeepsTheUsedOnes)
{
    // One Face is changed and appended again and again, so each stored record must be a copy of
    // its own, vertex list included. The extra append past kFaceGrowth forces a second growth,
    // which must carry the earlier records over.
    World world;
    Face face;
    face.nverts = 7;
    ListPush(face.Verts, 42);
    for (int i = 0; i < kFaceGrowth + 1; i++) {
        face.plane = i;
        AppendFace(world, face);
    }
    EXPECT_EQ(world.Faces[0].plane, 0);
    EXPECT_EQ(world.Faces[kFaceGrowth].plane, kFaceGrowth);
    EXPECT_EQ(world.Faces[kFaceGrowth - 1].nverts, 7);
    EXPECT_EQ(world.Faces[kFaceGrowth - 1].Verts.front(), 42);
    // Records beyond the count are default ones.
    EXPECT_EQ(world.Faces[kFaceGrowth + 1].index, -1);
    EXPECT_TRUE(world.Faces[kFaceGrowth + 1].Verts.empty());
}

TEST(WorldModel, ReleaseReturnsToTheNewState)
{
    World world;
    world.Settings.Oversampling = 3;
    AppendVertex(world, Vertex());
    AppendLight(world, Light());
    ReleaseWorld(world);
    EXPECT_EQ(world.NumVerts, 0);
    EXPECT_EQ(world.VertCapacity, 0);
    EXPECT_TRUE(world.Verts.empty());
    EXPECT_EQ(world.NumLights, 0);
    EXPECT_EQ(world.Settings.Oversampling, 1);
}

// The 31 characters leave room for the terminating zero, and a null source gives an empty name.
TEST(WorldModel, CopyNameCutsTo31Characters)
{
    char name[kNameSize];
    CopyName(name, "dim_Hall");
    EXPECT_STREQ(name, "dim_Hall");
    std::string longName(40, 'x');
    CopyName(name, longName.c_str());
    EXPECT_EQ(std::strlen(name), 31u);
    CopyName(name, nullptr);
    EXPECT_STREQ(name, "");
}

void AddNamedLight(World& world, const char* name, float tag)
{
    Light light;
    CopyName(light.name, name);
    // The intensity serves as a tag that shows where each light ends up after the reordering.
    light.intensity = tag;
    AppendLight(world, light);
}

// Tags 1, 3 and 5 differ only in case, so they share dimmer 0 under the first spelling, dim_Hall;
// tag 4 gets dimmer 1. Within each group the lights keep the order they were added in. The stale
// map count of 9 must be cleared.
TEST(DimmerGrouping, NamesMatchWithoutCaseAndTheFirstFormWins)
{
    World world;
    world.NumDimmerMaps = 9;
    AddNamedLight(world, "dim_Hall", 1);
    AddNamedLight(world, "", 2);
    AddNamedLight(world, "DIM_hall", 3);
    AddNamedLight(world, "dim_cellar", 4);
    AddNamedLight(world, "dim_hall", 5);
    AddNamedLight(world, "", 6);
    GroupDimmers(world);
    EXPECT_EQ(world.NumDimmerMaps, 0);
    ASSERT_EQ(world.NumDimmers, 2);
    EXPECT_STREQ(world.Dimmers[0].name, "dim_Hall");
    EXPECT_STREQ(world.Dimmers[1].name, "dim_cellar");
    EXPECT_EQ(world.Dimmers[0].NumMaps, 0);
    // Static lights first, then each dimmer's lights together in dimmer order.
    const int wantDimmer[] = {-1, -1, 0, 0, 0, 1};
    const float wantTag[] = {2, 6, 1, 3, 5, 4};
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(world.Lights[i].Dimmer, wantDimmer[i]) << i;
        EXPECT_EQ(world.Lights[i].intensity, wantTag[i]) << i;
    }
}

TEST(DimmerGrouping, UnnamedLightsMakeNoDimmers)
{
    World world;
    AddNamedLight(world, "", 1);
    AddNamedLight(world, "", 2);
    // A leftover dimmer number on an unnamed light must be reset to -1, not kept.
    world.Lights[0].Dimmer = 5;
    GroupDimmers(world);
    EXPECT_EQ(world.NumDimmers, 0);
    EXPECT_EQ(world.Lights[0].Dimmer, -1);
    EXPECT_EQ(world.Lights[1].Dimmer, -1);
    EXPECT_EQ(world.Lights[0].intensity, 1);
}

} // namespace
