#include "shadow.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

#include "castergrid.h"
#include "layout.h"
#include "lixassert.h"
#include "softshadow.h"
#include "workpool.h"

namespace {

// A light nearer than this to a face's plane lights nothing on it.
constexpr double kLightPlaneDistance = 1.0;
// An occluder faces the light when the light lies this far in front of it;
// the same margin puts an occluder wholly outside a shadow pyramid plane.
constexpr double kOccluderMargin = 1.0;
// An aspect spot's projections shorter than this give no direction.
constexpr double kMinSpotProjection = 1.0;
// Slack of the box side test: relative to the magnitudes in the test, and
// absolute.
constexpr double kBoxSlackRelative = 1e-12;
constexpr double kBoxSlack = 1e-9;

// The planes through the light and each edge of the receiving face, facing
// out of the pyramid from the light through the face. A plane through an
// edge seen edge-on has no direction and is left out: the pyramid only
// spares ray tests, so leaving a plane out never changes a result.
struct ShadowPyramid {
    int Count = 0;
    Vec3 Normal[MAX_EDGES];
    float Dist[MAX_EDGES];
    bool Usable[MAX_EDGES];
    // For the box test: the sum of the normal's components' magnitudes.
    double Sum[MAX_EDGES];
};

void BuildShadowPyramid(ShadowPyramid& pyramid, const SceneFace& face, const Vec3& origin)
{
    int count = static_cast<int>(face.Points.size());
    for (int j = 0; j < count; j++) {
        LIX_ASSERT(j<MAX_EDGES);
        const Vec3& q = face.Points[j];
        Vec3 m = Cross(origin - q, face.Points[(j + 1) % count] - q);
        float length = m.Len();
        pyramid.Usable[j] = length > EPS_DOT;
        pyramid.Normal[j] = pyramid.Usable[j] ? m / length : Vec3();
        pyramid.Dist[j] = static_cast<float>(Dot(pyramid.Normal[j], q));
        const Vec3& n = pyramid.Normal[j];
        pyramid.Sum[j] = double(std::fabs(n.x())) + std::fabs(n.y()) + std::fabs(n.z());
    }
    pyramid.Count = count;
}

// Where the occluder's box puts it against a plane: wholly at least the
// margin outside, wholly short of it, or either way (the vertices decide).
// The slack covers every rounding of the vertex test many times over, so
// the box never decides differently from the vertices; a NaN leaves it to
// the vertices.
enum class BoxSide { Outside, Short, Vertices };

BoxSide BoxAgainstPlane(const ShadowCaster& caster, const ShadowPyramid& pyramid, int j,
                        double margin)
{
    const Vec3& n = pyramid.Normal[j];
    const Vec3& h = caster.HalfSize;
    double centre = Dot(n, caster.Centre) - pyramid.Dist[j];
    double scale = pyramid.Sum[j] * caster.Extent + std::fabs(pyramid.Dist[j]);
    double reach = std::fabs(double(n.x())) * h.x() + std::fabs(double(n.y())) * h.y() +
                   std::fabs(double(n.z())) * h.z() + kBoxSlackRelative * scale + kBoxSlack;
    if (centre - reach >= margin)
        return BoxSide::Outside;
    if (centre + reach < margin)
        return BoxSide::Short;
    return BoxSide::Vertices;
}

// True when every vertex of the caster lies at least the margin outside
// one plane of the pyramid. The boxes are tried against every plane first:
// only when none of them settles it are the vertices read, against the
// planes the box could not decide.
bool OutsidePyramid(const ShadowPyramid& pyramid, const ShadowCaster& caster,
                    const LightScene& scene, double margin = kOccluderMargin)
{
    unsigned long long undecided = 0; // planes left to the vertices, by bit
    for (int j = 0; j < pyramid.Count; j++) {
        if (!pyramid.Usable[j])
            continue;
        BoxSide side = BoxAgainstPlane(caster, pyramid, j, margin);
        if (side == BoxSide::Outside)
            return true;
        if (side == BoxSide::Vertices)
            undecided |= 1ull << j;
    }
    for (int j = 0; undecided != 0; j++, undecided >>= 1) {
        if (!(undecided & 1))
            continue;
        bool allOutside = true;
        for (const Vec3& v : scene.Faces[caster.Face].Points) {
            if (Dot(pyramid.Normal[j], v) - pyramid.Dist[j] < margin) {
                allOutside = false;
                break;
            }
        }
        if (allOutside)
            return true;
    }
    return false;
}

// The scene's casters of light when light is one of the scene's lights,
// else null.
const std::vector<ShadowCaster>* SceneCasters(const LightScene& scene, const Light& light)
{
    std::less<const Light*> before;
    if (scene.Casters.size() != size_t(scene.NumLights) || before(&light, scene.Lights) ||
        !before(&light, scene.Lights + scene.NumLights))
        return nullptr;
    return &scene.Casters[&light - scene.Lights];
}

// The casters of light: the scene's when light is one of its lights, else
// made into own.
const std::vector<ShadowCaster>& LightCasters(const LightScene& scene, const Light& light,
                                              std::vector<ShadowCaster>& own)
{
    if (const std::vector<ShadowCaster>* casters = SceneCasters(scene, light))
        return *casters;
    own = BuildShadowCasters(scene, light);
    return own;
}

// False when no shadow ray of light can meet a collapsed edge: it is cast
// with the cull and none of its casters has one.
bool CollapsesPossible(const LightScene& scene, const Light& light)
{
    if (!scene.Settings->CullShadowCasters || !SceneCasters(scene, light) ||
        scene.CasterGrids.size() != scene.Casters.size())
        return true;
    return scene.CasterGrids[size_t(&light - scene.Lights)].CollapsedCasters > 0;
}

// The shadow pass over every earlier caster: marks Blocked the lixels whose
// ray to the light meets a face earlier in the light's front-to-back list.
// Kept beside the culled pass as its reference.
void CastShadowsOnEveryCaster(LightMap& map, const LightScene& scene, const Light& light,
                              const SceneFace& face, int slot, const ShadowPyramid& pyramid,
                              CollapsedEdges& collapsed)
{
    std::vector<ShadowCaster> own;
    const std::vector<ShadowCaster>& casters = LightCasters(scene, light, own);
    for (const ShadowCaster& caster : casters) {
        if (caster.Slot >= slot)
            break;
        if (caster.plane == face.plane || OutsidePyramid(pyramid, caster, scene))
            continue;
        const SceneFace& occluder = scene.Faces[caster.Face];
        for (Lixel& lixel : map.Lixels) {
            if (lixel.Coverage == Outside || lixel.Blocked)
                continue;
            if (ShadowRayBlocked(occluder, scene.Settings->CastBackShadows, lixel.Position,
                                 lixel.ToLight, lixel.LightDistance, collapsed))
                lixel.Blocked = 1;
        }
    }
}

// Whether caster c is skipped for the face being lit (its plane, the
// pyramid), worked out once per face and light.
bool SkipCaster(ShadowScratch& scratch, int c, const ShadowCaster& caster, const SceneFace& face,
                const ShadowPyramid& pyramid, const LightScene& scene)
{
    CasterMark& mark = scratch.Marks[size_t(c)];
    if (mark.Stamp != scratch.Generation) {
        mark.Stamp = scratch.Generation;
        mark.Skip = caster.plane == face.plane || OutsidePyramid(pyramid, caster, scene);
    }
    return mark.Skip;
}

// The shadow pass with the casters culled by the light's direction grid:
// each lixel is tested against the casters listed in its cell (and those
// always tested) in the casters' order, up to the first that blocks it.
// The pairs tested that can block or count a collapsed edge are those of
// the full pass (castergrid.cpp), so the same lixels are blocked (of those
// the light gives anything, when LightLixels has marked the others); the
// collapsed edges, met here lixel by lixel, are recorded caster by caster
// as the full pass meets them.
void CastShadowsCulled(LightMap& map, const LightScene& scene,
                       const std::vector<ShadowCaster>& casters, const CasterGrid& grid,
                       const SceneFace& face, int slot, const ShadowPyramid& pyramid,
                       ShadowScratch& scratch, CollapsedEdges& collapsed)
{
    size_t count = casters.size();
    if (scratch.Marks.size() < count) {
        scratch.Marks.resize(count);
        scratch.Collapses.resize(count, 0);
    }
    if (++scratch.Generation == 0) {
        for (CasterMark& mark : scratch.Marks)
            mark.Stamp = 0;
        scratch.Generation = 1;
    }
    scratch.Touched.clear();
    const int castBack = scene.Settings->CastBackShadows;
    // The casters before slot: the list is in slot order, and so are the
    // cells' and the always tested.
    const int limit = static_cast<int>(
        std::partition_point(casters.begin(), casters.end(),
                             [&](const ShadowCaster& caster) { return caster.Slot < slot; }) -
        casters.begin());
    // Tests caster c on lixel; true when it blocks.
    auto test = [&](int c, Lixel& lixel) {
        if (grid.Near[size_t(c)] > lixel.LightDistance - kMinShadowDistance)
            return false;
        const ShadowCaster& caster = casters[size_t(c)];
        if (SkipCaster(scratch, c, caster, face, pyramid, scene))
            return false;
        ShadowRay ray = ShadowRayTest(
            scene.Faces[caster.Face], castBack, lixel.Position, lixel.ToLight, lixel.LightDistance);
        if (ray == ShadowRay::Collapsed) {
            if (scratch.Collapses[size_t(c)]++ == 0)
                scratch.Touched.push_back(c);
        }
        return ray == ShadowRay::Blocked;
    };
    const int* always = grid.Always.data();
    const int* alwaysEnd = std::lower_bound(always, always + grid.Always.size(), limit);
    for (Lixel& lixel : map.Lixels) {
        if (lixel.Coverage == Outside || lixel.Blocked)
            continue;
        int cell = grid.Resolution > 0 ? CasterGridCell(grid, lixel.ToLight) : -1;
        if (cell < 0) {
            for (int c = 0; c < limit; c++)
                if (test(c, lixel)) {
                    lixel.Blocked = 1;
                    break;
                }
            continue;
        }
        // The cell's casters and those always tested, merged in order.
        const int* listed = grid.Entries.data() + grid.First[size_t(cell)];
        const int* listedEnd = grid.Entries.data() + grid.First[size_t(cell) + 1];
        if (always == alwaysEnd) {
            for (; listed != listedEnd && *listed < limit; listed++)
                if (test(*listed, lixel)) {
                    lixel.Blocked = 1;
                    break;
                }
            continue;
        }
        const int* next = always;
        for (;;) {
            int c;
            if (listed != listedEnd && (next == alwaysEnd || *listed < *next))
                c = *listed++;
            else if (next != alwaysEnd)
                c = *next++;
            else
                break;
            if (c >= limit)
                break;
            if (test(c, lixel)) {
                lixel.Blocked = 1;
                break;
            }
        }
    }
    std::sort(scratch.Touched.begin(), scratch.Touched.end());
    for (int c : scratch.Touched) {
        const Vec3& first = scene.Faces[casters[size_t(c)].Face].Points[0];
        for (int k = 0; k < scratch.Collapses[size_t(c)]; k++)
            RecordCollapsedEdge(collapsed, first);
        scratch.Collapses[size_t(c)] = 0;
    }
}

void CastShadows(LightMap& map, const LightScene& scene, const Light& light, const SceneFace& face,
                 int slot, const ShadowPyramid& pyramid, ShadowScratch& scratch,
                 CollapsedEdges& collapsed)
{
    if (!scene.Settings->CullShadowCasters) {
        CastShadowsOnEveryCaster(map, scene, light, face, slot, pyramid, collapsed);
        return;
    }
    const std::vector<ShadowCaster>* casters = SceneCasters(scene, light);
    if (casters && scene.CasterGrids.size() == scene.Casters.size()) {
        const CasterGrid& grid = scene.CasterGrids[size_t(&light - scene.Lights)];
        CastShadowsCulled(map, scene, *casters, grid, face, slot, pyramid, scratch, collapsed);
        return;
    }
    std::vector<ShadowCaster> own;
    const std::vector<ShadowCaster>& built = LightCasters(scene, light, own);
    CasterGrid grid = BuildCasterGrid(scene, light, built);
    CastShadowsCulled(map, scene, built, grid, face, slot, pyramid, scratch, collapsed);
}

// The casters of light before slot that may stand between face and any
// point within radius of the light's origin: a point between the face and
// such a point lies at most radius outside each plane of the pyramid from
// the origin, so an occluder wholly farther out than that shadows nothing.
std::vector<int> OccludersWithin(const LightScene& scene, const Light& light, const SceneFace& face,
                                 int slot, float radius)
{
    ShadowPyramid pyramid;
    BuildShadowPyramid(pyramid, face, light.origin);
    std::vector<ShadowCaster> own;
    const std::vector<ShadowCaster>* casters = SceneCasters(scene, light);
    if (!casters) {
        own = BuildShadowCasters(scene, light);
        casters = &own;
    }
    std::vector<int> occluders;
    for (const ShadowCaster& caster : *casters) {
        if (caster.Slot >= slot)
            break;
        if (caster.plane != face.plane &&
            !OutsidePyramid(pyramid, caster, scene, kOccluderMargin + radius))
            occluders.push_back(caster.Face);
    }
    return occluders;
}

// Scales intensity by the cone ramp of a; false when the lixel gets nothing.
bool ConeRamp(const Light& light, double a, float& intensity)
{
    if (a < light.falloff)
        return false;
    if (a >= light.hotspot)
        return true;
    double width = double(light.hotspot) - light.falloff;
    if (width <= EPS_DOT)
        return false;
    intensity = static_cast<float>(intensity * (a - light.falloff) / width);
    return true;
}

// The part of the spot axis's cone an aspect spot puts q (lixel to light)
// in, seen in the plane across axis: false when the projection is too short.
bool AspectProjection(const Light& light, const Vec3& q, const Vec3& axis, double& a)
{
    Vec3 r = q - axis * Dot(q, axis);
    float length = r.Len();
    if (length < kMinSpotProjection)
        return false;
    a = -Dot(light.direction, r / length);
    return true;
}

// The intensity one light gives a lit-facing, unblocked lixel; false when
// it gets nothing.
bool LixelIntensity(const Light& light, const Lixel& lixel, float& intensity)
{
    float near = light.attenuation[0];
    float far = light.attenuation[1];
    intensity = light.intensity;
    if (lixel.LightDistance > near)
        intensity = intensity * (far - lixel.LightDistance) / (far - near);
    double cosA = Dot(lixel.Normal, lixel.ToLight);
    if (cosA <= 0)
        return false;
    intensity = static_cast<float>(intensity * cosA);
    if (light.IsOmni)
        return true;
    if (!light.HasAspect)
        return ConeRamp(light, -Dot(light.direction, lixel.ToLight), intensity);
    Vec3 q = lixel.ToLight * lixel.LightDistance;
    double a;
    if (!AspectProjection(light, q, light.Side, a))
        return false;
    if (!ConeRamp(light, a / light.aspect, intensity))
        return false;
    if (!AspectProjection(light, q, light.normal, a))
        return false;
    return ConeRamp(light, a, intensity);
}

} // namespace

