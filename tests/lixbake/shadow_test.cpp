// Lighting lixels with one light: range and attenuation, the cosine, the
// spot cones, and the shadows of occluders earlier in the light's list.
#include <gtest/gtest.h>

#include <cmath>

#include "litworld.h"
#include "shadow.h"

namespace {

const Vec3 kColor(1.0, 0.5, 0.25);
const Vec3 kUp(0, 0, 1);
const Vec3 kLixel(32, 32, 0);

// A square loop at height z, clockwise seen from above (or from below).
std::vector<Vec3> Square(float x0, float x1, float y0, float y1, float z, bool fromAbove = true)
{
    if (fromAbove)
        return {{x0, y0, z}, {x0, y1, z}, {x1, y1, z}, {x1, y0, z}};
    return {{x0, y0, z}, {x1, y0, z}, {x1, y1, z}, {x0, y1, z}};
}

// A floor face under a light, with occluders added above it.
class LightLixelsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        floorPlane_ = AddTestPlane(world_, kUp, 0);
        system_ = AddStandardSystem(world_, floorPlane_);
        receiver_ = AddTestFace(world_, Square(0, 64, 0, 64, 0), floorPlane_, 1, system_);
    }

    // A square occluder at height z facing up (or down), spanning x0..x1.
    int AddOccluder(float z, bool facingUp = true, float x0 = -16, float x1 = 80)
    {
        int plane = AddTestPlane(world_, kUp, z);
        int system = AddStandardSystem(world_, plane);
        return AddTestFace(
            world_, Square(x0, x1, -16, 80, z, facingUp), plane, facingUp ? 1 : 0, system);
    }

    // Lights the lixel at kLixel (normal up) with light, whose LitFaces is
    // litFaces, the receiver being at position slot.
    Vec3 Lit(Light light, std::vector<int> litFaces, int slot, bool* touched = nullptr,
             Lixel* out = nullptr)
    {
        light.LitFaces = std::move(litFaces);
        light.NumLitFaces = static_cast<int>(light.LitFaces.size());
        LightScene scene = BuildLightScene(world_);
        LightMap map = SingleLixelMap(kLixel, kUp);
        CollapsedEdges collapsed;
        bool any = LightLixels(map, scene, light, receiver_, slot, collapsed);
        if (touched)
            *touched = any;
        if (out)
            *out = map.Lixels[0];
        return map.Lixels[0].Color;
    }

    Light Above(float height) const
    {
        return TestOmni(kLixel + Vec3(0, 0, height), kColor, 1, 1000, 2000);
    }

    World world_;
    int floorPlane_ = 0;
    int system_ = 0;
    int receiver_ = 0;
};

void ExpectColor(const Vec3& got, const Vec3& want)
{
    EXPECT_FLOAT_EQ(got.x(), want.x());
    EXPECT_FLOAT_EQ(got.y(), want.y());
    EXPECT_FLOAT_EQ(got.z(), want.z());
}

TEST_F(LightLixelsTest, OmniAttenuatesLinearlyBetweenItsTwoRanges)
{
    struct Case {
        float distance;
        float share;
        bool lit;
    } cases[] = {
        {150, 0.5f, true}, {100, 1, true}, {60, 1, true}, {175, 0.25f, true}, {201, 0, false}};
    for (const Case& c : cases) {
        bool touched;
        Lixel lixel;
        Vec3 color = Lit(TestOmni(kLixel + Vec3(0, 0, c.distance), kColor, 1, 100, 200),
                         {receiver_}, 0, &touched, &lixel);
        EXPECT_EQ(color.x(), kColor.x() * c.share) << c.distance;
        EXPECT_EQ(color.y(), kColor.y() * c.share) << c.distance;
        EXPECT_EQ(color.z(), kColor.z() * c.share) << c.distance;
        EXPECT_EQ(touched, c.lit) << c.distance;
        EXPECT_EQ(lixel.Blocked, c.lit ? 0 : 1) << c.distance;
        EXPECT_EQ(lixel.LightDistance, c.distance);
    }
}

TEST_F(LightLixelsTest, IntensityScalesTheLight)
{
    Light light = TestOmni(kLixel + Vec3(0, 0, 50), kColor, 2, 100, 200);
    ExpectColor(Lit(light, {receiver_}, 0), kColor * 2);
}

