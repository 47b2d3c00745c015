/*
 * Runs the levelgen program in temporary folders and judges it by its exit status, its printed
 * output and the files it leaves. Successful runs go through Generate, which returns the bytes of
 * the level; the structure test loads that file again with the table library and checks the
 * numbering across entities. The other tests call the tool directly, because they expect a failure
 * or an answer without a level.
 */
#include "testcommon.h"

#include "tablelib.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// The level levelgen writes with the settings, made in dir.
std::string Generate(const std::string& args, const TempDir& dir = TempDir())
{
    // The output name goes last, after the settings. With the default argument the temporary
    // folder lives until the calling expression ends, so the file is read in time; a caller that
    // needs the file afterwards passes its own folder.
    std::vector<std::string> words = Words(args);
    words.push_back("out.tn1");
    ToolRun run = RunTool("levelgen", words, {.cwd = dir.Root()});
    EXPECT_EQ(run.status, 0) << run.output;
    return ReadFile(dir.Path("out.tn1"));
}

TEST(LevelgenRun, TheSameSettingGivesTheSameBytes)
{
    std::string a = Generate("-p sample");
    std::string b = Generate("-p sample");
    // Two empty results would also be equal, so the comparison below means something only after
    // this.
    EXPECT_FALSE(a.empty());
    EXPECT_EQ(a, b);
    EXPECT_EQ(Generate("-c 2 -r 2"), a); // the sample is 2 x 2 rooms
    // A -c after the preset must still count: three columns instead of two change the bytes.
    EXPECT_NE(Generate("-p sample -c 3"), a);
}

TEST(LevelgenRun, TheFileIsATn1WorldAsTheExporterWritesIt)
{
    TempDir dir;
    Generate("-p tiny", dir);
    TR_Entity* list = LoadTRIFile(dir.Path("out.tn1").c_str());
    // The first entity is the header; the loop below starts after it, so the header is not in the
    // count compared with numpoly.
    TR_Entity* header = TR_NextEntity(list);
    char* value = nullptr;
    TR_GetEntityKeyValue(header, "classname", &value);
    EXPECT_STREQ(value, "maxexport");
    std::free(value);
    int numpoly = 0, entities = 0, vertexBase = 0, faceNumber = 0;
    TR_GetEntityKeyValueInt(header, "numpoly", &numpoly);
    for (TR_Entity* e = TR_NextEntity(header); e; e = TR_NextEntity(e)) {
        entities++;
        TR_Table* verts = TR_FindTable(e, "vertices");
        TR_Table* faces = TR_FindTable(e, "faces");
        // An entity has both tables or neither. One with neither is still counted, but moves no
        // running number.
        EXPECT_EQ(verts == nullptr, faces == nullptr);
        if (!verts)
            continue;
        EXPECT_EQ(faces->columns, 19);
        // Vertex indices and face numbers run on across the entities.
        for (int r = 0; r < TR_GetNumRows(verts); r++) {
            int index = -1;
            TR_GetFieldInt(verts, r, 0, &index);
            // If the first entity has 8 vertices, numbered 0 to 7, the next one must start at 8.
            EXPECT_EQ(index, vertexBase + r);
        }
        for (int r = 0; r < TR_GetNumRows(faces); r++) {
            int index = -1, v = -1;
            TR_GetFieldInt(faces, r, 0, &index);
            EXPECT_EQ(index, faceNumber++);
            // Columns 1 to 3 are vertex indices in the file-wide numbering, and a face may use
            // only its own entity's vertices: with a base of 8 and 4 rows, 8 to 11.
            for (int k = 1; k <= 3; k++) {
                TR_GetFieldInt(faces, r, k, &v);
                EXPECT_GE(v, vertexBase);
                EXPECT_LT(v, vertexBase + TR_GetNumRows(verts));
            }
        }
        // Moved on only after the faces are checked, as their range needs this entity's base.
        vertexBase += TR_GetNumRows(verts);
    }
    EXPECT_EQ(numpoly, entities);
}