std::vector<ShadowCaster> BuildShadowCasters(const LightScene& scene, const Light& light)
{
    std::vector<ShadowCaster> casters;
    for (int s = 0; s < light.NumLitFaces; s++) {
        const SceneFace& occluder = scene.Faces[light.LitFaces[s]];
        if (occluder.cast_shadows == 0)
            continue;
        bool facesLight = Dot(occluder.Normal, light.origin) - occluder.Dist >= kOccluderMargin;
        if (!facesLight && !scene.Settings->CastBackShadows)
            continue;
        ShadowCaster caster;
        caster.Slot = s;
        caster.Face = light.LitFaces[s];
        caster.plane = occluder.plane;
        caster.Centre = occluder.Centre;
        caster.HalfSize = occluder.HalfSize;
        caster.Extent = std::nextafter(static_cast<float>(occluder.Extent), HUGE_VALF);
        casters.push_back(caster);
    }
    return casters;
}


void RecordCollapsedEdge(CollapsedEdges& edges, const Vec3& position)
{
    if (edges.Count < kCollapsedMessages)
        edges.Positions[edges.Count] = position;
    edges.Count++;
}

void ReportCollapsedEdges(CollapsedEdgeReport& report, const CollapsedEdges& edges)
{
    for (int i = 0; i < edges.Count; i++) {
        report.Count++;
        if (report.Count <= kCollapsedMessages) {
            const Vec3& p = edges.Positions[i];
            std::printf("Collapsed Face Near (%f %f %f)\n", p.x(), p.y(), p.z());
        } else if (report.Count == kCollapsedMessages + 1) {
            std::printf("No more \"Collapsed Face Near\" messages will be printed\n");
        } else {
            // Nothing more can be printed: only the count would change.
            report.Count += edges.Count - i - 1;
            return;
        }
    }
}

