// The phases of a lixbake run in their order, from the BSP table file to
// the lit world and its binary companion file.
#pragma once

#include "settings.h"
#include "tablelib.h"
#include "world.h"

// The whole run: load the input into a World made with the settings, run
// the phases, write the output. The World is left to the process's exit.
void LoadBspFile(const char* inName, const char* outName, const RunSettings& settings);

// The phases between loading and output: statistics, texture systems,
// faces, dimmers, the binary companion file beside outName, lighting and
// world nodes. Returns the open companion file.
TR_BinaryTable* ProcessWorld(World& world, const char* outName);

// Prints the counts of the loaded records.
void PrintWorldStatistics(const World& world);
