// meshout: exports a scene file (glTF, FBX, 3DS, ASE, OBJ, Collada and the
// other formats of the asset importer) with the plug-in's exporters, run
// through their class descriptors with the scene file as the host's scene.
#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "plugin.h"
#include "scenefile/filepaths.h"
#include "scenefile/scenehost.h"
#include "scenefile/sceneload.h"

namespace {

const char* const kProgramName = "meshout";
// The toolchain's version when the build names one.
#ifdef TOOLCHAIN_VERSION
const char* const kProgramVersion = TOOLCHAIN_VERSION;
#else
const char* const kProgramVersion = "1.0";
#endif

// One row of the -f choices. classIndex goes to LibClassDesc, so it follows the plug-in's
// descriptor numbering and not the row's place in the table.
struct Format {
    const char* name;
    int classIndex; // index of the exporter's class descriptor
    const char* what;
};

// The first row is the default, since Settings starts out pointing at it.
const Format kFormats[] = {
    {"tn1", 1, "TN1 world table file (default)"},
    {"ttr", 0, "triangle files, one per animation frame: out000.ttr, out001.ttr, ..."},
    {"brv", 2, "BRV scene text, bitmaps converted to .raw files beside them"},
};

// Share of the machine's memory the program may take: a file that claims
// billions of vertices makes the importer fail at once instead of
// swapping for minutes.
constexpr double kMemoryShare = 0.5;

// Most files written that are listed one by one.
constexpr size_t kListedFiles = 3;

// The module handle the plug-in's strings are loaded with: any non-null
// value stands for this program.
HINSTANCE const kProgramModule = reinterpret_cast<HINSTANCE>(1);

struct Settings {
    const Format* format = &kFormats[0];
    SceneFileOptions scene;
    std::string input;
    std::string output;
};

void PrintUsage(FILE* out)
{
    fprintf(out, "Usage: meshout [-f tn1|ttr|brv] [-s scale] [-u y|z] scene out\n");
    fprintf(out, "Exports a scene file (glTF 2.0, FBX, 3DS, ASE, OBJ, Collada, ...) for the "
                 "toolchain.\n");
    for (const Format& format : kFormats)
        fprintf(out, "\t -f %s = %s\n", format.name, format.what);
    fprintf(out, "\t -s = toolchain units per scene unit [%g: a glTF metre is %g units]\n",
            kDefaultSceneScale, kDefaultSceneScale);
    fprintf(out, "\t -u = the scene's up axis, turned to the toolchain's +Z [y: glTF, and the "
                 "importer's own axes for other formats]; z leaves the axes as they are\n");
    fprintf(out, "\t -h, --help = this text; --version = the program's version\n");
}

[[noreturn]] void Fail(const std::string& line)
{
    fprintf(stderr, "%s: %s\n", kProgramName, line.c_str());
    exit(1);
}

// For mistakes in the command line. Like Fail it does not return, so callers need no else branch
// after it.
[[noreturn]] void UsageError(const std::string& line)
{
    fprintf(stderr, "%s: %s\n", kProgramName, line.c_str());
    PrintUsage(stderr);
    exit(1);
}

float ParseScale(const char* text)
{
    char* end = nullptr;
    float value = strtof(text, &end);
    // strtof stops at the first character it cannot use, so the whole text is a number only when
    // end reaches the terminator: "2.5" passes, "2.5x" stops at the x and is refused. Empty text
    // also ends at the terminator and needs its own test. "inf", "nan" and values too large for a
    // float fail isfinite.
    if (*text == '\0' || *end != '\0' || !std::isfinite(value) || value <= 0.0f)
        UsageError(std::string("-s needs a positive number, not \"") + text + "\"");
    return value;
}

// Options and file names may come in any order, and a repeated option overrides the earlier one.
// Arguments are handled left to right, so -h or --version ends the program before anything after
// it is checked.
Settings ParseCommandLine(int argc, char** argv)
{
    Settings settings;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            PrintUsage(stdout);
            exit(0);
        }
        if (arg == "--version") {
            printf("%s %s\n", kProgramName, kProgramVersion);
            exit(0);
        }
        // A lone "-" is too short to be an option and counts as a file name.
        if (arg.size() > 1 && arg[0] == '-') {
            if (arg != "-f" && arg != "-s" && arg != "-u")
                UsageError("unknown option \"" + arg + "\"");
            if (i + 1 >= argc)
                UsageError(arg + " needs a value");
            // The value is taken whatever it looks like: in "-s -2" the -2 reaches ParseScale,
            // which refuses it.
            std::string value = argv[++i];
            if (arg == "-f") {
                // Cleared first so that a name matching no row is noticed instead of leaving the
                // default in force.
                settings.format = nullptr;
                for (const Format& format : kFormats)
                    if (value == format.name)
                        settings.format = &format;
                if (!settings.format)
                    UsageError("-f needs tn1, ttr or brv, not \"" + value + "\"");
            } else if (arg == "-s") {
                settings.scene.scale = ParseScale(value.c_str());
            } else if (value == "y" || value == "z") {
                settings.scene.up = value == "y" ? UpAxis::Y : UpAxis::Z;
            } else {
                UsageError("-u needs y or z, not \"" + value + "\"");
            }
            continue;
        }
        files.push_back(arg);
    }
    if (files.size() != 2)
        UsageError("needs a scene file and an output file");
    settings.input = files[0];
    settings.output = files[1];
    return settings;
}