ShadowRay ShadowRayTest(const SceneFace& occluder, int castBackShadows, const Vec3& point,
                        const Vec3& direction, float distance)
{
    double den = Dot(direction, occluder.Normal);
    if (castBackShadows ? std::fabs(den) < EPS_DOT : den < EPS_DOT)
        return ShadowRay::Clear;
    double t = (occluder.Dist - Dot(occluder.Normal, point)) / den;
    if (t < kMinShadowDistance || t > distance)
        return ShadowRay::Clear;
    switch (HitAgainstEdges(occluder, point + direction * t)) {
    case EdgeHit::Collapsed: return ShadowRay::Collapsed;
    case EdgeHit::Outside: return ShadowRay::Clear;
    default: return ShadowRay::Blocked;
    }
}

bool ShadowRayBlocked(const SceneFace& occluder, int castBackShadows, const Vec3& point,
                      const Vec3& direction, float distance, CollapsedEdges& collapsed)
{
    ShadowRay ray = ShadowRayTest(occluder, castBackShadows, point, direction, distance);
    if (ray == ShadowRay::Collapsed)
        RecordCollapsedEdge(collapsed, occluder.Points[0]);
    return ray == ShadowRay::Blocked;
}

bool LightLixels(LightMap& map, const LightScene& scene, const Light& light, int face, int slot,
                 CollapsedEdges& collapsed, long long* softRays)
{
    ShadowScratch scratch;
    return LightLixels(map, scene, light, face, slot, scratch, collapsed, softRays);
}

