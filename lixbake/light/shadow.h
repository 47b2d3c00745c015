// Lighting the lixels of one face with one light, with the shadows of the
// faces that lie between them: the light-in-plane rule, range, attenuation,
// the Lambert cosine, the spot cones, the shadow pyramid and the ray test
// against occluders. Everything read comes from a LightScene, a read-only
// copy of the level made before the faces are lit, so that faces can be
// lit on any thread while the in-order half of the pass grows the World.
#pragma once

#include <span>
#include <vector>

#include "lightmap.h"
#include "scene.h"
#include "workpool.h"
#include "world.h"

// The shadow casters of light among the scene's faces, in LitFaces order.
std::vector<ShadowCaster> BuildShadowCasters(const LightScene& scene, const Light& light);

// Messages about collapsed occluder edges printed in a whole run; the
// closing line follows the last.
constexpr int kCollapsedMessages = 9;

// The collapsed occluder edges met while lighting one face, in order: how
// many, and the positions of the first ones (all a run can print).
struct CollapsedEdges {
    int Count = 0;
    Vec3 Positions[kCollapsedMessages];
};

// The run's count of collapsed edges, merged face by face in face order.
struct CollapsedEdgeReport {
    int Count = 0;
};

// Counts one collapsed edge of an occluder whose loop starts at position.
void RecordCollapsedEdge(CollapsedEdges& edges, const Vec3& position);
// Adds one face's collapsed edges to the run's count, printing the
// "Collapsed Face Near" messages of the first nine and the closing line.
void ReportCollapsedEdges(CollapsedEdgeReport& report, const CollapsedEdges& edges);

// Whether a caster is skipped for the face being lit, valid when its stamp
// is the scratch's generation.
struct CasterMark {
    unsigned Stamp = 0;
    int Skip = 0;
};

// What a thread's shadow passes keep from one face to the next: per caster
// of the light being cast, whether it is skipped for the face and the
// collapsed edges met on it; per
// lixel of the face being lit, its intensity.
struct ShadowScratch {
    unsigned Generation = 0;
    std::vector<CasterMark> Marks;
    std::vector<int> Collapses;
    std::vector<int> Touched;     // casters with collapsed edges, as first met
    std::vector<float> Intensity; // per lixel, the light it gets unshadowed
};

// Adds the light of one light to the lixels of map, a map of face (slot is
// the face's position in the light's LitFaces), with the shadows of the
// faces before it in that list. Returns true when a lixel received light.
// A light with a radius (soft shadows) counts the rays cast into softRays
// when it is given.
bool LightLixels(LightMap& map, const LightScene& scene, const Light& light, int face, int slot,
                 ShadowScratch& scratch, CollapsedEdges& collapsed, long long* softRays = nullptr);
// The same with scratch of its own.
bool LightLixels(LightMap& map, const LightScene& scene, const Light& light, int face, int slot,
                 CollapsedEdges& collapsed, long long* softRays = nullptr);

// What a shadow ray meets at an occluder: nothing, the occluder, or a
// collapsed edge of it before the hit was found inside or outside.
enum class ShadowRay { Clear, Blocked, Collapsed };
ShadowRay ShadowRayTest(const SceneFace& occluder, int castBackShadows, const Vec3& point,
                        const Vec3& direction, float distance);

// True when occluder stops the ray from point along the unit direction
// towards a light at distance; hits nearer than kMinShadowDistance do not
// count, and the occluder is one unit larger on every side.
bool ShadowRayBlocked(const SceneFace& occluder, int castBackShadows, const Vec3& point,
                      const Vec3& direction, float distance, CollapsedEdges& collapsed);

// A ray hits an occluder up to this far outside its edges.
constexpr double kEdgeMargin = 1.0;

// Where a point of an occluder's plane lies against its edges: inside (up
// to kEdgeMargin outside), outside, or unknown, an edge having collapsed.
enum class EdgeHit { Inside, Outside, Collapsed };

// Inline: every shadow ray that reaches an occluder's plane ends here.
inline EdgeHit HitAgainstEdges(const SceneFace& occluder, const Vec3& hit)
{
    for (size_t i = 0; i < occluder.Points.size(); i++) {
        if (occluder.EdgeCollapsed[i])
            return EdgeHit::Collapsed;
        if (Dot(occluder.EdgeNormals[i], hit - occluder.Points[i]) > kEdgeMargin)
            return EdgeHit::Outside;
    }
    return EdgeHit::Inside;
}

// Hits this near to the lixel are its own surface, not a shadow.
constexpr double kMinShadowDistance = 6.0;
