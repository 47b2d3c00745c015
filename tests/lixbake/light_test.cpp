// The lighting pass: gathering in front-to-back order, the per-face work
// for the static lights and each dimmer, the in-order commit with splitting
// and storing, the progress line and the closing statistics.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <memory>

#include "light.h"
#include "lightmap.h"
#include "litworld.h"
#include "lixrun.h"
#include "tempdir.h"

namespace {

// Copies the list into a std::vector, so that EXPECT_EQ can compare it with a literal vector.
std::vector<int> Values(const IntList& list)
{
    return std::vector<int>(list.begin(), list.end());
}

// Hands PrintProgress each face index from 0 to faces - 1 with one last carried through the calls,
// and returns all it printed. With no faces it is not called at all.
std::string Progress(int faces)
{
    testing::internal::CaptureStdout();
    int last = 0;
    for (int f = 0; f < faces; f++)
        PrintProgress(last, f, faces);
    return testing::internal::GetCapturedStdout();
}

// The highest index handed over is faces - 1, so the share done stays below the whole: with 5
// faces the last call stands at 4 / 5, hence 80 % as the final step, and a single face stands at 0
// and prints nothing.
TEST(PrintProgress, TensForTwentyFiveFacesNeverAHundred)
{
    EXPECT_EQ(Progress(25), "10 % 20 % 30 % 40 % 50 % 60 % 70 % 80 % 90 % ");
    EXPECT_EQ(Progress(5), "20 % 40 % 60 % 80 % ");
    EXPECT_EQ(Progress(1), "");
    EXPECT_EQ(Progress(0), "");
    // With 1000 faces a hundred indices in a row fall within the same ten per cent, yet the output
    // is no longer than for 25 faces: a step is printed once, not once per face.
    EXPECT_EQ(Progress(1000).size(), Progress(25).size());
}

// Each step reaches the terminal (here a pipe, to which standard output is
// fully buffered) as soon as it is printed, not when the line ends.
TEST(PrintProgress, EachStepIsWrittenAtOnce)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // Empties what is already buffered to the real output first; otherwise it would come out of
    // the pipe ahead of the progress steps.
    std::fflush(stdout);
    int saved = dup(STDOUT_FILENO);
    dup2(fds[1], STDOUT_FILENO);
    char buffer[BUFSIZ];
    // Full buffering holds text back until a flush, so the reads below find a step only if
    // PrintProgress flushed it. The buffer is a local array, so stdout must be given another one
    // before the function returns.
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
    int last = 0;
    PrintProgress(last, 3, 10);
    // If nothing was written, read returns -1 at once instead of blocking the test forever.
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
    // Zeroed, and the reads leave the last byte alone, so that the text is terminated for
    // EXPECT_STREQ.
    char got[16] = {};
    ssize_t n = read(fds[0], got, sizeof got - 1);
    PrintProgress(last, 7, 10);
    // Appends after the first read's bytes. A failed first read gives n = -1, which counts as 0
    // here so that the offset stays inside the array.
    ssize_t m = read(fds[0], got + (n > 0 ? n : 0), sizeof got - 1 - (n > 0 ? n : 0));
    // The real output goes back in place before any EXPECT runs, so that failures are not reported
    // into the pipe.
    dup2(saved, STDOUT_FILENO);
    close(saved);
    std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
    close(fds[0]);
    close(fds[1]);
    // One step, such as "30 % ", is five characters, the trailing space included.
    EXPECT_EQ(n, 5);
    EXPECT_EQ(m, 5);
    EXPECT_STREQ(got, "30 % 70 % ");
}

// ---------------------------------------------------------------------------
// Gathering

