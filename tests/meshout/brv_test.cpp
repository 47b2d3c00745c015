// Scene text export: whole files for small scenes, materials and textures,
// triangle and corner data, lights, user text, progress, cancel and
// failures.
#include <gtest/gtest.h>
#include <stb/stb_image_write.h>

#include <sstream>

#include "brv.h"
#include "meshtest.h"

namespace {

// Vertex triples of the 12 faces of BoxMesh, their side normals and groups.
const int BOX_FACES[12][3] = {{0, 2, 3}, {0, 3, 1}, {4, 5, 7}, {4, 7, 6}, {0, 1, 5}, {0, 5, 4},
                              {1, 3, 7}, {1, 7, 5}, {3, 2, 6}, {3, 6, 7}, {2, 0, 4}, {2, 4, 6}};
// Indexed by face number / 2, because BOX_FACES lists the two triangles of a side next to each
// other. The strings are the exported number text, so they can be pasted into the expected lines
// as they are.
const char* const SIDE_NORMALS[6] = {"0 0 -1", "0 0 1", "0 -1 0", "1 0 0", "0 1 0", "-1 0 0"};

// Position of BoxMesh vertex v of the box from 0 to size.
std::string BoxCorner(int v, int sx, int sy, int sz)
{
    // Bit 0 of v picks x, bit 1 picks y and bit 2 picks z. Vertex 5 is binary 101, which gives
    // (sx, 0, sz).
    return std::to_string(v & 1 ? sx : 0) + " " + std::to_string(v & 2 ? sy : 0) + " " +
           std::to_string(v & 4 ? sz : 0);
}

// The triangle blocks of a box from 0 to (sx, sy, sz) at indent d with
// material numbers given per side ("0 " for a node without material).
std::vector<std::string> BoxTriangles(int d, int sx, int sy, int sz,
                                      const std::vector<int>& sideMaterial)
{
    std::vector<std::string> lines;
    std::string in2(d, ' '), in3(d + 1, ' ');
    for (int f = 0; f < 12; ++f) {
        int side = f / 2;
        std::string normal = SIDE_NORMALS[side];
        // An empty list means the node has no material, and its triangles then carry number 0.
        // Otherwise the list needs six entries, one per side.
        std::string m = sideMaterial.empty() ? "0" : std::to_string(sideMaterial[side]);
        lines.push_back(in2 + "{tri");
        // The last number is the side's smoothing group as a bit: side 0 gives 1 and side 3 gives
        // 8.
        lines.push_back(in3 + "{tinfo " + normal + " " + m + " " + std::to_string(1 << side) + "}");
        // The export writes corner 1 first, then 0, then 2, which reverses the winding of the
        // face. Face 0 with vertices 0, 2, 3 therefore appears as 2, 0, 3.
        for (int corner : {1, 0, 2})
            lines.push_back(in3 + "{v " + BoxCorner(BOX_FACES[f][corner], sx, sy, sz) + " 0 0 0 " +
                            normal + "}");
        // A triangle block is six lines long: the opening, the tinfo line, three corners and the
        // closing brace. The fixed line indices in the tests below step by that number.
        lines.push_back(in2 + "}");
    }
    return lines;
}

// Joins the parts in the given order, so a test can put literal lines around the generated
// triangle blocks of a box.
std::vector<std::string> Concat(std::initializer_list<std::vector<std::string>> parts)
{
    std::vector<std::string> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Drops the '\n' of each line but keeps a '\r' in front of it, which the user text test relies on.
// A newline at the very end of the text adds no empty last line.
std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::stringstream in(text);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

// Members are built in the order of declaration, so dir has to stand before path and scene before
// host, which are initialised from them.
class BrvExport : public ::testing::Test {
protected:
    std::string Export()
    {
        // A non-fatal check, as this method returns a value and gtest's ASSERT macros need a void
        // function. After a failed export the text is still read and compared, which shows how far
        // the writer got.
        EXPECT_EQ(RunExporter(SCENE_TEXT_EXPORTER, path, host), HOST_EXPORT_SUCCEEDED);
        return ReadFile(path);
    }
    TempDir dir;
    std::string path = dir.Path("scene.brv");
    MemScene scene;
    MemHost host{scene};
};

TEST_F(BrvExport, EmptyScene)
{
    EXPECT_EQ(Export(), "{brvn 1\n}\n");
    EXPECT_EQ(host.ProgressTitles(), std::vector<std::string>{"Exporting BRV file"});
    // With no nodes and no faces there is still one progress update, with the value 0, and the
    // progress display is closed once.
    EXPECT_EQ(host.ProgressUpdates(), std::vector<int>{0});
    EXPECT_EQ(host.ProgressEnds(), 1);
}

TEST_F(BrvExport, BoxWithoutMaterial)
{
    // The box starts at the origin and its node is not moved, so the corner numbers in the file
    // equal the box size. No "{mtls" block may appear for a node without material.
    scene.AddBox("Box01", Point3(0, 0, 0), Point3(1, 2, 3));
    std::vector<std::string> expected = Concat({
        {"{brvn 1", " {child", "  {keys", "   {name \"Box01\"}", "  }", "  {mesh"},
        BoxTriangles(3, 1, 2, 3, {}),
        {"  }", " }", "}"},
    });
    EXPECT_EQ(Export(), LfLines(expected));
}

TEST_F(BrvExport, HiddenGroupHidesItsSubtree)
{
    // The child "Inside" is not hidden itself, yet it must vanish with its parent. The node
    // collector behaves differently: there a visible child of a hidden parent is kept.
    MemNode* group = scene.AddHelper("Group", DUMMY_HELPER_CLASS);
    group->hidden = true;
    scene.AddBox("Inside", Point3(0, 0, 0), Point3(1, 1, 1), group);
    // A point helper has no geometry to write but still gets a block with its name, and its child
    // is nested one indent deeper inside that block.
    MemNode* visible = scene.AddHelper("Visible", POINT_HELPER_CLASS);
    scene.AddHelper("Child", POINT_HELPER_CLASS, visible);
    EXPECT_EQ(Export(),
              LfLines({"{brvn 1", " {child", "  {keys", "   {name \"Visible\"}", "  }", "  {child",
                       "   {keys", "    {name \"Child\"}", "   }", "  }", " }", "}"}));
}

TEST_F(BrvExport, UserTextLinesAreIndented)
{
    MemNode* node = scene.AddHelper("Marker", POINT_HELPER_CLASS);
    // The two spaces before b are dropped and replaced by the indent of the keys block, so both
    // lines end up at three spaces.
    node->userText = "a\n  b";
    MemNode* other = scene.AddHelper("Other", POINT_HELPER_CLASS);
    // Leading tabs and a '\r' at the line end are kept as they are, unlike leading spaces. The
    // final newline adds no further line.
    other->userText = "\"k\" = \"v\"\r\n\tx\n";
    std::vector<std::string> lines = SplitLines(Export());
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.begin() + 7),
              (std::vector<std::string>{
                  " {child", "  {keys", "   {name \"Marker\"}", "   a", "   b", "  }"}));
    EXPECT_EQ(lines[11], "   \"k\" = \"v\"\r");
    EXPECT_EQ(lines[12], "   \tx");
    EXPECT_EQ(lines[13], "  }");
}

