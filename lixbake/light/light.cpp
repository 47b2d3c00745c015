#include "light.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <new>
#include <utility>

#include "layout.h"
#include "lixassert.h"
#include "phasetimer.h"
#include "split.h"
#include "workpool.h"

namespace {

// Tenths of the pass shown by the progress line.
constexpr int kProgressSteps = 10;
// Faces lit ahead of the one being committed, per thread: enough to keep
// the threads busy past a slow face or a thread the system holds back for
// a while, few enough to keep memory flat.
constexpr int kFacesInFlightPerThread = 256;

// Evaluates a plane of planes (the World's, or a thread's copy of them) for
// the light once per light: side and range.
const Plane& EvaluatePlane(std::vector<Plane>& planes, int index, const Light& light)
{
    Plane& plane = planes[index];
    if (!plane.Visited) {
        plane.Visited = 1;
        double s = Dot(Vec3(plane.nx, plane.ny, plane.nz), light.origin) - plane.nDotp;
        plane.OutOfRange = std::fabs(s) <= light.attenuation[1] ? 0 : 1;
        plane.LightSide = s > 0 ? 1 : -1;
    }
    return plane;
}

// A face in front of or behind a node's plane is gathered when it takes a
// light map and its own plane is within range.
void GatherIfReached(const World& world, std::vector<Plane>& planes, const Light& light, int face,
                     std::vector<int>& faces)
{
    const Face& f = world.Faces[face];
    if (f.lightmapvalue != 0 && !EvaluatePlane(planes, f.plane, light).OutOfRange)
        faces.push_back(face);
}

void GatherOnPlane(const World& world, const FaceRange& range, std::vector<int>& faces)
{
    for (int i = range.start; i < range.start + range.count; i++)
        if (world.Faces[i].lightmapvalue != 0)
            faces.push_back(i);
}

} // namespace

// The check a face loop fails before it can be laid out, or null.
const char* FaceLoopFault(int num, int& line)
{
    line = __LINE__ + 1;
    if (!(num >= 3))
        return "num>=3";
    line = __LINE__ + 1;
    if (!(num <= MAX_EDGES))
        return "num<=MAX_EDGES";
    return nullptr;
}

// The working map with every lixel not Outside given its normal.
LightMap LayoutFace(const LightScene& scene, const SceneFace& face)
{
    FacePolygon polygon;
    BuildFacePolygon(polygon, face.Uvs.data(), static_cast<int>(face.Uvs.size()));
    const TextureSystem& system = scene.TextureSystems[face.texture_system];
    LightMap map =
        LayoutLightMap(system, polygon, face.UvMin, face.UvMax, scene.Settings->Oversampling);
    if (map.NumSamples == 0)
        return map;
    if (!scene.Settings->InterpolateNormals) {
        SetLixelNormals(map, face.Normal, nullptr);
        return map;
    }
    FaceNormalData data;
    BuildFaceNormalData(
        data, face.Points.data(), face.VertexNormals.data(), static_cast<int>(face.Points.size()));
    SetLixelNormals(map, face.Normal, &data);
    return map;
}

// True when a light of dimmer group (-1: the static lights) reaches face.
bool GroupReaches(const LightScene& scene, const SceneFace& face, int group)
{
    for (int light : face.Lights)
        if (scene.Lights[light].Dimmer == group)
            return true;
    return false;
}

// The last dimmer group whose lights reach face, or -1 (the static lights)
// when none does.
int LastGroupReaching(const LightScene& scene, const SceneFace& face)
{
    int last = -1;
    for (int light : face.Lights) {
        int group = scene.Lights[light].Dimmer;
        if (group > last && group < scene.NumDimmers)
            last = group;
    }
    return last;
}

// Adds the lights of one group to target; true when any of them lit a lixel.
bool LightGroup(LightMap& target, const LightScene& scene, int f, int group,
                CollapsedEdges& collapsed, long long* softRays)
{
    ShadowScratch scratch;
    return LightGroup(target, scene, f, group, scratch, collapsed, softRays);
}