class GatherTest : public ::testing::Test {
protected:
    // Builds a root with one child on each side. The faces all lie on the plane y = 10, within
    // reach of lights at y = 0, so a test leaves one out by changing that face, its node or the
    // light.
    void SetUp() override
    {
        split_ = AddTestPlane(world_, Vec3(1, 0, 0), 0);
        near_ = AddTestPlane(world_, Vec3(0, 1, 0), 10);
        far_ = AddTestPlane(world_, Vec3(0, 1, 0), 900);
        // Node 0 splits at x = 0: front faces 0, 1; agree 2; disagree 3;
        // back 4; pos child 1 holds face 5, neg child 2 face 6.
        for (int i = 0; i < 7; i++)
            AddFace(near_);
        // A range is {first face, count}: {0, 2} stands for faces 0 and 1.
        BspNode root = Node(split_, {0, 2}, {2, 1}, {3, 1}, {4, 1});
        root.pos_child = 1;
        root.neg_child = 2;
        AddNode(root);
        AddNode(Node(near_, {5, 1}, {}, {}, {}));
        AddNode(Node(near_, {}, {6, 1}, {}, {}));
    }

    int AddFace(int plane)
    {
        Face face;
        face.plane = plane;
        face.lightmapvalue = 1;
        return AppendFace(world_, face);
    }

    BspNode Node(int plane, FaceRange front, FaceRange agree, FaceRange disagree, FaceRange back)
    {
        BspNode node;
        node.plane = plane;
        node.FrontFaces = front;
        node.AgreeFaces = agree;
        node.DisagreeFaces = disagree;
        node.BackFaces = back;
        node.bs_radius = 100;
        return node;
    }

    void AddNode(const BspNode& node)
    {
        world_.BspNodes.push_back(node);
        world_.NumBspNodes++;
    }

    std::vector<int> Gather(const Vec3& origin, float range = 200)
    {
        // Each call gathers as light number 0, so the planes' Visited marks are cleared first and
        // nothing carries over from an earlier call in the same test.
        for (Plane& plane : world_.Planes)
            plane.Visited = 0;
        Light light = TestOmni(origin, Vec3(1, 1, 1), 1, range, range);
        std::vector<int> faces;
        GatherLightFaces(world_, light, 0, faces);
        return faces;
    }

    World world_;
    int split_ = 0, near_ = 0, far_ = 0;
};

// The light's side decides which child comes before the node's agree and disagree faces and which
// after: face 5 or face 6. The node's front faces come first, last one leading, and its back faces
// come at the end, whichever side the light is on.
TEST_F(GatherTest, FrontToBackFromTheLightsSide)
{
    EXPECT_EQ(Gather(Vec3(50, 0, 0)), (std::vector<int>{1, 0, 5, 2, 3, 6, 4}));
    EXPECT_EQ(Gather(Vec3(-50, 0, 0)), (std::vector<int>{1, 0, 6, 2, 3, 5, 4}));
    // On the plane itself the light counts as behind it.
    EXPECT_EQ(Gather(Vec3(0, 0, 0)), (std::vector<int>{1, 0, 6, 2, 3, 5, 4}));
}

TEST_F(GatherTest, FacesWithoutLightMapsOrOutOfRangeAreLeftOut)
{
    world_.Faces[1].lightmapvalue = 0;
    world_.Faces[3].lightmapvalue = 0;
    // This plane is 900 from the light, beyond the range of 200.
    world_.Faces[4].plane = far_;
    EXPECT_EQ(Gather(Vec3(50, 0, 0)), (std::vector<int>{0, 5, 2, 6}));
}

TEST_F(GatherTest, NodePlaneOutOfRangeDropsItsFacesOnThePlane)
{
    // The splitting plane is 150 away with a range of 120, so faces 2 and 3, which lie on it, drop
    // out. The front and back faces have a plane of their own 10 away and stay, as do both
    // children.
    EXPECT_EQ(Gather(Vec3(150, 0, 0), 120), (std::vector<int>{1, 0, 5, 6, 4}));
}

TEST_F(GatherTest, SubtreeBeyondItsBoundingSphereIsNotEntered)
{
    // The light is 450 from the moved centre; less the radius of 100 that leaves 350, beyond the
    // range of 200, so face 6 is missing.
    world_.BspNodes[2].bs_center_x = 500;
    EXPECT_EQ(Gather(Vec3(50, 0, 0)), (std::vector<int>{1, 0, 5, 2, 3, 4}));
    // The sphere test subtracts the radius from the distance to the centre.
    world_.BspNodes[2].bs_radius = 300;
    // Now 450 - 300 = 150 is within 200, and all seven faces are back.
    EXPECT_EQ(Gather(Vec3(50, 0, 0)).size(), 7u);
}

