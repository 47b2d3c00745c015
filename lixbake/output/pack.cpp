#include "pack.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <utility>

#include "lightmap.h"
#include "lixassert.h"
#include "workpool.h"

namespace {

// Texture units covered by one light texture at the standard scale.
constexpr float kTextureUnitsPerLightTexture = 64.0f;

// The face's map, made unlit when the lighting pass gave the face none.
LightMap& PackedMap(World& world, Face& face)
{
    if (!world.LightMaps)
        world.LightMaps = std::make_shared<LightMapStore>();
    if (face.Map < 0)
        face.Map = AddLightMap(*world.LightMaps, LightMap());
    return FaceLightMap(world, face);
}

void MarkWithoutTexture(LightMap& map)
{
    map.LightTexture = map.LtU = map.LtV = -1;
    map.Placed = 1;
}

// The sizes that found no place in the light texture since its last change.
// A map at least as wide and as tall as one of them cannot fit either (every
// window of its rows holds a window of the smaller one's), so the search is
// spared for it: most maps of a full texture are refused without a scan.
struct RefusedSizes {
    std::vector<std::pair<int, int>> Sizes; // none dominates another

    bool Refuses(int u, int v) const
    {
        for (const auto& [ru, rv] : Sizes)
            if (u >= ru && v >= rv)
                return true;
        return false;
    }
    void Add(int u, int v)
    {
        std::erase_if(
            Sizes, [&](const std::pair<int, int>& s) { return s.first >= u && s.second >= v; });
        Sizes.emplace_back(u, v);
    }
};

} // namespace

bool FindLightTexturePlace(const LightTextureRows& rows, int u, int v, int& column, int& row)
{
    const int size = kLightTextureSize;
    int bestDepth = size, bestJ = 0;
    if (v <= 0) {
        // Windows of no rows have no depth: the first one, when u fits.
        bestDepth = u > size ? size : 0;
    }
    // The depth of rows j .. j+v-1 is their largest nUsed. Only a window
    // shallower than the best so far, and shallow enough for u more lixels,
    // counts; a row deeper than that rules out every window that holds it,
    // so the search goes on just after it. Every window scanned to its end
    // is a new best, and there are few of those.
    for (int j = 0; v > 0 && j <= size - v && bestDepth > 0;) {
        int limit = std::min(bestDepth - 1, size - u);
        int depth = 0, r = j;
        for (; r < j + v && rows.nUsed[r] <= limit; r++)
            depth = std::max(depth, rows.nUsed[r]);
        if (r < j + v) {
            j = r + 1;
            continue;
        }
        bestDepth = depth;
        bestJ = j;
        j++;
    }
    if (bestDepth > size - 1)
        return false;
    column = bestDepth;
    row = bestJ;
    return true;
}

void TakeLightTexturePlace(LightTextureRows& rows, int u, int v, int column, int row)
{
    for (int jj = 0; jj < v; jj++) {
        if (!(rows.nUsed[row + jj] < column + u))
            LixAssertFailed(
                "nUsed[bestJ+jj]<bestDepth+SortFace[i]->Map.SamplesU", "lixbake", __LINE__);
        rows.nUsed[row + jj] = column + u;
    }
}

