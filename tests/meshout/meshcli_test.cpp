// The meshout program on scene files written here: its options, the
// scene-file host's rules for lights, user properties, hidden nodes, axes
// and units, and its answers to bad input.
#include <gtest/gtest.h>

#include "scenefiles.h"

namespace {

const Tn1Entity* Named(const std::vector<Tn1Entity>& world, const std::string& name, int nth = 0)
{
    for (const Tn1Entity& e : world)
        if (e.Value("name") == name && nth-- == 0)
            return &e;
    return nullptr;
}

struct UsageCase {
    const char* args;
    int status;
    const char* firstLine; // start of the first line printed
};

const UsageCase USAGE_CASES[] = {
    {"-h", 0, "Usage: meshout [-f tn1|ttr|brv] [-s scale] [-u y|z] scene out"},
    {"--help", 0, "Usage: meshout"},
    {"--version", 0, "meshout "},
    {"", 1, "meshout: needs a scene file and an output file"},
    {"-f obj a.gltf b", 1, "meshout: -f needs tn1, ttr or brv, not \"obj\""},
    {"-s 0 a.gltf b", 1, "meshout: -s needs a positive number, not \"0\""},
    {"-s nan a.gltf b", 1, "meshout: -s needs a positive number"},
    {"-u x a.gltf b", 1, "meshout: -u needs y or z, not \"x\""},
    {"-q a.gltf b", 1, "meshout: unknown option \"-q\""},
    {"missing.gltf out.tn1", 1, "meshout: missing.gltf: cannot be read"},
};

TEST(MeshoutCli, OptionsAndUsage)
{
    for (const UsageCase& c : USAGE_CASES) {
        TempDir dir;
        ToolRun run = RunMeshout(Words(c.args), dir.Root());
        EXPECT_EQ(run.status, c.status) << c.args << ": " << run.output;
        std::vector<std::string> lines = Lines(run.output);
        ASSERT_FALSE(lines.empty()) << c.args;
        EXPECT_EQ(lines[0].rfind(c.firstLine, 0), 0u) << c.args << ": " << lines[0];
        EXPECT_TRUE(dir.Files().empty()) << c.args;
    }
}

// glTF is Y-up in metres; by default a metre is 64 units and +Y turns to
// +Z, so the triangle standing up from the origin stands up in the world.
TEST(MeshoutCli, ScaleAndUpAxis)
{
    struct AxisCase {
        const char* options;
        const char* top; // the vertex that is (0, 1, 0) in the file
    } cases[] = {{"", "64"}, {"-s 2", "2"}, {"-u z -s 1", "0"}};
    for (const AxisCase& c : cases) {
        TempDir dir;
        WriteFile(dir.Path("tri.gltf"), GltfScene());
        std::vector<std::string> args = Words(c.options);
        args.insert(args.end(), {"tri.gltf", "tri.tn1"});
        ToolRun run = RunMeshout(args, dir.Root());
        ASSERT_EQ(run.status, 0) << run.output;
        std::vector<Tn1Entity> world = ReadTn1(dir.Path("tri.tn1"));
        ASSERT_EQ(world.size(), 2u);
        ASSERT_EQ(world[1].vertices.size(), 3u);
        EXPECT_EQ(world[1].vertices[2][3], c.top) << c.options; // its z
    }
}

// Lights: a point light is an omni, a spot keeps its cone (glTF gives half
// angles), a directional light is skipped with a warning; names come from
// a "name" property or lose a copy suffix, so the copies of a dimmer meet.
TEST(MeshoutCli, LightsAndTheirNames)
{
    TempDir dir;
    std::string lights = "{\"type\":\"point\",\"color\":[1,0.5,0.25],\"intensity\":2,\"range\":10},"
                         "{\"type\":\"spot\",\"spot\":{\"innerConeAngle\":0.25,"
                         "\"outerConeAngle\":0.5}},"
                         "{\"type\":\"directional\"}";
    std::string nodes =
        "{\"name\":\"DIM_HALL\",\"translation\":[1,2,3],"
        "\"extensions\":{\"KHR_lights_punctual\":{\"light\":0}}},"
        "{\"name\":\"DIM_HALL.001\",\"extensions\":{\"KHR_lights_punctual\":{\"light\":0}}},"
        "{\"name\":\"Lamp.7\",\"extras\":{\"name\":\"KITCHEN\",\"attenuation\":\"1 5\"},"
        "\"extensions\":{\"KHR_lights_punctual\":{\"light\":0}}},"
        "{\"name\":\"Spot\",\"extensions\":{\"KHR_lights_punctual\":{\"light\":1}}},"
        "{\"name\":\"Sun\",\"extensions\":{\"KHR_lights_punctual\":{\"light\":2}}}";
    WriteFile(dir.Path("lights.gltf"), GltfScene(nodes, lights));
    ToolRun run = RunMeshout({"lights.gltf", "lights.tn1"}, dir.Root());
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("meshout: warning: lights.gltf: directional light \"Sun\" has no "
                              "equivalent in the toolchain; skipped"),
              std::string::npos)
        << run.output;
    std::vector<Tn1Entity> world = ReadTn1(dir.Path("lights.tn1"));
    EXPECT_EQ(world[0].Value("numpoly"), "5"); // the floor and four lights
    const Tn1Entity* first = Named(world, "DIM_HALL");
    const Tn1Entity* copy = Named(world, "DIM_HALL", 1);
    const Tn1Entity* kitchen = Named(world, "KITCHEN");
    const Tn1Entity* spot = Named(world, "SPOT");
    ASSERT_TRUE(first && copy && kitchen && spot) << ReadFile(dir.Path("lights.tn1"));
    EXPECT_EQ(first->Value("thingtype"), "OMNILIGHT");
    EXPECT_EQ(first->Value("color"), "1 0.5 0.25");
    EXPECT_EQ(first->Value("intensity"), "2");
    EXPECT_EQ(first->Value("attenuation"), "0 640");
    EXPECT_EQ(first->Value("origin"), "64 -192 128");
    EXPECT_EQ(kitchen->Value("attenuation"), "64 320");
    EXPECT_EQ(kitchen->Value("name"), "KITCHEN");
    EXPECT_EQ(spot->Value("thingtype"), "SPOTLIGHT");
    EXPECT_EQ(spot->Value("hotspot"), "28.6479");
    EXPECT_EQ(spot->Value("falloff"), "57.2958");
    EXPECT_EQ(spot->Value("direction"), "0 1 0"); // glTF's -Z
    EXPECT_EQ(spot->Value("aspect"), "");
    EXPECT_EQ(Named(world, "SUN"), nullptr);
}

