// The options of the lighting beyond direct light (ambient occlusion,
// bounced light, reflectance): their letters, confirmation lines and usage
// lines, kept apart from the options every run has.
#pragma once

#include "world.h"

// Reads the value of option letter into extras when the letter is one of
// them, printing its confirmation line, and returns true; other letters
// are left alone (false).
bool ParseExtrasOption(char letter, const char* value, LightingExtras& extras);
// The usage lines of these options, after the others.
void PrintExtrasUsage();
// False when a value cannot be used: a reflectance outside 0..1.
bool ExtrasUsable(const LightingExtras& extras);
