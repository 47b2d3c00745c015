// The built plug-in library loads and offers its four entry points by
// plain names, and nothing else.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "host/plugapi.h"

namespace {

const char* const LIBRARY_PATH = TOOL_BIN_DIR "/meshout.dle";

class PluginLibrary : public ::testing::Test {
protected:
    void SetUp() override
    {
        handle = dlopen(LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << dlerror();
    }
    void TearDown() override
    {
        if (handle)
            dlclose(handle);
    }
    void* handle = nullptr;
};

TEST_F(PluginLibrary, EntryPointsAnswer)
{
    auto description = reinterpret_cast<const char* (*)()>(dlsym(handle, "LibDescription"));
    auto numberClasses = reinterpret_cast<int (*)()>(dlsym(handle, "LibNumberClasses"));
    auto classDesc = reinterpret_cast<ClassDesc* (*)(int)>(dlsym(handle, "LibClassDesc"));
    auto version = reinterpret_cast<ULONG (*)()>(dlsym(handle, "LibVersion"));
    ASSERT_NE(description, nullptr);
    ASSERT_NE(numberClasses, nullptr);
    ASSERT_NE(classDesc, nullptr);
    ASSERT_NE(version, nullptr);
    EXPECT_STREQ(description(), "TRI File Export DLL");
    EXPECT_EQ(numberClasses(), 3);
    EXPECT_EQ(version(), 120u);
    EXPECT_EQ(classDesc(3), nullptr);
    EXPECT_EQ(classDesc(-1), nullptr);
    const char* names[] = {"Ostred -export", "TN1 export", "BRV export"};
    for (int i = 0; i < 3; ++i) {
        ClassDesc* desc = classDesc(i);
        ASSERT_NE(desc, nullptr);
        EXPECT_STREQ(desc->ClassName(), names[i]);
        EXPECT_STREQ(desc->Category(), "Scene Export");
        EXPECT_EQ(desc->SuperClassID(), 0xA20u);
    }
}

TEST_F(PluginLibrary, OnlyTheEntryPointsAreExported)
{
    EXPECT_EQ(dlsym(handle, "DllMain"), nullptr);
    EXPECT_EQ(dlsym(handle, "TR_WriteTRIFile"), nullptr);
    EXPECT_EQ(dlsym(handle, "_Z9GetStringi"), nullptr);
}

} // namespace