// Cuts at the last dot only: "a.b.tn1" gives "a.b". A name whose only dot comes first, such as
// ".scene", is kept whole, so a non-empty name never gives an empty stem.
std::string Stem(const std::string& name)
{
    size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// readdir promises no order, so the names are sorted; main prints the first and last of them. The
// list is complete before the caller acts on it, so moving or deleting files cannot disturb the
// reading. A folder that cannot be opened gives an empty list.
std::vector<std::string> FilesIn(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir))
            if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
                names.push_back(entry->d_name);
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The exporters write into a scratch folder beside the output; only a
// finished export is moved to its place, so a failed one leaves nothing.
class Staging {
public:
    explicit Staging(const std::string& output) : folder_(FolderOf(output))
    {
        // The scratch folder sits inside the output's folder because rename cannot move files
        // between file systems. mkdtemp fills in the X's in place, hence the writable copy with
        // its own terminator.
        std::string pattern = folder_ + "/.meshout-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (!mkdtemp(name.data()))
            Fail(output + ": cannot be written (" + strerror(errno) + ")");
        scratch_ = name.data();
    }
    ~Staging() { Discard(); }
    std::string Path(const std::string& name) const { return scratch_ + "/" + name; }
    // Moves every file written to the output's folder; the names moved.
    std::vector<std::string> Commit()
    {
        std::vector<std::string> moved;
        for (const std::string& name : FilesIn(scratch_)) {
            std::string target = folder_ + "/" + name;
            if (rename(Path(name).c_str(), target.c_str()) != 0) {
                // Saved before Discard, whose system calls may change errno. Discard is called by
                // hand because Fail leaves through exit, which does not run the destructors of
                // local objects.
                std::string reason = strerror(errno);
                Discard();
                Fail(target + ": cannot be written (" + reason + ")");
            }
            moved.push_back(target);
        }
        return moved;
    }
    void Discard()
    {
        if (scratch_.empty())
            return;
        // rmdir takes only an empty folder, so leftover files go first. After a full Commit there
        // are none.
        for (const std::string& name : FilesIn(scratch_))
            remove(Path(name).c_str());
        rmdir(scratch_.c_str());
        scratch_.clear();
    }

private:
    std::string folder_;
    std::string scratch_;
};