TEST(BrvText, WriteIndentedText)
{
    // Text of nothing but spaces writes nothing at all, while an empty line between two others is
    // kept as a bare indent. Leading spaces of a line go, trailing ones stay.
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"   ", ""},
        {"a", "  a\n"},
        {"a\n  b", "  a\n  b\n"},
        {"a\n\nb\n", "  a\n  \n  b\n"},
        {"  x y \n", "  x y \n"},
    };
    for (const auto& c : cases) {
        std::ostringstream out;
        WriteIndentedText(out, 2, c.first);
        EXPECT_EQ(out.str(), c.second) << c.first;
    }
    EXPECT_EQ(Indent(0), "");
    EXPECT_EQ(Indent(3), "   ");
}

TEST_F(BrvExport, PlainStandardMaterialWithTexture)
{
    // The picture has to exist on disk: when the bitmap file is missing, the export leaves out the
    // "{tex" line, as later tests show.
    std::string bitmap = dir.Path("stone.png");
    const unsigned char pixels[4 * 3] = {0};
    ASSERT_NE(stbi_write_png(bitmap.c_str(), 2, 2, 3, pixels, 6), 0);
    MemStdMat* stone = scene.AddStdMat("stone");
    // These three settings fill the minfo line in this order: two-sided as 1, opacity 0.5, then
    // the ambient colour 0.25 0.5 1. The values are exact in binary, so they print without
    // rounding digits.
    stone->twoSided = TRUE;
    stone->opacity = 0.5f;
    stone->ambient = Color{0.25f, 0.5f, 1.0f};
    stone->diffuseMap = scene.AddBitmapTex("map", bitmap.c_str());
    scene.AddBox("Box01", Point3(0, 0, 0), Point3(1, 2, 3))->mtl = stone;
    // A single material still gets a "{submat" block inside "{mtls", and all six sides refer to it
    // as number 0. The tex line names the .raw file, not the .png the material points to.
    std::vector<std::string> expected = Concat({
        {"{brvn 1", " {child", "  {keys", "   {name \"Box01\"}", "  }", "  {mesh", "   {mtls",
         "    {submat", "     {minfo 1 0.5 0.25 0.5 1}",
         "     {tex \"" + dir.Path("stone.raw") + "\"}", "    }", "   }"},
        BoxTriangles(3, 1, 2, 3, {0, 0, 0, 0, 0, 0}),
        {"  }", " }", "}"},
    });
    EXPECT_EQ(Export(), LfLines(expected));
    // Exporting the scene also converts the picture: the .raw file named in the text is created
    // beside the source image.
    EXPECT_TRUE(FileExists(dir.Path("stone.raw")));
}

