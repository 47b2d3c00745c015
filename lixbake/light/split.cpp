#include "split.h"

#include <algorithm>
#include <cmath>

#include "layout.h"
#include "lixassert.h"

namespace {

// A rectangle of grid lines, inclusive.
struct GridRect {
    int k0, k1; // columns
    int r0, r1; // rows
};

const Vec3& GridPoint(const LightMap& map, int k, int r)
{
    return map.Lixels[size_t(r) * map.SamplesU + k].GridPosition;
}

bool OfFace(const LightMap& map, int k, int r)
{
    return map.Lixels[size_t(r) * map.SamplesU + k].Coverage != Outside;
}

// The lines of the other axis that hold a lixel of the face within the
// half's range: rows when the range is of columns (acrossU), else columns.
// Without two such lines the first two lines are kept.
GridRect TrimmedRect(const LightMap& map, bool acrossU, int lo, int hi)
{
    int lines = acrossU ? map.SamplesV : map.SamplesU;
    int first = -1;
    int last = -1;
    for (int line = 0; line < lines; line++) {
        bool any = false;
        for (int i = lo; i <= hi && !any; i++)
            any = acrossU ? OfFace(map, i, line) : OfFace(map, line, i);
        if (!any)
            continue;
        if (first < 0)
            first = line;
        last = line;
    }
    if (last <= first) {
        first = 0;
        last = 1;
    }
    return acrossU ? GridRect{lo, hi, first, last} : GridRect{first, last, lo, hi};
}

LixelArray CopyRect(const LixelArray& lixels, int samplesU, const GridRect& rect)
{
    LixelArray out;
    out.reserve(size_t(rect.k1 - rect.k0 + 1) * (rect.r1 - rect.r0 + 1));
    for (int r = rect.r0; r <= rect.r1; r++)
        for (int k = rect.k0; k <= rect.k1; k++)
            out.push_back(lixels[size_t(r) * samplesU + k]);
    return out;
}

// Gives half the sub-grid rect of f's map and dimmer lixels.
void CutGrid(const WorkingFace& f, WorkingFace& half, const GridRect& rect)
{
    half.Map.SamplesU = rect.k1 - rect.k0 + 1;
    half.Map.SamplesV = rect.r1 - rect.r0 + 1;
    half.Map.NumSamples = half.Map.SamplesU * half.Map.SamplesV;
    half.Map.Lixels = CopyRect(f.Map.Lixels, f.Map.SamplesU, rect);
    for (size_t j = 0; j < f.DimmerLixels.Lixels.size(); j++)
        half.DimmerLixels.Lixels[j] = CopyRect(f.DimmerLixels.Lixels[j], f.Map.SamplesU, rect);
}

// A half of f as it is before its loop and grid are made.
WorkingFace MakeHalf(const WorkingFace& f)
{
    WorkingFace half;
    half.Record = f.Record;
    half.Record.Verts.clear();
    half.Record.nverts = 0;
    half.Record.SubFaces.clear();
    half.Map = CopyGrid(f.Map);
    half.DimmerLixels.Dimmer = f.DimmerLixels.Dimmer;
    half.DimmerLixels.Lixels.resize(f.DimmerLixels.Lixels.size());
    return half;
}

// Appends half to the World as a new face of f, its map to the store.
void AddNewFace(World& world, WorkingFace* f, WorkingFace& half, SplitOutput& out)
{
    int index = world.NumFaces;
    LIX_ASSERT(index == out.FirstFace + int(out.DimmerLixels.size()));
    ListPush(f->Record.SubFaces, index);
    const Lixel& first = half.Map.Lixels[0];
    half.Map.OriginU = first.U;
    half.Map.OriginV = first.V;
    half.Map.Origin = first.GridPosition;
    half.Record.Map = AddLightMap(*world.LightMaps, std::move(half.Map));
    out.DimmerLixels.push_back(std::move(half.DimmerLixels));
    AppendFace(world, half.Record);
}

// A grid is cut across an axis of at least this many lines.
constexpr int kMinSplitLines = 5;

// Names the face and the option to raise when a grid too small to be cut
// still holds more lixels than the face's limit: only a grid of fewer than
// kMinSplitLines lines each way fails to split, and its shape alone never
// needs splitting.
void TellUnsplittable(const World& world, const WorkingFace& f, const SplitOutput& out)
{
    const LightMap& map = f.Map;
    if (std::max(map.SamplesU, map.SamplesV) >= kMinSplitLines)
        return;
    bool floor = std::fabs(world.Planes[f.Record.plane].nz) > kFloorNormalZ;
    LixNotice("lixbake: face %d cannot be split under the sample limit: its light map (or a "
              "part cut from it) of %dx%d lixels holds more than %s %d; raise it with -%c.\n",
              out.Face, map.SamplesU, map.SamplesV,
              floor ? "MaxLightSamplesFloor" : "MaxLightSamples",
              floor ? world.Settings.MaxLightSamplesFloor : world.Settings.MaxLightSamples,
              floor ? 'L' : 'l');
}

} // namespace