void PackLightTextures(World& world)
{
    world.NumLightTextures = 0;
    // Every face gets its map before any is taken: making one may move the
    // store's maps.
    for (int f = 0; f < world.NumFaces; f++)
        PackedMap(world, world.Faces[f]);
    std::vector<LightMap*> SortFace;
    for (int f = 0; f < world.NumFaces; f++) {
        Face& face = world.Faces[f];
        LightMap& map = FaceLightMap(world, face);
        if (face.lightmapvalue != 0) {
            map.Placed = 0;
            SortFace.push_back(&map);
        } else {
            MarkWithoutTexture(map);
        }
    }
    std::stable_sort(SortFace.begin(), SortFace.end(), [](const LightMap* a, const LightMap* b) {
        return a->NumSamples > b->NumSamples;
    });
    int candidates = int(SortFace.size());
    std::printf("%d MaxSamples\n", candidates ? SortFace.front()->NumSamples : 0);
    std::printf("%d MinSamples\n", candidates ? SortFace.back()->NumSamples : 0);

    // The maps still waiting for a place, in SortFace order, with their
    // sizes at hand: each light texture goes through the waiting ones only.
    struct Waiting {
        LightMap* map;
        int u, v;
    };
    std::vector<Waiting> waiting;
    waiting.reserve(SortFace.size());
    for (LightMap* map : SortFace)
        waiting.push_back({map, map->SamplesU, map->SamplesV});
    int handled = 0, discarded = 0;
    while (handled < candidates) {
        world.NumLightTextures++;
        LightTextureRows rows;
        RefusedSizes refused;
        size_t still = 0;
        for (const Waiting& w : waiting) {
            LightMap& map = *w.map;
            int u = w.u, v = w.v;
            if (u > kLightTextureSize || v > kLightTextureSize) {
                MarkWithoutTexture(map);
                handled++;
                discarded++;
                continue;
            }
            int column, row;
            bool fits = !refused.Refuses(u, v);
            if (fits && !FindLightTexturePlace(rows, u, v, column, row)) {
                refused.Add(u, v);
                fits = false;
            }
            if (!fits) {
                waiting[still++] = w; // waits for a later light texture
                continue;
            }
            refused.Sizes.clear();
            map.Placed = 1;
            handled++;
            map.LightTexture = world.NumLightTextures - 1;
            map.LtU = column;
            map.LtV = row;
            TakeLightTexturePlace(rows, u, v, column, row);
        }
        waiting.resize(still);
    }
    std::printf("%d Light Textures Used\n", world.NumLightTextures);
    std::printf("%d/%d Light Maps Discarded\n", discarded, candidates);
    SetLightTextureCoords(world);
}

void SetLightTextureCoords(World& world)
{
    auto& Triangles = world.Triangles;
    const float size = float(kLightTextureSize);
    // Each triangle's coordinates are its own: any order gives the same.
    ParallelFor(world.NumTriangles, world.Threads, [&](int i, int) {
        Triangle& tri = Triangles[i];
        const LightMap* map = nullptr;
        if (tri.face >= 0 && tri.face < world.NumFaces)
            map = &FaceLightMap(std::as_const(world), world.Faces[tri.face]);
        if (!map || map->LightTexture < 0) {
            for (Vec3& c : tri.LightTextureCoords)
                c = Vec3();
            return;
        }
        const int corners[3] = {tri.v1, tri.v2, tri.v3};
        float shrink = std::ldexp(1.0f, map->Halvings);
        float uLow = map->LtU / size, uHigh = (map->LtU + map->SamplesU) / size;
        float vLow = map->LtV / size, vHigh = (map->LtV + map->SamplesV) / size;
        for (int j = 0; j < 3; j++) {
            const Vertex& vertex = world.Verts[corners[j]];
            float x = (vertex.tu - map->OriginU) / kTextureUnitsPerLightTexture / shrink;
            float y = (vertex.tv - map->OriginV) / kTextureUnitsPerLightTexture / shrink;
            x = std::clamp(x + map->LtU / size, uLow, uHigh);
            y = std::clamp(y + map->LtV / size, vLow, vHigh);
            tri.LightTextureCoords[j] = Vec3(x, y, 0.0);
            LIX_ASSERT(Triangles[i].LightTextureCoords[j].x()>-.1);
            LIX_ASSERT(Triangles[i].LightTextureCoords[j].y()>-.1);
            LIX_ASSERT(Triangles[i].LightTextureCoords[j].x()<1.1);
            LIX_ASSERT(Triangles[i].LightTextureCoords[j].y()<1.1);
        }
    });
}