TEST_F(GatherTest, MoreThanFiftyThousandFacesAreGathered)
{
    // A light reaching more faces than the old fixed buffer held.
    const int many = 50001;
    int first = world_.NumFaces;
    for (int i = 0; i < many; i++)
        AddFace(near_);
    // Hung on the positive child as back faces, they follow that child's front face 5, so they
    // start at index 3, after 1, 0 and 5, and keep rising order.
    world_.BspNodes[1].BackFaces = {first, many};
    std::vector<int> faces = Gather(Vec3(50, 0, 0));
    ASSERT_EQ(faces.size(), size_t(7 + many));
    EXPECT_EQ(faces[3], first);
    EXPECT_EQ(faces[3 + many - 1], first + many - 1);
    EXPECT_EQ(faces.back(), 4);
}

TEST_F(GatherTest, LightsFromTheLastAssignTheirFaces)
{
    world_.Lights = {TestOmni(Vec3(50, 0, 0), Vec3(1, 1, 1), 1, 200, 200),
                     TestOmni(Vec3(-50, 0, 0), Vec3(1, 1, 1), 1, 200, 200)};
    world_.NumLights = 2;
    AssignLightFaces(world_);
    EXPECT_EQ(world_.Lights[0].LitFaces, (std::vector<int>{1, 0, 5, 2, 3, 6, 4}));
    EXPECT_EQ(world_.Lights[1].NumLitFaces, 7);
    // Each face lists the lights in increasing order, with its slots.
    EXPECT_EQ(world_.Faces[5].Lights, (std::vector<int>{0, 1}));
    // A slot is the face's position in that light's LitFaces: face 5 is at index 2 for light 0 and
    // at index 5 for light 1, which sees the children the other way round.
    EXPECT_EQ(world_.Faces[5].LightSlots, (std::vector<int>{2, 5}));
}

// ---------------------------------------------------------------------------
// The pass on a floor 128 x 64 (10 x 6 lixels) under its lights

// The dimmer light of 0.2 at (64, 32, 100) on the face's corner lixels.
const double kCornerLight = 0.2 * 100 / std::sqrt(64.0 * 64 + 32 * 32 + 100 * 100);

class PassTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        floor_ = AddTestPlane(world_, Vec3(0, 0, 1), 0);
        system_ = AddStandardSystem(world_, floor_, Vec3(0.01, 0.01, 0.01));
        face_ = AddTestFace(
            world_, {{0, 0, 0}, {0, 64, 0}, {128, 64, 0}, {128, 0, 0}}, floor_, 1, system_);
        Dimmer a, b;
        CopyName(a.name, "dim_a");
        CopyName(b.name, "dim_b");
        AppendDimmer(world_, a);
        AppendDimmer(world_, b);
    }

    // A dimmer of -1 puts the light into the static map; 0 and 1 are the indices of dim_a and
    // dim_b. Equal inner and outer ranges are not needed by callers, who set one range for both.
    void AddLight(const Vec3& origin, int dimmer, float range = 1000)
    {
        Light light = TestOmni(origin, Vec3(0.2, 0.2, 0.2), 1, range, range);
        light.Dimmer = dimmer;
        AppendLight(world_, light);
    }

    // One node holding every face on its plane.
    void BuildTree()
    {
        BspNode node;
        node.plane = floor_;
        // Takes the face count as it stands, so every face must be added before this is called.
        node.AgreeFaces = {0, world_.NumFaces};
        node.bs_radius = 10000;
        world_.BspNodes.push_back(node);
        world_.NumBspNodes = 1;
    }

    // Runs the whole pass; returns what it printed.
    std::string Run()
    {
        BuildTree();
        OpenBinaryTable((dir_ + "/out.tn3").c_str(), &handle_, 100);
        testing::internal::CaptureStdout();
        LightWorld(world_, handle_);
        std::string out = testing::internal::GetCapturedStdout();
        // table_ is set only here, so Records() may be called only after Run. Closing also comes
        // before the tests read out.tb3.
        table_ = TR_CloseBinaryTable(handle_);
        return out;
    }

    int Records() const { return table_->rows; }

    const LightMap& MapOf(int face) { return FaceLightMap(world_, world_.Faces[face]); }

    testcommon::TempDir temp_;
    // Initialised from temp_, so it must stay declared after it.
    const std::string dir_ = temp_.Root();
    World world_;
    int floor_ = 0, system_ = 0, face_ = 0;
    TR_BinaryTable* handle_ = nullptr;
    TR_Table* table_ = nullptr;
};

