// The built plug-in library loads and offers its four entry points by
// plain names, and nothing else.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <stb/stb_image_write.h>

#include <algorithm>

#include "host/plugapi.h"
#include "memscene/memhost.h"
#include "testcommon.h"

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
        // Under AddressSanitizer the library stays loaded: once unloaded, its
        // blocks lose their owners' names in the leak report, and what its
        // statics hold would be reported without saying whose it is.
#ifndef TESTCOMMON_ADDRESS_SANITIZER
        if (handle)
            dlclose(handle);
#endif
    }
    void* handle = nullptr;
};

TEST_F(PluginLibrary, EntryPointsAnswer)
{
    // The lookup succeeds only if the functions have C linkage, because dlsym takes the name as
    // the linker stored it.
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

// A host installs its desktop side into the loaded library and drives one
// whole export through the class descriptor: the control initialisation,
// the bitmap manager, the debugger output and the message boxes all reach
// the host.
TEST_F(PluginLibrary, AHostDrivesAWholeExportThroughTheLibrary)
{
    auto setHost =
        reinterpret_cast<HostSystem* (*)(HostSystem*)>(dlsym(handle, "LibSetHostSystem"));
    auto classDesc = reinterpret_cast<ClassDesc* (*)(int)>(dlsym(handle, "LibClassDesc"));
    ASSERT_NE(setHost, nullptr);
    ASSERT_NE(classDesc, nullptr);
    TempDir dir;
    std::vector<unsigned char> pixels(4 * 4 * 3, 200);
    ASSERT_NE(stbi_write_png(dir.Path("stone.png").c_str(), 4, 4, 3, pixels.data(), 12), 0);
    MemScene scene;
    MemStdMat* stone = scene.AddStdMat("stone");
    stone->diffuseMap = scene.AddBitmapTex("stone", dir.Path("stone.png").c_str());
    scene.AddBox("Box", Point3(0, 0, 0), Point3(1, 1, 1))->mtl = stone;
    MemHost host(scene);
    setHost(&host);
    EXPECT_EQ(host.CustomControlInits(), 1);
    EXPECT_EQ(host.CommonControlInits(), 1);

    SceneExport* exporter = static_cast<SceneExport*>(classDesc(2)->Create(FALSE));
    int result = exporter->DoExport(dir.Path("box.brv").c_str(), host.Exp(), &host);
    delete exporter;
    EXPECT_EQ(result, HOST_EXPORT_SUCCEEDED);
    EXPECT_EQ(host.ProgressTitles(), std::vector<std::string>{"Exporting BRV file"});
    EXPECT_EQ(host.Bitmaps().LoadCount(), 1);
    const std::vector<std::string>& debug = host.DebugOutput();
    EXPECT_NE(std::find(debug.begin(), debug.end(), "Raw file not found.\n"), debug.end());
    EXPECT_TRUE(FileExists(dir.Path("stone.raw")));
    EXPECT_NE(ReadFile(dir.Path("box.brv")).find("{tex \"" + dir.Path("stone.raw") + "\"}"),
              std::string::npos);

    // An empty scene: the library's message box, with its own strings.
    MemScene empty;
    MemHost emptyHost(empty);
    EXPECT_EQ(setHost(&emptyHost), &host);
    exporter = static_cast<SceneExport*>(classDesc(1)->Create(FALSE));
    EXPECT_EQ(exporter->DoExport(dir.Path("none.tn1").c_str(), emptyHost.Exp(), &emptyHost),
              HOST_EXPORT_SUCCEEDED);
    delete exporter;
    ASSERT_EQ(emptyHost.Messages().size(), 1u);
    EXPECT_EQ(emptyHost.Messages()[0].text, "No data to export");
    EXPECT_EQ(emptyHost.Messages()[0].caption, "TRI EXPORT");
    EXPECT_EQ(emptyHost.CustomControlInits(), 0) << "the controls are initialised once";

    // A table that cannot be written fails the export; the host goes on.
    EXPECT_EQ(setHost(&host), &emptyHost);
    exporter = static_cast<SceneExport*>(classDesc(1)->Create(FALSE));
    EXPECT_EQ(exporter->DoExport("/dev/full", host.Exp(), &host), HOST_EXPORT_FAILED);
    delete exporter;
    ASSERT_FALSE(host.Messages().empty());
    EXPECT_EQ(host.Messages().back().text, "Write error on file");
    setHost(nullptr);
}

TEST_F(PluginLibrary, OnlyTheEntryPointsAreExported)
{
    EXPECT_EQ(dlsym(handle, "DllMain"), nullptr);
    EXPECT_EQ(dlsym(handle, "TR_WriteTRIFile"), nullptr);
    // The mangled C++ name of GetString(int); a plain name would miss an ordinary C++ export.
    EXPECT_EQ(dlsym(handle, "_Z9GetStringi"), nullptr);
}

} // namespace
