#include "roadrun.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace {

const char* const ROAD_PROGRAMS[] = {"levelgen", "bspbuild", "lixbake", "mapcook", "stash"};

std::string ProgramPath(const std::string& tool)
{
    return std::string(TOOL_BIN_DIR) + "/" + tool;
}

// In the child: the working directory, output into the pipe, no input, then
// the program. Only async-signal-safe calls here.
[[noreturn]] void StartChild(const char* path, char* const* argv, const char* cwd, int out)
{
    int devnull = open("/dev/null", O_RDONLY);
    if (devnull < 0 || dup2(devnull, 0) < 0 || dup2(out, 1) < 0 || dup2(out, 2) < 0 || chdir(cwd) != 0)
        _exit(127);
    execv(path, argv);
    _exit(127);
}

std::string ReadAll(int fd)
{
    std::string text;
    char buffer[4096];
    for (;;) {
        ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return text;
        text.append(buffer, static_cast<size_t>(got));
    }
}

}  // namespace

ScratchDir::ScratchDir()
{
    char pattern[] = "/tmp/road_test_XXXXXX";
    if (!mkdtemp(pattern))
        throw std::runtime_error("cannot make a scratch directory under /tmp");
    root_ = pattern;
}

ScratchDir::~ScratchDir()
{
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
}

ProgramRun RunProgram(const std::string& tool, const std::vector<std::string>& args, const std::string& cwd)
{
    std::string path = ProgramPath(tool);
    std::vector<std::string> words{path};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        throw std::runtime_error("pipe failed");
    pid_t child = fork();
    if (child < 0)
        throw std::runtime_error("fork failed");
    if (child == 0)
        StartChild(path.c_str(), argv.data(), cwd.c_str(), pipeEnds[1]);
    close(pipeEnds[1]);
    ProgramRun run;
    run.output = ReadAll(pipeEnds[0]);
    close(pipeEnds[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::string MissingRoadPrograms()
{
    std::string missing;
    for (const char* tool : ROAD_PROGRAMS)
        if (access(ProgramPath(tool).c_str(), X_OK) != 0)
            missing += (missing.empty() ? "" : ", ") + std::string(tool);
    return missing;
}

std::vector<uint8_t> FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

const GameFile ROAD_GAME_FILES[4] = {
    {RoadFiles::LIT, "maps/tiny.tn3", "MAPS\\TINY.TN3"},
    {RoadFiles::COMPANION, "maps/tiny.tb3", "MAPS\\TINY.TB3"},
    {RoadFiles::MAP, "maps/tiny.obm", "MAPS\\TINY.OBM"},
    {RoadFiles::COMPANION, "textures/lightmaps.tex", "TEXTURES\\LIGHTMAPS.TEX"},
};

std::string RoadRun::Output(const std::string& stage) const
{
    for (size_t i = 0; i < stages.size(); i++)
        if (stages[i] == stage)
            return runs[i].output;
    return "";
}

std::string RoadRun::Report() const
{
    std::string text;
    for (size_t i = 0; i < stages.size(); i++)
        text += "---- " + stages[i] + " (exit " + std::to_string(runs[i].status) + ")\n" + runs[i].output;
    return text;
}

namespace {

struct RoadStage {
    std::string name;
    std::string tool;
    std::vector<std::string> args;
};

void CopyIntoGameTree(const std::string& dir)
{
    for (const GameFile& file : ROAD_GAME_FILES) {
        std::filesystem::path target = std::filesystem::path(dir) / RoadFiles::GAME / file.packed;
        std::filesystem::create_directories(target.parent_path());
        WriteFileBytes(target.string(), FileBytes(dir + "/" + file.source));
    }
}

}  // namespace

RoadRun RunRoad(const std::string& dir, const std::vector<std::string>& lixbakeOptions,
                const std::string& lastStage)
{
    std::vector<std::string> lixbakeArgs = lixbakeOptions;
    lixbakeArgs.insert(lixbakeArgs.end(), {RoadFiles::BSP, RoadFiles::LIT});
    const RoadStage stages[] = {
        {"levelgen", "levelgen", {"-p", "tiny", RoadFiles::WORLD}},
        {"bspbuild", "bspbuild", {RoadFiles::WORLD, RoadFiles::BSP}},
        {"lixbake", "lixbake", lixbakeArgs},
        {"mapcook", "mapcook", {RoadFiles::LIT, RoadFiles::MAP}},
        {"stash pack", "stash", {RoadFiles::GAME, "-a", "-q", "-t", RoadFiles::PACK_TITLE}},
    };
    RoadRun road;
    for (const RoadStage& stage : stages) {
        if (stage.tool == "stash")
            CopyIntoGameTree(dir);
        road.stages.push_back(stage.name);
        road.runs.push_back(RunProgram(stage.tool, stage.args, dir));
        if (road.runs.back().status != 0) {
            road.failed = stage.name;
            break;
        }
        if (stage.name == lastStage)
            break;
    }
    return road;
}