TEST_F(BrvExport, BitmapTextureInAMaterialSlot)
{
    std::string bitmap = dir.Path("moss.png");
    const unsigned char pixels[4 * 3] = {0};
    ASSERT_NE(stbi_write_png(bitmap.c_str(), 2, 2, 3, pixels, 6), 0);
    // This material is itself a bitmap with no standard material around it. It supplies just an
    // ambient colour here, so minfo starts with 0 for two-sided and 1 for opacity.
    MemBitmapMtl* plain = scene.AddBitmapMtl("moss", bitmap.c_str());
    plain->ambient = Color{0.5f, 0.25f, 0.125f};
    scene.AddBox("Plain", Point3(0, 0, 0), Point3(1, 2, 3))->mtl = plain;
    // The file gone.png is never created. Its sub-material must still be written, without a tex
    // line, so that the numbers of the ones after it do not shift.
    MemBitmapMtl* missing = scene.AddBitmapMtl("gone", dir.Path("gone.png").c_str());
    scene.AddBox("Multi", Point3(0, 0, 0), Point3(1, 2, 3))->mtl =
        scene.AddMultiMtl("multi", {missing, plain});
    std::string tex = "{tex \"" + dir.Path("moss.raw") + "\"}";
    // Sub-materials of a multi material have two spaces after "minfo", a plain material has one.
    // The comparison is by exact text, so this difference is part of the expected format.
    std::vector<std::string> expected = Concat({
        {"{brvn 1", " {child", "  {keys", "   {name \"Plain\"}", "  }", "  {mesh", "   {mtls",
         "    {submat", "     {minfo 0 1 0.5 0.25 0.125}", "     " + tex, "    }", "   }"},
        BoxTriangles(3, 1, 2, 3, {0, 0, 0, 0, 0, 0}),
        {"  }", " }", " {child", "  {keys", "   {name \"Multi\"}", "  }", "  {mesh", "   {mtls",
         "    {submat", "     {minfo  0 1 0 0 0}", "    }", "    {submat",
         "     {minfo  0 1 0.5 0.25 0.125}", "     " + tex, "    }", "   }"},
        BoxTriangles(3, 1, 2, 3, {0, 1, 0, 1, 0, 1}),
        {"  }", " }", "}"},
    });
    EXPECT_EQ(Export(), LfLines(expected));
    EXPECT_TRUE(FileExists(dir.Path("moss.raw")));
    // A missing texture file is passed over without a message box.
    EXPECT_TRUE(host.Messages().empty());
}