TEST_F(LightLixelsTest, LightInTheFacePlaneLightsNothing)
{
    bool touched = true;
    Light light = TestOmni(Vec3(100, 32, 0.5), kColor, 1, 1000, 2000);
    ExpectColor(Lit(light, {receiver_}, 0, &touched), Vec3());
    EXPECT_FALSE(touched);
    // Just outside the one-unit slab the light reaches the lixel, grazing.
    light.origin = Vec3(100, 32, 1.5);
    Lit(light, {receiver_}, 0, &touched);
    EXPECT_TRUE(touched);
}

TEST_F(LightLixelsTest, LambertCosineAtSixtyDegreesHalvesTheLight)
{
    const double angle = 60.0 * M_PI / 180.0;
    Vec3 slanted = kLixel + Vec3(80 * std::sin(angle), 0, 80 * std::cos(angle));
    Vec3 facing = Lit(Above(80), {receiver_}, 0);
    Vec3 tilted = Lit(TestOmni(slanted, kColor, 1, 1000, 2000), {receiver_}, 0);
    EXPECT_NEAR(tilted.x(), facing.x() * 0.5, 1e-6);
    EXPECT_NEAR(tilted.y(), facing.y() * 0.5, 1e-6);
    EXPECT_NEAR(tilted.z(), facing.z() * 0.5, 1e-6);
}

TEST_F(LightLixelsTest, LightBehindTheSurfaceGivesNothing)
{
    bool touched = true;
    ExpectColor(Lit(Above(-80), {receiver_}, 0, &touched), Vec3());
    EXPECT_FALSE(touched);
}

// A spot pointing straight down from 100 units above the lixel, moved
// sideways so that the lixel is seen at the given angle from the axis.
Light SpotAtAngle(double degrees, float hotspot, float falloff)
{
    double a = degrees * M_PI / 180.0;
    Vec3 origin = kLixel + Vec3(-100 * std::tan(a), 0, 100);
    return TestSpot(origin, Vec3(0, 0, -1), kColor, 1, 1000, 2000, hotspot, falloff);
}

TEST_F(LightLixelsTest, SpotWithEqualConesLightsItsConeFully)
{
    // Cone angles of 60 degrees: the edge of the cone is 30 degrees off axis.
    Vec3 onAxis = Lit(SpotAtAngle(0, 60, 60), {receiver_}, 0);
    ExpectColor(onAxis, kColor);
    double inside = std::cos(20.0 * M_PI / 180.0);
    Vec3 within = Lit(SpotAtAngle(20, 60, 60), {receiver_}, 0);
    EXPECT_NEAR(within.x(), kColor.x() * inside, 1e-6);
    bool touched = true;
    ExpectColor(Lit(SpotAtAngle(35, 60, 60), {receiver_}, 0, &touched), Vec3());
    EXPECT_FALSE(touched);
}

TEST_F(LightLixelsTest, SpotRampsBetweenHotspotAndFalloff)
{
    Light light = SpotAtAngle(25, 40, 80);
    // Lambert cosine and the ramp of the axis cosine between the cones.
    double a = std::cos(25.0 * M_PI / 180.0);
    double ramp = (a - light.falloff) / (double(light.hotspot) - light.falloff);
    Vec3 color = Lit(light, {receiver_}, 0);
    EXPECT_NEAR(color.x(), kColor.x() * a * ramp, 1e-5);
    EXPECT_GT(ramp, 0.1);
    EXPECT_LT(ramp, 0.9);
}

TEST_F(LightLixelsTest, SpotWithConesCloserThanTheRampWidthLightsOnlyFromItsHotspot)
{
    // 0.0005 between the cone cosines is too narrow to ramp: a lixel
    // between them gets nothing, one at the hotspot the full light.
    const double a = std::cos(25.0 * M_PI / 180.0);
    Light light = SpotAtAngle(25, 40, 80);
    light.hotspot = static_cast<float>(a + 0.0002);
    light.falloff = light.hotspot - 0.0005f;
    bool touched = true;
    ExpectColor(Lit(light, {receiver_}, 0, &touched), Vec3());
    EXPECT_FALSE(touched);
    light.hotspot = static_cast<float>(a - 0.0001);
    light.falloff = light.hotspot - 0.0005f;
    Vec3 full = Lit(light, {receiver_}, 0, &touched);
    EXPECT_TRUE(touched);
    EXPECT_NEAR(full.x(), kColor.x() * a, 1e-6);
    // Half a unit of cosine wide, the ramp scales: (a - falloff) / 0.5.
    light.hotspot = static_cast<float>(a + 0.25);
    light.falloff = static_cast<float>(a - 0.25);
    Vec3 ramped = Lit(light, {receiver_}, 0);
    EXPECT_NEAR(
        ramped.x(), kColor.x() * a * (a - light.falloff) / (light.hotspot - light.falloff), 1e-6);
}

