/*
 * Turns a scene into one glTF JSON text and one binary buffer, then writes them as a text file
 * with the buffer embedded or as a GLB container. WriteGltfWorld walks the nodes once, while
 * MeshJson appends vertex data to the shared Buffer and takes numbers from the shared Materials.
 * The JSON pieces refer to one another by index in the order they were added, so nothing may be
 * reordered afterwards. Views, accessors and materials are joined into the final text after the
 * last node, when the collections are complete.
 */
#include "gltfwrite.h"

#include "outputprobe.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace {

constexpr double kDegreesToRadians = 3.14159265358979323846 / 180.0;
// glTF component types and buffer view targets.
constexpr int kFloat = 5126;
constexpr int kUnsignedInt = 5125;
constexpr int kArrayBuffer = 34962;
constexpr int kElementArrayBuffer = 34963;
// The binary container: magic "glTF", version 2, chunks "JSON" and "BIN".
constexpr uint32_t kGlbMagic = 0x46546C67;
constexpr uint32_t kGlbVersion = 2;
constexpr uint32_t kJsonChunk = 0x4E4F534A;
constexpr uint32_t kBinChunk = 0x004E4942;

// The level's Z-up axes to glTF's Y-up: (x, y, z) -> (x, z, -y).
Vec3 ToGltf(const Vec3& p)
{
    // This is a quarter turn about x and not a mirror, so triangle winding and cross products keep
    // their sense. The point (1, 2, 3) becomes (1, 3, -2).
    return {p.x, p.z, -p.y};
}

std::string Number(double value)
{
    char text[32];
    // Nine significant digits bring a 32-bit float back exactly when read. The value must be
    // finite, since JSON has no form for infinity or NaN.
    snprintf(text, sizeof text, "%.9g", value);
    return text;
}

