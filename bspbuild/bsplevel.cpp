#include "bsplevel.h"

#include <cstring>

namespace {

size_t MixHash(const uint64_t* words, int count)
{
    uint64_t h = 1469598103934665603ull;
    for (int i = 0; i < count; i++) {
        h ^= words[i] + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
        h *= 1099511628211ull;
    }
    return static_cast<size_t>(h ^ (h >> 29));
}

} // namespace

bool VertexKey::operator==(const VertexKey& other) const
{
    return memcmp(bits, other.bits, sizeof bits) == 0;
}

size_t VertexKeyHash::operator()(const VertexKey& key) const
{
    return MixHash(key.bits, 5);
}

bool PlaneCell::operator==(const PlaneCell& other) const
{
    return memcmp(q, other.q, sizeof q) == 0;
}

size_t PlaneCellHash::operator()(const PlaneCell& cell) const
{
    return MixHash(reinterpret_cast<const uint64_t*>(cell.q), 4);
}

int FindOrAddTexture(BspLevel& level, const std::string& name)
{
    auto found = level.textureIndex.find(name);
    if (found != level.textureIndex.end())
        return found->second;
    int index = static_cast<int>(level.textures.size());
    level.textures.push_back(name);
    level.textureIndex.emplace(name, index);
    return index;
}

int FindOrAddVertex(BspLevel& level, const BspVertex& vertex)
{
    // Every stored value is a float, so two floats per word lose nothing.
    auto pack = [](double a, double b) {
        uint32_t lo, hi;
        float fa = static_cast<float>(a), fb = static_cast<float>(b);
        memcpy(&lo, &fa, sizeof lo);
        memcpy(&hi, &fb, sizeof hi);
        return (static_cast<uint64_t>(hi) << 32) | lo;
    };
    VertexKey key;
    key.bits[0] = pack(vertex.pos.x, vertex.pos.y);
    key.bits[1] = pack(vertex.pos.z, vertex.normal.x);
    key.bits[2] = pack(vertex.normal.y, vertex.normal.z);
    key.bits[3] = pack(vertex.tu, vertex.tv);
    key.bits[4] = static_cast<uint64_t>(static_cast<uint32_t>(vertex.texture));
    auto found = level.vertexIndex.find(key);
    if (found != level.vertexIndex.end())
        return found->second;
    int index = static_cast<int>(level.verts.size());
    level.verts.push_back(vertex);
    level.vertexIndex.emplace(key, index);
    return index;
}

NodeRanges RangesOf(const BspNode& node)
{
    int disagreeStart = node.start + node.num_agree;
    int backStart = disagreeStart + node.num_disagree;
    return {node.start, 0, node.start, node.num_agree, disagreeStart, node.num_disagree, backStart, 0};
}
