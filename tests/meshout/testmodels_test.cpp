// Real scene files nobody here wrote, Debian's assimp-testmodels, through
// the meshout program: what the TN1 world must hold against what the
// importer itself reports for the same file, the BRV scene and its .raw
// textures, the invalid files, and an animation as triangle frames.
#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <tuple>

#include "scenefiles.h"

namespace {

struct ModelCase {
    const char* file;
    int omniLights, spotLights, cameras;
    const char* texture; // a face texture the file's materials give
    const char* warning; // part of a warning meshout must give, or ""
};

const ModelCase MODEL_CASES[] = {
    {"3DS/cube_with_diffuse_texture.3DS", 0, 0, 0, "01 - Default", ""},
    {"3DS/fels.3ds", 0, 0, 0, "Default", ""},
    {"3DS/TargetCameraAnim.3ds", 0, 0, 1, "%%%DEFAULT", ""},
    {"ASE/ThreeCubesGreen.ASE", 0, 0, 0, "02 - Default", ""},
    {"ASE/CameraRollAnim.ase", 0, 0, 1, "DefaultMaterial", ""},
    {"FBX/box.fbx", 0, 0, 0, "Material_50", ""},
    {"FBX/spider.fbx", 1, 0, 1, "HLeibTex", "bitmap"},
    {"FBX/cubes_with_names.fbx", 0, 0, 0, "Mat_Red", ""},
    {"glTF2/BoxTextured-glTF/BoxTextured.gltf", 0, 0, 0, "Texture", ""},
    {"glTF2/cameras/Cameras.gltf", 0, 0, 2, "Material #1", ""},
    {"OBJ/spider.obj", 0, 0, 0, "Skin", ""},
    {"OBJ/box.obj", 0, 0, 0, "Default", ""},
    {"Collada/duck.dae", 0, 0, 1, "blinn3", "directional light \"directionalLight1\""},
    {"Collada/teapot_instancenodes.DAE", 0, 0, 0, "ColorMaterial_1C1CB100", ""},
    {"Collada/sphere.dae", 0, 0, 0, "lambert1", ""},
};

void PrintTo(const ModelCase& c, std::ostream* out)
{
    *out << c.file;
}

// What the importer reports for a file: triangles of every node that
// holds meshes, and the distinct positions of each such node.
struct Reported {
    int triangles = 0;
    std::vector<int> positions; // per mesh node, in tree order
};

void Count(const aiScene* scene, const aiNode* node, Reported& out)
{
    std::set<std::tuple<float, float, float>> positions;
    int triangles = 0;
    for (unsigned i = 0; i < node->mNumMeshes; ++i) {
        const aiMesh* mesh = scene->mMeshes[node->mMeshes[i]];
        for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
            if (mesh->mFaces[f].mNumIndices != 3)
                continue;
            ++triangles;
            for (int k = 0; k < 3; ++k) {
                const aiVector3D& p = mesh->mVertices[mesh->mFaces[f].mIndices[k]];
                positions.insert({p.x, p.y, p.z});
            }
        }
    }
    if (triangles > 0) {
        out.triangles += triangles;
        out.positions.push_back(static_cast<int>(positions.size()));
    }
    for (unsigned i = 0; i < node->mNumChildren; ++i)
        Count(scene, node->mChildren[i], out);
}

Reported ImporterReport(const std::string& path)
{
    Assimp::Importer importer;
    importer.SetPropertyBool(AI_CONFIG_IMPORT_FBX_PRESERVE_PIVOTS, false);
    const aiScene* scene = importer.ReadFile(path, aiProcess_Triangulate | aiProcess_SortByPType);
    Reported reported;
    if (scene)
        Count(scene, scene->mRootNode, reported);
    return reported;
}

class TestModels : public ::testing::TestWithParam<ModelCase> {};