std::string Quoted(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        // A backslash goes in front of a quote or another backslash, so a\b is written as "a\\b"
        // and cannot end the string early.
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string Array(const std::vector<double>& values)
{
    std::string out = "[";
    for (size_t i = 0; i < values.size(); i++)
        out += std::string(i ? "," : "") + Number(values[i]);
    return out + "]";
}

// A node's axes and place in level space: rows x, y, z and the origin.
struct Frame {
    // The axes must be unit length, perpendicular and right-handed, or the matrices built from
    // them would scale or skew the node.
    Vec3 x{1, 0, 0}, y{0, 1, 0}, z{0, 0, 1}, origin;
};

// The glTF matrix (column-major) whose columns are the given axes and
// translation, in glTF axes and metres.
std::vector<double> Matrix(const Vec3& c0, const Vec3& c1, const Vec3& c2, const Vec3& t)
{
    // Only the translation is scaled to metres; the axis columns stay at unit length so that the
    // node carries no scale. An origin of (64, 128, 0) gives (1, 0, -2).
    Vec3 m = ToGltf(t) * (1.0 / kUnitsPerMetre);
    return {c0.x, c0.y, c0.z, 0, c1.x, c1.y, c1.z, 0, c2.x, c2.y, c2.z, 0, m.x, m.y, m.z, 1};
}

// Lights and cameras look along their node's -Z with +Y up in glTF, so the
// level frame maps axis for axis.
std::vector<double> LookingMatrix(const Frame& f)
{
    // ToGltf converts the parent side alone, because the frame's axes already follow glTF's local
    // convention: the node looks along -f.z.
    return Matrix(ToGltf(f.x), ToGltf(f.y), ToGltf(f.z), f.origin);
}

// Any other node: the level frame seen in glTF axes on both sides.
std::vector<double> PlacedMatrix(const Frame& f)
{
    // Here the local axes are converted too: local Y stands for level z and local Z for level -y,
    // hence the swapped columns and the sign. The default Frame therefore comes out as the
    // identity matrix.
    return Matrix(ToGltf(f.x), ToGltf(f.z), ToGltf(f.y * -1.0), f.origin);
}

// The frame of a placed object whose +X axis is given, standing upright
// where it can.
Frame UprightFrame(const GenNode& node)
{
    Frame f;
    f.origin = node.origin;
    // The node's xAxis must not be zero, since Normalized divides by its length.
    f.x = Normalized(node.xAxis);
    Vec3 up{0, 0, 1};
    // Crossing with up makes z horizontal, which leaves y pointing as far up as x allows. For x =
    // (1, 0, 0), z is (0, -1, 0) and y is (0, 0, 1).
    Vec3 z = Cross(f.x, up);
    // An x axis that is itself vertical gives a zero cross product with no direction to normalise,
    // so level y replaces up. For x = (0, 0, 1), z becomes (-1, 0, 0) and y (0, 1, 0).
    if (Length(z) < 1e-9)
        z = Cross(f.x, Vec3{0, 1, 0});
    f.z = Normalized(z);
    f.y = Cross(f.z, f.x);
    return f;
}

// A spot light's frame: -Z along its direction, +X as the node's.
Frame SpotFrame(const GenNode& node)
{
    Frame f;
    f.origin = node.origin;
    // glTF spots shine along -Z, so the z axis is the reversed light direction.
    f.z = Normalized(node.light.direction) * -1.0;
    f.x = Normalized(node.xAxis);
    // The product is not normalised again, so xAxis has to be perpendicular to the light direction
    // for y to have unit length.
    f.y = Cross(f.z, f.x);
    return f;
}

// Collects the single binary buffer with the JSON of its views and accessors. Each Add call makes
// one view and one accessor, so their indices run in step. Elements are 4 bytes wide, which keeps
// every view at the 4-byte alignment glTF asks for.
class Buffer {
public:
    // Appends the floats (or indices) and returns the accessor's index.
    int AddFloats(const std::vector<float>& values, int components, bool bounds)
    {
        // The number of values must be a multiple of components, as the accessor counts whole
        // vectors: 12 floats with 3 components are 4 vertices.
        int view = AddView(values.data(), values.size() * 4, kArrayBuffer);
        std::string acc = "{\"bufferView\":" + std::to_string(view) +
                          ",\"componentType\":" + std::to_string(kFloat) +
                          ",\"count\":" + std::to_string(values.size() / components) +
                          ",\"type\":\"" + (components == 3 ? "VEC3" : "VEC2") + "\"";
        if (bounds) {
            // The infinities give way to the first value of each component, so the list must not
            // be empty. The bounds come from the stored floats and not from the doubles behind
            // them, so they match the buffer's contents exactly.
            std::vector<double> lo(components, HUGE_VAL), hi(components, -HUGE_VAL);
            for (size_t i = 0; i < values.size(); i++) {
                lo[i % components] = std::fmin(lo[i % components], values[i]);
                hi[i % components] = std::fmax(hi[i % components], values[i]);
            }
            acc += ",\"min\":" + Array(lo) + ",\"max\":" + Array(hi);
        }
        accessors.push_back(acc + "}");
        return static_cast<int>(accessors.size()) - 1;
    }
    int AddIndices(const std::vector<uint32_t>& values)
    {
        // Indices stay 32 bits wide, so a primitive may have more than 65535 vertices.
        int view = AddView(values.data(), values.size() * 4, kElementArrayBuffer);
        accessors.push_back("{\"bufferView\":" + std::to_string(view) +
                            ",\"componentType\":" + std::to_string(kUnsignedInt) + ",\"count\":" +
                            std::to_string(values.size()) + ",\"type\":\"SCALAR\"}");
        return static_cast<int>(accessors.size()) - 1;
    }

    // The bytes may only grow at the end, since the views already made hold absolute offsets into
    // them.
    std::vector<uint8_t> bytes;
    std::vector<std::string> views;
    std::vector<std::string> accessors;

private:
    int AddView(const void* data, size_t size, int target)
    {
        // Taken before the insert, which moves the end. The raw copy relies on a little-endian
        // host, the byte order of glTF buffers.
        size_t offset = bytes.size();
        const uint8_t* p = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + size);
        views.push_back("{\"buffer\":0,\"byteOffset\":" + std::to_string(offset) +
                        ",\"byteLength\":" + std::to_string(size) +
                        ",\"target\":" + std::to_string(target) + "}");
        return static_cast<int>(views.size()) - 1;
    }
};

