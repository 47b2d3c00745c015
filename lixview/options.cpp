/*
 * Turns the command line into a filled ViewOptions, and later turns two of its texts into usable
 * results: an output path and a row of dimmer switches. Arguments are read from left to right, so
 * a later option overwrites an earlier one of the same kind. The value readers take the option's
 * name so that a bad value can end the program through ViewFail naming it, which is why their
 * callers check no error result. Dimmer names stay as text until the level's own names are known.
 */
#include "options.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "viewfail.h"

namespace {

// Indexed by Output, so the order has to follow the enum; SetOutputs returns the position of a
// name as its kind.
const char* const kOutputNames[OUTPUT_KINDS] = {"atlas", "dimmers", "view", "plan", "glb", "html"};
// Also in enum order. OutputPath appends these to the input's stem, so each carries its own
// extension.
const char* const kOutputSuffixes[OUTPUT_KINDS] = {
    "-atlas.png", "-dimmers.png", "-view.png", "-plan.png", ".glb", ".html"};
constexpr int kMaxImageSide = 16384;

std::vector<std::string> Split(const std::string& text, char separator)
{
    // Empty parts between separators are kept, but a separator at the very end adds none: "a,,b"
    // gives three parts, "a,b," gives two and empty text gives none.
    std::vector<std::string> parts;
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, separator))
        parts.push_back(part);
    return parts;
}

double Number(const char* option, const std::string& text)
{
    // strtod leaves end at the first character it did not use, so "12px" fails on the 'p'. Empty
    // text needs its own test because end then already points at the terminator. "inf" and "nan"
    // do parse, and isfinite turns them away.
    char* end = nullptr;
    double value = std::strtod(text.c_str(), &end);
    if (text.empty() || *end || !std::isfinite(value))
        ViewFail("option %s: %s is not a number", option, text.c_str());
    return value;
}

int Whole(const char* option, const std::string& text, int low, int high)
{
    // Reading through Number means "4.0" and "1e3" count as whole numbers, while "4.5" differs
    // from its truncated value and is refused. Both limits are inclusive.
    double value = Number(option, text);
    if (value != int(value) || value < low || value > high)
        ViewFail(
            "option %s: %s is not a whole number from %d to %d", option, text.c_str(), low, high);
    return int(value);
}

ViewVec Triple(const char* option, const std::string& text)
{
    std::vector<std::string> parts = Split(text, ',');
    if (parts.size() != 3)
        ViewFail("option %s: %s is not x,y,z", option, text.c_str());
    // A braced list is evaluated from left to right, so the first bad part is the one reported.
    return {Number(option, parts[0]), Number(option, parts[1]), Number(option, parts[2])};
}

void SetOutputs(const char* option, const std::string& list, bool value, ViewOptions& options)
{
    // Flags that the list does not name keep their value, so repeated --skip options add up.
    for (const std::string& name : Split(list, ',')) {
        int kind = 0;
        // Ending at OUTPUT_KINDS means that no name matched; that value must not reach the array
        // below.
        while (kind < OUTPUT_KINDS && name != kOutputNames[kind])
            kind++;
        if (kind == OUTPUT_KINDS)
            ViewFail("option %s: no output %s (atlas, dimmers, view, plan, glb, html)", option,
                     name.c_str());
        options.outputs[kind] = value;
    }
}

} // namespace

void PrintViewUsage()
{
    // The defaults in brackets are typed by hand and repeat the initial values in ViewOptions, so
    // a change to one needs the other.
    std::printf(
        "Usage: lixview [options] level.obm|level.tn3 [outdir]\n"
        "Shows a lit level: writes <name>-atlas.png, <name>-dimmers.png, <name>-view.png,\n"
        "<name>-plan.png, <name>.glb and <name>.html into outdir (default: beside the input).\n"
        "\nOptions:\n"
        "  --only LIST        write only these outputs (atlas,dimmers,view,plan,glb,html)\n"
        "  --skip LIST        leave these outputs out\n"
        "  --scale N          atlas pixels per lixel [4]\n"
        "  --labels           number the faces on the atlas and dimmer sheets\n"
        "  --size WxH         rendered view size [960x540]\n"
        "  --plan-size N      longest side of the plan view [1024]\n"
        "  --auto-view        the automatic viewpoint even when the level has a camera\n"
        "  --eye X,Y,Z        viewpoint [the level's camera, else above a corner]\n"
        "  --dir X,Y,Z        view direction [the camera's, else towards the middle]\n"
        "  --fov DEGREES      vertical field of view [70]\n"
        "  --dimmers LIST     dimmers on: all, none, or names and numbers [all]\n"
        "  --multiplier M     light multiplier for MEAT colour maps [512]\n"
        "  --three DIR        the viewer's three.js copy [beside the program]\n"
        "  --help             this text\n"
        "  --version          name and version\n");
}