// An aspect spot pointing down whose "up" is +y: its side axis is -x.
Light AspectSpot(const Vec3& offset, float aspect)
{
    Light light = TestSpot(kLixel + offset, Vec3(0, 0, -1), kColor, 1, 1000, 2000, 60, 60);
    light.HasAspect = 1;
    light.aspect = aspect;
    light.normal = Vec3(0, 1, 0);
    light.Side = Cross(light.normal, light.direction);
    return light;
}

TEST_F(LightLixelsTest, AspectSpotStretchesItsConeAlongItsUp)
{
    // Aspect 0.5 doubles the cosine seen across the side axis, so the cone
    // reaches 40 degrees along +y but not along x.
    double t40 = 100 * std::tan(40.0 * M_PI / 180.0);
    double c40 = std::cos(40.0 * M_PI / 180.0);
    Vec3 alongUp = Lit(AspectSpot(Vec3(0, -t40, 100), 0.5f), {receiver_}, 0);
    EXPECT_NEAR(alongUp.x(), kColor.x() * c40, 1e-6);
    bool touched = true;
    Vec3 alongSide = Lit(AspectSpot(Vec3(-t40, 0, 100), 0.5f), {receiver_}, 0, &touched);
    ExpectColor(alongSide, Vec3());
    EXPECT_FALSE(touched);
    ExpectColor(Lit(AspectSpot(Vec3(0, 0, 100), 1.0f), {receiver_}, 0), kColor);
}

TEST_F(LightLixelsTest, OccluderBetweenLightAndLixelShadowsIt)
{
    int occluder = AddOccluder(50);
    bool touched = true;
    ExpectColor(Lit(Above(150), {occluder, receiver_}, 1, &touched), Vec3());
    EXPECT_FALSE(touched);
}

TEST_F(LightLixelsTest, SlotZeroIsNeverShadowed)
{
    int occluder = AddOccluder(50);
    ExpectColor(Lit(Above(150), {receiver_, occluder}, 0), kColor);
}

TEST_F(LightLixelsTest, OccludersThatCannotShadow)
{
    int occluder = AddOccluder(50);
    world_.Faces[occluder].cast_shadows = 0;
    ExpectColor(Lit(Above(150), {occluder, receiver_}, 1), kColor);
    world_.Faces[occluder].cast_shadows = 1;
    world_.Faces[receiver_].rcv_shadows = 0;
    ExpectColor(Lit(Above(150), {occluder, receiver_}, 1), kColor);
    world_.Faces[receiver_].rcv_shadows = 1;
    // An occluder on the receiver's own plane.
    int coplanar = AddTestFace(world_, Square(-16, 80, -16, 80, 0), floorPlane_, 1, system_);
    ExpectColor(Lit(Above(150), {coplanar, receiver_}, 1), kColor);
}

TEST_F(LightLixelsTest, BackFacingOccluderShadowsOnlyWithCastBackShadows)
{
    int occluder = AddOccluder(50, false);
    ExpectColor(Lit(Above(150), {occluder, receiver_}, 1), kColor);
    world_.Settings.CastBackShadows = 1;
    ExpectColor(Lit(Above(150), {occluder, receiver_}, 1), Vec3());
}

TEST_F(LightLixelsTest, HitsNearerThanSixUnitsAreIgnored)
{
    int at5 = AddOccluder(5);
    int at7 = AddOccluder(7);
    ExpectColor(Lit(Above(150), {at5, receiver_}, 1), kColor);
    ExpectColor(Lit(Above(150), {at7, receiver_}, 1), Vec3());
}

TEST_F(LightLixelsTest, OccluderIsOneUnitLargerOnEverySide)
{
    // The lixel's ray passes at x = 32: half a unit beyond an edge at 31.5
    // is still stopped, one and a half beyond an edge at 30.5 is not.
    int halfOut = AddOccluder(50, true, -16, 31.5f);
    int farOut = AddOccluder(60, true, -16, 30.5f);
    ExpectColor(Lit(Above(150), {halfOut, receiver_}, 1), Vec3());
    ExpectColor(Lit(Above(150), {farOut, receiver_}, 1), kColor);
}

