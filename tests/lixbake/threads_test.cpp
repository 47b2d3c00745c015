// The thread count never shows in the output: the bundled sample level and
// a generated level, baked with -j1, -j2, -j4 and -j16 in every form (plain,
// MEAT, oversampled, smoothed, interpolated, split, back-face shadows), give
// the same TN3 and TB3 bytes and the same printed lines but for the threads
// and seconds lines. Nor does the shadow cull: the reference baker, which
// tests every shadow ray against every earlier caster, gives the same.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "capture.h"
#include "lixrun.h"
#include "tempdir.h"

namespace {

const int kThreadCounts[] = {2, 4, 16};

struct Baked {
    int status = -1;
    std::string out;  // without the threads and seconds lines
    std::string full; // as printed
    std::string tn3;
    std::string tb3;
};

// lixbake without the shadow cull.
const char kReference[] = TOOL_BIN_DIR "/lixbake_fullshadow";

// Bakes level (a path) in a directory of its own under dir, so that every
// run writes the same names; threads 0 gives no -j option. With program
// (the reference baker) instead of lixbake.
Baked Bake(const std::string& dir, const std::string& level,
           const std::vector<std::string>& options, int threads, const char* program = nullptr)
{
    std::string runDir = dir + "/j" + std::to_string(threads) + (program ? "_reference" : "");
    mkdir(runDir.c_str(), 0755);
    std::vector<std::string> args = options;
    if (threads > 0)
        args.push_back("-j" + std::to_string(threads));
    args.push_back(level);
    args.push_back("lit.tn3");
    RunResult run = program ? RunProgram(program, args, runDir) : RunLixbake(args, runDir);
    Baked baked;
    baked.status = run.status;
    baked.full = run.out;
    baked.out = WithoutRunLines(run.out);
    baked.tn3 = ReadFile(runDir + "/lit.tn3");
    baked.tb3 = ReadFile(runDir + "/lit.tb3");
    return baked;
}

struct Form {
    const char* name;
    std::vector<std::string> options;
};

const Form kForms[] = {
    {"plain", {}},
    {"meat", {"-m"}},
    {"oversampled", {"-o2"}},
    {"smoothed", {"-s1.5"}},
    {"interpolated", {"-i"}},
    {"split", {"-l60", "-L100"}},
    {"backshadows", {"-c"}},
    {"meatoversampledinterpolated", {"-m", "-o2", "-i"}},
};

// The levels: the bundled sample, and one made by levelgen and bspbuild
// (2 x 2 rooms with static and dimmer lights).
class ThreadIdentityTest : public ::testing::TestWithParam<Form> {
protected:
    static void SetUpTestSuite()
    {
        temp_ = new testcommon::TempDir;
        dir_ = temp_->Root();
        sample_ = PROJECT_ROOT_DIR "/examples/sample.tn2";
        RunResult gen = RunProgram(TOOL_BIN_DIR "/levelgen", {"-p", "sample", "gen.tn1"}, dir_);
        RunResult bsp = RunProgram(TOOL_BIN_DIR "/bspbuild", {"gen.tn1", "gen.tn2"}, dir_);
        generated_ = gen.status == 0 && bsp.status == 0 ? dir_ + "/gen.tn2" : "";
    }
    static void TearDownTestSuite()
    {
        delete temp_;
        temp_ = nullptr;
    }

    // Bakes the level in every thread count and compares with -j1.
    static void ExpectSameForEveryThreadCount(const std::string& level, const std::string& tag,
                                              const Form& form)
    {
        std::string dir = dir_ + "/" + tag + "_" + form.name;
        mkdir(dir.c_str(), 0755);
        Baked one = Bake(dir, level, form.options, 1);
        ASSERT_EQ(one.status, 0) << one.full;
        ASSERT_FALSE(one.tb3.empty());
        ASSERT_FALSE(one.tn3.empty());
        EXPECT_NE(one.full.find("Using 1 threads.\n"), std::string::npos);
        EXPECT_NE(one.out.find("faces lit."), std::string::npos) << one.out;
        ExpectSameAsReference(dir, level, form, one);
        for (int threads : kThreadCounts) {
            Baked many = Bake(dir, level, form.options, threads);
            ASSERT_EQ(many.status, 0) << many.full;
            EXPECT_NE(many.full.find("Using " + std::to_string(threads) + " threads.\n"),
                      std::string::npos);
            EXPECT_EQ(many.out, one.out) << threads;
            EXPECT_TRUE(many.tn3 == one.tn3) << threads;
            EXPECT_TRUE(many.tb3 == one.tb3) << threads;
        }
    }

    // The reference baker on one thread gives what one gave.
    static void ExpectSameAsReference(const std::string& dir, const std::string& level,
                                      const Form& form, const Baked& one)
    {
        Baked reference = Bake(dir, level, form.options, 1, kReference);
        ASSERT_EQ(reference.status, 0) << reference.full;
        EXPECT_EQ(reference.out, one.out);
        EXPECT_TRUE(reference.tn3 == one.tn3);
        EXPECT_TRUE(reference.tb3 == one.tb3);
    }