// Node metadata (glTF extras) is the node's user-property text: its pairs
// reach the entity, a class name other than world makes it a thing, and a
// node marked hidden is not exported.
TEST(MeshoutCli, ExtrasAreUserProperties)
{
    TempDir dir;
    std::string nodes = "{\"name\":\"Start\",\"extras\":{\"classname\":\"actor\",\"angle\":90}},"
                        "{\"name\":\"Ghost\",\"mesh\":0,\"extras\":{\"hidden\":true}}";
    WriteFile(dir.Path("props.gltf"),
              GltfScene(nodes, "", "{\"classname\":\"door\",\"speed\":\"64\",\"ambient\":0.25}"));
    ToolRun run = RunMeshout({"props.gltf", "props.tn1"}, dir.Root());
    ASSERT_EQ(run.status, 0) << run.output;
    std::vector<Tn1Entity> world = ReadTn1(dir.Path("props.tn1"));
    ASSERT_EQ(world.size(), 3u) << "the hidden node is left out";
    const Tn1Entity* floor = Named(world, "FLOOR");
    const Tn1Entity* start = Named(world, "START");
    ASSERT_TRUE(floor && start);
    EXPECT_TRUE(floor->faces.empty()); // a door is a thing
    EXPECT_EQ(floor->Value("classname"), "door");
    EXPECT_EQ(floor->Value("speed"), "64");
    EXPECT_EQ(floor->Value("ambient"), "");
    EXPECT_EQ(start->Value("thingtype"), "DUMMY");
    EXPECT_EQ(start->Value("angle"), "90");
}

