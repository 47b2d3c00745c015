// The library entry initialises the controls on its first call only and
// stores the handle on every call.
#include <gtest/gtest.h>

#include "meshtest.h"
#include "plugin.h"

namespace {

TEST(PluginInit, ControlsAreInitialisedOnce)
{
    MemScene scene;
    MemHost host(scene);
    EXPECT_EQ(DllMain(reinterpret_cast<HINSTANCE>(0x1234), DLL_PROCESS_ATTACH, nullptr), TRUE);
    EXPECT_EQ(DllMain(reinterpret_cast<HINSTANCE>(0x5678), DLL_PROCESS_ATTACH, nullptr), TRUE);
    EXPECT_EQ(DllMain(nullptr, DLL_PROCESS_DETACH, nullptr), TRUE);
    EXPECT_EQ(host.CustomControlInits(), 1);
    EXPECT_EQ(host.CommonControlInits(), 1);
    EXPECT_EQ(GetString(40231), nullptr);
}

} // namespace