    static testcommon::TempDir* temp_;
    static std::string dir_, sample_, generated_;
};

testcommon::TempDir* ThreadIdentityTest::temp_ = nullptr;
std::string ThreadIdentityTest::dir_;
std::string ThreadIdentityTest::sample_;
std::string ThreadIdentityTest::generated_;

TEST_P(ThreadIdentityTest, SampleLevel)
{
    ExpectSameForEveryThreadCount(sample_, "sample", GetParam());
}

TEST_P(ThreadIdentityTest, GeneratedLevel)
{
    if (generated_.empty())
        GTEST_SKIP() << "levelgen and bspbuild are not built";
    ExpectSameForEveryThreadCount(generated_, "generated", GetParam());
}

INSTANTIATE_TEST_SUITE_P(Forms, ThreadIdentityTest, ::testing::ValuesIn(kForms),
                         [](const ::testing::TestParamInfo<Form>& info) {
                             return std::string(info.param.name);
                         });

// The maze level (faces of every size, stairs, slanted faces) gives the reference baker's bytes and messages with
// the cull, plain and with back-face shadows.
// The whole maze preset; under AddressSanitizer, where the reference runs
// many times slower, a maze of 4 x 4 rooms with the same kinds of faces.
std::vector<std::string> MazeArguments()
{
#ifdef TESTCOMMON_ADDRESS_SANITIZER
    return {"-p", "maze", "-c", "4", "-r", "4", "maze.tn1"};
#else
    return {"-p", "maze", "maze.tn1"};
#endif
}

TEST(ShadowCull, MazeLevelMatchesTheReference)
{
    testcommon::TempDir temp;
    const std::string dir = temp.Root();
    RunResult gen = RunProgram(TOOL_BIN_DIR "/levelgen", MazeArguments(), dir);
    RunResult bsp = RunProgram(TOOL_BIN_DIR "/bspbuild", {"maze.tn1", "maze.tn2"}, dir);
    if (gen.status != 0 || bsp.status != 0)
        GTEST_SKIP() << "levelgen and bspbuild are not built";
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{}, std::vector<std::string>{"-c"}}) {
        std::string formDir = dir + "/form" + std::to_string(options.size());
        mkdir(formDir.c_str(), 0755);
        Baked culled = Bake(formDir, dir + "/maze.tn2", options, 2);
        Baked reference = Bake(formDir, dir + "/maze.tn2", options, 2, kReference);
        ASSERT_EQ(culled.status, 0) << culled.full;
        ASSERT_EQ(reference.status, 0) << reference.full;
        EXPECT_EQ(culled.out, reference.out);
        EXPECT_TRUE(culled.tn3 == reference.tn3);
        EXPECT_TRUE(culled.tb3 == reference.tb3);
    }
}

// Without -j every processor the process may run on lights the level: no threads line, and
// the same output as -j1.
TEST(ThreadDefault, EveryProcessorWithoutTheOption)
{
    testcommon::TempDir temp;
    const std::string dir = temp.Root();
    std::string sample = PROJECT_ROOT_DIR "/examples/sample.tn2";
    Baked byDefault = Bake(dir, sample, {}, 0);
    Baked one = Bake(dir, sample, {}, 1);
    ASSERT_EQ(byDefault.status, 0) << byDefault.full;
    EXPECT_EQ(byDefault.full.find("Using "), std::string::npos);
    EXPECT_EQ(byDefault.out, one.out);
    EXPECT_TRUE(byDefault.tn3 == one.tn3);
    EXPECT_TRUE(byDefault.tb3 == one.tb3);
}

// The split form really splits, the generated level really has dimmer
// maps: the identity above covers them.
TEST(ThreadForms, SplittingAndDimmersAreExercised)
{
    testcommon::TempDir temp;
    const std::string dir = temp.Root();
    RunResult gen = RunProgram(TOOL_BIN_DIR "/levelgen", {"-p", "sample", "gen.tn1"}, dir);
    RunResult bsp = RunProgram(TOOL_BIN_DIR "/bspbuild", {"gen.tn1", "gen.tn2"}, dir);
    if (gen.status != 0 || bsp.status != 0) {
        GTEST_SKIP() << "levelgen and bspbuild are not built";
    }
    Baked split = Bake(dir, dir + "/gen.tn2", {"-l60", "-L100"}, 4);
    ASSERT_EQ(split.status, 0) << split.full;
    size_t at = split.out.find(" faces lit.  Faces after splitting = ");
    ASSERT_NE(at, std::string::npos);
    size_t slash = split.out.rfind('/', at);
    int before = std::stoi(split.out.substr(slash + 1));
    int after = std::stoi(split.out.substr(at + 37));
    EXPECT_GT(after, before);
    Baked plain = Bake(dir, dir + "/gen.tn2", {}, 4);
    size_t maps = plain.tn3.find("\"NumDimmerMaps\" \"");
    ASSERT_NE(maps, std::string::npos);
    EXPECT_GT(std::stoi(plain.tn3.substr(maps + 17)), 0);
}

} // namespace