TEST_F(BrvExport, MultiMaterialOfThree)
{
    // The three sub-materials each lose their texture for another reason: a texture map that is
    // not a bitmap, a bitmap whose file is missing, and a material class that has no map here.
    MemStdMat* a = scene.AddStdMat("a");
    a->diffuseMap = scene.AddTexmap("checker", Class_ID(0x7001, 0));
    MemStdMat* b = scene.AddStdMat("b");
    b->diffuseMap = scene.AddBitmapTex("gone", dir.Path("gone.png").c_str());
    MemMtl* c = scene.AddOtherMtl("c", Class_ID(0x7002, 0));
    c->ambient = Color{0.1f, 0.2f, 0.3f};
    scene.AddBox("Box01", Point3(0, 0, 0), Point3(1, 2, 3))->mtl =
        scene.AddMultiMtl("multi", {a, b, c});
    // The side number modulo the number of sub-materials gives the triangle's material, so sides 0
    // to 5 use 0 1 2 0 1 2. Side 4, for example, gives 4 % 3 = 1.
    std::vector<std::string> expected = Concat({
        {"{brvn 1", " {child", "  {keys", "   {name \"Box01\"}", "  }", "  {mesh", "   {mtls",
         "    {submat", "     {minfo  0 1 0 0 0}", "    }", "    {submat",
         "     {minfo  0 1 0 0 0}", "    }", "    {submat", "     {minfo  0 1 0.1 0.2 0.3}",
         "    }", "   }"},
        BoxTriangles(3, 1, 2, 3, {0, 1, 2, 0, 1, 2}),
        {"  }", " }", "}"},
    });
    EXPECT_EQ(Export(), LfLines(expected));
    EXPECT_TRUE(host.Messages().empty());
}

TEST_F(BrvExport, EmptySubMaterialSlotsAndEmptyMulti)
{
    // The empty slot is written with the same default values as a plain standard material. Leaving
    // it out would make number 1 in the triangles point at the wrong block.
    MemMtl* holes = scene.AddMultiMtl("holes", {nullptr, scene.AddStdMat("s")});
    MemNode* a = scene.AddBox("A", Point3(0, 0, 0), Point3(1, 1, 1));
    a->mtl = holes;
    MemNode* b = scene.AddBox("B", Point3(0, 0, 0), Point3(1, 1, 1));
    // A multi material with no entries must not lead to a division by zero when the triangles get
    // their numbers; they fall back to 0.
    b->mtl = scene.AddMultiMtl("none", {});
    std::vector<std::string> lines = SplitLines(Export());
    EXPECT_EQ(
        std::vector<std::string>(lines.begin() + 6, lines.begin() + 13),
        (std::vector<std::string>{"   {mtls", "    {submat", "     {minfo  0 1 0 0 0}", "    }",
                                  "    {submat", "     {minfo  0 1 0 0 0}", "    }"}));
    // Sub-material numbers run 0 1 0 1 ... over the box's six sides.
    EXPECT_EQ(lines[15], "    {tinfo 0 0 -1 0 1}");
    EXPECT_EQ(lines[21], "    {tinfo 0 0 -1 0 1}");
    EXPECT_EQ(lines[27], "    {tinfo 0 0 1 1 2}");
    // The second box's materials block is empty and every m is 0.
    size_t second = std::find(lines.begin(), lines.end(), "   {name \"B\"}") - lines.begin();
    // Counted from the name line: +1 closes the keys, +2 opens the mesh, +3 and +4 are the empty
    // materials block, and +5 starts the first triangle.
    EXPECT_EQ(lines[second + 3], "   {mtls");
    EXPECT_EQ(lines[second + 4], "   }");
    EXPECT_EQ(lines[second + 6], "    {tinfo 0 0 -1 0 1}");
    EXPECT_EQ(lines[second + 18], "    {tinfo 0 0 1 0 2}");
}

