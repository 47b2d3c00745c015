/*
 * Keeps face light maps and their dimmer small lixels in parallel lists, so that one Face::Map
 * index finds both.
 */
#include "lightmap.h"

#include <utility>

int AddLightMap(LightMapStore& store, LightMap&& map)
{
    // Growing the list can move the maps: references from FaceLightMap do not outlast an add.
    store.Maps.push_back(std::move(map));
    store.DimmerSmallLixels.emplace_back();
    return static_cast<int>(store.Maps.size()) - 1;
}

const LightMap& FaceLightMap(const World& world, const Face& face)
{
    static const LightMap unlit;
    if (face.Map < 0 || !world.LightMaps)
        return unlit;
    return world.LightMaps->Maps[face.Map];
}

LightMap& FaceLightMap(World& world, const Face& face)
{
    // Unlike the const lookup, this needs a store and a Map index of 0 or more.
    return world.LightMaps->Maps[face.Map];
}

const std::vector<SmallLixelArray>& FaceDimmerSmallLixels(const World& world, const Face& face)
{
    static const std::vector<SmallLixelArray> none;
    if (face.Map < 0 || !world.LightMaps)
        return none;
    return world.LightMaps->DimmerSmallLixels[face.Map];
}