ParseResult ParseViewOptions(int argc, char** argv, ViewOptions& options)
{
    std::vector<std::string> files;
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        // Returns at once, before later arguments are looked at and before the file count is
        // checked, so --help works without a level.
        if (arg == "--help" || arg == "-h")
            return PARSE_HELP;
        if (arg == "--version")
            return PARSE_VERSION;
        // A lone "-" is too short to be an option and counts as a file name.
        if (arg.size() < 2 || arg[0] != '-') {
            files.push_back(arg);
            continue;
        }
        if (arg == "--labels" || arg == "--auto-view") {
            (arg == "--labels" ? options.labels : options.autoView) = true;
            continue;
        }
        // From here on an option takes the next argument whatever it looks like, which lets --eye
        // accept "-10,0,5" despite the leading minus.
        if (i + 1 >= argc)
            ViewFail("option %s needs a value (lixview --help lists the options)", arg.c_str());
        std::string value = argv[++i];
        const char* name = arg.c_str();
        if (arg == "--only") {
            // Clearing first makes the order matter: "--only glb,html --skip glb" leaves html,
            // while "--skip glb --only glb,html" writes both.
            for (bool& on : options.outputs)
                on = false;
            SetOutputs(name, value, true, options);
        } else if (arg == "--skip") {
            SetOutputs(name, value, false, options);
        } else if (arg == "--scale") {
            options.atlasScale = Whole(name, value, 1, 64);
        } else if (arg == "--size") {
            std::vector<std::string> parts = Split(value, 'x');
            if (parts.size() != 2)
                ViewFail("option %s: %s is not WxH", name, value.c_str());
            options.width = Whole(name, parts[0], 1, kMaxImageSide);
            options.height = Whole(name, parts[1], 1, kMaxImageSide);
        } else if (arg == "--plan-size") {
            options.planSize = Whole(name, value, 1, kMaxImageSide);
        } else if (arg == "--eye") {
            options.eye = Triple(name, value);
            // The vector has no value that could mean "not set", so a separate flag records it.
            options.eyeGiven = true;
        } else if (arg == "--dir") {
            options.direction = Triple(name, value);
            // A zero vector cannot be normalized; other lengths are fine, since MakeFrame scales
            // the direction to 1.
            if (Dot(options.direction, options.direction) == 0)
                ViewFail("option %s: the direction has no length", name);
            options.directionGiven = true;
        } else if (arg == "--fov") {
            options.fieldOfView = Number(name, value);
            if (options.fieldOfView <= 0 || options.fieldOfView >= 180)
                ViewFail("option %s: %s is not between 0 and 180 degrees", name, value.c_str());
            options.fovGiven = true;
        } else if (arg == "--dimmers") {
            // Kept unchecked here; DimmerSwitchesFor needs the level's names to judge it.
            options.dimmers = value;
        } else if (arg == "--multiplier") {
            options.multiplier = Number(name, value);
            if (options.multiplier <= 0)
                ViewFail("option %s: %s is not above 0", name, value.c_str());
        } else if (arg == "--three") {
            options.threeDir = value;
        } else {
            ViewFail("unknown option %s (lixview --help lists the options)", name);
        }
    }
    if (files.empty() || files.size() > 2)
        ViewFail("give one level file and at most one output directory (lixview --help)");
    options.input = files[0];
    if (files.size() == 2)
        options.outDir = files[1];
    return PARSE_RUN;
}

std::string OutputPath(const ViewOptions& options, Output kind)
{
    std::filesystem::path input(options.input);
    // With no directory given, "maps/a.obm" and OUT_VIEW make "maps/a-view.png". The stem drops
    // just the last extension, so "a.b.tn3" becomes "a.b".
    std::filesystem::path dir =
        options.outDir.empty() ? input.parent_path() : std::filesystem::path(options.outDir);
    return (dir / (input.stem().string() + kOutputSuffixes[kind])).string();
}

std::vector<bool> DimmerSwitchesFor(const std::string& text, const std::vector<std::string>& names)
{
    // The two words are tested before the names, so a dimmer called "all" or "none" can be picked
    // singly just by its number.
    if (text == "all")
        return std::vector<bool>(names.size(), true);
    std::vector<bool> on(names.size(), false);
    if (text == "none")
        return on;
    for (const std::string& item : Split(text, ',')) {
        // names.size() stands for "not found". The search stops at the first match, so of two
        // dimmers with the same name the first is switched.
        size_t found = names.size();
        for (size_t d = 0; d < names.size() && found == names.size(); d++)
            if (names[d] == item)
                found = d;
        char* end = nullptr;
        long number = std::strtol(item.c_str(), &end, 10);
        // A name wins over a number: with the names "1" and "0", the item "1" switches on dimmer
        // 0. strtol reads empty text as 0, so the empty test keeps a stray comma from picking the
        // first dimmer.
        if (found == names.size() && !item.empty() && !*end && number >= 0 &&
            size_t(number) < names.size())
            found = size_t(number);
        if (found == names.size())
            ViewFail("option --dimmers: the level has no dimmer %s", item.c_str());
        on[found] = true;
    }
    return on;
}