bool LightGroup(LightMap& target, const LightScene& scene, int f, int group, ShadowScratch& scratch,
                CollapsedEdges& collapsed, long long* softRays)
{
    const SceneFace& face = scene.Faces[f];
    bool touched = false;
    for (size_t i = 0; i < face.Lights.size(); i++) {
        const Light& light = scene.Lights[face.Lights[i]];
        if (light.Dimmer != group)
            continue;
        if (LightLixels(target, scene, light, f, face.LightSlots[i], scratch, collapsed, softRays))
            touched = true;
    }
    return touched;
}

namespace {

// Gives face map as its map in the store.
void SetFaceMap(LightMapStore& store, Face& face, LightMap&& map)
{
    if (face.Map < 0) {
        face.Map = AddLightMap(store, std::move(map));
        return;
    }
    store.Maps[face.Map] = std::move(map);
    store.DimmerSmallLixels[face.Map].clear();
}

// Splits lit face f and stores the maps of its new faces in the order of
// its SubFaces; the face itself keeps its grid without an entry.
void SplitAndStore(World& world, TR_BinaryTable* handle, FaceLightResult& result)
{
    int f = result.Face;
    WorkingFace work;
    work.Record = world.Faces[f];
    work.Map = std::move(result.Map);
    work.DimmerLixels = std::move(result.DimmerLixels);
    SplitOutput out;
    out.FirstFace = world.NumFaces;
    out.Face = f;
    SplitFace(world, &work, out);
    Face& face = world.Faces[f];
    face.SubFaces = work.Record.SubFaces;
    LightMap own = CopyGrid(work.Map);
    own.LightBin = -1;
    SetFaceMap(*world.LightMaps, face, std::move(own));
    IntList subFaces = face.SubFaces;
    for (int sub : subFaces)
        StoreFaceMaps(world, sub, out.DimmerLixels[sub - out.FirstFace], handle);
}

} // namespace

// ---------------------------------------------------------------------------
// Gathering

namespace {

// GatherLightFaces with the plane cache in planes.
void GatherWithPlanes(const World& world, std::vector<Plane>& planes, const Light& light, int node,
                      std::vector<int>& faces)
{
    const BspNode& n = world.BspNodes[node];
    Vec3 centre(n.bs_center_x, n.bs_center_y, n.bs_center_z);
    if (Distance(light.origin, centre) - n.bs_radius > light.attenuation[1])
        return;
    for (int i = n.FrontFaces.start + n.FrontFaces.count - 1; i >= n.FrontFaces.start; i--)
        GatherIfReached(world, planes, light, i, faces);
    if (n.plane >= 0 || n.pos_child >= 0 || n.neg_child >= 0) {
        const Plane& plane = EvaluatePlane(planes, n.plane, light);
        int nearChild = plane.LightSide == -1 ? n.neg_child : n.pos_child;
        int farChild = plane.LightSide == -1 ? n.pos_child : n.neg_child;
        bool onPlane = !plane.OutOfRange;
        if (nearChild >= 0)
            GatherWithPlanes(world, planes, light, nearChild, faces);
        if (onPlane) {
            GatherOnPlane(world, n.AgreeFaces, faces);
            GatherOnPlane(world, n.DisagreeFaces, faces);
        }
        if (farChild >= 0)
            GatherWithPlanes(world, planes, light, farChild, faces);
    }
    for (int i = n.BackFaces.start; i < n.BackFaces.start + n.BackFaces.count; i++)
        GatherIfReached(world, planes, light, i, faces);
}

} // namespace

void GatherLightFaces(World& world, const Light& light, int node, std::vector<int>& faces)
{
    GatherWithPlanes(world, world.Planes, light, node, faces);
}

namespace {

// Most runs of lights the pairs are counted in: each keeps a count per
// face.
constexpr int kMaxLightRuns = 64;

} // namespace