// Only ever tightens the soft limit: with 16 GB of memory the share is 8 GB, so an unlimited
// process is cut to 8 GB, while one already held to 4 GB keeps that. A new value lies below the
// old soft limit and so cannot exceed the hard one.
void LimitMemory()
{
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer's shadow memory needs far more address space than any
    // share of the machine: it cannot run under such a limit.
    return;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return;
#endif
#endif
    double machine = static_cast<double>(sysconf(_SC_PHYS_PAGES)) * sysconf(_SC_PAGESIZE);
    rlimit limit;
    if (machine <= 0.0 || getrlimit(RLIMIT_AS, &limit) != 0)
        return;
    rlim_t share = static_cast<rlim_t>(machine * kMemoryShare);
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > share) {
        limit.rlim_cur = share;
        setrlimit(RLIMIT_AS, &limit);
    }
}

} // namespace

int main(int argc, char** argv)
{
    Settings settings = ParseCommandLine(argc, argv);
    LimitMemory();
    // This and the folder test below run before Staging exists, so a plain Fail is enough: there
    // is no scratch folder to remove yet.
    if (access(settings.input.c_str(), R_OK) != 0)
        Fail(settings.input + ": cannot be read (" + strerror(errno) + ")");
    std::string outName = BaseName(settings.output);
    struct stat outStat;
    if (outName.empty() ||
        (stat(settings.output.c_str(), &outStat) == 0 && S_ISDIR(outStat.st_mode)))
        Fail(settings.output + ": names a folder, not a file");
    Staging staging(settings.output);
    // The loader gets the output's own folder, not the scratch one, so Staging does not track the
    // files it writes; report.written does.
    settings.scene.textureFolder = FolderOf(settings.output);
    settings.scene.textureStem = Stem(outName);

    MemScene scene;
    SceneFileReport report;
    bool loaded = LoadSceneFile(settings.input, settings.scene, scene, report);
    // Printed before the result is looked at, so the warnings of a failed load are shown too.
    for (const std::string& warning : report.warnings)
        fprintf(stderr, "%s: warning: %s\n", kProgramName, warning.c_str());
    // Removes the loader's files as well as the scratch folder, then exits. Calling Fail directly
    // after this point would leave both behind.
    auto failWith = [&](const std::string& line) {
        staging.Discard();
        for (const std::string& file : report.written)
            remove(file.c_str());
        Fail(line);
    };
    if (!loaded)
        failWith(report.error);

    // Hands the plug-in its module handle before an exporter is created.
    DllMain(kProgramModule, DLL_PROCESS_ATTACH, nullptr);
    SceneFileHost host(scene, report.lastFrame, FolderOf(settings.input));
    ClassDesc* desc = LibClassDesc(settings.format->classIndex);
    SceneExport* exporter = static_cast<SceneExport*>(desc->Create(FALSE));
    int result = exporter->DoExport(staging.Path(outName).c_str(), host.Exp(), &host);
    delete exporter;
    // Errors counted by the host fail the run even when the exporter reports success. The test
    // comes before Commit, so a failed export does not replace earlier output.
    if (result == HOST_EXPORT_FAILED || host.Errors() > 0)
        failWith(settings.output + ": the export failed");
    std::vector<std::string> moved = staging.Commit();
    // An exporter may succeed with nothing to export, which leaves the scratch folder empty; here
    // that counts as a failure.
    if (moved.empty())
        failWith(settings.output + ": the export wrote nothing");
    printf("%s: %d meshes, %d faces", settings.input.c_str(), report.meshCount, report.faceCount);
    if (report.lastFrame > 0)
        printf(", frames 0 to %d", report.lastFrame);
    printf("\n");
    for (const std::string& file : report.written)
        printf("Wrote %s\n", file.c_str());
    // Frame files are many: the first, the last and their number.
    if (moved.size() > kListedFiles)
        printf("Wrote %s to %s (%zu files)\n", moved.front().c_str(), moved.back().c_str(),
               moved.size());
    else
        for (const std::string& file : moved)
            printf("Wrote %s\n", file.c_str());
    return 0;
}