bool LightLixels(LightMap& map, const LightScene& scene, const Light& light, int face, int slot,
                 ShadowScratch& scratch, CollapsedEdges& collapsed, long long* softRays)
{
    const SceneFace& receiver = scene.Faces[face];
    if (std::fabs(Dot(receiver.PlaneNormal, light.origin) - receiver.PlaneDist) <
        kLightPlaneDistance)
        return false;
    float range = light.attenuation[1];
    bool inRange = false;
    for (Lixel& lixel : map.Lixels) {
        lixel.Blocked = 0;
        if (lixel.Coverage == Outside)
            continue;
        Vec3 toLight = light.origin - lixel.Position;
        lixel.LightDistance = toLight.Len();
        // A lixel out of range is blocked, and nothing reads its direction.
        if (lixel.LightDistance > range) {
            lixel.Blocked = 1;
            continue;
        }
        lixel.ToLight = toLight / lixel.LightDistance;
        inRange = true;
    }
    if (!inRange)
        return false;
    // A light with a radius leaves each lixel the share of its disc it sees.
    std::vector<float> visible;
    bool shadowed = receiver.rcv_shadows != 0 && slot > 0;
    // Lixels the light gives nothing need no shadow ray: their intensity
    // is worked out first, and the others marked blocked. Only where no
    // shadow ray can meet a collapsed edge, as the messages count those
    // on every lixel.
    bool first = shadowed && light.radius <= 0 && !CollapsesPossible(scene, light);
    if (first) {
        if (scratch.Intensity.size() < map.Lixels.size())
            scratch.Intensity.resize(map.Lixels.size());
        bool any = false;
        for (size_t i = 0; i < map.Lixels.size(); i++) {
            Lixel& lixel = map.Lixels[i];
            if (lixel.Coverage == Outside || lixel.Blocked)
                continue;
            if (LixelIntensity(light, lixel, scratch.Intensity[i]))
                any = true;
            else
                lixel.Blocked = 1;
        }
        if (!any)
            return false;
    }
    if (shadowed) {
        if (light.radius > 0) {
            long long rays = 0;
            CastSoftShadows(map, scene, light,
                            OccludersWithin(scene, light, receiver, slot, light.radius), visible,
                            collapsed, rays);
            if (softRays)
                *softRays += rays;
        } else {
            ShadowPyramid pyramid;
            BuildShadowPyramid(pyramid, receiver, light.origin);
            CastShadows(map, scene, light, receiver, slot, pyramid, scratch, collapsed);
        }
    }
    bool lit = false;
    for (size_t i = 0; i < map.Lixels.size(); i++) {
        Lixel& lixel = map.Lixels[i];
        if (lixel.Coverage == Outside || lixel.Blocked)
            continue;
        float intensity;
        if (first)
            intensity = scratch.Intensity[i];
        else if (!LixelIntensity(light, lixel, intensity))
            continue;
        if (!visible.empty() && visible[i] < 1.0f)
            intensity *= visible[i];
        lixel.Color = lixel.Color + light.color * intensity;
        lit = true;
    }
    return lit;
}
