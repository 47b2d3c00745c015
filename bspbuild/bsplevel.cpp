/*
 * Gives textures and vertices stable indices, storing equal ones once, and supplies the hashing
 * and equality that keyed lookups need. Hash and equality read the same key words, so equal keys
 * always hash alike.
 */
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

// The index of key's item, appending item under key when it is new.
template <typename Index, typename Key, typename Item>
int FindOrAdd(Index& index, std::vector<Item>& items, const Key& key, const Item& item)
{
    // The index maps a key to its position in items, so entries must not be reordered or removed
    // without updating it. On a hit the stored item stays and the new one is dropped.
    auto found = index.find(key);
    if (found != index.end())
        return found->second;
    int added = static_cast<int>(items.size());
    items.push_back(item);
    index.emplace(key, added);
    return added;
}

} // namespace

bool VertexKey::operator==(const VertexKey& other) const
{
    // Comparing bits rather than values keeps 0.0 and -0.0 apart, in step with the hash.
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
    return FindOrAdd(level.textureIndex, level.textures, name, name);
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
    // Going through uint32_t keeps a negative texture from sign-extending: -1 gives
    // 0x00000000FFFFFFFF.
    key.bits[4] = static_cast<uint64_t>(static_cast<uint32_t>(vertex.texture));
    return FindOrAdd(level.vertexIndex, level.verts, key, vertex);
}

NodeRanges RangesOf(const BspNode& node)
{
    // The ranges lie end to end, with the first and last empty. With start 10, num_agree 3 and
    // num_disagree 2, they are 10 (0), 10 (3), 13 (2) and 15 (0).
    int disagreeStart = node.start + node.num_agree;
    int backStart = disagreeStart + node.num_disagree;
    return {
        node.start, 0, node.start, node.num_agree, disagreeStart, node.num_disagree, backStart, 0};
}
