// The lighting pass's read-only copy of the level: every face's loop,
// planes, flags and lights, each light's shadow casters and the run's
// settings, made before the faces are lit so that faces can be lit on any
// thread while the in-order half of the pass grows the World.
#pragma once

#include <memory>
#include <span>
#include <vector>

#include "castergrid.h"
#include "geomhelp.h"
#include "workpool.h"
#include "world.h"

struct ExtraLighting;

// A face as the lighting reads it: its loop in world and texture space,
// its planes and flags, and its edges as an occluder.
struct SceneFace {
    int plane = 0;    // plane index
    Vec3 PlaneNormal; // the plane as stored
    float PlaneDist = 0;
    Vec3 Normal; // the oriented plane: the face normal
    float Dist = 0;
    int texture_system = 0;
    int lightmapvalue = 0;
    int cast_shadows = 0, rcv_shadows = 0;
    // The box of the vertices, for a quick side test against a plane before
    // the vertices themselves are tested: its centre and half sizes.
    Vec3 Centre;
    Vec3 HalfSize;
    double Extent = 0; // largest |component| of Centre plus largest half size
    Vec3 UvMin, UvMax;
    // The face's parts of the scene's SceneArrays.
    std::span<const Vec3> Points;        // vertex positions, in loop order
    std::span<const Vec3> VertexNormals; // vertex normals, same order
    std::span<const Vec3> Uvs;           // (tu, tv, 0), same order
    // Occluder edges: unit Normal x (Points[i+1] - Points[i]), pointing out
    // of the face; an edge whose cross product is too short has collapsed.
    std::span<const Vec3> EdgeNormals;
    std::span<const char> EdgeCollapsed;
    // Lights reaching the face, in increasing light order, and the face's
    // position in each one's LitFaces.
    std::span<const int> Lights, LightSlots;
};

// An occluder as the shadow pass of one light walks it: a face of the
// light's LitFaces that casts shadows and faces the light (any face with
// back-face shadows), with what the first tests read. Kept in LitFaces order
// and small, so that the pass streams through them.
struct ShadowCaster {
    int Slot = 0; // position in the light's LitFaces
    int Face = 0; // index in the scene's Faces
    int plane = 0;
    Vec3 Centre; // the face's box, its sizes rounded up
    Vec3 HalfSize;
    float Extent = 0;
};

// The loops and light lists of all the scene's faces, each kind in one
// array, face after face: a level's worth of small arrays made and freed as
// a handful of large ones.
struct SceneArrays {
    UnfilledArray<Vec3> Points, VertexNormals, Uvs, EdgeNormals;
    UnfilledArray<char> EdgeCollapsed;
    UnfilledArray<int> Lights, LightSlots;
};

// The level as lighting a face reads it. Lights and texture systems are
// not changed while faces are lit and are read in place.
struct LightScene {
    LightScene() = default;
    LightScene(LightScene&&) = default;
    LightScene& operator=(LightScene&&) = default;
    // A copy's faces would still point into this scene's arrays.
    LightScene(const LightScene&) = delete;
    LightScene& operator=(const LightScene&) = delete;

    UnfilledArray<SceneFace> Faces; // every face there was when lighting began
    SceneArrays Arrays;             // what the faces' spans point into
    // Per light of Lights, its shadow casters (BuildShadowCasters).
    std::vector<std::vector<ShadowCaster>> Casters;
    // Per light, the direction grid that culls its casters (castergrid.h).
    std::vector<CasterGrid> CasterGrids;
    const Light* Lights = nullptr;
    int NumLights = 0;
    const TextureSystem* TextureSystems = nullptr;
    int NumDimmers = 0;
    const RunSettings* Settings = nullptr; // the World's
    // Sun lights, ambient occlusion, bounced light; null when none is used.
    std::shared_ptr<ExtraLighting> Extras;
};

// Copies what lighting reads from the World: the faces' loops, planes,
// flags and light lists (filled before), and the settings.
LightScene BuildLightScene(const World& world);
