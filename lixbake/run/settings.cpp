/*
 * Turns the command line into run settings and file names, and prints the banner, version and
 * usage text. ParseOptions consumes the leading arguments that start with '-' and returns the
 * index where they end. A numeric value it handles is scanned twice: WarnBareValue reports one
 * without a number, then ReadDecimalInt or ReadDecimalFloat turns it into a value, 0 if there is
 * none. DeriveFileNames must fill the names before OutputClashWithInput can compare the files
 * behind them. ApplySettings stores the settings in the World and builds its WorkerContext from
 * the thread count.
 */
#include "settings.h"

#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "extrasoptions.h"
#include "lixassert.h"
#include "processors.h"
#include "tablelib.h"

namespace {

// The compiler's own version, which its banner names.
constexpr const char* kLixbakeVersion = "1.1";
constexpr const char* kInputExtension = "tn2";
constexpr const char* kOutputExtension = "tn3";

// A name has an extension when its fourth-last character is '.'.
bool HasExtension(const char* name)
{
    // Only the position of the '.' counts: "room.tn2" passes, while "room.json" does not and would
    // become "room.json.tn2". The length test keeps the index from wrapping below zero.
    size_t length = std::strlen(name);
    return length >= 4 && name[length - 4] == '.';
}

// Copies name into out, appending "." and extension when it is not empty
// and has none; 0 when the result does not fit.
int NameWithDefaultExtension(const char* name, const char* extension, char out[kFileNameSize])
{
    size_t length = std::strlen(name);
    // An empty name stays empty and still returns 1.
    bool append = length > 0 && !HasExtension(name);
    size_t total = length + (append ? 1 + std::strlen(extension) : 0);
    // Checked before anything is written, with one byte kept for the terminating zero: 251
    // characters plus ".tn2" make 255 and fit, 252 make 256 and are refused.
    if (total >= size_t(kFileNameSize))
        return 0;
    std::strcpy(out, name);
    if (append) {
        std::strcat(out, ".");
        std::strcat(out, extension);
    }
    return 1;
}

// The output name made from the input argument as typed: its extension
// replaced by the output one, or the output one appended.
int OutputNameFromInput(const char* input, char out[kFileNameSize])
{
    if (!HasExtension(input))
        return NameWithDefaultExtension(input, kOutputExtension, out);
    if (std::strlen(input) >= size_t(kFileNameSize))
        return 0;
    std::strcpy(out, input);
    // HasExtension has shown that three characters follow the '.', so overwriting them keeps the
    // length and the terminating zero: "room.tn2" becomes "room.tn3". This relies on
    // kOutputExtension being exactly three characters long.
    std::memcpy(out + std::strlen(out) - 3, kOutputExtension, 3);
    return 1;
}

// The decimal floating-point number at the start of text (after any
// blanks) runs from *first to the result; the result is null when there is
// none (hexadecimal, "inf" and "nan" are no decimal number).
const char* DecimalFloatEnd(const char* text, const char** first)
{
    const char* start = text;
    while (std::isspace(static_cast<unsigned char>(*start)))
        start++;
    *first = start;
    const char* p = start;
    if (*p == '+' || *p == '-')
        p++;
    const char* digits = p;
    while (std::isdigit(static_cast<unsigned char>(*p)))
        p++;
    // Digits before and after the point are noted separately, so that "5." and ".5" both count as
    // numbers while "." or a lone sign does not.
    bool whole = p > digits;
    bool fraction = false;
    if (*p == '.') {
        const char* firstDecimal = ++p;
        while (std::isdigit(static_cast<unsigned char>(*p)))
            p++;
        fraction = p > firstDecimal;
    }
    if (!whole && !fraction)
        return nullptr;
    if (*p == 'e' || *p == 'E') {
        // The exponent joins the number only when a digit follows: "2e3" is taken whole, but "2e+"
        // ends after the 2.
        const char* exponent = p + 1;
        if (*exponent == '+' || *exponent == '-')
            exponent++;
        if (std::isdigit(static_cast<unsigned char>(*exponent))) {
            p = exponent;
            while (std::isdigit(static_cast<unsigned char>(*p)))
                p++;
        }
    }
    return p;
}

// Keeps to the rule of ReadDecimalInt, which skips no blanks either, so the warning and the value
// agree: " 5" holds no number here and reads as 0 there.
bool HasDecimalInt(const char* text)
{
    if (*text == '+' || *text == '-')
        text++;
    return *text >= '0' && *text <= '9';
}

bool HasDecimalFloat(const char* text)
{
    const char* first = nullptr;
    return DecimalFloatEnd(text, &first) != nullptr;
}

// What a value option given without a number now sets, for its warning.
const char* BareValueMeaning(char letter)
{
    // An option that takes a value needs a case here, or its warning ends without saying what 0
    // does.
    switch (letter) {
    case 'l':
        return "MaxLightSamples is 0, so every lit face must be split and the run stops at the "
               "first one too small to split";
    case 'L':
        return "MaxLightSamplesFloor is 0, so every lit floor or ceiling face must be split and "
               "the run stops at the first one too small to split";
    case 's': return "SmoothLightMaps is 0 and the light maps are not smoothed";
    case 'f': return "the light multiplier is 0 and every light-map byte comes out 1";
    case 'o': return "Oversampling is 0, which leaves no sample grid, and the usage is printed";
    case 'j': return "a thread count of 0 means every processor this process may run on";
    case 'a': return "the occlusion distance is 0 and ambient occlusion stays off";
    case 'b': return "0 passes of bounced light leave it off";
    case 'r': return "the reflectance is 0 and bounced light carries nothing";
    default: return "";
    }
}

} // namespace