const std::string kBanner = std::string("levelgen version ") + TOOLCHAIN_VERSION + "\n";

struct BadArgs {
    const char* args;
    const char* message;
};

TEST(LevelgenRun, BadSettingsStopWithOneLine)
{
    const BadArgs cases[] = {
        {"-p huge out.tn1", "levelgen: unknown preset \"huge\" (presets: tiny (3 x 1 rooms), "
                            "sample (2 x 2), bench (22 x 22))."},
        {"-c 0 out.tn1", "levelgen: -c needs a whole number from 1 to 100, not \"0\"."},
        {"-r 2x out.tn1", "levelgen: -r needs a whole number from 1 to 100, not \"2x\"."},
        {"-r", "levelgen: -r needs a value."},
        {"-p sample nowhere/out.tn1", "levelgen: Unable to create nowhere/out.tn1."},
        {"-p sample .", "levelgen: Unable to create .."},
    };
    // Each case gets a new folder, so "nowhere" does not exist in it. The last case names the
    // folder itself, and its message ends in two dots: the name and the full stop.
    for (const BadArgs& c : cases) {
        TempDir dir;
        ToolRun run = RunTool("levelgen", Words(c.args), {.cwd = dir.Root()});
        EXPECT_EQ(run.status, 1) << c.args;
        EXPECT_EQ(run.output, kBanner + c.message + "\n") << c.args;
    }
    TempDir dir;
    ToolRun usage = RunTool("levelgen", {}, {.cwd = dir.Root()});
    EXPECT_EQ(usage.status, 1);
    EXPECT_NE(usage.output.find("Usage: levelgen [-p preset] [-c columns] [-r rows] outfile\n"),
              std::string::npos);
}

TEST(LevelgenRun, HelpAndVersionAnswerAloneAndExitZero)
{
    struct Case {
        const char* args;
        bool help;
    };
    const Case cases[] = {
        {"--help", true},     {"-p tiny --help", true},  {"--help out.tn1", true},
        {"--version", false}, {"-c 2 --version", false}, {"--version out.tn1", false},
    };
    for (const Case& c : cases) {
        TempDir dir;
        ToolRun run = RunTool("levelgen", Words(c.args), {.cwd = dir.Root()});
        EXPECT_EQ(run.status, 0) << c.args;
        // Help need only begin with the usage line, while the version must be the whole output,
        // without the banner.
        if (c.help)
            EXPECT_EQ(
                run.output.rfind("Usage: levelgen [-p preset] [-c columns] [-r rows] outfile\n", 0),
                0u)
                << run.output;
        else
            EXPECT_EQ(run.output, std::string("levelgen ") + TOOLCHAIN_VERSION + "\n") << c.args;
        EXPECT_TRUE(dir.Files().empty()) << c.args;
    }
}

TEST(LevelgenRun, AFailedWriteLeavesTheEarlierFileAndNoPartialOne)
{
    TempDir dir;
    const std::string earlier = "an earlier level\n";
    WriteFile(dir.Path("out.tn1"), earlier);
    // Files past 512 bytes fail as on a full disk; the tiny level is larger.
    ToolRun run = RunTool("levelgen", Words("-p tiny out.tn1"),
                          {.cwd = dir.Root(), .shell = "trap '' XFSZ; ulimit -f 1"});
    // The shell ignores the signal for the size limit, so the write returns an error the program
    // can report; by default the signal would end it first.
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, kBanner + "(TR)WriteTRIFile: could not write out.tn1.\n");
    EXPECT_EQ(ReadFile(dir.Path("out.tn1")), earlier);
    EXPECT_EQ(dir.Files(), std::vector<std::string>{"out.tn1"});

    // The same level without the limit replaces the file, and its size shows that the limit was
    // really passed.
    const std::string level = Generate("-p tiny", dir);
    EXPECT_GT(level.size(), 512u);
    EXPECT_EQ(dir.Files(), std::vector<std::string>{"out.tn1"});
}

} // namespace
