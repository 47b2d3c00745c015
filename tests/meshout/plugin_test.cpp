// The library's entry points, class descriptors, exporter texts, strings,
// message boxes and the cancel protocol.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "messages.h"
#include "meshtest.h"
#include "plugin.h"
#include "resources.h"

namespace {

// Checks what the plug-in library offers a host: entry points, class descriptors and the exporters
// they create, string table, message boxes and the cancel question. Strings depend on the module
// handle, so the fixture attaches the plug-in before each test. Where boxes or progress matter, a
// MemHost is created first; it becomes the current host, records what is shown and gives the
// scripted answers.
struct DescriptorCase {
    int index;
    const char* className;
    ULONG idA;
    ULONG idB;
    const char* ext;
    const char* longDesc;
    const char* shortDesc;
};

// The identifiers and texts are written out as literals, so a change to them in the library fails
// here instead of passing unnoticed.
const DescriptorCase DESCRIPTORS[] = {
    {TRIANGLE_EXPORTER, "Ostred -export", 0x1D3F0016, 0x4A0E33DD, "TTR", "Tolva Triangle Data File",
     "Tolva"},
    {WORLD_TABLE_EXPORTER, "TN1 export", 0x45B97379, 0x0B9C357A, "TN1", "Tarnel TN1 Data File",
     "Tarnel"},
    {SCENE_TEXT_EXPORTER, "BRV export", 0x45B9737A, 0x0B9C357B, "BRV", "Tarnel BRV Data File",
     "Borvane"},
};

class PluginEntry : public ::testing::Test {
protected:
    // The module handle outlives a single test, and one test below clears it, so attaching again
    // keeps the tests independent of their order.
    void SetUp() override { AttachPlugin(); }
};

TEST_F(PluginEntry, LibraryEntryPoints)
{
    EXPECT_STREQ(LibDescription(), "TRI File Export DLL");
    EXPECT_EQ(LibNumberClasses(), 3);
    EXPECT_EQ(LibVersion(), 120u);
    // Index 3 is one past the last class; an index outside 0 to 2 gives null on either side.
    EXPECT_EQ(LibClassDesc(3), nullptr);
    EXPECT_EQ(LibClassDesc(-1), nullptr);
}

TEST_F(PluginEntry, DescriptorsAndExporters)
{
    for (const DescriptorCase& c : DESCRIPTORS) {
        SCOPED_TRACE(c.className);
        ClassDesc* desc = LibClassDesc(c.index);
        ASSERT_NE(desc, nullptr);
        EXPECT_EQ(desc->IsPublic(), 1);
        EXPECT_STREQ(desc->ClassName(), c.className);
        EXPECT_EQ(desc->SuperClassID(), 0xA20u);
        EXPECT_TRUE(desc->ClassID() == Class_ID(c.idA, c.idB));
        EXPECT_STREQ(desc->Category(), "Scene Export");
        EXPECT_EQ(desc->BeginCreate(nullptr), 0);
        EXPECT_EQ(desc->EndCreate(nullptr), 0);
        EXPECT_EQ(desc->OkToCreate(nullptr), 1);
        EXPECT_EQ(desc->HasClassParams(), 0);

        // Create passes ownership to the caller, so the exporter is held in a unique_ptr and
        // deleted through SceneExport.
        std::unique_ptr<SceneExport> exporter(static_cast<SceneExport*>(desc->Create(FALSE)));
        ASSERT_NE(exporter, nullptr);
        EXPECT_EQ(exporter->ExtCount(), 1);
        EXPECT_STREQ(exporter->Ext(0), c.ext);
        // An index past ExtCount gives an empty string, not null, so the result can still be read
        // as text.
        EXPECT_STREQ(exporter->Ext(1), "");
        EXPECT_STREQ(exporter->LongDesc(), c.longDesc);
        EXPECT_STREQ(exporter->ShortDesc(), c.shortDesc);
        EXPECT_STREQ(exporter->OtherMessage1(), "");
        EXPECT_STREQ(exporter->OtherMessage2(), "");
        EXPECT_EQ(exporter->Version(), 201u);
        EXPECT_GT(strlen(exporter->AuthorName()), 0u);
        EXPECT_GT(strlen(exporter->CopyrightMessage()), 0u);
    }
}

TEST_F(PluginEntry, EachCreateMakesANewObject)
{
    ClassDesc* desc = LibClassDesc(WORLD_TABLE_EXPORTER);
    std::unique_ptr<SceneExport> a(static_cast<SceneExport*>(desc->Create(FALSE)));
    // Both exporters are alive at the comparison, so the allocator cannot have given the second
    // one the address of a deleted first.
    std::unique_ptr<SceneExport> b(static_cast<SceneExport*>(desc->Create(TRUE)));
    EXPECT_NE(a.get(), b.get());
}

struct StringCase {
    int id;
    const char* text;
};

TEST_F(PluginEntry, StringTable)
{
    const StringCase cases[] = {
        {40231, "Scene Export"},        {40232, "TRI EXPORT"},
        {40233, "No data to export"},   {40234, "Can't create output file"},
        {40235, "Write error on file"}, {40236, "Ostred -export"},
        {40237, "TRI File Export DLL"},
    };
    for (const StringCase& c : cases)
        EXPECT_STREQ(GetString(c.id), c.text) << c.id;
    // The ids just outside 40231 to 40237 show that an unknown id gives null and not a
    // neighbouring text.
    EXPECT_EQ(GetString(40230), nullptr);
    EXPECT_EQ(GetString(40238), nullptr);
}

TEST_F(PluginEntry, NoModuleHandleMeansNoStrings)
{
    // Passing a null handle replaces the stored one even on detach. GetString then returns null,
    // which ShowResourceMessage has to survive: the box still appears, with empty text and
    // caption.
    DllMain(nullptr, DLL_PROCESS_DETACH, nullptr);
    EXPECT_EQ(GetString(IDS_CATEGORY), nullptr);
    EXPECT_EQ(LibDescription(), nullptr);
    MemScene scene;
    MemHost host(scene);
    ShowResourceMessage(IDS_NO_DATA, IDS_MESSAGE_TITLE, MB_OK);
    ASSERT_EQ(host.Messages().size(), 1u);
    EXPECT_EQ(host.Messages()[0].text, "");
    EXPECT_EQ(host.Messages()[0].caption, "");
    AttachPlugin();
    EXPECT_STREQ(GetString(IDS_CATEGORY), "Scene Export");
}

TEST_F(PluginEntry, MessagesAreOwnedByTheActiveWindow)
{
    MemScene scene;
    MemHost host(scene);
    ShowResourceMessage(IDS_CANT_CREATE, IDS_MESSAGE_TITLE, MB_OK);
    // This message takes its text directly, not by id, yet has the same caption and owner as the
    // resource message.
    ShowTextureError("Could not load file\n");
    ASSERT_EQ(host.Messages().size(), 2u);
    EXPECT_EQ(host.Messages()[0].owner, MemHost::ActiveWindow());
    EXPECT_EQ(host.Messages()[0].text, "Can't create output file");
    EXPECT_EQ(host.Messages()[0].caption, "TRI EXPORT");
    EXPECT_EQ(host.Messages()[0].type, 0u);
    EXPECT_EQ(host.Messages()[1].owner, MemHost::ActiveWindow());
    EXPECT_EQ(host.Messages()[1].text, "Could not load file\n");
    EXPECT_EQ(host.Messages()[1].caption, "TRI EXPORT");
    EXPECT_EQ(host.Messages()[1].type, 0u);
}

TEST_F(PluginEntry, CheckCancelWithoutRequestGoesOn)
{
    MemScene scene;
    MemHost host(scene);
    EXPECT_EQ(CheckCancel(&host, 42), 1);
    // The value passed to CheckCancel is reported as progress, and without a cancel request no
    // question is shown.
    EXPECT_EQ(host.ProgressUpdates(), std::vector<int>{42});
    EXPECT_TRUE(host.Messages().empty());
}

struct CancelCase {
    int answer;
    int result;
    BOOL flagAfter;
};

TEST_F(PluginEntry, CheckCancelAnswers)
{
    const CancelCase cases[] = {
        {IDYES, 0, TRUE}, // confirmed: abort
        {IDNO, 1, FALSE}, // declined: the flag is cleared
        {IDOK, 1, TRUE},  // anything else: go on, flag left raised
    };
    for (const CancelCase& c : cases) {
        SCOPED_TRACE(c.answer);
        MemScene scene;
        MemHost host(scene);
        // CheckCancel makes the first progress update itself, and that update raises the flag. The
        // request is therefore seen only if the flag is read after the update, within the same
        // call.
        host.CancelAtUpdate(1, c.answer);
        EXPECT_EQ(CheckCancel(&host, 7), c.result);
        EXPECT_EQ(host.GetCancel(), c.flagAfter);
        ASSERT_EQ(host.Messages().size(), 1u);
        const ShownMessage& box = host.Messages()[0];
        // The cancel question belongs to the main window, unlike the error boxes, which belong to
        // the active one.
        EXPECT_EQ(box.owner, MemHost::MainWindow());
        EXPECT_EQ(box.text, "Really Cancel");
        EXPECT_EQ(box.caption, "Question");
        EXPECT_EQ(box.type, 0x24u);
    }
}

} // namespace
