/*
 * Grows the World's record arrays in fixed steps and turns light names into dimmer indices. Single
 * records go through AppendRecord, while AppendFaces claims a whole batch with at most one resize.
 * GroupDimmers reorders the lights, so a light index taken before it may name another light
 * afterwards.
 */
#include "world.h"

#include <algorithm>
#include <cstring>

#include "workpool.h"

namespace {

// Appends record to an array held at its capacity, growing it by step.
template <typename Array, typename Record>
int AppendRecord(Array& array, int& count, int& capacity, int step, const Record& record)
{
    // record must not refer into array: the resize may move the storage before the copy.
    if (count >= capacity) {
        capacity += step;
        array.resize(capacity);
    }
    array[count] = record;
    return count++;
}

// Equality of two names without regard to ASCII letter case.
bool SameNameIgnoringCase(const char* a, const char* b)
{
    for (; *a && *b; a++, b++)
        if (AsciiLower(*a) != AsciiLower(*b))
            return false;
    // Equal only when both names end together: "ab" and "abc" differ here.
    return *a == *b;
}

// Index of the first dimmer called name, appending one when there is none.
int FindOrAddDimmer(World& world, const char* name)
{
    for (int i = 0; i < world.NumDimmers; i++)
        if (SameNameIgnoringCase(world.Dimmers[i].name, name))
            return i;
    Dimmer dimmer;
    CopyName(dimmer.name, name);
    return AppendDimmer(world, dimmer);
}

} // namespace

void ReleaseWorld(World& world)
{
    world = World();
}

int AppendVertex(World& world, const Vertex& vertex)
{
    return AppendRecord(world.Verts, world.NumVerts, world.VertCapacity, kVertexGrowth, vertex);
}

int AppendFace(World& world, const Face& face)
{
    return AppendRecord(world.Faces, world.NumFaces, world.FaceCapacity, kFaceGrowth, face);
}

int AppendFaces(World& world, int count)
{
    // With 4000 faces, capacity 5000 and count 7000, two steps give 15000.
    while (world.NumFaces + count > world.FaceCapacity)
        world.FaceCapacity += kFaceGrowth;
    if (int(world.Faces.size()) < world.FaceCapacity) {
        // A large first allocation is made on every thread.
        if (world.Faces.empty())
            world.Faces.ResizeWithThreads(world.FaceCapacity, world.Threads);
        else
            world.Faces.resize(world.FaceCapacity);
    }
    // The slots are claimed as they stand; nothing is written to them here.
    int first = world.NumFaces;
    world.NumFaces += count;
    return first;
}

int AppendLight(World& world, const Light& light)
{
    return AppendRecord(world.Lights, world.NumLights, world.LightCapacity, kLightGrowth, light);
}

int AppendDimmer(World& world, const Dimmer& dimmer)
{
    return AppendRecord(
        world.Dimmers, world.NumDimmers, world.DimmerCapacity, kDimmerGrowth, dimmer);
}

int AppendTextureSystem(World& world, const TextureSystem& system)
{
    return AppendRecord(world.TextureSystems, world.NumTextureSystems, world.TextureSystemCapacity,
                        kTextureSystemGrowth, system);
}

// Lights named "b", "" and "B" get dimmers 0, -1 and 0, and end up as "", "b", "B". The sort stops
// at NumLights because spare slots default to dimmer -1 and would move ahead of the dimmed lights.
void GroupDimmers(World& world)
{
    world.NumDimmerMaps = 0;
    for (int i = 0; i < world.NumLights; i++) {
        // This reference survives FindOrAddDimmer, whose appends grow Dimmers, not Lights.
        Light& light = world.Lights[i];
        light.Dimmer = light.name[0] ? FindOrAddDimmer(world, light.name) : -1;
    }
    // Stable, so the run does not depend on the sort's choices.
    std::stable_sort(world.Lights.begin(), world.Lights.begin() + world.NumLights,
                     [](const Light& a, const Light& b) { return a.Dimmer < b.Dimmer; });
}

char AsciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

void CopyName(char (&name)[kNameSize], const char* text)
{
    // Null text gives an empty name.
    size_t length = text ? std::strlen(text) : 0;
    if (length > size_t(kNameSize - 1))
        length = kNameSize - 1;
    if (length > 0)
        std::memcpy(name, text, length);
    // Bytes after this zero keep their old values, so names must be compared as strings, not as
    // whole buffers.
    name[length] = '\0';
}