TEST_F(LightLixelsTest, ReceiverWithARepeatedCornerStillLightsAndShadows)
{
    // The repeated corner makes an edge of length 0: its shadow plane has
    // no direction and is left out of the pyramid.
    receiver_ = AddTestFace(world_, {{0, 0, 0}, {0, 64, 0}, {0, 64, 0}, {64, 64, 0}, {64, 0, 0}},
                            floorPlane_, 1, system_);
    int occluder = AddOccluder(50);
    ExpectColor(Lit(Above(150), {receiver_}, 0), kColor);
    ExpectColor(Lit(Above(150), {occluder, receiver_}, 1), Vec3());
    int aside = AddOccluder(60, true, 300, 400);
    ExpectColor(Lit(Above(150), {aside, receiver_}, 1), kColor);
}

TEST_F(LightLixelsTest, OccluderBeyondTheLightDoesNotShadow)
{
    int above = AddOccluder(200);
    ExpectColor(Lit(Above(150), {above, receiver_}, 1), kColor);
}

TEST_F(LightLixelsTest, OccluderOutsideThePyramidIsSkipped)
{
    // Far to the side: the pyramid from the light through the receiver
    // excludes it, and the ray would miss it anyway.
    int aside = AddOccluder(50, true, 300, 400);
    ExpectColor(Lit(Above(150), {aside, receiver_}, 1), kColor);
}

TEST_F(LightLixelsTest, CastersAreTheShadowingFacesInLitFacesOrder)
{
    int first = AddOccluder(40);
    int silent = AddOccluder(45);
    world_.Faces[silent].cast_shadows = 0;
    int away = AddOccluder(50, false);
    int tilted =
        AddTestFace(world_, {{-10, -20, 30}, {-10, 70, 60}, {70, 70, 60}, {70, -20, 30}},
                    AddTestPlane(world_, Vec3(0, -0.316228, 0.948683), 34.785054), 1, system_);
    Light light = Above(150);
    light.LitFaces = {first, silent, away, receiver_, tilted};
    light.NumLitFaces = 5;
    for (int back : {0, 1}) {
        world_.Settings.CastBackShadows = back;
        LightScene scene = BuildLightScene(world_);
        std::vector<ShadowCaster> casters = BuildShadowCasters(scene, light);
        std::vector<int> slots, faces;
        for (const ShadowCaster& c : casters) {
            slots.push_back(c.Slot);
            faces.push_back(c.Face);
            // The box holds every vertex of its face.
            for (const Vec3& v : scene.Faces[c.Face].Points)
                for (int i = 0; i < 3; i++)
                    EXPECT_LE(std::fabs(double(v[i]) - c.Centre[i]), c.HalfSize[i]) << c.Face;
        }
        // The receiver faces the light and casts shadows too: it is a
        // caster for the faces after it.
        if (back) {
            EXPECT_EQ(slots, (std::vector<int>{0, 2, 3, 4}));
            EXPECT_EQ(faces, (std::vector<int>{first, away, receiver_, tilted}));
        } else {
            EXPECT_EQ(slots, (std::vector<int>{0, 3, 4}));
            EXPECT_EQ(faces, (std::vector<int>{first, receiver_, tilted}));
        }
    }
}

TEST_F(LightLixelsTest, SlantedOccluderOverTheLixelShadowsIt)
{
    // Its box reaches across the pyramid's planes either way: the vertices
    // decide, and the ray meets it.
    int tilted =
        AddTestFace(world_, {{-10, -20, 30}, {-10, 70, 60}, {70, 70, 60}, {70, -20, 30}},
                    AddTestPlane(world_, Vec3(0, -0.316228, 0.948683), 34.785054), 1, system_);
    ExpectColor(Lit(Above(150), {tilted, receiver_}, 1), Vec3());
    int narrow =
        AddTestFace(world_, {{40, -20, 30}, {40, 70, 60}, {70, 70, 60}, {70, -20, 30}},
                    AddTestPlane(world_, Vec3(0, -0.316228, 0.948683), 34.785054), 1, system_);
    ExpectColor(Lit(Above(150), {narrow, receiver_}, 1), kColor);
}