void AssignLightFaces(World& world)
{
    // Each light gathers on its own, with a plane cache per thread (the
    // gathering buffers grow as needed: a large level is never refused).
    // The faces gather in a buffer of the thread's that keeps its room, and
    // the light takes a copy of just their size: growing each light's own
    // list would move it again and again.
    struct GatherScratch {
        std::vector<Plane> planes;
        std::vector<int> faces;
    };
    std::vector<PerThread<GatherScratch>> scratch(world.Threads.Count());
    ParallelFor(world.NumLights, world.Threads, [&](int i, int thread) {
        GatherScratch& own = scratch[thread].value;
        if (own.planes.empty())
            own.planes = world.Planes;
        for (int p = 0; p < world.NumPlanes; p++)
            own.planes[p].Visited = 0;
        Light& light = world.Lights[i];
        own.faces.clear();
        // A sun has no place and no range: it lights through the level's rays.
        if (world.NumBspNodes > 0 && !light.IsSun)
            GatherWithPlanes(world, own.planes, light, 0, own.faces);
        light.LitFaces.assign(own.faces.begin(), own.faces.end());
        light.NumLitFaces = static_cast<int>(light.LitFaces.size());
    });
    // Each face's (light, slot) pairs in increasing light order. The lights
    // are cut into runs of consecutive lights; each run's pairs are counted
    // per face, and written into the face's lists after those of the runs
    // before it, in light order within the run: every face's pairs come out
    // in light order with no thread waiting on another and nothing to sort.
    const int faces = world.NumFaces;
    const int runs = std::clamp(std::min(world.Threads.Count(), world.NumLights), 1, kMaxLightRuns);
    auto runBegin = [&](int r) { return int(static_cast<long long>(world.NumLights) * r / runs); };
    std::vector<std::vector<int>> at(runs);
    ParallelFor(runs, world.Threads, [&](int r, int) {
        at[r].assign(size_t(faces), 0);
        for (int i = runBegin(r); i < runBegin(r + 1); i++)
            for (int f : world.Lights[i].LitFaces)
                at[r][f]++;
    });
    // Each run's count becomes where its first pair goes in the face's lists.
    ParallelFor(faces, world.Threads, [&](int f, int) {
        int next = 0;
        for (int r = 0; r < runs; r++) {
            int count = at[r][f];
            at[r][f] = next;
            next += count;
        }
        Face& face = world.Faces[f];
        face.Lights.resize(size_t(next));
        face.LightSlots.resize(size_t(next));
    });
    ParallelFor(runs, world.Threads, [&](int r, int) {
        for (int i = runBegin(r); i < runBegin(r + 1); i++) {
            const Light& light = world.Lights[i];
            for (int k = 0; k < light.NumLitFaces; k++) {
                int f = light.LitFaces[k];
                Face& face = world.Faces[f];
                int slot = at[r][f]++;
                face.Lights[size_t(slot)] = i;
                face.LightSlots[size_t(slot)] = k;
            }
        }
    });
}

// ---------------------------------------------------------------------------
// One face

void MergeLightStatistics(LightStatistics& into, const LightStatistics& face)
{
    if (face.MaxSamples > into.MaxSamples)
        into.MaxSamples = face.MaxSamples;
    into.FacesLit += face.FacesLit;
    into.TotalSamples += face.TotalSamples;
    into.Light.Min.MinWith(face.Light.Min);
    into.Light.Max.MaxWith(face.Light.Max);
    MergeExtraCounts(into.Extra, face.Extra);
}

FaceLightResult LightFace(const LightScene& scene, const SmoothingKernel& kernel, int f)
{
    ShadowScratch scratch;
    return LightFace(scene, kernel, f, scratch);
}