TEST_P(TestModels, TheWorldHoldsWhatTheImporterReports)
{
    SKIP_WITHOUT_TEST_MODELS();
    const ModelCase& c = GetParam();
    TempDir dir;
    ToolRun run = RunMeshout({TestModel(c.file), "out.tn1"}, dir.Root());
    ASSERT_EQ(run.status, 0) << run.output;
    if (*c.warning) {
        EXPECT_NE(run.output.find(c.warning), std::string::npos) << run.output;
    }
    Reported reported = ImporterReport(TestModel(c.file));
    std::vector<Tn1Entity> world = ReadTn1(dir.Path("out.tn1"));
    ASSERT_FALSE(world.empty());
    EXPECT_EQ(world[0].Value("classname"), "maxexport");
    int faces = 0, omni = 0, spot = 0, cameras = 0, vertexBase = 0;
    std::vector<int> positions;
    std::set<std::string> textures;
    for (size_t e = 1; e < world.size(); ++e) {
        const Tn1Entity& entity = world[e];
        std::string type = entity.Value("thingtype");
        omni += type == "OMNILIGHT";
        spot += type == "SPOTLIGHT";
        cameras += type == "CAMERA";
        if (entity.faces.empty())
            continue;
        faces += static_cast<int>(entity.faces.size());
        positions.push_back(static_cast<int>(entity.vertices.size()));
        int textureColumn = 7;
        EXPECT_EQ(entity.faceColumns[textureColumn], "texture");
        int vertexCount = static_cast<int>(entity.vertices.size());
        for (const std::vector<std::string>& row : entity.faces) {
            textures.insert(row[textureColumn]);
            for (int k = 1; k <= 3; ++k) {
                int v = std::stoi(row[k]);
                EXPECT_GE(v, vertexBase);
                EXPECT_LT(v, vertexBase + vertexCount);
            }
        }
        vertexBase += vertexCount;
    }
    EXPECT_EQ(faces, reported.triangles);
    EXPECT_EQ(positions, reported.positions);
    EXPECT_EQ(omni, c.omniLights);
    EXPECT_EQ(spot, c.spotLights);
    EXPECT_EQ(cameras, c.cameras);
    EXPECT_TRUE(textures.count(c.texture)) << "no face of texture " << c.texture;
}

INSTANTIATE_TEST_SUITE_P(Files, TestModels, ::testing::ValuesIn(MODEL_CASES));

// The BRV scene of a textured model refers to the .raw file made beside its
// bitmap, a chain of mip levels up to the bitmap's size; a bitmap embedded
// in the file is written next to the output first.
TEST(TestModelScenes, TexturedModelsGetRawTextures)
{
    SKIP_WITHOUT_TEST_MODELS();
    TempDir dir;
    std::filesystem::copy(TestModel("glTF2/BoxTextured-glTF"), dir.Path("box"));
    ToolRun run = RunMeshout({"-f", "brv", "box/BoxTextured.gltf", "box.brv"}, dir.Root());
    ASSERT_EQ(run.status, 0) << run.output;
    std::string brv = ReadFile(dir.Path("box.brv"));
    EXPECT_EQ(brv.rfind("{brvn 1\n", 0), 0u);
    EXPECT_NE(brv.find("{tex \"box/CesiumLogoFlat.raw\"}"), std::string::npos)
        << brv.substr(0, 400);
    std::vector<uint8_t> raw = ReadBytes(dir.Path("box/CesiumLogoFlat.raw"));
    ASSERT_GE(raw.size(), 16u);
    EXPECT_EQ(static_cast<uint32_t>(ReadInt32(raw, 0)), 0x1BC34912u);
    uint32_t levels = static_cast<uint32_t>(ReadInt32(raw, 12));
    // The bitmap is 256 x 256: levels 1 x 1 up to 256 x 256, RGB.
    EXPECT_EQ(levels, 9u);
    EXPECT_EQ(static_cast<uint32_t>(ReadInt32(raw, 8)), 0u);
    EXPECT_EQ(static_cast<uint32_t>(ReadInt32(raw, 16 + 12 * 8 + 4)), 8u);
    size_t pixels = 0;
    for (int k = 0; k < 9; ++k)
        pixels += size_t(1) << (2 * k);
    EXPECT_EQ(raw.size(), 16 + 12 * 9 + 3 * pixels);
    // Twelve triangles, each a block of five lines.
    EXPECT_GE(std::count(brv.begin(), brv.end(), '\n'), 12 * 5);

    run = RunMeshout(
        {"-f", "brv", TestModel("glTF2/BoxTextured-glTF-Binary/BoxTextured.glb"), "glb.brv"},
        dir.Root());
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(FileExists(dir.Path("glb_texture0.png")));
    EXPECT_TRUE(FileExists(dir.Path("glb_texture0.raw")));
    EXPECT_NE(ReadFile(dir.Path("glb.brv")).find("glb_texture0.raw"), std::string::npos);
}