bool NeedsSplit(const World& world, const LightMap& map, int plane)
{
    return GridNeedsSplit(map, world.Planes[plane].nz, world.Settings.MaxLightSamples,
                          world.Settings.MaxLightSamplesFloor);
}

bool GridNeedsSplit(const LightMap& map, float planeNz, int maxSamples, int maxSamplesFloor)
{
    if (map.SamplesU != 0 && map.SamplesV != 0 &&
        (map.SamplesV / map.SamplesU > kMaxGridRatio ||
         map.SamplesU / map.SamplesV > kMaxGridRatio))
        return true;
    bool floor = std::fabs(planeNz) > kFloorNormalZ;
    return map.NumSamples > (floor ? maxSamplesFloor : maxSamples);
}

void SplitFace(World& world, WorkingFace* f, SplitOutput& out)
{
    WorkingFace halves[2] = {MakeHalf(*f), MakeHalf(*f)};
    const Plane& plane = world.Planes[f->Record.plane];
    Vec3 planeNormal(plane.nx, plane.ny, plane.nz);
    const LightMap& map = f->Map;
    bool acrossU = map.SamplesU > map.SamplesV;
    int m;
    Vec3 a, cut;
    TellUnsplittable(world, *f, out);
    if (acrossU) {
        LIX_ASSERT(f->Map.SamplesU>4);
        m = map.SamplesU / 2;
        cut = GridPoint(map, m, 0);
        a = cut - GridPoint(map, m, map.SamplesV - 1);
    } else {
        LIX_ASSERT(f->Map.SamplesV>4);
        m = map.SamplesV / 2;
        cut = GridPoint(map, 0, m);
        a = cut - GridPoint(map, map.SamplesU - 1, m);
    }
    Vec3 n = Cross(a, planeNormal);
    LIX_ASSERT(n.Len()>EPS_DOT);
    n = n / n.Len();
    // The first half keeps the side of lixel (0, 0).
    if (Dot(GridPoint(map, 0, 0) - cut, n) < 0)
        n = n * -1.0;
    float d = static_cast<float>(Dot(n, cut));
    SplitVertexLoop(world, f->Record.Verts, n, d, halves[0].Record, halves[1].Record);
    int last = (acrossU ? map.SamplesU : map.SamplesV) - 1;
    const int ranges[2][2] = {{0, m + 1}, {m - 1, last}};
    for (int i = 0; i < 2; i++)
        if (halves[i].Record.nverts >= 3)
            CutGrid(*f, halves[i], TrimmedRect(map, acrossU, ranges[i][0], ranges[i][1]));
    for (WorkingFace& half : halves) {
        if (half.Record.nverts < 3)
            continue;
        if (NeedsSplit(world, half.Map, f->Record.plane)) {
            SplitFace(world, &half, out);
            for (int sub : half.Record.SubFaces)
                ListPush(f->Record.SubFaces, sub);
            continue;
        }
        AddNewFace(world, f, half, out);
    }
}

void SplitVertexLoop(World& world, const IntList& loop, const Vec3& n, float d, Face& front,
                     Face& back)
{
    using std::fabs;
    std::vector<int> loopVerts(loop.begin(), loop.end());
    std::vector<int> frontVerts, backVerts;
    int count = static_cast<int>(loopVerts.size());
    for (int i = 0; i < count; i++) {
        // Copies: appending a vertex may move the array.
        const Vertex P = world.Verts[loopVerts[i]];
        const Vertex Q = world.Verts[loopVerts[(i + 1) % count]];
        Vec3 p(P.x, P.y, P.z);
        Vec3 q(Q.x, Q.y, Q.z);
        double dP = Dot(n, p) - d;
        if (dP > -kSplitSlab)
            frontVerts.push_back(loopVerts[i]);
        if (dP < kSplitSlab)
            backVerts.push_back(loopVerts[i]);
        double dQ = Dot(n, q) - d;
        bool crosses =
            (dP > kSplitSlab && dQ < -kSplitSlab) || (dQ > kSplitSlab && dP < -kSplitSlab);
        if (!crosses)
            continue;
        double t = Dot(q - p, n);
        LIX_ASSERT(fabs(t)>EPS_DOT);
        double s = dQ / t;
        Vertex made;
        Vec3 at = p * s + q * (1 - s);
        made.x = at.x();
        made.y = at.y();
        made.z = at.z();
        made.tu = static_cast<float>(s * P.tu + (1 - s) * Q.tu);
        made.tv = static_cast<float>(s * P.tv + (1 - s) * Q.tv);
        made.texture = Q.texture;
        made.wvert = -1;
        int index = AppendVertex(world, made);
        frontVerts.push_back(index);
        backVerts.push_back(index);
    }
    front.Verts.assign(frontVerts.begin(), frontVerts.end());
    front.nverts = static_cast<int>(frontVerts.size());
    back.Verts.assign(backVerts.begin(), backVerts.end());
    back.nverts = static_cast<int>(backVerts.size());
}