FaceLightResult LightFace(const LightScene& scene, const SmoothingKernel& kernel, int f,
                          ShadowScratch& scratch)
{
    FaceLightResult result;
    result.Face = f;
    const SceneFace& face = scene.Faces[f];
    if (face.texture_system == 0 || face.lightmapvalue == 0)
        return result;
    result.Failure = FaceLoopFault(static_cast<int>(face.Uvs.size()), result.FailureLine);
    if (result.Failure)
        return result;
    LightMap working = LayoutFace(scene, face);
    if (working.NumSamples == 0)
        return result;
    result.Lit = 1;
    result.Statistics.MaxSamples = working.NumSamples;
    result.Statistics.FacesLit = 1;
    std::unique_ptr<FaceExtras> extras =
        scene.Extras ? PrepareFaceExtras(scene, f, working, result.Statistics.Extra) : nullptr;
    int lastGroup = LastGroupReaching(scene, face);
    if (extras)
        lastGroup = ExtraLastGroup(scene, *extras, lastGroup);
    for (int group = -1; group <= lastGroup; group++) {
        // A dimmer none of whose lights reach the face cannot touch it.
        if (group >= 0 && !GroupReaches(scene, face, group) &&
            !(extras && ExtraGroupReaches(scene, *extras, group)))
            continue;
        LightMap target = CopyGrid(working);
        target.Bad = 0;
        // The last group lit takes the laid-out lixels themselves.
        if (group == lastGroup)
            target.Lixels = std::move(working.Lixels);
        else
            target.Lixels = working.Lixels;
        if (group >= 0)
            for (Lixel& lixel : target.Lixels)
                lixel.Color = Vec3();
        bool touched = LightGroup(target, scene, f, group, scratch, result.Collapsed,
                                  extras ? &result.Statistics.Extra.SoftRays : nullptr);
        if (extras && LightFaceExtras(
                          target, scene, *extras, group, result.Collapsed, result.Statistics.Extra))
            touched = true;
        if (group >= 0 && (scene.Settings->MeatMode || !touched))
            continue;
        ReduceLightMap(target, kernel, scene.Settings->Oversampling, scene.Settings->MeatMode,
                       result.Statistics.Light);
        result.Statistics.TotalSamples += target.NumSamples;
        if (group < 0) {
            result.Map = std::move(target);
        } else {
            result.DimmerLixels.Dimmer.push_back(group);
            result.DimmerLixels.Lixels.push_back(std::move(target.Lixels));
        }
    }
    return result;
}

void CommitFaceLight(World& world, TR_BinaryTable* handle, LightPass& pass, FaceLightResult& result)
{
    PrintProgress(pass.LastProgress, result.Face, pass.FaceCount);
    if (result.OutOfMemory)
        throw std::bad_alloc();
    if (result.Failure)
        LixAssertFailed(result.Failure, "lixbake", result.FailureLine);
    ReportCollapsedEdges(pass.Collapsed, result.Collapsed);
    MergeLightStatistics(pass.Statistics, result.Statistics);
    LightMapStore& store = *world.LightMaps;
    Face& face = world.Faces[result.Face];
    std::vector<int>().swap(face.Lights);
    std::vector<int>().swap(face.LightSlots);
    if (!result.Lit) {
        SetFaceMap(store, face, std::move(result.Map));
        return;
    }
    face.DimmerMapCount = static_cast<int>(result.DimmerLixels.Lixels.size());
    if (result.Bytes.Made) {
        face.DimmerMapCount = result.DimmerMapCount;
        SetFaceMap(store, face, std::move(result.Map));
        StoreMapBytes(world, result.Face, result.Bytes, handle);
        return;
    }
    if (world.Settings.MeatMode) {
        SetFaceMap(store, face, std::move(result.Map));
        StoreMeatMap(world, result.Face, handle);
        return;
    }
    if (NeedsSplit(world, result.Map, face.plane)) {
        SplitAndStore(world, handle, result);
        return;
    }
    SetFaceMap(store, face, std::move(result.Map));
    StoreFaceMaps(world, result.Face, result.DimmerLixels, handle);
}

void MakeFaceBytes(const LightScene& scene, FaceLightResult& result)
{
    if (!result.Lit)
        return;
    result.DimmerMapCount = static_cast<int>(result.DimmerLixels.Lixels.size());
    if (scene.Settings->MeatMode) {
        result.Bytes = MakeMeatMapBytes(result.Map);
        return;
    }
    const SceneFace& face = scene.Faces[result.Face];
    if (!GridNeedsSplit(result.Map, face.PlaneNormal.z(), scene.Settings->MaxLightSamples,
                        scene.Settings->MaxLightSamplesFloor))
        result.Bytes =
            MakeFaceMapBytes(result.Map, result.DimmerLixels, scene.Settings->LightMultiplier);
}

