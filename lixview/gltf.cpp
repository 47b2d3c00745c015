/*
 * Turns a lit level into a binary glTF file held in memory. BuildGlb packs the faces' light maps
 * into pages, and each page yields one primitive, one material and one texture with the same
 * index; faces without a map share a last primitive coloured by vertex. GlbWriter collects the
 * binary data and the JSON entries that describe it, and hands out the indices by which later JSON
 * refers to them. The JSON is put together after the binary data is complete, because it states
 * the final length. Static and per-dimmer images travel along as extras, outside the materials.
 */
#include "gltf.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "atlas.h"
#include "image.h"
#include "options.h"

namespace {

constexpr uint32_t kGlbMagic = 0x46546C67; // "glTF"
constexpr uint32_t kJsonChunk = 0x4E4F534A;
constexpr uint32_t kBinChunk = 0x004E4942;
constexpr int kFloat = 5126;
constexpr int kArrayBuffer = 34962;
constexpr int kLinear = 9729;
constexpr int kClampToEdge = 33071;
constexpr double kPi = 3.14159265358979323846;
constexpr double kCameraNear = 0.05; // metres

// Level axes (z up) to glTF axes (y up): a rotation, so windings keep.
void GltfPoint(ViewVec p, float out[3], double scale)
{
    // With scale 1 the point (1, 2, 3) becomes (1, 3, -2). Dropping the minus sign would mirror
    // the level.
    out[0] = float(p.x * scale);
    out[1] = float(p.z * scale);
    out[2] = float(-p.y * scale);
}

std::string Num(double value)
{
    char text[32];
    // Nine significant digits are enough to read back the same float, so written bounds agree with
    // the floats in the buffer.
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

std::string Quoted(const std::string& text)
{
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

// sRGB byte to the linear value glTF vertex colours hold.
float LinearFromByte(float byte)
{
    double c = std::clamp(byte / 255.0, 0.0, 1.0);
    // Byte 10 is about 0.039 and takes the straight part, giving about 0.003; byte 128 takes the
    // power curve and gives about 0.216.
    return float(c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
}

// Each string is a finished JSON object, and its position in its vector is its glTF index. Entries
// may therefore only be appended, never removed or reordered, once an index has been handed out.
struct GlbWriter {
    std::vector<uint8_t> bin;
    std::vector<std::string> bufferViews, accessors, images;

    int View(const void* data, size_t size, bool vertices)
    {
        // Float accessors must start at a multiple of four, and a PNG stored before may end
        // anywhere. After 10 bytes, two zeros are added and the view starts at 12; the padding
        // belongs to no view.
        while (bin.size() % 4)
            bin.push_back(0);
        size_t offset = bin.size();
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        bin.insert(bin.end(), bytes, bytes + size);
        std::string view = "{\"buffer\":0,\"byteOffset\":" + std::to_string(offset) +
                           ",\"byteLength\":" + std::to_string(size);
        // Only vertex data names a buffer target; views that hold images must not have one.
        if (vertices)
            view += ",\"target\":" + std::to_string(kArrayBuffer);
        bufferViews.push_back(view + "}");
        return int(bufferViews.size()) - 1;
    }
    // A float accessor of count elements of width components.
    int Floats(const std::vector<float>& data, int width, bool bounds)
    {
        int view = View(data.data(), data.size() * sizeof(float), true);
        size_t count = data.size() / width;
        // Indexed by width, which must be 1 to 4; the empty entry only fills place 0.
        static const char* const kTypes[] = {"", "SCALAR", "VEC2", "VEC3", "VEC4"};
        std::string a = "{\"bufferView\":" + std::to_string(view) +
                        ",\"componentType\":" + std::to_string(kFloat) +
                        ",\"count\":" + std::to_string(count) + ",\"type\":\"" + kTypes[width] +
                        "\"";
        // glTF demands min and max for POSITION, so the callers ask for them there and leave them
        // out elsewhere.
        if (bounds) {
            std::vector<float> low(width, 0), high(width, 0);
            for (size_t i = 0; i < count; i++)
                for (int c = 0; c < width; c++) {
                    float v = data[i * width + c];
                    // The first element sets both bounds; starting from the zeros would wrongly
                    // include the origin in a level that lies away from it.
                    low[c] = i == 0 ? v : std::min(low[c], v);
                    high[c] = i == 0 ? v : std::max(high[c], v);
                }
            auto list = [width](const std::vector<float>& v) {
                std::string s = "[";
                for (int c = 0; c < width; c++)
                    s += (c ? "," : "") + Num(v[c]);
                return s + "]";
            };
            a += ",\"min\":" + list(low) + ",\"max\":" + list(high);
        }
        accessors.push_back(a + "}");
        return int(accessors.size()) - 1;
    }
    int Png(const std::vector<uint8_t>& png)
    {
        int view = View(png.data(), png.size(), false);
        images.push_back("{\"bufferView\":" + std::to_string(view) +
                         ",\"mimeType\":\"image/png\"}");
        return int(images.size()) - 1;
    }
};

// The triangles of some faces, ready to become one primitive.
struct PrimitiveData {
    // Parallel arrays without an index list: three vertices in a row form a triangle. A vertex
    // adds 3 floats to positions, 2 to uv0, and either 2 to uv1 or 3 to colors, so faces with and
    // without a map must not share one PrimitiveData.
    std::vector<float> positions, uv0, uv1, colors;
};

void AddFace(const ViewFace& face, const PackPlace* place, const PackSize* page,
             PrimitiveData& data)
{
    // Corners come in threes, one triangle each; one or two left over are ignored.
    for (size_t k = 0; k + 2 < face.corners.size(); k += 3) {
        const ViewCorner* c[3] = {&face.corners[k], &face.corners[k + 1], &face.corners[k + 2]};
        // glTF front faces wind counter-clockwise seen from the front.
        ViewVec n = Cross(c[1]->position - c[0]->position, c[2]->position - c[0]->position);
        // The cross product shows which way the corner order faces. If that is against the face's
        // normal, two corners trade places, and since whole corners are swapped their texture
        // coordinates and colours go along.
        if (Dot(n, face.normal) < 0)
            std::swap(c[1], c[2]);
        for (const ViewCorner* corner : c) {
            float p[3];
            // Positions stay in level units; the scale of the level node turns them into metres.
            GltfPoint(corner->position, p, 1.0);
            data.positions.insert(data.positions.end(), p, p + 3);
            data.uv0.insert(data.uv0.end(), {float(corner->tu), float(corner->tv)});
            // A null place marks a face without a light map, which gets its corner colours
            // instead; page is read only when place is set.
            if (place) {
                // Lixel centres sit at texel centres, so the sampler's
                // bilinear filter blends between them.
                double lu = std::clamp(corner->lu, 0.0, double(face.map.width - 1));
                // Clamping to the outermost lixel centres keeps the bilinear filter from mixing in
                // a neighbouring map, which is why pages can be packed without gaps.
                double lv = std::clamp(corner->lv, 0.0, double(face.map.height - 1));
                // Divides by the final page size. A map at x = 8 on a page 64 wide puts lu = 0 at
                // 8.5 / 64, about 0.133.
                data.uv1.insert(data.uv1.end(), {float((place->x + lu + 0.5) / page->width),
                                                 float((place->y + lv + 0.5) / page->height)});
            } else {
                data.colors.insert(data.colors.end(), {LinearFromByte(corner->color.r),
                                                       LinearFromByte(corner->color.g),
                                                       LinearFromByte(corner->color.b)});
            }
        }
    }
}

// One dimmer's light on a page, grey; empty when the dimmer lights nothing
// there (most dimmers light a few rooms: their pages are not written).
std::vector<uint8_t> DrawDimmerPage(const LitLevel& level, const PackResult& pack, int page,
                                    int dimmer)
{
    std::vector<uint8_t> grey;
    const PackSize& size = pack.pages[page];
    for (size_t f = 0; f < level.faces.size(); f++) {
        const PackPlace& at = pack.places[f];
        const ViewFace& face = level.faces[f];
        if (at.page != page)
            continue;
        for (const ViewDimmerMap& d : face.dimmerMaps) {
            if (d.dimmer != dimmer)
                continue;
            // Allocated at the first match, so an empty result tells the caller that no image is
            // needed.
            if (grey.empty())
                grey.assign(size_t(size.width) * size.height, 0);
            // One byte per lixel, copied row by row because the page is usually wider than the
            // map.
            for (int r = 0; r < face.map.height; r++)
                std::memcpy(&grey[size_t(at.y + r) * size.width + at.x],
                            &d.bytes[size_t(r) * face.map.width], face.map.width);
        }
    }
    return grey;
}

Image DrawPage(const std::vector<ShownMap>& maps, const PackResult& pack, int page)
{
    // Starts black, so space not covered by a map stays black. Places are looked up by face index,
    // so maps must have one entry per face, with the sizes that were packed.
    Image image(pack.pages[page].width, pack.pages[page].height, 0, 0, 0);
    for (size_t f = 0; f < maps.size(); f++) {
        const PackPlace& at = pack.places[f];
        if (at.page != page)
            continue;
        for (int r = 0; r < maps[f].height; r++)
            std::memcpy(image.At(at.x, at.y + r), &maps[f].rgb[size_t(r) * maps[f].width * 3],
                        size_t(maps[f].width) * 3);
    }
    return image;
}

// Rotation quaternion (x, y, z, w) of the camera node: glTF cameras look
// along their -z with +y up.
void CameraRotation(ViewVec forward, ViewVec up, double q[4])
{
    // The camera's axes in world space: z points backwards, x to the right and y up. forward must
    // have unit length and must not be parallel to up, or the cross product has no direction to
    // normalise.
    ViewVec z = forward * -1.0;
    ViewVec x = Normalized(Cross(up, z));
    ViewVec y = Cross(z, x);
    // The axes are the columns. Looking along -z with y up gives the identity, whose trace is 3,
    // so s is 0.25 and the quaternion is (0, 0, 0, 1).
    double m[3][3] = {{x.x, y.x, z.x}, {x.y, y.y, z.y}, {x.z, y.z, z.z}};
    double trace = m[0][0] + m[1][1] + m[2][2];
    // A positive trace makes the root larger than 1. Otherwise w may be close to zero, so the
    // branches below start from the largest diagonal element and so never divide by a tiny s.
    if (trace > 0) {
        double s = 0.5 / std::sqrt(trace + 1.0);
        q[3] = 0.25 / s;
        q[0] = (m[2][1] - m[1][2]) * s;
        q[1] = (m[0][2] - m[2][0]) * s;
        q[2] = (m[1][0] - m[0][1]) * s;
    } else if (m[0][0] > m[1][1] && m[0][0] > m[2][2]) {
        double s = 2.0 * std::sqrt(1.0 + m[0][0] - m[1][1] - m[2][2]);
        q[3] = (m[2][1] - m[1][2]) / s;
        q[0] = 0.25 * s;
        q[1] = (m[0][1] + m[1][0]) / s;
        q[2] = (m[0][2] + m[2][0]) / s;
    } else if (m[1][1] > m[2][2]) {
        // Looking along +z with y up has the diagonal (-1, 1, -1) and ends here: s is 4, giving y
        // = 1 and the other parts 0, a half turn about y.
        double s = 2.0 * std::sqrt(1.0 + m[1][1] - m[0][0] - m[2][2]);
        q[3] = (m[0][2] - m[2][0]) / s;
        q[0] = (m[0][1] + m[1][0]) / s;
        q[1] = 0.25 * s;
        q[2] = (m[1][2] + m[2][1]) / s;
    } else {
        double s = 2.0 * std::sqrt(1.0 + m[2][2] - m[0][0] - m[1][1]);
        q[3] = (m[1][0] - m[0][1]) / s;
        q[0] = (m[0][2] + m[2][0]) / s;
        q[1] = (m[1][2] + m[2][1]) / s;
        q[2] = 0.25 * s;
    }
}

std::string CameraNode(const ViewPoint& view)
{
    float eye[3], forward[3];
    // Converted to metres here, because the camera node stands beside the level node and does not
    // inherit its scale.
    GltfPoint(view.eye, eye, 1.0 / kUnitsPerMetre);
    GltfPoint(Normalized(view.direction), forward, 1.0);
    ViewVec f{forward[0], forward[1], forward[2]};
    ViewVec up{0, 1, 0};
    // Within about 2.6 degrees of straight up or down the usual up vector is nearly parallel to
    // the view. The substitute is the level's +y axis in glTF axes.
    if (std::fabs(f.y) > 0.999)
        up = {0, 0, -1};
    double q[4];
    CameraRotation(f, up, q);
    return "{\"name\":\"view\",\"camera\":0,\"translation\":[" + Num(eye[0]) + "," + Num(eye[1]) +
           "," + Num(eye[2]) + "],\"rotation\":[" + Num(q[0]) + "," + Num(q[1]) + "," + Num(q[2]) +
           "," + Num(q[3]) + "]}";
}

void AppendU32(std::vector<uint8_t>& out, uint32_t v)
{
    // Lowest byte first, as glb files require on any machine: 2 becomes the bytes 2, 0, 0, 0.
    for (int i = 0; i < 4; i++)
        out.push_back(uint8_t(v >> (8 * i)));
}

} // namespace

std::vector<uint8_t> BuildGlb(const LitLevel& level, const DimmerSwitches& on,
                              const ViewPoint& view)
{
    std::vector<ShownMap> shown = ComposeMaps(level, on);
    std::vector<PackSize> sizes;
    // Empty maps are entered too, so that pack.places can be indexed by face.
    for (const ShownMap& m : shown)
        sizes.push_back({m.width, m.height});
    // SheetWidth can return more than its limit when one map is wider. The cap holds ordinary
    // pages to the limit, and PackMaps gives such a map its own page.
    int width = std::min(kAtlasPageSide, SheetWidth(sizes, 0, kAtlasPageSide));
    PackResult pack = PackMaps(sizes, width, kAtlasPageSide, 0);
    // Power-of-two pages suit every importer; the extra room stays black.
    for (PackSize& page : pack.pages) {
        // A width of 300 becomes 512. Pages only grow to the right and downwards, so the places
        // stay valid, but this must come before texture coordinates and images are made from the
        // page sizes.
        page.width = std::bit_ceil(unsigned(page.width));
        page.height = std::bit_ceil(unsigned(page.height));
    }

    GlbWriter w;
    std::string primitives, materials, textures, pageExtras;
    std::vector<ShownMap> statics = StaticMaps(level);
    // Each round appends exactly one primitive, material and texture, so p serves as the index of
    // the material and the texture. Image indices run ahead of p, as a page stores several images.
    for (size_t p = 0; p < pack.pages.size(); p++) {
        PrimitiveData data;
        for (size_t f = 0; f < level.faces.size(); f++)
            if (pack.places[f].page == int(p))
                AddFace(level.faces[f], &pack.places[f], &pack.pages[p], data);
        // The shown image is the one the page's texture uses. The static image after it is
        // reachable only through the extras.
        int image = w.Png(EncodePng(DrawPage(shown, pack, int(p))));
        int staticImage = w.Png(EncodePng(DrawPage(statics, pack, int(p))));
        std::string dimmerImages;
        for (size_t d = 0; d < level.dimmers.size(); d++) {
            std::vector<uint8_t> grey = DrawDimmerPage(level, pack, int(p), int(d));
            // An unlit dimmer is listed as -1 instead of being left out, so that position d in the
            // list remains dimmer d.
            int index =
                grey.empty()
                    ? -1
                    : w.Png(EncodePng(pack.pages[p].width, pack.pages[p].height, 1, grey.data()));
            dimmerImages += (d ? "," : "") + std::to_string(index);
        }
        int position = w.Floats(data.positions, 3, true);
        int uv0 = w.Floats(data.uv0, 2, false);
        int uv1 = w.Floats(data.uv1, 2, false);
        int material = int(p);
        primitives += std::string(primitives.empty() ? "" : ",") +
                      "{\"attributes\":{\"POSITION\":" + std::to_string(position) +
                      ",\"TEXCOORD_0\":" + std::to_string(uv0) +
                      ",\"TEXCOORD_1\":" + std::to_string(uv1) +
                      "},\"material\":" + std::to_string(material) + "}";
        // The light is already in the picture, so the material is unlit and a viewer adds no
        // shading. texCoord 1 selects the light map coordinates rather than those in TEXCOORD_0.
        materials +=
            std::string(materials.empty() ? "" : ",") + "{\"name\":\"light page " +
            std::to_string(p) +
            "\",\"pbrMetallicRoughness\":{\"baseColorTexture\":{\"index\":" + std::to_string(p) +
            ",\"texCoord\":1},\"metallicFactor\":0,\"roughnessFactor\":1},"
            "\"extensions\":{\"KHR_materials_unlit\":{}}}";
        textures += std::string(textures.empty() ? "" : ",") +
                    "{\"sampler\":0,\"source\":" + std::to_string(image) + "}";
        // These numbers index images, not textures.
        pageExtras += std::string(pageExtras.empty() ? "" : ",") +
                      "{\"material\":" + std::to_string(material) +
                      ",\"static\":" + std::to_string(staticImage) + ",\"dimmers\":[" +
                      dimmerImages + "]}";
    }
    PrimitiveData plain;
    for (size_t f = 0; f < level.faces.size(); f++)
        if (pack.places[f].page < 0)
            AddFace(level.faces[f], nullptr, nullptr, plain);
    // Skipped when every face has a map, because glTF does not allow an accessor with zero
    // elements.
    if (!plain.positions.empty()) {
        int position = w.Floats(plain.positions, 3, true);
        int uv0 = w.Floats(plain.uv0, 2, false);
        int color = w.Floats(plain.colors, 3, false);
        // Follows the page materials, which occupy 0 to pages.size() - 1. It names no texture, so
        // the vertex colours show as they are.
        int material = int(pack.pages.size());
        primitives += std::string(primitives.empty() ? "" : ",") +
                      "{\"attributes\":{\"POSITION\":" + std::to_string(position) +
                      ",\"TEXCOORD_0\":" + std::to_string(uv0) +
                      ",\"COLOR_0\":" + std::to_string(color) +
                      "},\"material\":" + std::to_string(material) + "}";
        materials += std::string(materials.empty() ? "" : ",") +
                     "{\"name\":\"vertex colours\",\"pbrMetallicRoughness\":{\"metallicFactor\":0,"
                     "\"roughnessFactor\":1},\"extensions\":{\"KHR_materials_unlit\":{}}}";
    }

    std::string dimmers;
    for (size_t d = 0; d < level.dimmers.size(); d++) {
        const ViewDimmer& dim = level.dimmers[d];
        // A dimmer beyond the end of the switch list counts as off. Names go through Quoted, since
        // a quote or backslash in one would break the JSON.
        dimmers += std::string(d ? "," : "") + "{\"name\":" + Quoted(dim.name) + ",\"tint\":[" +
                   Num(dim.tint.r) + "," + Num(dim.tint.g) + "," + Num(dim.tint.b) +
                   "],\"on\":" + (d < on.size() && on[d] ? "true" : "false") + "}";
    }
    auto join = [](const std::vector<std::string>& items) {
        std::string s;
        for (size_t i = 0; i < items.size(); i++)
            s += (i ? "," : "") + items[i];
        return s;
    };
    // A chunk's length must be a multiple of four. This happens before the JSON is built, because
    // the buffer's byteLength is taken from w.bin.size().
    while (w.bin.size() % 4)
        w.bin.push_back(0);
    double scale = 1.0 / kUnitsPerMetre;
    // The scene refers to nodes by position, so the level must stay node 0 and the camera node 1.
    // Textures, images and samplers are left out when there are no pages, as glTF forbids empty
    // arrays. The field of view is held to 1 to 170 degrees and written in radians, so 90 becomes
    // about 1.571.
    std::string json =
        "{\"asset\":{\"version\":\"2.0\",\"generator\":\"lixview " + std::string(kLixviewVersion) +
        "\"},\"extensionsUsed\":[\"KHR_materials_unlit\"],\"scene\":0,"
        "\"scenes\":[{\"nodes\":[0,1]}],\"nodes\":[{\"name\":\"level\",\"mesh\":0,\"scale\":[" +
        Num(scale) + "," + Num(scale) + "," + Num(scale) + "]}," + CameraNode(view) +
        "],\"cameras\":[{\"type\":\"perspective\",\"perspective\":{\"yfov\":" +
        Num(std::clamp(view.fieldOfView, 1.0, 170.0) * kPi / 180) +
        ",\"znear\":" + Num(kCameraNear) +
        "}}],\"meshes\":[{\"name\":\"lit level\",\"primitives\":[" + primitives +
        "]}],\"materials\":[" + materials + "]," +
        (textures.empty() ? "" : "\"textures\":[" + textures + "],") +
        (w.images.empty() ? "" : "\"images\":[" + join(w.images) + "],") +
        (textures.empty() ? ""
                          : "\"samplers\":[{\"magFilter\":" + std::to_string(kLinear) +
                                ",\"minFilter\":" + std::to_string(kLinear) +
                                ",\"wrapS\":" + std::to_string(kClampToEdge) +
                                ",\"wrapT\":" + std::to_string(kClampToEdge) + "}],") +
        "\"accessors\":[" + join(w.accessors) + "],\"bufferViews\":[" + join(w.bufferViews) +
        "],\"buffers\":[{\"byteLength\":" + std::to_string(w.bin.size()) +
        "}],\"extras\":{\"lixview\":{\"pages\":[" + pageExtras + "],\"dimmers\":[" + dimmers +
        "]}}}";
    // The JSON chunk is padded with spaces, which a parser skips; zero bytes would not be valid
    // there. It has to precede the header, whose lengths include the padding.
    while (json.size() % 4)
        json += ' ';

    std::vector<uint8_t> glb;
    AppendU32(glb, kGlbMagic);
    AppendU32(glb, 2);
    // The total covers the 12-byte header and an 8-byte head for each chunk: 400 bytes of JSON and
    // 1000 of binary data give 1428. The length given for a chunk leaves out its own head.
    AppendU32(glb, uint32_t(12 + 8 + json.size() + 8 + w.bin.size()));
    AppendU32(glb, uint32_t(json.size()));
    AppendU32(glb, kJsonChunk);
    glb.insert(glb.end(), json.begin(), json.end());
    AppendU32(glb, uint32_t(w.bin.size()));
    AppendU32(glb, kBinChunk);
    glb.insert(glb.end(), w.bin.begin(), w.bin.end());
    return glb;
}
