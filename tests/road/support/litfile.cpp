/*
 * Turns the text tables of a lit world and the binary file beside it into plain vectors, then
 * answers geometric questions about its faces. ReadLitFile splits off the lit-world entity and
 * hands it to four readers, which append to one LitFile and so must each run once on a fresh one.
 * The geometry functions start from a face and follow its plane, texture system, light map and
 * vertex indices into the sibling vectors. Those indices are stored unchecked; a bad one throws
 * only when it is followed.
 */
#include "litfile.h"

#include "roadrun.h"
#include "tablecells.h"
#include "tablelib.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace {

// World units between lixels along an axis of a perpendicular texture system.
constexpr double LIXEL_WORLD_SIZE = 16.0;

void ReadCounts(LitFile& lit, TR_Entity* world)
{
    // Textures, vertices and dimmers are kept as row counts alone, but their tables must still be
    // present.
    const char* owner = "the lit-world entity";
    lit.textures = TableCells(RequireTable(world, "textures", owner), "TN3 textures").Rows();
    lit.vertices = TableCells(RequireTable(world, "vertices", owner), "TN3 vertices").Rows();
    TableCells nodes(RequireTable(world, "BspNodes", owner), "TN3 BspNodes");
    const char* const ranges[4] = {"front", "agree", "disagree", "back"};
    for (int row = 0; row < nodes.Rows(); row++) {
        // The two empty braces zero faceStart and faceNum until the loop below fills them.
        LitNode node{nodes.Int(row, "pos_child"),
                     nodes.Int(row, "neg_child"),
                     nodes.Int(row, "plane"),
                     {},
                     {},
                     nodes.Int(row, "face_num_children")};
        // The order of `ranges` fixes what index r means in LitNode: r = 1 reads
        // "face_start_agree" and "face_num_agree".
        for (int r = 0; r < 4; r++) {
            node.faceStart[r] = nodes.Int(row, ("face_start_" + std::string(ranges[r])).c_str());
            node.faceNum[r] = nodes.Int(row, ("face_num_" + std::string(ranges[r])).c_str());
        }
        lit.nodes.push_back(node);
    }
    TableCells polys(RequireTable(world, "PolyEntities", owner), "TN3 PolyEntities");
    for (int row = 0; row < polys.Rows(); row++)
        lit.polyEntities.push_back({polys.Int(row, "start_face"), polys.Int(row, "num_face")});
    lit.dimmers = TableCells(RequireTable(world, "Dimmers", owner), "TN3 Dimmers").Rows();
}

// Rows are appended in table order, so a row number is also the position in its vector; the index
// columns of a face rely on that.
void ReadGeometry(LitFile& lit, TR_Entity* world)
{
    const char* owner = "the lit-world entity";
    TableCells worldVertices(RequireTable(world, "world_vertices", owner), "TN3 world_vertices");
    for (int row = 0; row < worldVertices.Rows(); row++)
        lit.worldVertices.push_back(worldVertices.Vector(row, "x", "y", "z"));
    TableCells planes(RequireTable(world, "planes", owner), "TN3 planes");
    for (int row = 0; row < planes.Rows(); row++)
        lit.planes.push_back({planes.Vector(row, "nx", "ny", "nz"), planes.Float(row, "nDotp")});
    TableCells systems(RequireTable(world, "texture_systems", owner), "TN3 texture_systems");
    for (int row = 0; row < systems.Rows(); row++)
        lit.systems.push_back({systems.Int(row, "bad"), systems.Vector(row, "Mx", "My", "Mz"),
                               systems.Vector(row, "Nx", "Ny", "Nz"),
                               systems.Vector(row, "Px", "Py", "Pz")});
    TableCells faces(RequireTable(world, "faces", owner), "TN3 faces");
    for (int row = 0; row < faces.Rows(); row++) {
        LitFace face{faces.Int(row, "plane"),
                     faces.Int(row, "texture"),
                     faces.Int(row, "texture_system"),
                     faces.Int(row, "light_map"),
                     faces.Int(row, "normal_agree"),
                     faces.Int(row, "nverts"),
                     {}};
        // The vertex indices are a tail of varying length that starts at this column. A face with
        // nverts 4 reads columns first to first + 3.
        const int first = faces.Column("wverts...");
        for (int k = 0; k < face.nverts; k++)
            face.wverts.push_back(faces.IntAt(row, first + k));
        lit.faces.push_back(face);
    }
}