// Numbers the texture names in the order they first appear, keeping names[i] as the name with
// index i. The names wall, floor, wall give 0, 1, 0.
struct Materials {
    std::map<std::string, int> index;
    std::vector<std::string> names;
    int Of(const std::string& name)
    {
        // emplace leaves an existing entry alone, so a known name keeps its number and the
        // proposed one is dropped.
        auto [found, added] = index.emplace(name, static_cast<int>(names.size()));
        if (added)
            names.push_back(name);
        return found->second;
    }
};

// The corner normals: a face's own normal, or with a smoothing group the
// mean of the normals of that group's faces around the vertex.
std::vector<Vec3> CornerNormals(const GenMesh& mesh)
{
    // Keyed by vertex and group together, so faces that share a vertex but not a group keep a hard
    // edge between them.
    std::map<std::pair<int, int>, Vec3> sums;
    for (const GenFace& f : mesh.faces)
        if (f.smoothing_group != 0)
            for (int v : f.v) {
                Vec3& sum = sums[{v, f.smoothing_group}];
                sum = sum + f.normal;
            }
    // Holds three normals per face in face order; MeshJson relies on this when it reads corner k
    // of face f at 3 * f + k.
    std::vector<Vec3> normals;
    for (const GenFace& f : mesh.faces)
        for (int v : f.v)
            normals.push_back(f.smoothing_group == 0 ? f.normal
                                                     : Normalized(sums[{v, f.smoothing_group}]));
    return normals;
}

// One glTF mesh for a level mesh: a primitive per run of faces of one
// texture, so the faces keep their order.
std::string MeshJson(const GenNode& node, Buffer& buffer, Materials& materials)
{
    const GenMesh& mesh = node.mesh;
    std::vector<Vec3> normals = CornerNormals(mesh);
    std::string primitives;
    size_t f = 0;
    // The inner loop advances f and takes at least one face each time, so no primitive is empty.
    // Textures A, A, B, A give three primitives, the last using A's material again.
    while (f < mesh.faces.size()) {
        const std::string& texture = mesh.faces[f].texture;
        std::vector<float> positions, normalValues, uvs;
        std::vector<uint32_t> indices;
        // Corners that agree in vertex, texture coordinates and normal share one output vertex. A
        // flat quad of two triangles thus needs 4 vertices and 6 indices. The map starts anew for
        // each run because indices count within their own primitive.
        std::map<std::tuple<int, double, double, double, double, double>, uint32_t> corners;
        for (; f < mesh.faces.size() && mesh.faces[f].texture == texture; f++) {
            const GenFace& face = mesh.faces[f];
            for (int k = 0; k < 3; k++) {
                const Vec3& n = normals[3 * f + k];
                auto key = std::make_tuple(face.v[k], face.u[k], face.t[k], n.x, n.y, n.z);
                auto [found, added] =
                    corners.emplace(key, static_cast<uint32_t>(positions.size() / 3));
                if (added) {
                    // Vertices are stored relative to the node's origin, since the node's
                    // translation adds it back. A vertex at x = 192 with its origin at 64 is
                    // stored as 2 metres.
                    Vec3 p =
                        ToGltf(mesh.vertices[face.v[k]] - node.origin) * (1.0 / kUnitsPerMetre);
                    Vec3 gn = ToGltf(n);
                    positions.insert(
                        positions.end(), {static_cast<float>(p.x), static_cast<float>(p.y),
                                          static_cast<float>(p.z)});
                    normalValues.insert(
                        normalValues.end(), {static_cast<float>(gn.x), static_cast<float>(gn.y),
                                             static_cast<float>(gn.z)});
                    // glTF counts v from the top of the image.
                    uvs.insert(uvs.end(), {static_cast<float>(face.u[k]),
                                           static_cast<float>(1.0 - face.t[k])});
                }
                // Added for shared corners as well, so each face contributes three indices in its
                // own winding.
                indices.push_back(found->second);
            }
        }
        int pos = buffer.AddFloats(positions, 3, true);
        int nor = buffer.AddFloats(normalValues, 3, false);
        int uv = buffer.AddFloats(uvs, 2, false);
        int idx = buffer.AddIndices(indices);
        primitives += std::string(primitives.empty() ? "" : ",") +
                      "{\"attributes\":{\"POSITION\":" + std::to_string(pos) +
                      ",\"NORMAL\":" + std::to_string(nor) +
                      ",\"TEXCOORD_0\":" + std::to_string(uv) +
                      "},\"indices\":" + std::to_string(idx) +
                      ",\"material\":" + std::to_string(materials.Of(texture)) + "}";
    }
    return "{\"name\":" + Quoted(node.name) + ",\"primitives\":[" + primitives + "]}";
}