TEST_F(PassTest, OnlyDimmersThatTouchTheFaceGetMaps)
{
    AddLight(Vec3(64, 32, 100), -1);
    AddLight(Vec3(64, 32, 100), 0);
    AddLight(Vec3(64, 32, 5000), 1); // out of reach: no map
    BuildTree();
    AssignLightFaces(world_);
    LightScene scene = BuildLightScene(world_);
    SmoothingKernel kernel;
    BuildSmoothingKernel(0, 1, kernel);
    FaceLightResult result = LightFace(scene, kernel, face_);
    ASSERT_EQ(result.Lit, 1);
    EXPECT_EQ(result.Map.Bad, 0);
    EXPECT_EQ(result.Map.NumSamples, 60);
    EXPECT_EQ(result.DimmerLixels.Dimmer, std::vector<int>{0});
    ASSERT_EQ(result.DimmerLixels.Lixels.size(), 1u);
    // The static map starts from the ambient colour, the dimmer map from 0:
    // the lixel under the light gets 0.2 from each.
    const Lixel& under = result.Map.Lixels[3 * 10 + 5]; // (64, 32)
    EXPECT_EQ(under.Position.x(), 64);
    EXPECT_FLOAT_EQ(under.Color.x(), 0.21f);
    EXPECT_FLOAT_EQ(result.DimmerLixels.Lixels[0][35].Color.x(), 0.2f);
    EXPECT_EQ(result.Statistics.MaxSamples, 60);
    // 60 samples of the static map and 60 of the one dimmer map; MaxSamples is the size of a
    // single map.
    EXPECT_EQ(result.Statistics.TotalSamples, 120);
    EXPECT_FLOAT_EQ(result.Statistics.Light.Max.x(), 0.21f);
    // The darkest lixels are the dimmer's at the corners, lit at (0, 0, 0).
    EXPECT_NEAR(result.Statistics.Light.Min.x(), kCornerLight, 1e-6);
}

TEST_F(PassTest, BytesAreMadeBeforeTheCommitUnlessTheFaceIsSplit)
{
    AddLight(Vec3(64, 32, 100), -1);
    AddLight(Vec3(64, 32, 100), 0);
    BuildTree();
    AssignLightFaces(world_);
    SmoothingKernel kernel;
    BuildSmoothingKernel(0, 1, kernel);
    struct Case {
        const char* what;
        int meat, maxSamples;
        int made, colorMap, lixelsKept;
    };
    // The face has 60 samples: a limit of 1000 keeps it whole and 50 calls for a split, which
    // still needs the lixels, so they are kept and no bytes made. MEAT mode is not split, even at
    // 50.
    const Case cases[] = {
        {"stored whole", 0, 1000, 1, 0, 0},
        {"split at the commit", 0, 50, 0, 0, 1},
        {"MEAT colour map", 1, 50, 1, 1, 0},
    };
    for (const Case& c : cases) {
        world_.Settings.MeatMode = c.meat;
        world_.Settings.MaxLightSamples = world_.Settings.MaxLightSamplesFloor = c.maxSamples;
        LightScene scene = BuildLightScene(world_);
        FaceLightResult result = LightFace(scene, kernel, face_);
        MakeFaceBytes(scene, result);
        EXPECT_EQ(result.Bytes.Made, c.made) << c.what;
        EXPECT_EQ(result.Bytes.ColorMap, c.colorMap) << c.what;
        EXPECT_EQ(!result.Map.Lixels.empty(), c.lixelsKept != 0) << c.what;
        if (c.made && !c.meat) {
            EXPECT_EQ(result.Bytes.Static.size(), 60u);
            ASSERT_EQ(result.Bytes.Dimmers.size(), 1u);
            EXPECT_EQ(result.Bytes.Dimmers[0].Dimmer, 0);
            EXPECT_EQ(result.Bytes.Dimmers[0].Small.size(), 60u);
            EXPECT_EQ(result.DimmerMapCount, 1);
        }
        if (c.meat) {
            EXPECT_EQ(result.Bytes.Static.size(), 60u * kColorLixelBytes);
        }
    }
}