// Bin numbers are stored as they stand, before any record is loaded; Record checks the number it
// is handed.
void ReadMaps(LitFile& lit, TR_Entity* world)
{
    const char* owner = "the lit-world entity";
    TableCells maps(RequireTable(world, "light_maps", owner), "TN3 light_maps");
    for (int row = 0; row < maps.Rows(); row++)
        lit.lightMaps.push_back(
            {maps.Int(row, "bad"), maps.Float(row, "origin_u"), maps.Float(row, "origin_v"),
             maps.Vector(row, "origin_x", "origin_y", "origin_z"), maps.Int(row, "samples_u"),
             maps.Int(row, "samples_v"), maps.Int(row, "ostr_bin")});
    TableCells dimmerMaps(RequireTable(world, "DimmerMaps", owner), "TN3 DimmerMaps");
    for (int row = 0; row < dimmerMaps.Rows(); row++)
        lit.dimmerMaps.push_back({dimmerMaps.Int(row, "dimmer"), dimmerMaps.Int(row, "light_map"),
                                  dimmerMaps.Int(row, "bin_index")});
}

void ReadCompanion(LitFile& lit, TR_Entity* world, const std::string& tn3Path)
{
    TR_Table* index = nullptr;
    // The walk starts after the node TR_GetTables returns and stops at the first table whose name
    // begins with '!'.
    for (TR_Table* t = TR_NextTable(TR_GetTables(world)); t && !index; t = TR_NextTable(t))
        if (t->name && t->name[0] == '!')
            index = t;
    TableCells cells(index, "TN3 companion index table");
    for (int row = 0; row < cells.Rows(); row++) {
        // Record uses a bin directly as a position in `records`, so row 2 must carry index 2; a
        // gap or a reordered row would hand out the wrong bytes.
        if (cells.Int(row, "index") != row)
            throw std::runtime_error("companion index row " + std::to_string(row) +
                                     " has another index");
        lit.records.push_back({cells.Int(row, "start"), cells.Int(row, "length")});
    }
    char companion[TR_NAME_SIZE];
    TR_BinaryFileName(tn3Path.c_str(), companion);
    lit.companion = ReadBytes(companion);
}

KeyPairs EntityPairs(TR_Entity* entity)
{
    KeyPairs pairs;
    // The walk starts after the first node of the list. A null value becomes "", since a
    // std::string cannot be built from a null pointer.
    for (TR_KeyValue* kv = TR_GetKeyValues(entity)->next; kv; kv = kv->next)
        pairs.emplace_back(kv->key, kv->value ? kv->value : "");
    return pairs;
}

} // namespace

// The first pair with the key wins. Text that does not begin with a number makes std::stoi throw,
// and a stored -1 looks the same as an absent key.
int LitFile::Count(const char* key) const
{
    for (const auto& [k, v] : keys)
        if (k == key)
            return std::stoi(v);
    return -1;
}

std::vector<uint8_t> LitFile::Record(int bin) const
{
    if (bin < 0 || bin >= static_cast<int>(records.size()))
        throw std::runtime_error("companion record " + std::to_string(bin) + " does not exist");
    const LitRecord& r = records[bin];
    // The sum is taken as size_t so that two large ints cannot overflow. A record may end exactly
    // at the end: start 10 with length 6 needs 16 bytes.
    if (r.start < 0 || r.length < 0 || static_cast<size_t>(r.start) + r.length > companion.size())
        throw std::runtime_error("companion record " + std::to_string(bin) +
                                 " runs outside the file");
    return std::vector<uint8_t>(
        companion.begin() + r.start, companion.begin() + r.start + r.length);
}

LitFile ReadLitFile(const std::string& tn3Path)
{
    LitFile lit;
    TR_Entity* world = SplitEntities(
        LoadTableFile(tn3Path), "bsp-faces-light", [&](TR_Entity* e, const std::string& classname) {
            if (classname == "actor" || classname == "polyentity")
                lit.actors.push_back(EntityPairs(e));
        });
    lit.keys = EntityPairs(world);
    ReadCounts(lit, world);
    ReadGeometry(lit, world);
    ReadMaps(lit, world);
    ReadCompanion(lit, world, tn3Path);
    return lit;
}

