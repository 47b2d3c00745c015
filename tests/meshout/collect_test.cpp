// Which nodes an export collects, in which order, and their bounding box.
#include <gtest/gtest.h>

#include "collect.h"
#include "meshtest.h"

namespace {

std::vector<std::string> CollectedNames(MemHost& host)
{
    // The collector does its work in the constructor; afterwards head starts a linked list and
    // count holds its length.
    ExportNodeCollector collector(host.Exp()->theScene, host.GetTime(), &host);
    std::vector<std::string> names;
    for (ExportNodeEntry* e = collector.head; e; e = e->next)
        names.push_back(e->node->GetName());
    // Checks on each use that the stored count agrees with the list, so the tests that call this
    // need not repeat it.
    EXPECT_EQ(collector.count, static_cast<int>(names.size()));
    return names;
}

TEST(NodeCollection, CollectsByKindInTreeOrder)
{
    MemScene scene;
    MemNode* box = scene.AddBox("Box", Point3(0, 0, 0), Point3(1, 1, 1));
    // Omni is a child of Box and is added before Spot, so the result shows that a node's children
    // come before its next sibling.
    scene.AddLight("Omni", OMNI_LIGHT_CLASS, box);
    scene.AddLight("Spot", TARGET_SPOT_CLASS);
    scene.AddLight("FreeSpot", FREE_SPOT_CLASS);
    scene.AddLight("Sun", DIR_LIGHT_CLASS);
    scene.AddCamera("Cam", TARGET_CAMERA_CLASS);
    scene.AddCamera("FreeCam", FREE_CAMERA_CLASS);
    scene.AddHelper("Dummy", DUMMY_HELPER_CLASS);
    scene.AddHelper("Point", POINT_HELPER_CLASS);
    // An object that must first be converted to a mesh is collected like one that already is a
    // mesh.
    scene.AddMesh("Prim", BoxMesh(Point3(0, 0, 0), Point3(1, 1, 1)), nullptr, MeshConversion::Copy);
    MemHost host(scene);
    std::vector<std::string> expected = {"Box", "Omni", "Spot", "FreeSpot", "Cam", "Dummy", "Prim"};
    EXPECT_EQ(CollectedNames(host), expected);
}

TEST(NodeCollection, FreeCameraDirectionalLightAndPointHelperGiveNothing)
{
    MemScene scene;
    scene.AddCamera("FreeCam", FREE_CAMERA_CLASS);
    scene.AddLight("Sun", DIR_LIGHT_CLASS);
    scene.AddHelper("Point", POINT_HELPER_CLASS);
    MemHost host(scene);
    // These three kinds must give an empty list even when there is nothing else in the scene.
    EXPECT_TRUE(CollectedNames(host).empty());
}

TEST(NodeCollection, HiddenParentVisibleChild)
{
    MemScene scene;
    MemNode* parent = scene.AddBox("Parent", Point3(0, 0, 0), Point3(1, 1, 1));
    // Being hidden counts for the node alone: the walk still goes on to its children. The scene
    // text export, by contrast, drops the whole subtree.
    parent->hidden = true;
    scene.AddBox("Child", Point3(0, 0, 0), Point3(1, 1, 1), parent);
    MemHost host(scene);
    EXPECT_EQ(CollectedNames(host), std::vector<std::string>{"Child"});
}

TEST(NodeCollection, BoundingBoxUnitesEveryCollectedObject)
{
    MemScene scene;
    MemNode* a = scene.AddBox("A", Point3(0, 0, 0), Point3(2, 2, 2));
    // The move places A at x 10 to 12, so the expected maximum of 12 shows that node transforms
    // are applied.
    a->nodeTM = TransMatrix(Point3(10, 0, 0));
    scene.AddBox("B", Point3(-1, -3, 0), Point3(0, 0, 5));
    MemNode* dummy = scene.AddHelper("D", DUMMY_HELPER_CLASS);
    dummy->nodeTM = TransMatrix(Point3(0, 0, -10));
    MemNode* hidden = scene.AddBox("H", Point3(-100, -100, -100), Point3(100, 100, 100));
    // This box is larger than all the others together and would set both corners if hidden nodes
    // were counted.
    hidden->hidden = true;
    MemHost host(scene);
    ExportNodeCollector collector(host.Exp()->theScene, 0, &host);
    Box3 box = SceneBoundingBox(collector);
    // B gives x and y, and the dummy gives z: its icon reaches ICON_HALF_SIZE below its place at
    // -10. The icon's reach in x must stay within B's -1.
    EXPECT_EQ(box.pmin, Point3(-1, -3, -10 - ICON_HALF_SIZE));
    // A supplies 12 and 2, B supplies the 5 in z.
    EXPECT_EQ(box.pmax, Point3(12, 2, 5));
}

TEST(NodeCollection, EmptySceneHasEmptyBox)
{
    MemScene scene;
    MemHost host(scene);
    ExportNodeCollector collector(host.Exp()->theScene, 0, &host);
    EXPECT_EQ(collector.count, 0);
    // With nothing to unite, the box keeps its empty state instead of shrinking to a point at the
    // origin.
    EXPECT_TRUE(SceneBoundingBox(collector).IsEmpty());
}

} // namespace