void WarnBareValue(char letter, const char* value, bool isFloat)
{
    // This only warns; the caller still reads the value and goes on with 0.
    if (isFloat ? HasDecimalFloat(value) : HasDecimalInt(value))
        return;
    LixNotice("lixbake: warning: option -%c%s has no number, so it reads as 0 (a value follows "
              "the letter in the same argument): %s.\n",
              letter, value, BareValueMeaning(letter));
}

void PrintBanner()
{
    std::printf("lixbake version %s\n", kLixbakeVersion);
}

void PrintVersion()
{
    std::printf("lixbake %s (lixbake version %s)\n", TOOLCHAIN_VERSION, kLixbakeVersion);
}

bool OnlyOption(int argc, char** argv, const char* option)
{
    return argc == 2 && std::strcmp(argv[1], option) == 0;
}

void PrintUsage()
{
    std::printf("Usage: lixbake [options] infile outfile\n");
    std::printf("\nOptions:\n");
    std::printf("\t -l %%d = MaxLightSamples. [%d]\n", kDefaultMaxLightSamples);
    std::printf("\t -L %%d = MaxLightSamplesFloor. [%d]\n", kDefaultMaxLightSamples);
    std::printf("\t -i    = Interpolate Face Normals. [%d]\n", 0);
    std::printf("\t -s %%d = Smooth light maps. [%d]\n", 0);
    std::printf("\t -f %%d = light multiplier. [%6.2f]\n", double(kDefaultLightMultiplier));
    std::printf("\t -o %%d = Oversampling each way. [%d]\n", kDefaultOversampling);
    std::printf("\t -c    = Cast shadows off back faces. [%d]\n", 0);
    // This default depends on the machine: it is the count ThreadsFor gives for any value below 1.
    std::printf("\t -j %%d = Worker threads. [%d]\n", UsableProcessors());
    PrintExtrasUsage();
}