std::string Extras(const std::vector<std::pair<std::string, std::string>>& pairs)
{
    // The text begins with a comma to follow an earlier member, so without pairs it must vanish
    // entirely.
    if (pairs.empty())
        return "";
    std::string out = ",\"extras\":{";
    for (size_t i = 0; i < pairs.size(); i++)
        out += std::string(i ? "," : "") + Quoted(pairs[i].first) + ":" + Quoted(pairs[i].second);
    return out + "}";
}

std::string LightJson(const GenNode& node)
{
    const GenLight& light = node.light;
    bool spot = node.kind == NodeKind::SpotLight;
    std::string out = "{\"name\":" + Quoted(node.name) + ",\"type\":\"" +
                      (spot ? "spot" : "point") +
                      "\",\"color\":" + Array({light.color[0], light.color[1], light.color[2]}) +
                      ",\"intensity\":" + Number(light.intensity) +
                      ",\"range\":" + Number(light.attenuation[1] / kUnitsPerMetre);
    // glTF measures cone angles from the axis in radians, so the full angles in degrees are halved
    // first: a hotspot of 35 becomes 17.5 degrees, about 0.305.
    if (spot)
        out += ",\"spot\":{\"innerConeAngle\":" + Number(light.hotspot / 2 * kDegreesToRadians) +
               ",\"outerConeAngle\":" + Number(light.falloff / 2 * kDegreesToRadians) + "}";
    return out + "}";
}

// Node names must be unique for the importers, so copies of a name get the
// suffix ".001", ".002", ... that modelling programs give them.
std::string UniqueName(const std::string& name, std::map<std::string, int>& seen)
{
    // The count before this use decides the suffix: the first "lamp" stays as it is and the third
    // becomes "lamp.002".
    int copies = seen[name]++;
    if (copies == 0)
        return name;
    char suffix[16];
    snprintf(suffix, sizeof suffix, ".%03d", copies);
    return name + suffix;
}

