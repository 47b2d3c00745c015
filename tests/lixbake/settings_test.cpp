/*
 * Checks the way from the lixbake command line to a run: options become a RunSettings,
 * ApplySettings carries that into a World, and file names are derived from what follows the
 * options. Parse captures stdout, so one call yields the settings, the confirmation lines and the
 * index of the first argument that is no option. Each case starts from a fresh RunSettings,
 * because parsing writes into the one it is given. Tests that end the process or lower its limits
 * do so in a child, while the affinity test changes this process and must restore it.
 */
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "processors.h"
#include "extrasoptions.h"
#include "settings.h"

namespace {

// Parses the arguments after the program name; returns the printed text.
std::string Parse(std::vector<std::string> args, RunSettings& settings, int& first)
{
    // The pointers refer to the text of program and args, which therefore have to live until the
    // parse returns. args is taken by value to give writable strings.
    std::vector<char*> argv;
    std::string program = "lixbake";
    argv.push_back(program.data());
    for (std::string& arg : args)
        argv.push_back(arg.data());
    testing::internal::CaptureStdout();
    first = ParseOptions(int(argv.size()), argv.data(), settings);
    return testing::internal::GetCapturedStdout();
}

TEST(CommandLine, OptionsSetTheSettingsAndPrintInOrder)
{
    // Nine options occupy argv 1 to 9, so "level" is at 10. The unknown -q is stepped over without
    // a line or an effect on the settings.
    RunSettings s;
    int first = 0;
    std::string out =
        Parse({"-c", "-l500", "-i", "-s0.5", "-f2.5", "-o2", "-m", "-L200", "-q", "level", "more"},
              s, first);
    EXPECT_EQ(out, "Casting shadows off back faces\n"
                   "MaxLightSamples set to 500.\n"
                   "Interpolating Face Normals.\n"
                   "Smoothing light maps 0.500000.\n"
                   "light multiplier 2.500000.\n"
                   "Oversampling 2 each direction.\n"
                   "***MEAT mode.\n"
                   "MaxLightSamplesFloor set to 200.\n");
    EXPECT_EQ(first, 10);
    EXPECT_EQ(s.MaxLightSamples, 500);
    EXPECT_EQ(s.MaxLightSamplesFloor, 200);
    EXPECT_EQ(s.InterpolateNormals, 1);
    EXPECT_FLOAT_EQ(s.SmoothLightMaps, 0.5f);
    EXPECT_FLOAT_EQ(s.LightMultiplier, 2.5f);
    EXPECT_EQ(s.Oversampling, 2);
    EXPECT_EQ(s.MeatMode, 1);
    EXPECT_EQ(s.CastBackShadows, 1);
}

TEST(CommandLine, DefaultsWithoutOptions)
{
    RunSettings s;
    int first = 0;
    EXPECT_EQ(Parse({"level"}, s, first), "");
    EXPECT_EQ(first, 1);
    EXPECT_EQ(s.MaxLightSamples, 1000);
    EXPECT_EQ(s.MaxLightSamplesFloor, 1000);
    EXPECT_EQ(s.InterpolateNormals, 0);
    EXPECT_FLOAT_EQ(s.SmoothLightMaps, 0.0f);
    EXPECT_FLOAT_EQ(s.LightMultiplier, 512.0f);
    EXPECT_EQ(s.Oversampling, 1);
    EXPECT_EQ(s.MeatMode, 0);
    EXPECT_EQ(s.CastBackShadows, 0);
}

// The limits expected after parsing args; args[0] also labels a failure.
struct FloorCase {
    std::vector<std::string> args;
    int samples;
    int floor;
};

TEST(CommandLine, FloorFollowsTheFinalSampleLimitUnlessGiven)
{
    // The floor is settled after all options are read, so it follows the last -l: with -l100 -l300
    // it is 300, not 100. A given -L holds wherever it stands, but a negative one counts as not
    // given. A bare -l reads as 0, and the floor follows it there too.
    const FloorCase cases[] = {
        {{"-l500", "level"}, 500, 500},          {{"-L200", "-l500", "level"}, 500, 200},
        {{"-l500", "-L200", "level"}, 500, 200}, {{"-L-3", "-l700", "level"}, 700, 700},
        {{"-l100", "-l300", "level"}, 300, 300}, {{"-l", "500", "level"}, 0, 0},
    };
    for (const FloorCase& c : cases) {
        RunSettings s;
        int first = 0;
        Parse(c.args, s, first);
        EXPECT_EQ(s.MaxLightSamples, c.samples) << c.args[0];
        EXPECT_EQ(s.MaxLightSamplesFloor, c.floor) << c.args[0];
    }
}

// Threads stays 0 when no -j is given, and only ApplySettings turns that into a count. A -j
// without a usable number is resolved during parsing, as its line has to print the count.
struct ThreadsCase {
    std::vector<std::string> args;
    int threads;      // RunSettings::Threads after parsing
    int worldThreads; // World::Threads after ApplySettings
    const char* printed;
};

TEST(CommandLine, ThreadsAreARunSettingConfirmedWhenGiven)
{
    const int online = UsableProcessors();
    // The cases keep a pointer into this string, so it has to outlive them.
    const std::string every = "Using " + std::to_string(online) + " threads.\n";
    const ThreadsCase cases[] = {
        {{"level"}, 0, online, ""},
        {{"-j1", "level"}, 1, 1, "Using 1 threads.\n"},
        {{"-j4", "level"}, 4, 4, "Using 4 threads.\n"},
        {{"-j16", "-j3", "level"}, 3, 3, "Using 16 threads.\nUsing 3 threads.\n"},
        // No usable count: every processor the run may use, and the line says
        // how many.
        {{"-j", "level"}, online, online, every.c_str()},
        {{"-j0", "level"}, online, online, every.c_str()},
        {{"-j-2", "level"}, online, online, every.c_str()},
    };
    for (const ThreadsCase& c : cases) {
        RunSettings s;
        int first = 0;
        EXPECT_EQ(Parse(c.args, s, first), c.printed) << c.args[0];
        // The single name comes last in args, and argv has the program name in front, so its index
        // equals the number of args.
        EXPECT_EQ(first, int(c.args.size())) << c.args[0];
        EXPECT_EQ(s.Threads, c.threads) << c.args[0];
        World world;
        ApplySettings(world, s);
        EXPECT_EQ(world.Threads.Count(), c.worldThreads) << c.args[0];
    }
}

TEST(CommandLine, TheDefaultThreadsAreTheProcessorsThisProcessMayRunOn)
{
    cpu_set_t mask;
    ASSERT_EQ(sched_getaffinity(0, sizeof mask, &mask), 0);
    const int allowed = CPU_COUNT(&mask);
    EXPECT_GE(UsableProcessors(), 1);
    // Not an equality, because a control group quota may allow fewer processors than the affinity
    // mask does.
    EXPECT_LE(UsableProcessors(), allowed);
    EXPECT_EQ(ThreadsFor(7), 7);
    EXPECT_EQ(ThreadsFor(0), UsableProcessors());
    // A World made in code, as the tests make it, runs on one thread.
    EXPECT_EQ(World().Threads.Count(), 1);
    if (allowed < 2)
        GTEST_SKIP() << "one processor only: the affinity mask cannot be narrowed";
    // Narrowed to one processor, the run counts one, whatever is online.
    cpu_set_t one;
    // Picks the first processor in the current mask, since processor 0 may not be among those
    // allowed.
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; cpu++)
        if (CPU_ISSET(cpu, &mask)) {
            CPU_SET(cpu, &one);
            break;
        }
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    // Only stored here and checked after the old mask is back, so that a wrong count cannot leave
    // later tests on one processor.
    int narrowed = UsableProcessors();
    ASSERT_EQ(sched_setaffinity(0, sizeof mask, &mask), 0);
    EXPECT_EQ(narrowed, 1);
}