TEST_F(BrvExport, DegenerateFaceIsSkippedButCounted)
{
    Mesh mesh;
    mesh.resizeVerts(3);
    mesh.verts = {Point3(0, 0, 0), Point3(1, 0, 0), Point3(0, 1, 0)};
    // The first 100 faces use vertex 0 three times and have no area. The last one is a real
    // triangle, whose v[0] keeps the value 0 from resizeFaces.
    mesh.resizeFaces(101);
    for (int f = 0; f < 100; ++f)
        mesh.faces[f].v[0] = mesh.faces[f].v[1] = mesh.faces[f].v[2] = 0;
    mesh.faces[100].v[1] = 1;
    mesh.faces[100].v[2] = 2;
    scene.AddMesh("Fan", mesh);
    std::vector<std::string> lines = SplitLines(Export());
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "   {tri"), 1);
    EXPECT_EQ(lines[7], "    {tinfo 0 0 1 0 0}");
    EXPECT_EQ(lines[8], "    {v 1 0 0 0 0 0 0 0 1}");
    // 101 faces visited: 2 percent after the node, and after the root.
    EXPECT_EQ(host.ProgressUpdates(), (std::vector<int>{2, 2}));
}

TEST_F(BrvExport, ProgressIsCappedAtOneHundred)
{
    Mesh mesh;
    mesh.resizeVerts(1);
    // All corners refer to the single vertex, so no triangle can be written, but the faces still
    // count. Scaled up from 101 faces giving 2, 6000 would come to about 118, which must be cut to
    // 100.
    mesh.resizeFaces(6000);
    scene.AddMesh("Dust", mesh);
    Export();
    EXPECT_EQ(host.ProgressUpdates(), (std::vector<int>{100, 100}));
}

TEST_F(BrvExport, TextureVerticesFollowTheCornerOrder)
{
    Mesh mesh = BoxMesh(Point3(0, 0, 0), Point3(1, 1, 1), true);
    // The three components grow at different rates, so a swapped axis or corner changes the text.
    // Multiples of 0.125 are exact and print in short form.
    for (int t = 0; t < mesh.numTVerts; ++t)
        mesh.tVerts[t] = Point3(t * 0.125f, t * 0.25f, static_cast<float>(t));
    scene.AddMesh("Textured", mesh);
    std::vector<std::string> lines = SplitLines(Export());
    // Face 0 has vertices 0, 2, 3 and texture vertices 0, 1, 2.
    EXPECT_EQ(lines[7], "    {tinfo 0 0 -1 0 1}");
    // The first corner written is corner 1: vertex 2 at (0, 1, 0) with texture vertex 1, which is
    // (0.125, 0.25, 1). Position and texture must be reordered together.
    EXPECT_EQ(lines[8], "    {v 0 1 0 0.125 0.25 1 0 0 -1}");
    EXPECT_EQ(lines[9], "    {v 0 0 0 0 0 0 0 0 -1}");
    EXPECT_EQ(lines[10], "    {v 1 1 0 0.25 0.5 2 0 0 -1}");
}

TEST_F(BrvExport, NormalsGoToWorldSpace)
{
    MemNode* node = scene.AddBox("Turned", Point3(0, 0, 0), Point3(1, 1, 1));
    // A quarter turn about z, then a stretch along x and a move.
    Matrix3 turn;
    // Points are row vectors, so each row is the image of an axis: x goes to +y, and y goes to -x.
    turn.SetRow(0, Point3(0, 1, 0));
    turn.SetRow(1, Point3(-1, 0, 0));
    node->nodeTM = turn * ScaleMatrix(Point3(4, 1, 1)) * TransMatrix(Point3(0, 0, 10));
    std::vector<std::string> lines = SplitLines(Export());
    // The bottom stays down, the right side (+x) now faces +y.
    EXPECT_EQ(lines[7], "    {tinfo 0 0 -1 0 1}");
    // Vertex 2 at (0, 1, 0) turns to (-1, 0, 0), stretches to (-4, 0, 0) and moves to (-4, 0, 10).
    // The move must not touch the normal.
    EXPECT_EQ(lines[8], "    {v -4 0 10 0 0 0 0 0 -1}");
    EXPECT_EQ(lines[43], "    {tinfo 0 1 0 0 8}");
    EXPECT_EQ(lines[44], "    {v -4 1 10 0 0 0 0 1 0}");
}

