// The in-memory scene: user properties, tree enumeration, animated meshes,
// conversions and the host's scripted answers.
#include <gtest/gtest.h>

#include "meshtest.h"

namespace {

// Tests the in-memory scene and its host directly, without running an exporter. Property lookup is
// table-driven, one row per text and key; the remaining tests each build their own MemScene and
// query the nodes or objects it hands out. MemHost is constructed on a scene, so the scene is
// declared first and outlives it.
struct PropCase {
    const char* text;
    const char* key;
    bool found;
    const char* value;
};

TEST(MemSceneProps, FindUserProperty)
{
    // Quotes count as part of both key and value, so a quoted value comes back quoted. Keys match
    // without regard to case, blanks at the ends are trimmed and blanks inside a value stay. A
    // line without an equals sign is found with an empty value, so only the result tells a bare
    // flag from an absent key.
    const PropCase cases[] = {
        {"\"classname\" = \"polyentity\"", "\"classname\"", true, "\"polyentity\""},
        {"\"classname\" = polyentity\n", "\"CLASSNAME\"", true, "polyentity"},
        {"a = 1\r\nb = 2\r\n", "b", true, "2"},
        {"  spaced   =   value with blanks  ", "spaced", true, "value with blanks"},
        {"flag\n", "flag", true, ""},
        {"a = 1", "b", false, ""},
        {"", "a", false, ""},
    };
    for (const PropCase& c : cases) {
        std::string value;
        EXPECT_EQ(FindUserProperty(c.text, c.key, &value), c.found) << c.text;
        if (c.found) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

// Records the names it is called with and answers as told.
class NameRecorder : public ITreeEnumProc {
public:
    std::vector<std::string> names;
    std::string skipChildrenOf;
    std::string abortAt;
    // The name is stored before the answer is chosen, so the node that aborts the walk is still
    // the last entry in names.
    int callback(INode* node) override
    {
        names.push_back(node->GetName());
        if (names.back() == abortAt)
            return TREE_ABORT;
        return names.back() == skipChildrenOf ? TREE_IGNORECHILDREN : TREE_CONTINUE;
    }
};

TEST(MemSceneTree, EnumeratesDepthFirstBelowTheRoot)
{
    MemScene scene;
    MemNode* a = scene.AddHelper("A", DUMMY_HELPER_CLASS);
    scene.AddHelper("A1", DUMMY_HELPER_CLASS, a);
    scene.AddHelper("A2", DUMMY_HELPER_CLASS, a);
    scene.AddHelper("B", DUMMY_HELPER_CLASS);
    NameRecorder all;
    scene.EnumTree(&all);
    EXPECT_EQ(all.names, (std::vector<std::string>{"A", "A1", "A2", "B"}));
    NameRecorder skipping;
    skipping.skipChildrenOf = "A";
    scene.EnumTree(&skipping);
    EXPECT_EQ(skipping.names, (std::vector<std::string>{"A", "B"}));
    NameRecorder aborting;
    // Abort ends the whole walk, so neither A2 nor B is visited; ignoring children above passed
    // over A1 and A2 but went on to B.
    aborting.abortAt = "A1";
    EXPECT_EQ(scene.EnumTree(&aborting), TREE_ABORT);
    EXPECT_EQ(aborting.names, (std::vector<std::string>{"A", "A1"}));
    EXPECT_TRUE(scene.Root()->IsRootNode());
    EXPECT_FALSE(a->IsRootNode());
}

TEST(MemSceneObjects, AnimatedMeshFollowsTheTime)
{
    MemScene scene;
    MemNode* node = scene.AddBox("Lift", Point3(0, 0, 0), Point3(1, 1, 1));
    node->animatedMesh->SetFrameVertices(2, BoxMesh(Point3(0, 0, 5), Point3(1, 1, 6)).verts);
    auto lowest = [&](TimeValue t) {
        TriObject* tri = static_cast<TriObject*>(node->EvalWorldState(t, TRUE).obj);
        return tri->mesh.verts[0].z;
    };
    // Asking for frame 2 first shows that its vertices do not linger when frame 0 follows. Frame 1
    // gives 0, not 2.5: vertices hold until the next set frame without blending, and frame 50
    // keeps the last set.
    EXPECT_EQ(lowest(2 * TICKS_PER_FRAME), 5);
    EXPECT_EQ(lowest(0), 0);
    EXPECT_EQ(lowest(TICKS_PER_FRAME), 0);
    EXPECT_EQ(lowest(50 * TICKS_PER_FRAME), 5);
}

TEST(MemSceneObjects, Conversions)
{
    MemScene scene;
    Object* itself =
        scene.AddBox("A", Point3(0, 0, 0), Point3(1, 1, 1))->EvalWorldState(0, TRUE).obj;
    // A triangle object is returned as itself, so a caller may delete the result only when it
    // differs from the source.
    EXPECT_EQ(itself->ConvertToType(0, triObjectClassID), itself);
    Object* prim =
        scene
            .AddMesh("B", BoxMesh(Point3(0, 0, 0), Point3(1, 1, 1)), nullptr, MeshConversion::Copy)
            ->EvalWorldState(0, TRUE)
            .obj;
    Object* copy = prim->ConvertToType(0, triObjectClassID);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, prim);
    EXPECT_EQ(static_cast<TriObject*>(copy)->mesh.numFaces, 12);
    EXPECT_EQ(scene.LiveCopies(), 1);
    copy->DeleteThis();
    EXPECT_EQ(scene.LiveCopies(), 0);
    Object* light = scene.AddLight("L", OMNI_LIGHT_CLASS)->EvalWorldState(0, TRUE).obj;
    EXPECT_FALSE(light->CanConvertToType(triObjectClassID));
    EXPECT_EQ(light->ConvertToType(0, triObjectClassID), nullptr);
}

TEST(MemSceneHost, InstallsItselfAndScriptsTheCancel)
{
    MemScene scene;
    {
        // The inner block makes the host's destructor run before the last check, which expects no
        // host to be installed.
        MemHost host(scene);
        EXPECT_EQ(GetHostSystem(), &host);
        // The scripted answer serves one question: the same box shown again gets IDNO.
        host.CancelAtUpdate(2, IDYES);
        host.ProgressUpdate(10, TRUE, nullptr);
        EXPECT_FALSE(host.GetCancel());
        host.ProgressUpdate(20, TRUE, nullptr);
        EXPECT_TRUE(host.GetCancel());
        EXPECT_EQ(host.MessageBox(nullptr, "Really Cancel", "Question", 0x24), IDYES);
        EXPECT_EQ(host.MessageBox(nullptr, "Really Cancel", "Question", 0x24), IDNO);
        EXPECT_EQ(host.MessageBox(nullptr, "other", "t", 0), IDOK);
        EXPECT_EQ(host.Messages().size(), 3u);
    }
    EXPECT_EQ(GetHostSystem(), nullptr);
}

} // namespace