TEST_F(PassTest, PassStoresStaticThenDimmerMapsAndPrintsItsLines)
{
    AddLight(Vec3(64, 32, 100), -1);
    AddLight(Vec3(64, 32, 100), 1);
    std::string out = Run();
    const std::string head = "Lighting Progress...\n"
                             "\n60 max samples\n"
                             "1/1 faces lit.  Faces after splitting = 1\n"
                             "0KB final Ostrane light map size.\n\n";
    ASSERT_EQ(out.substr(0, head.size()), head);
    float lo[3], hi[3];
    ASSERT_EQ(std::sscanf(out.c_str() + head.size(),
                          "Minimum Light (RGB) (%f,%f,%f)\nMaximum Light (RGB) (%f,%f,%f)\n",
                          &lo[0], &lo[1], &lo[2], &hi[0], &hi[1], &hi[2]),
              6);
    EXPECT_NEAR(lo[1], kCornerLight, 1e-6);
    EXPECT_EQ(hi[2], 0.21f);
    EXPECT_EQ(out.back(), '\n');
    const LightMap& map = MapOf(face_);
    EXPECT_EQ(map.Bad, 0);
    EXPECT_EQ(map.LightBin, 0);
    EXPECT_EQ(map.MeatBin, -1);
    EXPECT_EQ(map.NumSmallLixels, 60);
    EXPECT_EQ(Values(world_.Faces[face_].Dimmers), std::vector<int>{1});
    // Record 0 is the static map, so the dimmer map is record 1.
    EXPECT_EQ(Values(world_.Faces[face_].DimmerBins), std::vector<int>{1});
    EXPECT_EQ(world_.NumDimmerMaps, 1);
    EXPECT_EQ(world_.Dimmers[1].NumMaps, 1);
    EXPECT_EQ(world_.Dimmers[0].NumMaps, 0);
    EXPECT_TRUE(world_.Faces[face_].Lights.empty());
    EXPECT_TRUE(world_.Faces[face_].LightSlots.empty());
    EXPECT_EQ(Records(), 2);
    // The lixel under the light: |(0.21, 0.21, 0.21)| * 512 = 186.2.
    std::string bytes = ReadFile(dir_ + "/out.tb3");
    // One byte per lixel, record after record: the static map fills bytes 0 to 59 and the dimmer
    // map 60 to 119, so the lixel at index 35 is found again at 95.
    ASSERT_EQ(bytes.size(), 120u);
    EXPECT_EQ(static_cast<unsigned char>(bytes[35]), 186);
    EXPECT_EQ(static_cast<unsigned char>(bytes[60 + 35]), 177); // |0.2| * sqrt(3) * 512
}

TEST_F(PassTest, SkippedFacesKeepTheResetMap)
{
    AddLight(Vec3(64, 32, 100), -1);
    int unlit =
        AddTestFace(world_, {{0, 0, 1}, {0, 64, 1}, {64, 64, 1}, {64, 0, 1}}, floor_, 1, system_);
    world_.Faces[unlit].lightmapvalue = 0;
    // This face has a light map value but is given system 0 in place of system_; it too ends up
    // unlit.
    int bad = AddTestFace(world_, {{0, 0, 2}, {0, 64, 2}, {64, 64, 2}, {64, 0, 2}}, floor_, 1, 0);
    std::string out = Run();
    EXPECT_NE(out.find("1/3 faces lit."), std::string::npos) << out;
    for (int f : {unlit, bad}) {
        const LightMap& map = MapOf(f);
        // A skipped face still owns a map, which is what MapOf reads here.
        EXPECT_EQ(world_.Faces[f].Map >= 0, true);
        EXPECT_EQ(map.Bad, 1);
        EXPECT_EQ(map.LightBin, -1);
        EXPECT_EQ(map.NumSamples, 0);
        EXPECT_EQ(map.OriginU, 0);
    }
    EXPECT_EQ(Records(), 1);
}

