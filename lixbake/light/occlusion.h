// Ambient occlusion: the ambient light of a lixel scaled by the share of a
// fixed set of directions over its normal's hemisphere that meet no face
// of the level within a distance, so that corners and contact areas get
// less of it.
#pragma once

#include <vector>

#include "lightmap.h"

struct LightScene;

// Directions cast from every lixel, spread over the hemisphere with the
// density of the cosine, so that the share is the ambient light a surface
// would get from an evenly bright sky.
constexpr int kOcclusionDirections = 16;

// The share (0 to 1) of the directions over normal from point that meet
// none of the faces near (scene face indices, every face the rays could
// meet) within distance; counts the rays.
float OpenShare(const LightScene& scene, const std::vector<int>& near, const Vec3& point,
                const Vec3& normal, float distance, long long& rays);

// Scales the colour of every lixel of map (a map of face f holding its
// ambient light) by its open share within the scene's occlusion distance.
void OccludeAmbient(LightMap& map, const LightScene& scene, int f, long long& rays);

// Two unit vectors at right angles to each other and to the unit normal.
void TangentFrame(const Vec3& normal, Vec3& tangent, Vec3& bitangent);