TEST_F(BrvExport, CornerNormalsFollowSmoothingGroups)
{
    Mesh mesh = BoxMesh(Point3(0, 0, 0), Point3(1, 1, 1));
    for (Face& face : mesh.faces)
        face.smoothingGroup = 1;
    // Faces 2 and 3 are the top. Giving them a group of their own makes the top's four vertices
    // carry two normals each, while the bottom ones keep one.
    mesh.faces[2].smoothingGroup = mesh.faces[3].smoothingGroup = 2;
    scene.AddMesh("Soft", mesh);
    std::vector<std::string> lines = SplitLines(Export());
    // Front face (0, 5, 4): corners 5, 0, 4. Vertex 0 has one normal and
    // keeps the face's; vertices 4 and 5 meet the top's group too, and take
    // the mean of their group-1 faces.
    EXPECT_EQ(lines[37], "    {tinfo 0 -1 0 0 1}");
    // Vertex 5 has two front faces and one right face in group 1. Their sum is (1, -2, 0), and
    // divided by the square root of 5 it gives 0.447214 and -0.894427.
    EXPECT_EQ(lines[38], "    {v 1 0 1 0 0 0 0.447214 -0.894427 0}");
    EXPECT_EQ(lines[39], "    {v 0 0 0 0 0 0 0 -1 0}");
    // Vertex 4 has one front face and two left faces in group 1, so the sum is (-2, -1, 0). The
    // diagonal of each side decides how often its normal counts.
    EXPECT_EQ(lines[40], "    {v 0 0 1 0 0 0 -0.894427 -0.447214 0}");
}

// The normal values of a "{v" or "{tinfo" line: its last three numbers.
std::string LastThree(const std::string& line)
{
    std::vector<std::string> words;
    // The closing brace is cut off first, or it would stick to the last number. In a "{v" line the
    // normal comes after position and texture values, so it is the last three words.
    std::stringstream in(line.substr(0, line.size() - 1));
    std::string w;
    while (in >> w)
        words.push_back(w);
    return words[words.size() - 3] + " " + words[words.size() - 2] + " " + words[words.size() - 1];
}

// Here the normal comes right after the tag, with material and group behind it. It is returned as
// text in the same form as LastThree, so the two can be compared directly.
std::string TinfoNormal(const std::string& line)
{
    std::stringstream in(line);
    std::string tag, x, y, z;
    in >> tag >> x >> y >> z;
    return x + " " + y + " " + z;
}

// A fan around vertex 0 with five faces: four groups meet there, and the
// last group also holds a second face, so its normal at vertex 0 is not
// the face normal. Whether a face sees it depends on the group's place
// among the vertex's normals.
Mesh Fan(const std::vector<DWORD>& groups)
{
    Mesh mesh;
    mesh.resizeVerts(6);
    mesh.verts = {Point3(0, 0, 1),  Point3(1, 0, 0),  Point3(0, 1, 0),
                  Point3(-1, 0, 0), Point3(0, -1, 0), Point3(1, 1, 0)};
    // Faces 0 and 4 share vertices 0 and 2 but lie in different planes, so a group holding both
    // has a mean normal that differs from either face's.
    const int tris[5][3] = {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}, {0, 4, 1}, {0, 5, 2}};
    mesh.resizeFaces(5);
    for (int f = 0; f < 5; ++f) {
        for (int k = 0; k < 3; ++k)
            mesh.faces[f].v[k] = tris[f][k];
        // The list needs one group per face, five in all. Vertex 0 gets its normals in face order,
        // so the order of the list decides each group's place.
        mesh.faces[f].smoothingGroup = groups[f];
    }
    return mesh;
}