int ParseOptions(int argc, char** argv, RunSettings& settings)
{
    // -1 marks "not given": the floor then follows the final sample limit.
    settings.MaxLightSamplesFloor = -1;
    int arg = 1;
    // Stops at the first argument without a leading '-', an empty one included. Values must be
    // attached to their letter: "-l 16" gives -l no number and leaves "16" as the first argument
    // after the options.
    for (; arg < argc && argv[arg][0] == '-'; arg++) {
        // A lone "-" has no letter, so value points at its terminating zero; skipping two
        // characters would step past the string.
        const char* value = argv[arg][1] ? argv[arg] + 2 : argv[arg] + 1;
        switch (argv[arg][1]) {
        case 'l':
            WarnBareValue('l', value, false);
            settings.MaxLightSamples = ReadDecimalInt(value);
            std::printf("MaxLightSamples set to %d.\n", settings.MaxLightSamples);
            break;
        case 'L':
            WarnBareValue('L', value, false);
            settings.MaxLightSamplesFloor = ReadDecimalInt(value);
            std::printf("MaxLightSamplesFloor set to %d.\n", settings.MaxLightSamplesFloor);
            break;
        case 'i':
            settings.InterpolateNormals = 1;
            std::printf("Interpolating Face Normals.\n");
            break;
        case 's':
            WarnBareValue('s', value, true);
            settings.SmoothLightMaps = ReadDecimalFloat(value);
            std::printf("Smoothing light maps %f.\n", double(settings.SmoothLightMaps));
            break;
        case 'f':
            WarnBareValue('f', value, true);
            settings.LightMultiplier = ReadDecimalFloat(value);
            std::printf("light multiplier %f.\n", double(settings.LightMultiplier));
            break;
        case 'o':
            WarnBareValue('o', value, false);
            settings.Oversampling = ReadDecimalInt(value);
            std::printf("Oversampling %d each direction.\n", settings.Oversampling);
            break;
        case 'm':
            settings.MeatMode = 1;
            std::printf("***MEAT mode.\n");
            break;
        case 'c':
            settings.CastBackShadows = 1;
            std::printf("Casting shadows off back faces\n");
            break;
        case 'j': {
            WarnBareValue('j', value, false);
            int asked = ReadDecimalInt(value);
            // Refused before any work: starting threads until the system
            // says no would take long and leave the user's other programs
            // without processes.
            if (asked > 1) {
                // Only counts above 1 need helper threads of their own to be asked for; 1 is the
                // calling thread alone, and anything lower is resolved by ThreadsFor.
                int most = MostWorkerThreads();
                if (asked > most)
                    LixFatal("ParseOptions: -j %d is more worker threads than this process may "
                             "start; the largest value that fits is %d.\n",
                             asked, most);
            }
            settings.Threads = ThreadsFor(asked);
            std::printf("Using %d threads.\n", settings.Threads);
            break;
        }
        default:
            if (!ParseExtrasOption(argv[arg][1], value, settings.Extras))
                LixNotice(
                    "lixbake: warning: option %s has no meaning and is ignored.\n", argv[arg]);
            break;
        }
    }
    // Done after the loop so that the order of -l and -L does not matter: "-l8" alone gives a
    // floor limit of 8, and "-L4 -l8" keeps 4. A negative -L value counts as not given.
    if (settings.MaxLightSamplesFloor < 0)
        settings.MaxLightSamplesFloor = settings.MaxLightSamples;
    return arg;
}

int DeriveFileNames(const char* input, const char* output, char inName[kFileNameSize],
                    char outName[kFileNameSize])
{
    if (!NameWithDefaultExtension(input, kInputExtension, inName))
        return 0;
    if (output)
        return NameWithDefaultExtension(output, kOutputExtension, outName);
    // Works from the input as typed, not from inName: "room" gives "room.tn3" beside the input
    // "room.tn2".
    return OutputNameFromInput(input, outName);
}

const char* OutputClashWithInput(const char* inName, const char* outName,
                                 char companion[kFileNameSize])
{
    TR_BinaryFileName(outName, companion);
    std::error_code error;
    // Compares the files themselves, not the spelling, so another path or a link to the input is
    // found too. With the error argument a failed lookup, as for an output that does not exist
    // yet, yields false instead of throwing.
    if (std::filesystem::equivalent(inName, outName, error))
        return outName;
    // A match here returns the caller's own buffer, so the result lives only as long as companion
    // does.
    if (std::filesystem::equivalent(inName, companion, error))
        return companion;
    return nullptr;
}

int ThreadsFor(int value)
{
    return value >= 1 ? value : UsableProcessors();
}

void ApplySettings(World& world, const RunSettings& settings)
{
    world.Settings = settings;
    // Resolving again leaves a count from -j unchanged and covers settings whose Threads is still
    // below 1.
    world.Threads = WorkerContext(ThreadsFor(settings.Threads));
}

int ReadDecimalInt(const char* text)
{
    bool negative = false;
    if (*text == '+' || *text == '-')
        negative = *text++ == '-';
    long long value = 0;
    for (; *text >= '0' && *text <= '9'; text++) {
        value = value * 10 + (*text - '0');
        // Clamping at each digit keeps value far inside long long however many digits follow.
        // "-2147483648" also leaves here, and INT_MIN is its exact value.
        if (value > INT_MAX)
            return negative ? INT_MIN : INT_MAX;
    }
    return static_cast<int>(negative ? -value : value);
}

float ReadDecimalFloat(const char* text)
{
    // Only the decimal form is a number here: strtod alone would also take
    // hexadecimal, "inf" and "nan".
    const char* first = nullptr;
    const char* end = DecimalFloatEnd(text, &first);
    if (!end)
        return 0.0f;
    // The copy ends where the decimal form ends, so strtod cannot read further: "0x10" is cut to
    // "0" and gives 0, not 16.
    std::string number(first, end);
    return static_cast<float>(std::strtod(number.c_str(), nullptr));
}