struct QuotaCase {
    const char* quota;
    const char* period;
    int processors; // 0: no quota
};

// The count is quota / period rounded up: 150000 / 100000 = 1.5 gives 2, and even 1 / 1000000
// gives 1, so a quota never yields zero processors. Text that is no plain number, negative values
// and a zero period, which cannot be divided by, all mean no quota.
TEST(CommandLine, ControlGroupQuotasGrantWholeProcessorsRoundedUp)
{
    const QuotaCase cases[] = {
        {"max", "100000", 0},    {"-1", "100000", 0},    {"", "", 0},
        {"100000", "100000", 1}, {"50000", "100000", 1}, {"150000", "100000", 2},
        {"400000", "100000", 4}, {"100000", "0", 0},     {"12x", "100000", 0},
        {"1", "1000000", 1},
    };
    for (const QuotaCase& c : cases)
        EXPECT_EQ(ProcessorsOfQuota(c.quota, c.period), c.processors) << c.quota << " " << c.period;
}

TEST(CommandLine, ThreadCountsPastWhatFitsStopBeforeAnyWork)
{
    EXPECT_GE(MostWorkerThreads(), 1);
    EXPECT_LE(MostWorkerThreads(), kMaxWorkerThreads);
    // The last value does not fit an int and must be refused as well, not wrap round to a small
    // count that would pass. Each parse runs in a child process, because it ends in an exit with
    // status 1.
    for (const char* value : {"-j134217728", "-j100000", "-j2147483647", "-j99999999999"}) {
        RunSettings s;
        int first = 0;
        EXPECT_EXIT(Parse({value, "level"}, s, first), testing::ExitedWithCode(1), "") << value;
    }
    // The process limit lowers the bound: with no room for another thread,
    // the calling thread alone fits.
    EXPECT_EXIT(
        {
            rlimit limit;
            getrlimit(RLIMIT_NPROC, &limit);
            limit.rlim_cur = 1;
            setrlimit(RLIMIT_NPROC, &limit);
            std::exit(MostWorkerThreads() == 1 ? 0 : 2);
        },
        testing::ExitedWithCode(0), "");
}

