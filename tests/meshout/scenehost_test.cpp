// The terminal host of the meshout program: message boxes become lines on
// standard error, the cancel question is answered no, texture troubles
// are warnings, and the animation range follows the scene's frames.
#include <gtest/gtest.h>

#include "scenefile/scenehost.h"

namespace {

TEST(SceneFileHost, MessageBoxesAreLines)
{
    MemScene scene;
    SceneFileHost host(scene, 10, ".");
    EXPECT_EQ(GetHostSystem(), &host);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBox(nullptr, "Really Cancel", "Question", MB_YESNO | MB_ICONQUESTION), IDNO);
    EXPECT_EQ(MessageBox(nullptr, "Could not load file\n", "TRI EXPORT", MB_OK), IDOK);
    EXPECT_EQ(host.Errors(), 0);
    EXPECT_EQ(MessageBox(nullptr, "Write error on file", "TRI EXPORT", MB_OK), IDOK);
    EXPECT_EQ(host.Errors(), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "meshout: Question: Really Cancel? no\n"
              "meshout: warning: TRI EXPORT: Could not load file\n"
              "meshout: TRI EXPORT: Write error on file\n");
    EXPECT_EQ(host.GetAnimRange().Start(), 0);
    EXPECT_EQ(host.GetAnimRange().End(), 10 * GetTicksPerFrame());
    EXPECT_EQ(host.GetRootNode(), scene.Root());
    EXPECT_EQ(host.Exp()->theScene, &scene);
}

TEST(SceneFileHost, TheProcessHostIsGivenBack)
{
    MemScene scene;
    {
        SceneFileHost host(scene, 0, ".");
        EXPECT_EQ(GetHostSystem(), &host);
    }
    EXPECT_EQ(GetHostSystem(), nullptr);
}

} // namespace
