// The lighting beyond direct light from point and spot lights: sun lights,
// ambient occlusion and bounced light, hooked into the lighting of each
// face (soft shadows live with the shadow test). Made only when one of them
// is in use: a run without them never reaches this code, and its output is
// what it was without them.
#pragma once

#include <memory>
#include <vector>

#include "bounce.h"
#include "levelrays.h"
#include "lightmap.h"
#include "world.h"

struct LightScene;
struct CollapsedEdges;

// Rays cast by each of them, kept per face and merged in face order.
struct ExtraCounts {
    long long SunRays = 0;
    long long SoftRays = 0;
    long long OcclusionRays = 0;
    long long BounceRays = 0;
};

void MergeExtraCounts(ExtraCounts& into, const ExtraCounts& face);

// What the extra lighting reads besides the scene.
struct ExtraLighting {
    LevelRays Rays;        // every face that casts shadows
    std::vector<int> Suns; // the sun lights, in light order
    int SoftLights = 0;    // lights with a radius
    BounceField Bounce;    // the patches, when light is bounced
};

// The extra lighting of the world's lights and settings over scene, or
// null when none of it is in use.
std::shared_ptr<ExtraLighting> BuildExtraLighting(const World& world, const LightScene& scene);

// The extra lighting of one face: the groups whose suns face it, and its
// bounced light's patches.
struct FaceExtras {
    int Face = 0;
    std::vector<int> SunGroups; // increasing
    FaceBounce Bounce;
};

// Scales the ambient light of working (the laid-out map of face f) by its
// occlusion when that is in use, and finds what the face's extra lighting
// needs.
std::unique_ptr<FaceExtras> PrepareFaceExtras(const LightScene& scene, int f, LightMap& working,
                                              ExtraCounts& counts);

// True when a sun of group faces the face, or the group's bounced light
// reaches it.
bool ExtraGroupReaches(const LightScene& scene, const FaceExtras& extras, int group);
// The last dimmer group (or last, when larger) whose extra light reaches
// the face.
int ExtraLastGroup(const LightScene& scene, const FaceExtras& extras, int last);

// Adds the light of group's suns and its bounced light to target, a map of
// the face; true when a lixel received any.
bool LightFaceExtras(LightMap& target, const LightScene& scene, const FaceExtras& extras, int group,
                     CollapsedEdges& collapsed, ExtraCounts& counts);

// The statistics lines of the extra lighting in use, after the pass's.
void PrintExtraStatistics(const ExtraLighting& extras, const RunSettings& settings,
                          const ExtraCounts& counts);
