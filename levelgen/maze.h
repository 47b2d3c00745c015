// The maze preset's level: rooms of different sizes and heights joined by
// corridors and stairs, with static and dimmer lights in every room.
#pragma once

#include "scene.h"

// The maze level of columns x rows rooms; the same size always gives the
// same scene.
Scene BuildMazeLevel(int columns, int rows);
