// Bounced light: after the direct light, every lit face sends its light on
// as patches (blocks of its light map, each with its position, area and the
// light it reflects, per dimmer group), passes of bounce carry it from
// patch to patch, and each lixel then gathers what reaches it from every
// patch it can see. Light bounced from a dimmer's lights stays that
// dimmer's, so switching the dimmer still switches all the light it causes.
#pragma once

#include <memory>
#include <vector>

#include "levelrays.h"
#include "lightmap.h"
#include "workpool.h"

struct LightScene;
struct ExtraCounts;

// A block of this many lixels each way (of the reduced grid) is one patch.
constexpr int kPatchLixels = 8;
// Lixels of a block this many each way (of the reduced grid) share the
// shadow test towards each patch, cast from the block's middle lixel.
constexpr int kVisibilityLixels = 16;

// Light leaving a patch for one dimmer group (-1: the static lights).
struct PatchEmission {
    int Group = -1;
    Vec3 Color; // radiosity: the reflected share of the light it received
};

struct BouncePatch {
    int Face = 0;
    int plane = 0;
    Vec3 Position; // the middle of its lixels
    Vec3 Normal;   // the face normal
    float Area = 0;
    float Power = 0;                      // largest component of any emission times the area
    std::vector<PatchEmission> Emissions; // by increasing group
};

// The light of the patches below a node of the tree, sent on as one
// source (a cluster) to receivers too far for its patches' light to be
// worth taking one by one. Toward holds, per direction a patch may face
// (+x, -x, +y, -y, +z, -z), its area times its emission times its
// normal's component along that direction; a receiver takes the part
// facing it, which is exact for patches facing along the axes.
struct ClusterEmission {
    int Group = -1;
    Vec3 Toward[6];
};

struct BounceCluster {
    Vec3 Position;                          // the middle of its patches, weighted by their Power
    float Area = 0;                         // of its patches
    float Power = 0;                        // the sum of its patches' Power
    int Facing = 0;                         // bit k set when Toward[k] of some emission is not 0
    int plane = -1;                         // of all its patches, or -1 when they lie on several
    std::vector<ClusterEmission> Emissions; // by increasing group
};

struct BounceField {
    int Passes = 0;
    float Reflectance = 0;
    // A patch whose light can give no point of a receiver more than this
    // is left out of its gathering, unless a cluster holds it.
    float Cutoff = 0;
    std::vector<BouncePatch> Patches;    // face by face, in face order
    BoxTree Tree;                        // over Patches
    std::vector<float> NodePower;        // per node of Tree: largest Power below it
    std::vector<double> NodeSizes;       // per node of Tree: its box's diagonal
    std::vector<BounceCluster> Clusters; // per node of Tree, for the last gathering
    long long PassRays = 0;              // rays cast between patches
};

// The patches of every face from its direct light, then passes - 1 passes
// from patch to patch, on the threads; every patch ends up holding the
// light it sends over all passes. Builds the tree of the level's faces the
// bounce's shadow rays walk (BuildStopTree) on the way.
void BuildBounce(LightScene& scene, const WorkerContext& threads);

// A patch as a lixel's gathering reads it, for one group.
struct GatherSource {
    float Position[3];
    float Normal[3];
    float Area;
    float Color[3]; // its emission of the group
    int Candidate;  // its position among the face's candidates
};

// A cluster as a lixel's gathering reads it, for one group.
struct GatherCluster {
    float Position[3];
    float Area;
    float Toward[6][3]; // its emission of the group
    int Candidate;
};

// What a face's gathering needs, whatever the group: the patches that may
// reach it, the clusters (nodes of the tree) standing for the weaker
// rest, and, per block of its grid, which of them the block sees.
struct FaceBounce {
    std::vector<int> Patches;
    std::vector<int> Clusters;
    int BlocksU = 0, BlocksV = 0, Block = 1; // blocks of Block x Block lixels
    // [block * (Patches.size() + Clusters.size()) + i], the clusters after
    // the patches.
    std::vector<char> Sees;
    // The groups whose light some candidate sends, increasing, and for the
    // k-th the sources sending it, Sources[SourcesFrom[k] ..
    // SourcesFrom[k + 1]) and the same of Clusters, in candidate order.
    std::vector<int> Groups;
    std::vector<int> SourcesFrom, ClustersFrom;
    std::vector<GatherSource> Sources;
    std::vector<GatherCluster> ClusterSources;
};

// The patches that may reach face f with the lixels of map, and what each
// block of map sees of them.
FaceBounce PrepareFaceBounce(const LightScene& scene, int f, const LightMap& map, long long& rays);

// True when a patch of the face's bounce sends light of group.
bool BounceReaches(const FaceBounce& bounce, int group);

// Adds the bounced light of group that reaches each lixel of map; true when
// one received any.
bool GatherBounce(LightMap& map, const FaceBounce& bounce, int group);
