// Splitting of lit faces whose light maps are too large or too elongated:
// each is cut across the middle of its grid, and each half again while it
// still needs it. The halves keep the lixels already lit and reduced, sharing
// three lines of lixels along the cut; they become new faces of the World.
#pragma once

#include <vector>

#include "lightmap.h"
#include "world.h"

// A grid longer than this many times its width is split for its shape.
constexpr int kMaxGridRatio = 20;
// Planes whose normal has a z component above this bound floors and
// ceilings, which have their own sample limit.
constexpr float kFloorNormalZ = 0.9f;
// Vertices within this distance of the cut go to both halves.
constexpr double kSplitSlab = 1.0;

// A face being cut, outside the face array: its record (the vertex loop,
// plane and flags; SubFaces receives the new faces), its lit map and its
// dimmer lixels on the same grid.
struct WorkingFace {
    Face Record;
    LightMap Map;
    FaceDimmerLixels DimmerLixels;
};

// The new faces of one split: they are appended to the World's faces from
// FirstFace on, their maps to the LightMaps store; the dimmer lixels of new
// face i are DimmerLixels[i - FirstFace].
struct SplitOutput {
    int FirstFace = 0;
    // The face of the face array being split, which messages name.
    int Face = -1;
    std::vector<FaceDimmerLixels> DimmerLixels;
};

// True when map, a map of a face on plane, is more than kMaxGridRatio
// times longer than wide or holds more lixels than the face's limit.
bool NeedsSplit(const World& world, const LightMap& map, int plane);
// The same from the plane's normal z and the two sample limits.
bool GridNeedsSplit(const LightMap& map, float planeNz, int maxSamples, int maxSamplesFloor);

// Cuts f in two across its longer grid axis, and the halves again while
// they need it; each half with three or more vertices that needs no more
// cutting becomes a new face, its index pushed at the head of f's SubFaces.
// out.FirstFace must be the World's face count when the first split began.
void SplitFace(World& world, WorkingFace* f, SplitOutput& out);

// Divides a vertex loop by the plane (n, d) into the loops of front and
// back, which also receive their vertex counts; vertices within kSplitSlab
// of the plane go to both, and each edge crossing the slab gets a new
// vertex of the World on the plane.
void SplitVertexLoop(World& world, const IntList& loop, const Vec3& n, float d, Face& front,
                     Face& back);