TEST_F(BrvExport, AtMostThreeCornerNormalsAreLookedAt)
{
    // In "Late" group 8 first appears at face 3, as the fourth normal of vertex 0, which is too
    // late to be looked at. In "Early" it comes first, with face 0.
    scene.AddMesh("Late", Fan({1, 2, 4, 8, 8}));
    scene.AddMesh("Early", Fan({8, 2, 4, 1, 8}));
    std::vector<std::string> lines = SplitLines(Export());
    // Face 3's block: corner order 1, 0, 2 puts vertex 0 second.
    auto faceBlock = [&](const char* node, int face) {
        size_t at =
            std::find(lines.begin(), lines.end(), std::string("   {name \"") + node + "\"}") -
            lines.begin();
        // The name line is followed by the end of the keys and the mesh opening, so the first
        // triangle is at +3. There is no materials block to step over.
        return at + 3 + face * 6; // "{mesh" follows the keys block
    };
    size_t late = faceBlock("Late", 3);
    ASSERT_EQ(lines[late], "   {tri");
    // Line +1 of the block is the tinfo and +2 the first corner, so +3 is vertex 0. It has to fall
    // back to the face normal.
    EXPECT_EQ(LastThree(lines[late + 3]), TinfoNormal(lines[late + 1]));
    size_t early = faceBlock("Early", 0);
    ASSERT_EQ(lines[early], "   {tri");
    // Face 0 alone points along (1, 1, 1) and face 4 along (0, 1, 1). The corner takes their mean,
    // so it cannot equal the face normal.
    EXPECT_NE(LastThree(lines[early + 3]), TinfoNormal(lines[early + 1]));
}

TEST_F(BrvExport, Lights)
{
    MemNode* omniNode = scene.AddLight("Omni", OMNI_LIGHT_CLASS);
    omniNode->nodeTM = TransMatrix(Point3(1, 2, 3));
    MemLight* omni = static_cast<MemLight*>(omniNode->EvalWorldState(0, TRUE).obj);
    // Omni lights write intensity, the two range values, position and colour. The third and fourth
    // values, 0 here, are written for spots alone.
    omni->state = LightState{Color{1, 0.5f, 0.25f}, 2, 0, 0, 10, 100};
    MemNode* spotNode = scene.AddLight("Spot", TARGET_SPOT_CLASS);
    MemLight* spot = static_cast<MemLight*>(spotNode->EvalWorldState(0, TRUE).obj);
    spot->state = LightState{Color{1, 1, 1}, 1, 30, 40, 0, 50};
    MemNode* rectNode = scene.AddLight("Rect", FREE_SPOT_CLASS);
    // The scale shows that directions are not normalised: the spot points down its own z axis and
    // is written as 0 0 -2, and its x axis as 2 0 0.
    rectNode->nodeTM = ScaleMatrix(Point3(2, 2, 2)) * TransMatrix(Point3(0, 0, 5));
    MemLight* rect = static_cast<MemLight*>(rectNode->EvalWorldState(0, TRUE).obj);
    rect->state = LightState{Color{0, 0, 1}, 3, 20, 25, 1, 2};
    // The rectangular shape changes the keyword to "rect" and appends the x axis and the aspect to
    // what a round spot writes.
    rect->spotShape = SPOT_SHAPE_RECT;
    rect->aspect = 1.5f;
    // A directional light keeps its node and name but gets no light line.
    scene.AddLight("Sun", DIR_LIGHT_CLASS);
    EXPECT_EQ(Export(), LfLines({
                            "{brvn 1", " {child",
                            "  {keys", "   {name \"Omni\"}",
                            "  }",     "  {light omni 2 10 100 1 2 3 1 0.5 0.25}",
                            " }",      " {child",
                            "  {keys", "   {name \"Spot\"}",
                            "  }",     "  {light spot 1 0 50 0 0 0 1 1 1 0 0 -1 30 40}",
                            " }",      " {child",
                            "  {keys", "   {name \"Rect\"}",
                            "  }",     "  {light rect 3 1 2 0 0 5 0 0 1 0 0 -2 20 25 2 0 0 1.5}",
                            " }",      " {child",
                            "  {keys", "   {name \"Sun\"}",
                            "  }",     " }",
                            "}",
                        }));
}