// ---------------------------------------------------------------------------
// The ray test and the collapsed-edge messages

TEST(ShadowRayBlocked, RayParallelToTheOccluderMisses)
{
    World world;
    int plane = AddTestPlane(world, kUp, 50);
    int system = AddStandardSystem(world, plane);
    int face = AddTestFace(world, Square(0, 64, 0, 64, 50), plane, 1, system);
    LightScene scene = BuildLightScene(world);
    const SceneFace& occluder = scene.Faces[face];
    CollapsedEdges collapsed;
    EXPECT_TRUE(ShadowRayBlocked(occluder, 0, Vec3(32, 32, 0), kUp, 100, collapsed));
    EXPECT_FALSE(ShadowRayBlocked(occluder, 0, Vec3(32, 32, 0), Vec3(1, 0, 0), 100, collapsed));
    // Towards the light from above: the ray leaves through the back.
    EXPECT_FALSE(ShadowRayBlocked(occluder, 0, Vec3(32, 32, 100), Vec3(0, 0, -1), 100, collapsed));
    EXPECT_TRUE(ShadowRayBlocked(occluder, 1, Vec3(32, 32, 100), Vec3(0, 0, -1), 100, collapsed));
    EXPECT_EQ(collapsed.Count, 0);
}

TEST(ShadowRayBlocked, CollapsedEdgeIsCountedAndDoesNotShadow)
{
    World world;
    int plane = AddTestPlane(world, kUp, 50);
    int system = AddStandardSystem(world, plane);
    int face = AddTestFace(
        world, {{0, 0, 50}, {0, 64, 50}, {0, 64, 50}, {64, 64, 50}, {64, 0, 50}}, plane, 1, system);
    LightScene scene = BuildLightScene(world);
    const SceneFace& occluder = scene.Faces[face];
    CollapsedEdges collapsed;
    EXPECT_FALSE(ShadowRayBlocked(occluder, 0, Vec3(32, 32, 0), kUp, 100, collapsed));
    ASSERT_EQ(collapsed.Count, 1);
    EXPECT_EQ(collapsed.Positions[0].x(), 0);
    EXPECT_EQ(collapsed.Positions[0].z(), 50);
    // A hit outside the first edge returns before the collapsed edge.
    EXPECT_FALSE(ShadowRayBlocked(occluder, 0, Vec3(-5, 32, 0), kUp, 100, collapsed));
    EXPECT_EQ(collapsed.Count, 1);
}

std::string Report(const std::vector<int>& perFace)
{
    testing::internal::CaptureStdout();
    CollapsedEdgeReport report;
    for (int count : perFace) {
        CollapsedEdges edges;
        for (int i = 0; i < count; i++)
            RecordCollapsedEdge(edges, Vec3(i, 1, 2));
        ReportCollapsedEdges(report, edges);
    }
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(report.Count, [&] {
        int sum = 0;
        for (int c : perFace)
            sum += c;
        return sum;
    }());
    return out;
}

TEST(CollapsedEdgeReport, NineMessagesThenTheClosingLine)
{
    std::string out = Report({12});
    std::string want;
    for (int i = 0; i < 9; i++)
        want += "Collapsed Face Near (" + std::to_string(i) + ".000000 1.000000 2.000000)\n";
    want += "No more \"Collapsed Face Near\" messages will be printed\n";
    EXPECT_EQ(out, want);
}

TEST(CollapsedEdgeReport, MergedInFaceOrder)
{
    std::string out = Report({2, 0, 3, 30});
    std::string want = "Collapsed Face Near (0.000000 1.000000 2.000000)\n"
                       "Collapsed Face Near (1.000000 1.000000 2.000000)\n"
                       "Collapsed Face Near (0.000000 1.000000 2.000000)\n"
                       "Collapsed Face Near (1.000000 1.000000 2.000000)\n"
                       "Collapsed Face Near (2.000000 1.000000 2.000000)\n";
    for (int i = 0; i < 4; i++)
        want += "Collapsed Face Near (" + std::to_string(i) + ".000000 1.000000 2.000000)\n";
    want += "No more \"Collapsed Face Near\" messages will be printed\n";
    EXPECT_EQ(out, want);
    EXPECT_EQ(Report({9}).find("No more"), std::string::npos);
    EXPECT_NE(Report({10}).find("No more"), std::string::npos);
}

} // namespace