std::string Base64(const std::vector<uint8_t>& bytes)
{
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        // Three bytes form 24 bits that are read out as four 6-bit digits. Bytes past the end
        // count as zero and their digits become '=': the single byte 0x4D gives "TQ==".
        uint32_t n = bytes[i] << 16;
        if (i + 1 < bytes.size())
            n |= bytes[i + 1] << 8;
        if (i + 2 < bytes.size())
            n |= bytes[i + 2];
        out += digits[(n >> 18) & 63];
        out += digits[(n >> 12) & 63];
        out += i + 1 < bytes.size() ? digits[(n >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? digits[n & 63] : '=';
    }
    return out;
}

std::string Join(const std::vector<std::string>& items)
{
    // The items are finished JSON and go in unchanged; an empty list gives an empty text.
    std::string out;
    for (size_t i = 0; i < items.size(); i++)
        out += std::string(i ? "," : "") + items[i];
    return out;
}

bool EndsWith(const std::string& text, const char* end)
{
    size_t n = strlen(end);
    // The size test comes first because the subtraction is unsigned and would wrap for a shorter
    // text.
    return text.size() >= n && text.compare(text.size() - n, n, end) == 0;
}

void PutWord(std::vector<uint8_t>& out, uint32_t word)
{
    // Low byte first whatever the host, as GLB requires: kJsonChunk is stored as 4A 53 4F 4E, the
    // letters JSON.
    for (int i = 0; i < 4; i++)
        out.push_back(static_cast<uint8_t>(word >> (8 * i)));
}

// Written beside path and renamed over it once whole, so a failed write
// leaves an earlier file as it was.
bool WriteBytes(const char* path, const std::vector<uint8_t>& bytes)
{
    std::string part = std::string(path) + ".part";
    FILE* file = fopen(part.c_str(), "wb");
    if (!file)
        return false;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose stands first so that it runs even after a short write. Its result counts because
    // buffered data may reach the disk, and fail, only here.
    ok = fclose(file) == 0 && ok;
    if (ok && rename(part.c_str(), path) == 0)
        return true;
    remove(part.c_str());
    return false;
}

} // namespace