namespace {

// Axes of a texture system in the world: a moves one unit of u, b one of v,
// both in the plane of `normal`.
void TextureAxes(const LitTextureSystem& ts, V3 normal, V3& a, V3& b)
{
    // Solves for a with M·a = 1 and N·a = 0, and b with M·b = 0 and N·b = 1, both square to the
    // normal. For M (2,0,0), N (0,2,0) and normal (0,0,1), det is 4, a is (0.5,0,0) and b is
    // (0,0.5,0). Turning the normal changes neither axis, so callers pass the plane's own.
    double det = Dot(ts.M, Cross(ts.N, normal));
    // The determinant vanishes when M, N and the normal lie in one plane, as when M and N are
    // parallel.
    if (std::fabs(det) < 1e-12)
        throw std::runtime_error("texture system without axes in its plane");
    a = Cross(ts.N, normal) * (1 / det);
    b = Cross(normal, ts.M) * (1 / det);
}

const LitTextureSystem& SystemOf(const LitFile& lit, const LitFace& face)
{
    if (face.textureSystem < 0 || face.textureSystem >= static_cast<int>(lit.systems.size()))
        throw std::runtime_error("face texture system out of range");
    return lit.systems[face.textureSystem];
}

} // namespace

V3 FaceNormal(const LitFile& lit, const LitFace& face)
{
    return lit.planes.at(face.plane).normal * (face.normal_agree ? 1.0 : -1.0);
}

// Takes the same sign as FaceNormal, so the pair still describes the same plane: normal (0,0,1)
// with dist 8 becomes (0,0,-1) with -8.
double FaceDist(const LitFile& lit, const LitFace& face)
{
    return lit.planes.at(face.plane).dist * (face.normal_agree ? 1.0 : -1.0);
}

V3 TexturePoint(const LitFile& lit, const LitFace& face, double u, double v)
{
    const LitTextureSystem& ts = SystemOf(lit, face);
    V3 a, b;
    TextureAxes(ts, lit.planes.at(face.plane).normal, a, b);
    return ts.P + a * u + b * v;
}

V3 LixelPosition(const LitFile& lit, const LitFace& face, int k, int r)
{
    const LitTextureSystem& ts = SystemOf(lit, face);
    V3 a, b;
    TextureAxes(ts, lit.planes.at(face.plane).normal, a, b);
    // A step is in texture units. With M and N perpendicular and in the plane, `a` has length 1 /
    // |M|, so |M| = 2 gives a step of 32 and a move of 32 * 0.5 = 16 world units.
    double stepU = LIXEL_WORLD_SIZE * Length(ts.M), stepV = LIXEL_WORLD_SIZE * Length(ts.N);
    return lit.lightMaps.at(face.lightMap).origin + a * (k * stepU) + b * (r * stepV);
}

namespace {

double SegmentDistance(V3 p, V3 a, V3 b)
{
    V3 e = b - a;
    // Clamping keeps the nearest point between the ends; a segment of no length falls back to its
    // start.
    double t = Dot(e, e) > 0 ? std::clamp(Dot(p - a, e) / Dot(e, e), 0.0, 1.0) : 0.0;
    return Length(p - (a + e * t));
}

} // namespace

bool FaceContains(const LitFile& lit, const LitFace& face, V3 point, double tolerance)
{
    // Work in the two world axes across the plane's strongest normal axis.
    V3 n = lit.planes.at(face.plane).normal;
    // Dropping the strongest axis keeps the polygon from collapsing to a line: a floor with normal
    // (0,0,1) keeps x and y.
    auto flat = [&](V3 v) -> std::pair<double, double> {
        if (std::fabs(n.x) >= std::fabs(n.y) && std::fabs(n.x) >= std::fabs(n.z))
            return {v.y, v.z};
        if (std::fabs(n.y) >= std::fabs(n.z))
            return {v.x, v.z};
        return {v.x, v.y};
    };
    const size_t count = face.wverts.size();
    bool inside = false;
    auto [px, py] = flat(point);
    for (size_t i = 0; i < count; i++) {
        // The modulo closes the loop from the last vertex to the first. Without vertices the loop
        // never runs and the result is false.
        V3 a = lit.worldVertices.at(face.wverts[i]),
           b = lit.worldVertices.at(face.wverts[(i + 1) % count]);
        // Measured in the world, not in the flattened axes, so the tolerance keeps its true length
        // on a slanted face.
        if (SegmentDistance(point, a, b) <= tolerance)
            return true;
        auto [ax, ay] = flat(a);
        auto [bx, by] = flat(b);
        // Counts the edges crossed by a ray towards greater x; an odd count is inside. The first
        // test skips level edges, which would divide by zero, and counts a shared vertex once as
        // the ray passes it. In a square from (0,0) to (4,4), point (1,2) crosses only the edge at
        // x = 4.
        if ((ay > py) != (by > py) && px < ax + (py - ay) * (bx - ax) / (by - ay))
            inside = !inside;
    }
    return inside;
}