// Every file of the invalid folder that the importer cannot read gives one
// line naming it and exit status 1, and leaves nothing behind; the one
// that reads with a fault (a material that does not exist) is exported
// with a warning.
TEST(TestModelScenes, InvalidFilesFailCleanly)
{
    SKIP_WITHOUT_TEST_MODELS();
    const std::string loadsWithFault = "malformed2.obj";
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(TestModel("invalid"))) {
        std::string path = entry.path().string();
        std::string name = entry.path().filename().string();
        TempDir dir;
        ToolRun run = RunMeshout({path, "out.tn1"}, dir.Root());
        ++files;
        if (name == loadsWithFault) {
            EXPECT_EQ(run.status, 0) << run.output;
            EXPECT_NE(run.output.find("warning: " + path), std::string::npos) << run.output;
            EXPECT_NE(run.output.find("DefaultDoesNotExist"), std::string::npos) << run.output;
            EXPECT_EQ(dir.Files(), std::vector<std::string>{"out.tn1"});
            continue;
        }
        EXPECT_EQ(run.status, 1) << name << ": " << run.output;
        std::vector<std::string> lines = Lines(run.output);
        ASSERT_EQ(lines.size(), 1u) << name << ": " << run.output;
        EXPECT_EQ(lines[0].rfind("meshout: " + path + ": ", 0), 0u) << lines[0];
        EXPECT_TRUE(dir.Files().empty()) << name;
    }
    EXPECT_GE(files, 10);
}

// An animated file gives one triangle file per frame at 30 frames per
// second over its animation: the cube turns, so the frames differ, while
// its pivot stays.
TEST(TestModelScenes, AnAnimationBecomesTriangleFrames)
{
    SKIP_WITHOUT_TEST_MODELS();
    TempDir dir;
    ToolRun run = RunMeshout(
        {"-f", "ttr", "-s", "1", TestModel("ASE/RotatingCube.ASE"), "cube.ttr"}, dir.Root());
    ASSERT_EQ(run.status, 0) << run.output;
    // Six seconds: frames 0 to 180.
    std::vector<std::string> files = dir.Files();
    ASSERT_EQ(files.size(), 181u);
    EXPECT_EQ(files.front(), "cube000.ttr");
    EXPECT_EQ(files.back(), "cube180.ttr");
    std::vector<std::string> first = Lines(ReadFile(dir.Path("cube000.ttr")));
    std::vector<std::string> quarter = Lines(ReadFile(dir.Path("cube045.ttr")));
    ASSERT_EQ(first.size(), 2u + 4u + 8u + 12u);
    ASSERT_EQ(quarter.size(), first.size());
    EXPECT_EQ(first[3], "vertices 8");
    EXPECT_EQ(first[5], quarter[5]);         // the origin line
    EXPECT_NE(first[6], quarter[6]);         // a vertex
    EXPECT_EQ(first.back(), quarter.back()); // the faces
}

} // namespace