TEST_F(BrvExport, ConvertedCopiesAreReleased)
{
    // Of the three objects one converts to a filled mesh, one to an empty mesh and one not at all,
    // so just one mesh block may come out.
    scene.AddMesh("Prim", BoxMesh(Point3(0, 0, 0), Point3(1, 1, 1)), nullptr, MeshConversion::Copy);
    scene.AddMesh("Empty", Mesh(), nullptr, MeshConversion::Copy);
    scene.AddMesh(
        "Fails", BoxMesh(Point3(0, 0, 0), Point3(1, 1, 1)), nullptr, MeshConversion::Fails);
    std::vector<std::string> lines = SplitLines(Export());
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "  {mesh"), 1);
    // The copy made for the empty mesh has to be released too, though nothing is written from it.
    EXPECT_EQ(scene.LiveCopies(), 0);
}

TEST_F(BrvExport, CancelLeavesThePartialFile)
{
    scene.AddHelper("A", POINT_HELPER_CLASS);
    scene.AddHelper("B", POINT_HELPER_CLASS);
    // The first update comes after node A, so B is never started and the closing brace of the root
    // is missing. Export() also checks that a cancelled export still reports success.
    host.CancelAtUpdate(1, IDYES);
    EXPECT_EQ(Export(), LfLines({"{brvn 1", " {child", "  {keys", "   {name \"A\"}", "  }", " }"}));
    EXPECT_EQ(host.ProgressEnds(), 1);
}

TEST_F(BrvExport, DecliningTheCancelGoesOn)
{
    scene.AddHelper("A", POINT_HELPER_CLASS);
    scene.AddHelper("B", POINT_HELPER_CLASS);
    host.CancelAtUpdate(1, IDNO);
    std::vector<std::string> lines = SplitLines(Export());
    EXPECT_EQ(lines.back(), "}");
    // Header and end take two lines and each helper takes five: 2 + 2 * 5 = 12.
    EXPECT_EQ(lines.size(), 12u);
    // Answering no must clear the host's cancel flag; if it stayed set, the next check would ask
    // again or stop.
    EXPECT_EQ(host.GetCancel(), FALSE);
}

TEST_F(BrvExport, FileThatCannotBeCreatedFails)
{
    // The directory "missing" does not exist, so opening the file fails. The progress display must
    // be ended on this path as well.
    EXPECT_EQ(
        RunExporter(SCENE_TEXT_EXPORTER, dir.Path("missing/scene.brv"), host), HOST_EXPORT_FAILED);
    ASSERT_EQ(host.Messages().size(), 1u);
    EXPECT_EQ(host.Messages()[0].text, "Can't create output file");
    EXPECT_EQ(host.Messages()[0].caption, "TRI EXPORT");
    EXPECT_EQ(host.ProgressEnds(), 1);
}

TEST_F(BrvExport, WriteErrorFailsAndRemovesTheFile)
{
    // Twenty boxes write 1440 triangle lines, far more than the 2000 bytes allowed below, so the
    // limit is sure to be hit.
    for (int i = 0; i < 20; ++i)
        scene.AddBox("Box", Point3(0, 0, 0), Point3(1, 1, 1));
    int result;
    {
        // The limit holds for this block, which ends before the checks, and that is why result is
        // declared outside.
        FileSizeLimit limit(2000);
        result = RunExporter(SCENE_TEXT_EXPORTER, path, host);
    }
    EXPECT_EQ(result, HOST_EXPORT_FAILED);
    ASSERT_EQ(host.Messages().size(), 1u);
    EXPECT_EQ(host.Messages()[0].text, "Write error on file");
    // After a write error the partial file is deleted, whereas a cancelled export leaves it in
    // place.
    EXPECT_FALSE(FileExists(path));
}

} // namespace