TEST(CommandLine, UsageListsTheThreadOptionWithTheProcessorCount)
{
    testing::internal::CaptureStdout();
    PrintUsage();
    std::string out = testing::internal::GetCapturedStdout();
    // The %d and %f are part of the printed text. Only the end of the usage is compared, so
    // options listed earlier may change freely.
    std::string last = "\t -c    = Cast shadows off back faces. [0]\n"
                       "\t -j %d = Worker threads. [" +
                       std::to_string(UsableProcessors()) + "]\n" +
                       "\t -a %f = Ambient occlusion distance, 0 for none. [0]\n"
                       "\t -b %d = Passes of bounced light. [0]\n"
                       "\t -r %f = Reflectance of surfaces for bounced light. [0.50]\n";
    // Without this, a shorter output would make the subtraction wrap round and substr throw.
    ASSERT_GE(out.size(), last.size());
    EXPECT_EQ(out.substr(out.size() - last.size()), last);
}

TEST(CommandLine, LightingBeyondDirectLightIsOffUnlessAsked)
{
    // A bare -a or -b reads as 0, which leaves the feature off but still prints its line. The
    // floats can be compared exactly because 64, 0.25 and 0.5 have exact binary forms.
    struct Case {
        std::vector<std::string> args;
        float occlusion;
        int passes;
        float reflectance;
        const char* printed;
    } cases[] = {
        {{"level"}, 0, 0, 0.5f, ""},
        {{"-a64", "level"}, 64, 0, 0.5f, "Ambient occlusion within 64.000000.\n"},
        {{"-b2", "-r0.25", "level"},
         0,
         2,
         0.25f,
         "Bouncing light 2 passes.\nReflectance 0.250000.\n"},
        {{"-a", "-b", "level"},
         0,
         0,
         0.5f,
         "Ambient occlusion within 0.000000.\nBouncing light 0 passes.\n"},
    };
    for (const Case& c : cases) {
        RunSettings s;
        int first = 0;
        EXPECT_EQ(Parse(c.args, s, first), c.printed) << c.args[0];
        World world;
        ApplySettings(world, s);
        EXPECT_EQ(world.Settings.Extras.OcclusionDistance, c.occlusion) << c.args[0];
        EXPECT_EQ(world.Settings.Extras.BouncePasses, c.passes) << c.args[0];
        EXPECT_EQ(world.Settings.Extras.Reflectance, c.reflectance) << c.args[0];
        EXPECT_TRUE(ExtrasUsable(s.Extras)) << c.args[0];
    }
    // A reflectance above 1 or below 0 is refused by ExtrasUsable, while the default 0.5 passes in
    // the cases above.
    RunSettings s;
    s.Extras.Reflectance = 1.5f;
    EXPECT_FALSE(ExtrasUsable(s.Extras));
    s.Extras.Reflectance = -0.1f;
    EXPECT_FALSE(ExtrasUsable(s.Extras));
}

// A value must be attached to its letter. Here -l reads as 0 and "500" ends the options, so it
// would be taken as the input name.
TEST(CommandLine, SeparateValueIsNotSeen)
{
    RunSettings s;
    int first = 0;
    EXPECT_EQ(Parse({"-l", "500", "level"}, s, first), "MaxLightSamples set to 0.\n");
    EXPECT_EQ(first, 2);
}

