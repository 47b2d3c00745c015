/*
 * Runs the level tools one after another in one directory, each working on files that earlier
 * stages left there, and records every stage's output and exit status. RunRoad ends at the first
 * nonzero status. The packing stage needs a directory tree instead of single files, so the results
 * are copied into one just before it.
 */
#include "roadrun.h"

#include <filesystem>

namespace {

// Has to name every tool RunRoad starts, or a missing one shows up as a failed stage instead of a
// skipped test.
const char* const ROAD_PROGRAMS[] = {"levelgen", "bspbuild", "lixbake", "mapcook", "stash"};

} // namespace

ToolRun RunStage(const std::string& tool, const std::vector<std::string>& args,
                 const std::string& cwd)
{
    return RunTool(tool, args, {.cwd = cwd, .mergeStderr = true});
}

std::string MissingRoadPrograms()
{
    std::string missing;
    for (const char* tool : ROAD_PROGRAMS)
        if (!ToolBuilt(tool))
            missing += (missing.empty() ? "" : ", ") + std::string(tool);
    return missing;
}

const GameFile ROAD_GAME_FILES[4] = {
    {RoadFiles::LIT, "maps/tiny.tn3", "MAPS\\TINY.TN3"},
    {RoadFiles::COMPANION, "maps/tiny.tb3", "MAPS\\TINY.TB3"},
    {RoadFiles::MAP, "maps/tiny.obm", "MAPS\\TINY.OBM"},
    {RoadFiles::COMPANION, "textures/lightmaps.tex", "TEXTURES\\LIGHTMAPS.TEX"},
};

// Looks up the stage name, not the tool: packing is "stash pack". `stages` and `runs` grow
// together, so one index serves both.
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
        text += "---- " + stages[i] + " (exit " + std::to_string(runs[i].status) + ")\n" +
                runs[i].output;
    return text;
}

namespace {

struct RoadStage {
    std::string name;
    std::string tool;
    std::vector<std::string> args;
};

// Reads files written by lixbake and mapcook, so it can only run after both.
void CopyIntoGameTree(const std::string& dir)
{
    for (const GameFile& file : ROAD_GAME_FILES) {
        std::filesystem::path target = std::filesystem::path(dir) / RoadFiles::GAME / file.packed;
        std::filesystem::create_directories(target.parent_path());
        WriteFile(target.string(), ReadBytes(dir + "/" + file.source));
    }
}

} // namespace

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
        road.runs.push_back(RunStage(stage.tool, stage.args, dir));
        // The failed run is already recorded, so Output and Report still show what it printed.
        if (road.runs.back().status != 0) {
            road.failed = stage.name;
            break;
        }
        // The empty default matches no stage and lets the whole road run; "bspbuild" stops after
        // two stages.
        if (stage.name == lastStage)
            break;
    }
    return road;
}