TEST_F(PassTest, LargeFaceIsSplitAndItsPiecesStoredInSubFaceOrder)
{
    AddLight(Vec3(64, 32, 100), -1);
    AddLight(Vec3(16, 32, 100), 0);
    world_.Settings.MaxLightSamplesFloor = 50;
    std::string out = Run();
    EXPECT_NE(out.find("1/1 faces lit.  Faces after splitting = 3\n"), std::string::npos) << out;
    const LightMap& own = MapOf(face_);
    // The split face keeps its grid size but has no record of its own and gives up its lixels;
    // only its pieces are stored.
    EXPECT_EQ(own.LightBin, -1);
    EXPECT_EQ(own.Bad, 0);
    EXPECT_EQ(own.SamplesU, 10);
    EXPECT_TRUE(own.Lixels.empty());
    EXPECT_EQ(Values(world_.Faces[face_].SubFaces), (std::vector<int>{2, 1}));
    // Face 2 (the right half) is stored first, its dimmer map after it.
    EXPECT_EQ(MapOf(2).LightBin, 0);
    EXPECT_EQ(Values(world_.Faces[2].DimmerBins), std::vector<int>{1});
    EXPECT_EQ(MapOf(1).LightBin, 2);
    EXPECT_EQ(Values(world_.Faces[1].DimmerBins), std::vector<int>{3});
    // 42 and 36 add up to 78, more than the 60 of the whole face, so the pieces do not simply
    // share out the old grid. Each is within the limit of 50.
    EXPECT_EQ(MapOf(1).NumSamples, 42);
    EXPECT_EQ(MapOf(2).NumSamples, 36);
    EXPECT_EQ(world_.NumDimmerMaps, 2);
    EXPECT_EQ(Records(), 4);
    EXPECT_EQ(world_.Faces[1].Lights.empty(), true);
}

TEST_F(PassTest, MeatModeStoresColourMapsOnly)
{
    AddLight(Vec3(64, 32, 100), -1);
    AddLight(Vec3(64, 32, 100), 0);
    world_.Settings.MeatMode = 1;
    world_.Settings.MaxLightSamplesFloor = 10; // never split in MEAT mode
    std::string out = Run();
    EXPECT_NE(out.find("Faces after splitting = 1\n"), std::string::npos);
    const LightMap& map = MapOf(face_);
    EXPECT_EQ(map.MeatBin, 0);
    EXPECT_EQ(map.LightBin, -1);
    // The dimmer light reaches the face, yet no dimmer map is kept: the single record is the
    // colour map, 12 bytes for each of 60 lixels.
    EXPECT_TRUE(world_.Faces[face_].Dimmers.empty());
    EXPECT_EQ(Records(), 1);
    EXPECT_EQ(ReadFile(dir_ + "/out.tb3").size(), 60u * 12);
    EXPECT_NE(out.find("0KB final"), std::string::npos);
}

TEST_F(PassTest, OversamplingReducesBeforeStoring)
{
    AddLight(Vec3(64, 32, 100), -1);
    world_.Settings.Oversampling = 2;
    std::string out = Run();
    // Twice the density each way gives 4 * 60 = 240 samples while lighting; the map kept and the
    // bytes written are back at 60.
    EXPECT_NE(out.find("\n240 max samples\n"), std::string::npos) << out;
    EXPECT_EQ(MapOf(face_).NumSamples, 60);
    EXPECT_EQ(ReadFile(dir_ + "/out.tb3").size(), 60u);
}

} // namespace
