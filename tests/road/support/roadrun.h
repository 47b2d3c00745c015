// Running the built programs of the road in a scratch directory, and the
// road itself: levelgen -> bspbuild -> lixbake -> mapcook -> stash.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "testcommon.h"

// Runs the built program `tool` in the directory `cwd` with the arguments,
// its standard error interleaved with its output, as every stage of the
// road runs.
ToolRun RunStage(const std::string& tool, const std::vector<std::string>& args,
                 const std::string& cwd);

// The programs of the road that are not built, as a comma-separated list.
std::string MissingRoadPrograms();

// Skips the calling test (or fixture set-up) when the build left a program
// of the road out.
#define SKIP_WITHOUT_ROAD_PROGRAMS()                                                               \
    do {                                                                                           \
        const std::string missingPrograms = MissingRoadPrograms();                                 \
        if (!missingPrograms.empty())                                                              \
            GTEST_SKIP() << "not built: " << missingPrograms;                                      \
    } while (0)

// File names of one road run inside its directory.
struct RoadFiles {
    static constexpr const char* WORLD = "tiny.tn1";
    static constexpr const char* BSP = "tiny.tn2";
    static constexpr const char* LIT = "tiny.tn3";
    static constexpr const char* COMPANION = "tiny.tb3";
    static constexpr const char* MAP = "tiny.obm";
    // The game tree packed by stash, and the pack it makes beside it.
    static constexpr const char* GAME = "road";
    static constexpr const char* PACK = "ROAD.OPK";
    static constexpr const char* PACK_TITLE = "Road Level";
};

// The files of a road run copied into the game tree, as they are named
// there; the texture copy of the light maps is a kind stash compresses.
struct GameFile {
    const char* source; // in the run directory
    const char* packed; // relative to the game tree
    const char* entry;  // the name stash stores
};
extern const GameFile ROAD_GAME_FILES[4];

// What one road run left: the stages it ran, in order, with what each
// printed. `failed` names the first stage that did not exit as expected.
struct RoadRun {
    std::vector<std::string> stages;
    std::vector<ToolRun> runs;
    std::string failed;

    bool Ok() const { return failed.empty(); }
    // The stage's output, "" when it did not run.
    std::string Output(const std::string& stage) const;
    std::string Report() const;
};

// Runs the tiny level through the road in `dir`, stopping at the first stage
// that fails, or after `lastStage` when one is named. `lixbakeOptions` come
// before lixbake's file names.
RoadRun RunRoad(const std::string& dir, const std::vector<std::string>& lixbakeOptions = {},
                const std::string& lastStage = "");