bool WriteGltfWorld(const Scene& scene, const char* path)
{
    if (!OutputCanBeCreated(path))
        return false;
    Buffer buffer;
    Materials materials;
    std::vector<std::string> nodes, meshes, lights, cameras, roots;
    std::map<std::string, int> seen;
    for (const GenNode& node : scene.nodes) {
        // Called once per node, as each call counts as another use of the name.
        std::string name = Quoted(UniqueName(node.name, seen));
        // A copy, so the pairs added below do not change the scene.
        std::vector<std::pair<std::string, std::string>> extras = node.userPairs;
        std::string json = "{\"name\":" + name;
        // Each case adds members that start with a comma and leaves the object open for the
        // extras. Indices into meshes, lights and cameras are the list's size before the new item
        // is pushed.
        switch (node.kind) {
        case NodeKind::WorldMesh:
        case NodeKind::PolyMesh:
            // glTF materials have no ambient colour; the level's is one
            // grey per mesh.
            if (!node.mesh.faces.empty())
                extras.emplace_back("ambient", Number(node.mesh.faces[0].ambient));
            json += ",\"translation\":" +
                    Array({ToGltf(node.origin).x / kUnitsPerMetre,
                           ToGltf(node.origin).y / kUnitsPerMetre,
                           ToGltf(node.origin).z / kUnitsPerMetre}) +
                    ",\"mesh\":" + std::to_string(meshes.size());
            meshes.push_back(MeshJson(node, buffer, materials));
            break;
        case NodeKind::OmniLight:
        case NodeKind::SpotLight: {
            bool spot = node.kind == NodeKind::SpotLight;
            // An omni light shines alike in all directions, so its frame merely records the node's
            // x axis; a spot needs its real direction.
            json +=
                ",\"matrix\":" + Array(LookingMatrix(spot ? SpotFrame(node) : UprightFrame(node)));
            json += ",\"extensions\":{\"KHR_lights_punctual\":{\"light\":" +
                    std::to_string(lights.size()) + "}}";
            lights.push_back(LightJson(node));
            // What glTF lights cannot say: where the fall-off starts, and a
            // rectangular cone's aspect.
            extras.emplace_back(
                "attenuation", Number(node.light.attenuation[0] / kUnitsPerMetre) + " " +
                                   Number(node.light.attenuation[1] / kUnitsPerMetre));
            // An aspect of zero stands for a round cone and gets no entry.
            if (spot && node.light.aspect > 0.0)
                extras.emplace_back("aspect", Number(node.light.aspect));
            break;
        }
        case NodeKind::Camera:
            json += ",\"matrix\":" + Array(LookingMatrix(UprightFrame(node))) +
                    ",\"camera\":" + std::to_string(cameras.size());
            // Cameras all get the same view: 0.9 radians is about 52 degrees, and without a zfar
            // the projection has no far limit.
            cameras.push_back("{\"type\":\"perspective\",\"perspective\":{\"yfov\":0.9,"
                              "\"znear\":0.05}}");
            break;
        case NodeKind::Dummy:
            json += ",\"matrix\":" + Array(PlacedMatrix(UprightFrame(node)));
            break;
        }
        json += Extras(extras) + "}";
        // Every node is listed as a root, so the matrices and translations are relative to the
        // world.
        roots.push_back(std::to_string(nodes.size()));
        nodes.push_back(json);
    }
    // The metallic factor is written out because glTF's default of 1 would render the surfaces as
    // metal.
    std::vector<std::string> materialJson;
    for (const std::string& name : materials.names)
        materialJson.push_back("{\"name\":" + Quoted(name) +
                               ",\"pbrMetallicRoughness\":{\"metallicFactor\":0}}");
    bool binary = EndsWith(path, ".glb");
    // Padding precedes the byteLength below, so the declared length, the embedded data and the GLB
    // chunk agree.
    while (buffer.bytes.size() % 4)
        buffer.bytes.push_back(0);
    std::string bufferJson = "{\"byteLength\":" + std::to_string(buffer.bytes.size());
    // In a GLB the buffer has no uri, which is how glTF points it at the BIN chunk.
    if (!binary)
        bufferJson +=
            ",\"uri\":\"data:application/octet-stream;base64," + Base64(buffer.bytes) + "\"";
    bufferJson += "}";
    std::string json = "{\"asset\":{\"version\":\"2.0\",\"generator\":\"levelgen\"},"
                       "\"extensionsUsed\":[\"KHR_lights_punctual\"],"
                       "\"extensions\":{\"KHR_lights_punctual\":{\"lights\":[" +
                       Join(lights) + "]}},\"scene\":0,\"scenes\":[{\"nodes\":[" + Join(roots) +
                       "]}],\"nodes\":[" + Join(nodes) + "],\"meshes\":[" + Join(meshes) +
                       "],\"materials\":[" + Join(materialJson) + "]," +
                       (cameras.empty() ? "" : "\"cameras\":[" + Join(cameras) + "],") +
                       "\"buffers\":[" + bufferJson + "],\"bufferViews\":[" + Join(buffer.views) +
                       "],\"accessors\":[" + Join(buffer.accessors) + "]}";
    if (!binary)
        return WriteBytes(path, std::vector<uint8_t>(json.begin(), json.end()));
    // GLB chunks are padded to 4 bytes, the JSON with spaces so that it still parses. This has to
    // happen before the lengths are written.
    while (json.size() % 4)
        json += ' ';
    std::vector<uint8_t> out;
    PutWord(out, kGlbMagic);
    PutWord(out, kGlbVersion);
    // The total covers the 12-byte header and an 8-byte header per chunk: 1000 bytes of JSON and
    // 400 of buffer make 1428.
    PutWord(out, static_cast<uint32_t>(12 + 8 + json.size() + 8 + buffer.bytes.size()));
    PutWord(out, static_cast<uint32_t>(json.size()));
    PutWord(out, kJsonChunk);
    out.insert(out.end(), json.begin(), json.end());
    PutWord(out, static_cast<uint32_t>(buffer.bytes.size()));
    PutWord(out, kBinChunk);
    out.insert(out.end(), buffer.bytes.begin(), buffer.bytes.end());
    return WriteBytes(path, out);
}