// Several materials on one node make a multi/sub-object material: one
// entity whose faces carry both textures, and in the BRV scene one
// sub-material block each in the two-blank form.
TEST(MeshoutCli, MaterialsOfOneNode)
{
    TempDir dir;
    WriteFile(dir.Path("two.mtl"), "newmtl stone\nKa 0.5 0.5 0.5\nnewmtl wood.tga\nKa 0 0 0\n"
                                   "map_Kd missing.png\n");
    WriteFile(dir.Path("two.obj"), "mtllib two.mtl\no Block\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
                                   "usemtl stone\nf 1 2 3\nusemtl wood.tga\nf 1 3 4\n");
    ToolRun run = RunMeshout({"two.obj", "two.tn1"}, dir.Root());
    ASSERT_EQ(run.status, 0) << run.output;
    // A missing bitmap is a warning, not a stop.
    EXPECT_NE(run.output.find("warning: two.obj: material \"wood.tga\": bitmap \"missing.png\" not "
                              "found"),
              std::string::npos)
        << run.output;
    std::vector<Tn1Entity> world = ReadTn1(dir.Path("two.tn1"));
    ASSERT_EQ(world.size(), 2u);
    ASSERT_EQ(world[1].faces.size(), 2u);
    EXPECT_EQ(world[1].faces[0][7], "stone");
    EXPECT_EQ(world[1].faces[0][9], "0.5");
    EXPECT_EQ(world[1].faces[1][7], "wood");
    EXPECT_EQ(world[1].vertices.size(), 4u);
    run = RunMeshout({"-f", "brv", "two.obj", "two.brv"}, dir.Root());
    ASSERT_EQ(run.status, 0) << run.output;
    std::string brv = ReadFile(dir.Path("two.brv"));
    size_t first = brv.find("{minfo  0 1 0.5 0.5 0.5}");
    EXPECT_NE(first, std::string::npos) << brv;
    EXPECT_NE(brv.find("{minfo  0 1 0 0 0}", first), std::string::npos) << brv;
    EXPECT_EQ(brv.find("{tex"), std::string::npos);
}

// A bitmap that cannot be loaded is a warning naming it; the material is
// exported without its texture.
TEST(MeshoutCli, AnUnreadableBitmapIsAWarning)
{
    TempDir dir;
    WriteFile(dir.Path("bad.png"), "not an image");
    WriteFile(dir.Path("tex.mtl"), "newmtl paint\nmap_Kd bad.png\n");
    WriteFile(dir.Path("tex.obj"), "mtllib tex.mtl\no Wall\nv 0 0 0\nv 1 0 0\nv 1 1 0\n"
                                   "vt 0 0\nvt 1 0\nvt 1 1\nusemtl paint\nf 1/1 2/2 3/3\n");
    ToolRun run = RunMeshout({"-f", "brv", "tex.obj", "tex.brv"}, dir.Root());
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("meshout: warning: ./bad.png: the bitmap cannot be loaded\n"),
              std::string::npos)
        << run.output;
    EXPECT_NE(
        run.output.find("meshout: warning: TRI EXPORT: Could not load file\n"), std::string::npos)
        << run.output;
    EXPECT_EQ(ReadFile(dir.Path("tex.brv")).find("{tex"), std::string::npos);
}

struct BadInputCase {
    const char* name;
    std::string scene; // written to the file `name`; "" for a test model
    const char* model; // a test model to use instead
    const char* out;
    const char* message; // what the one line says after "meshout: "
};

TEST(MeshoutCli, BadInputGivesOneLine)
{
    std::string onlyLight =
        "{\"asset\":{\"version\":\"2.0\"},\"extensionsUsed\":[\"KHR_lights_punctual\"],"
        "\"extensions\":{\"KHR_lights_punctual\":{\"lights\":[{\"type\":\"point\"}]}},"
        "\"scene\":0,\"scenes\":[{\"nodes\":[0]}],\"nodes\":[{\"name\":\"L\","
        "\"extensions\":{\"KHR_lights_punctual\":{\"light\":0}}}]}";
    const BadInputCase cases[] = {
        {"light.gltf", onlyLight, "", "out.tn1", "light.gltf: the scene has no meshes"},
        {"junk.gltf", "{\"asset\":", "", "out.tn1", "junk.gltf: cannot be read"},
        {"tri.gltf", GltfScene(), "", "no/such/folder/out.tn1",
         "no/such/folder/out.tn1: cannot be written"},
        {"tri.gltf", GltfScene(), "", ".", ".: names a folder, not a file"},
        {"", "", "glTF2/BoxWithInfinites-glTF-Binary/BoxWithInfinites.glb", "out.tn1",
         "node \"nodes_1\": a mesh position is not a finite number"},
    };
    for (const BadInputCase& c : cases) {
        if (*c.model && !TestModelsInstalled())
            continue;
        TempDir dir;
        std::string input = *c.model ? TestModel(c.model) : std::string(c.name);
        if (!*c.model)
            WriteFile(dir.Path(c.name), c.scene);
        ToolRun run = RunMeshout({input, c.out}, dir.Root());
        EXPECT_EQ(run.status, 1) << input << ": " << run.output;
        std::vector<std::string> lines = Lines(run.output);
        ASSERT_EQ(lines.size(), 1u) << run.output;
        EXPECT_EQ(lines[0].rfind("meshout: ", 0), 0u) << lines[0];
        EXPECT_NE(lines[0].find(c.message), std::string::npos) << lines[0];
        std::vector<std::string> left = dir.Files();
        EXPECT_EQ(left.size(), *c.model ? 0u : 1u) << "only the scene stays: " << run.output;
    }
}

} // namespace