// ---------------------------------------------------------------------------
// Faces on many threads

namespace {

// LightFace and MakeFaceBytes, with an allocation failure carried to the
// commit, so that it is reported in face order, after the face's progress
// step.
FaceLightResult LightFaceOrOutOfMemory(const LightScene& scene, const SmoothingKernel& kernel,
                                       int f, ShadowScratch& scratch)
{
    try {
        FaceLightResult result = LightFace(scene, kernel, f, scratch);
        MakeFaceBytes(scene, result);
        return result;
    } catch (const std::bad_alloc&) {
        FaceLightResult result;
        result.Face = f;
        result.OutOfMemory = 1;
        return result;
    }
}

} // namespace

void LightFaces(World& world, TR_BinaryTable* handle, const LightScene& scene,
                const SmoothingKernel& kernel, LightPass& pass, const WorkerContext& threads)
{
    // Each thread's shadow scratch lives for the whole pass, so that it is
    // grown a few times rather than made and freed for every face.
    std::vector<PerThread<ShadowScratch>> scratch(size_t(threads.Count()));
    RunInOrder<FaceLightResult>(
        pass.FaceCount, threads, threads.Count() * kFacesInFlightPerThread,
        [&](int f, int thread) {
            return LightFaceOrOutOfMemory(scene, kernel, f, scratch[size_t(thread)].value);
        },
        [&](int, FaceLightResult& result) { CommitFaceLight(world, handle, pass, result); });
}

// ---------------------------------------------------------------------------
// The pass

void PrintProgress(int& lastPrinted, int face, int faceCount)
{
    int step = static_cast<int>(static_cast<long long>(face) * kProgressSteps / faceCount);
    if (step > lastPrinted) {
        std::printf("%d %% ", step * kProgressSteps);
        // The line has no end until the pass is over: without a flush the
        // steps would all show at once at its end.
        std::fflush(stdout);
        lastPrinted = step;
    }
}

void PrintLightStatistics(const LightStatistics& statistics, int facesAtStart, int facesNow)
{
    std::printf("\n%d max samples\n", statistics.MaxSamples);
    std::printf("%d/%d faces lit.  Faces after splitting = %d\n", statistics.FacesLit, facesAtStart,
                facesNow);
    std::printf(
        "%dKB final Ostrane light map size.\n\n", static_cast<int>(statistics.TotalSamples / 1024));
    const Vec3& lo = statistics.Light.Min;
    const Vec3& hi = statistics.Light.Max;
    std::printf("Minimum Light (RGB) (%f,%f,%f)\nMaximum Light (RGB) (%f,%f,%f)\n", lo.x(), lo.y(),
                lo.z(), hi.x(), hi.y(), hi.z());
}

void LightWorld(World& world, TR_BinaryTable* handle)
{
    std::printf("Lighting Progress...\n");
    AssignLightFaces(world);
    PhaseMark("light assignment");
    SmoothingKernel kernel;
    BuildSmoothingKernel(world.Settings.SmoothLightMaps, world.Settings.Oversampling, kernel);
    if (!world.LightMaps)
        world.LightMaps = std::make_shared<LightMapStore>();
    LightScene scene = BuildLightScene(world);
    scene.Extras = BuildExtraLighting(world, scene);
    if (scene.Extras)
        BuildBounce(scene, world.Threads);
    PhaseMark("light scene");
    LightPass pass;
    pass.FaceCount = world.NumFaces;
    LightFaces(world, handle, scene, kernel, pass, world.Threads);
    PhaseMark("faces lit");
    PrintLightStatistics(pass.Statistics, pass.FaceCount, world.NumFaces);
    if (scene.Extras)
        PrintExtraStatistics(*scene.Extras, *scene.Settings, pass.Statistics.Extra);
}