// Reading stops at the first character that does not belong to the number. No digits at all gives
// 0, and a value too large for an int gives the largest int.
TEST(CommandLine, NumbersReadTheirLeadingText)
{
    EXPECT_EQ(ReadDecimalInt("42abc"), 42);
    EXPECT_EQ(ReadDecimalInt("-17"), -17);
    EXPECT_EQ(ReadDecimalInt("+5"), 5);
    EXPECT_EQ(ReadDecimalInt("x1"), 0);
    EXPECT_EQ(ReadDecimalInt(""), 0);
    EXPECT_EQ(ReadDecimalInt("99999999999"), 2147483647);
    EXPECT_FLOAT_EQ(ReadDecimalFloat("2.5x"), 2.5f);
    EXPECT_FLOAT_EQ(ReadDecimalFloat("abc"), 0.0f);
    EXPECT_FLOAT_EQ(ReadDecimalFloat("-1e2"), -100.0f);
}

struct FloatCase {
    const char* text;
    float value;
};

TEST(CommandLine, FloatsAreReadInTheirDecimalFormOnly)
{
    // Words and hexadecimal forms that strtod accepts are cut short here: "0x10" yields the 0
    // before the x. An exponent without digits is ignored, so "1e" is 1 and "2e+" is 2.
    const FloatCase cases[] = {
        {"nan", 0.0f}, {"inf", 0.0f}, {"-infinity", 0.0f}, {"0x10", 0.0f}, {"0x1p4", 0.0f},
        {".", 0.0f},   {"e5", 0.0f},  {"-.5", -0.5f},      {"5.", 5.0f},   {"1.5e2x", 150.0f},
        {"1e", 1.0f},  {"2e+", 2.0f}, {"+3E-1", 0.3f},     {" 2.5", 2.5f},
    };
    for (const FloatCase& c : cases)
        EXPECT_EQ(ReadDecimalFloat(c.text), c.value) << c.text;
    // Read in double and stored once as float, as strtod gives it.
    EXPECT_EQ(ReadDecimalFloat("0.1"), 0.1f);
    // 16777217 is 2^24 + 1, which a float cannot hold; it lies halfway between two floats and
    // rounds to the even one, 16777216.
    EXPECT_EQ(ReadDecimalFloat("16777217"), 16777216.0f);
}

struct NameCase {
    const char* input;
    const char* output; // null when absent
    const char* wantIn;
    const char* wantOut;
};

TEST(CommandLine, FileNamesTakeTheirExtensions)
{
    // A dot followed by three characters counts as an extension, so "a.b" and "dir.d/level" get
    // one added. An output name derived from the input replaces the extension, while a given one
    // is completed only if it has none. Empty names stay empty and still succeed.
    const NameCase cases[] = {
        {"level", nullptr, "level.tn2", "level.tn3"},
        {"level.tn2", nullptr, "level.tn2", "level.tn3"},
        {"level.abc", nullptr, "level.abc", "level.tn3"},
        {"x.abc", nullptr, "x.abc", "x.tn3"},
        {"a.b", nullptr, "a.b.tn2", "a.b.tn3"},
        {"level.tn2", "out", "level.tn2", "out.tn3"},
        {"level.tn2", "out.xyz", "level.tn2", "out.xyz"},
        {"level", "", "level.tn2", ""},
        {"", nullptr, "", ""},
        {"dir.d/level", nullptr, "dir.d/level.tn2", "dir.d/level.tn3"},
    };
    for (const NameCase& c : cases) {
        char in[kFileNameSize], out[kFileNameSize];
        ASSERT_EQ(DeriveFileNames(c.input, c.output, in, out), 1) << c.input;
        EXPECT_STREQ(in, c.wantIn) << c.input;
        EXPECT_STREQ(out, c.wantOut) << c.input;
    }
}

// A name may have 255 characters, leaving one place for the terminating null. The length is judged
// after the extension is added, and for the input and output names alike.
TEST(CommandLine, NamesThatDoNotFitAreRefused)
{
    char in[kFileNameSize], out[kFileNameSize];
    std::string fits(251, 'a');    // 251 + ".tn2" = 255 characters
    std::string tooLong(252, 'a'); // would need 256
    EXPECT_EQ(DeriveFileNames(fits.c_str(), nullptr, in, out), 1);
    EXPECT_EQ(std::string(in), fits + ".tn2");
    EXPECT_EQ(DeriveFileNames(tooLong.c_str(), nullptr, in, out), 0);
    EXPECT_EQ(DeriveFileNames("level", tooLong.c_str(), in, out), 0);
    std::string withExtension(251, 'a');
    withExtension += ".tn2"; // 255, fits as it is
    EXPECT_EQ(DeriveFileNames(withExtension.c_str(), nullptr, in, out), 1);
    EXPECT_EQ(DeriveFileNames((withExtension + "x").c_str(), nullptr, in, out), 0);
}

} // namespace
