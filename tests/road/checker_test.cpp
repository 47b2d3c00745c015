// The BSP checks of the road tests find each kind of fault they look for:
// a hand-made two-node tree is sound, and each change below breaks it.
#include "bspfile.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

constexpr double TOLERANCE = 0.02;

// Two floor triangles at z = 0 and z = 10, each clockwise seen from above;
// the root splits on z = 0 and keeps the upper one in front.
BspFile TwoLevelTree()
{
    // The numbers below depend on one another, since the faults are single edits that must start
    // from a consistent tree. Vertices 0 to 2 lie at z = 0 and 3 to 5 at z = 10.
    BspFile bsp;
    bsp.version = std::string("3");
    bsp.textures = 1;
    for (double z : {0.0, 10.0})
        for (V3 p : {V3{0, 0, z}, V3{0, 10, z}, V3{10, 0, z}})
            bsp.vertices.push_back({p, {0, 0, 1}, p.x / 64, p.y / 64, 0});
    // Each plane is a normal and a distance along it, so plane 1 is z = 10.
    bsp.planes = {{{0, 0, 1}, 0}, {{0, 0, 1}, 10}};
    // Each triangle is half of a 10 by 10 square, hence area 50, and entity_index -1 marks it as
    // world geometry.
    bsp.triangles = {{{0, 1, 2}, 0, 0, 1, -1, 50}, {{3, 4, 5}, 1, 0, 1, -1, 50}};
    // The box is 10 units a side, so its half diagonal is sqrt(75), about 8.66, and a radius of
    // 8.67 just covers it. The agree range starts at 0 and holds one triangle, while num_children
    // 2 also counts the one below.
    BspFileNode root{
        1, -1, 0, 0, {0, 0, 0}, {10, 10, 10}, {5, 5, 5}, 8.67, {0, 0, 1, 1}, {0, 1, 0, 0}, 2};
    // This box is flat, so sqrt(50), about 7.07, fits within 7.1. Its agree range starts at 1,
    // which gives it triangle 1 alone.
    BspFileNode upper{
        -1, -1, 1, 0, {0, 0, 10}, {10, 10, 10}, {5, 5, 10}, 7.1, {1, 1, 2, 2}, {0, 1, 0, 0}, 1};
    // The order matters, because the root names its front child by index 1.
    bsp.nodes = {root, upper};
    return bsp;
}

struct Fault {
    const char* name;
    std::function<void(BspFile&)> change;
    const char* expected; // part of one reported line
};

// GoogleTest finds this by argument lookup and prints the case name in place of the raw bytes of
// the struct.
void PrintTo(const Fault& fault, std::ostream* out)
{
    *out << fault.name;
}

class BspChecks : public ::testing::TestWithParam<Fault> {};

TEST(BspChecksSound, TheHandMadeTreeHasNoFault)
{
    std::vector<std::string> problems = CheckBspFile(TwoLevelTree(), TOLERANCE);
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(problems.empty()) << problems.front();
}

TEST_P(BspChecks, FindTheFault)
{
    // A new tree for each case keeps one fault from leaking into the next.
    BspFile bsp = TwoLevelTree();
    GetParam().change(bsp);
    std::vector<std::string> problems = CheckBspFile(bsp, TOLERANCE);
    std::string all;
    for (const std::string& p : problems)
        all += p + "\n";
    // One change can break several rules at once, so the expected text may stand in any of the
    // reported lines.
    EXPECT_NE(all.find(GetParam().expected), std::string::npos) << "reported:\n" << all;
}

// The range faults use the first bad index: corner 6 of six vertices, plane 2 of two planes,
// texture 1 of one texture, child 2 of two nodes.
const Fault FAULTS[] = {
    {"OldVersion", [](BspFile& b) { b.version = std::string("2"); }, "version"},
    {"CornerOutOfRange", [](BspFile& b) { b.triangles[0].corner[1] = 6; }, "corner 6 out of range"},
    {"PlaneOutOfRange", [](BspFile& b) { b.triangles[1].plane = 2; }, "plane 2 out of range"},
    {"TextureOutOfRange", [](BspFile& b) { b.vertices[4].texture = 1; }, "texture 1 out of range"},
    {"PolyEntityOutOfRange", [](BspFile& b) { b.triangles[0].entity_index = 0; }, "entity_index 0"},
    {"ChildOutOfRange", [](BspFile& b) { b.nodes[0].pos_child = 2; }, "child 2 out of range"},
    {"RangeOutsideTriangles", [](BspFile& b) { b.nodes[1].start[RANGE_AGREE] = 2; },
     "runs outside"},
    {"SphereTooSmall", [](BspFile& b) { b.nodes[0].bsRadius = 7.0; }, "bounding sphere"},
    {"BoxTooSmall", [](BspFile& b) { b.nodes[1].bbMax.y = 9.0; }, "bounding box"},
    {"TriangleInTwoRanges", [](BspFile& b) { b.nodes[1].start[RANGE_AGREE] = 0; },
     "is in 2 ranges"},
    {"TriangleInNoRange", [](BspFile& b) { b.nodes[1].num[RANGE_AGREE] = 0; }, "is in 0 ranges"},
    {"SubtreeOnTheWrongSide",
     [](BspFile& b) { std::swap(b.nodes[0].pos_child, b.nodes[0].neg_child); },
     "crosses the plane"},
    {"FrontTriangleBehind",
     [](BspFile& b) {
         // Both agree ranges are emptied first, so that each triangle is still in exactly one
         // range. The upper node then claims both as in front, but triangle 0 at z = 0 lies behind
         // its plane z = 10.
         b.nodes[1].num[RANGE_AGREE] = 0;
         b.nodes[0].num[RANGE_AGREE] = 0;
         b.nodes[1].start[RANGE_FRONT] = 0;
         b.nodes[1].num[RANGE_FRONT] = 2;
     },
     "on the wrong side"},
    {"AgreeTriangleOffThePlane", [](BspFile& b) { b.nodes[0].num[RANGE_AGREE] = 2; },
     "not on the node's plane"},
    {"AgreeWithDisagreeingTriangle", [](BspFile& b) { b.triangles[0].normal_agree = 0; },
     "has normal_agree 0"},
    {"CountOff", [](BspFile& b) { b.nodes[0].num_children = 1; }, "num_children 1"},
    {"NodeReachedTwice", [](BspFile& b) { b.nodes[0].neg_child = 1; }, "reached twice"},
    {"NodeOutsideTheTree",
     [](BspFile& b) {
         b.nodes.push_back(b.nodes[1]);
         // The copy would claim triangle 1 a second time, so its range is emptied and only its
         // missing parent is left to report.
         b.nodes[2].num[RANGE_AGREE] = 0;
     },
     "node 2 is not in the tree"},
    {"CornerOffItsPlane", [](BspFile& b) { b.vertices[5].position.z = 11; }, "lies off its plane"},
    {"WrongArea", [](BspFile& b) { b.triangles[1].area = 40; }, "area 40"},
    {"CounterClockwise",
     [](BspFile& b) { std::swap(b.triangles[1].corner[1], b.triangles[1].corner[2]); },
     "counter-clockwise"},
    {"SolidNode", [](BspFile& b) { b.nodes[1].solid = 1; }, "solid is 1"},
};

// The case name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Faults, BspChecks, ::testing::ValuesIn(FAULTS),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
