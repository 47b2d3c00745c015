// Colouring every face vertex from the face's light samples: the static
// colour and one colour per dimmer.
#pragma once

#include "geomhelp.h"
#include "world.h"

// Most faces gathered around a node for one colour.
constexpr int kMaxColorFaces = 256;
// Light samples nearer than this to a node make its static colour.
constexpr float kNearColorDistance = 250.0f;

// Three bytes of colour c scaled by multiplier: scaled down to 254 at the
// largest component when that would pass 255, each byte in 1..255.
void ColorToBytes(const Vec3& c, float multiplier, unsigned char out[3]);
// Makes the zeroed colour arrays and enters each face that was not split on
// its nodes again.
void PrepareFaceColors(World& world);
// Vertex colours and dimmer colours of every face vertex.
void ColorFaceVertices(World& world);
