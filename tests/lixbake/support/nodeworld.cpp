/*
 * Fills a World by hand with faces, world nodes, light maps and dimmers. Nodes are placed one by
 * one and FinishBareNodes is called after the last, since it sorts and indexes the nodes present
 * at that time. Samples reach a face through GiveMap, which makes the map on first use, so a
 * face's static and dimmer samples go under one map index.
 */
#include "nodeworld.h"

#include <memory>
#include <string>

#include "worldbuild.h"
#include "edgenodes.h"
#include "weld.h"

int AddLoopFace(World& world, const std::vector<int>& verts, int plane, int textureSystem)
{
    Face face;
    face.plane = plane;
    face.normal_agree = 1;
    face.texture_system = textureSystem;
    face.lightmapvalue = 1;
    face.nverts = int(verts.size());
    face.Verts.assign(verts.begin(), verts.end());
    return AppendFace(world, face);
}

// Every point becomes a new vertex, even where another face already has a corner there; faces that
// are to share vertices need AddLoopFace.
int AddFaceAt(World& world, const std::vector<Vec3>& points, int plane, int textureSystem)
{
    std::vector<int> verts;
    for (const Vec3& p : points)
        verts.push_back(AddVertexAt(world, p.x(), p.y(), p.z(), 0, 0));
    return AddLoopFace(world, verts, plane, textureSystem);
}

int AddBareNode(World& world, float x, float y, float z, const std::vector<int>& planes)
{
    WorldNode node;
    node.x = x;
    node.y = y;
    node.z = z;
    for (int p : planes)
        ListPush(node.Planes, p);
    world.WorldNodes.push_back(node);
    world.MaxWorldNodes = int(world.WorldNodes.size());
    // The old count is the new node's index, which holds only while nWorldNodes and the size of
    // WorldNodes agree.
    return world.nWorldNodes++;
}

void FinishBareNodes(World& world, EdgeGrid& grid)
{
    SortWorldNodeOrder(world);
    BuildEdgeGrid(world, grid);
}

LightMap& GiveMap(World& world, int face)
{
    if (!world.LightMaps)
        world.LightMaps = std::make_shared<LightMapStore>();
    Face& f = world.Faces[face];
    if (f.Map < 0)
        f.Map = AddLightMap(*world.LightMaps, LightMap());
    return world.LightMaps->Maps[f.Map];
}

void GiveSamples(World& world, int face, const SmallLixelArray& samples)
{
    LightMap& map = GiveMap(world, face);
    map.SmallLixels = samples;
    map.NumSmallLixels = int(samples.size());
}

void GiveDimmerSamples(World& world, int face,
                       const std::vector<std::pair<int, SmallLixelArray>>& maps)
{
    // Called for its effect: it makes sure f.Map is a real index before the dimmer store is looked
    // up with it.
    GiveMap(world, face);
    Face& f = world.Faces[face];
    auto& store = world.LightMaps->DimmerSmallLixels[f.Map];
    f.Dimmers.clear();
    f.DimmerBins.clear();
    store.clear();
    // The face's lists are filled by pushing from the last pair to the first, while the store
    // below is filled forwards, so that both run in the order of maps. What an earlier call left
    // has been cleared.
    for (auto it = maps.rbegin(); it != maps.rend(); ++it) {
        ListPush(f.Dimmers, it->first);
        ListPush(f.DimmerBins, 100 + it->first);
    }
    for (const auto& m : maps)
        store.push_back(m.second);
}

void AddDimmers(World& world, int n)
{
    // Numbering starts at 0 on every call, so a second call repeats the names.
    for (int i = 0; i < n; i++) {
        Dimmer d;
        CopyName(d.name, ("dim_" + std::to_string(i)).c_str());
        AppendDimmer(world, d);
    }
}

SmallLixel Sample(const Vec3& p, const Vec3& c)
{
    SmallLixel s;
    s.Position = p;
    s.Color = c;
    return s;
}

std::vector<int> ToVector(const IntList& list)
{
    return std::vector<int>(list.begin(), list.end());
}
