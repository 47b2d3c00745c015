#include "output.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <utility>

#include "lightmap.h"
#include "lixassert.h"
#include "maplimits.h"
#include "pack.h"
#include "phasetimer.h"
#include "tablethreads.h"
#include "workpool.h"

namespace {

// An edge of a face is degenerate when its cross product with the plane
// normal is shorter than this.
constexpr float kBadEdgeLength = 0.001f;
// The "version" of the lit world entity that readers check.
constexpr const char* kLitWorldVersion = "3";

using Columns = std::initializer_list<const char*>;

const Columns kTextureColumns = {"index", "name", "transparent", "bin"};
const Columns kWorldVertexColumns = {"index", "x", "y", "z"};
const Columns kVertexColumns = {
    "index", "x", "y", "z", "texture", "nx", "ny", "nz", "tu", "tv", "wvert"};
const Columns kPlaneColumns = {"index", "nx", "ny", "nz", "nDotp"};
const Columns kTextureSystemColumns = {"index",
                                       "bad",
                                       "texture",
                                       "orientation",
                                       "matches_orientation",
                                       "is_standard_scale",
                                       "is_standard_offset",
                                       "Mx",
                                       "My",
                                       "Mz",
                                       "Nx",
                                       "Ny",
                                       "Nz",
                                       "Px",
                                       "Py",
                                       "Pz",
                                       "ambient_r",
                                       "ambient_g",
                                       "ambient_b"};
const Columns kTriangleColumns = {"index",
                                  "v1",
                                  "v2",
                                  "v3",
                                  "wv1",
                                  "wv2",
                                  "wv3",
                                  "plane",
                                  "texture",
                                  "texture_system",
                                  "face",
                                  "light_map",
                                  "normal_agree",
                                  "smoothing_group",
                                  "lightmapvalue",
                                  "area",
                                  "lu1",
                                  "lv1",
                                  "lu2",
                                  "lv2",
                                  "lu3",
                                  "lv3"};
const Columns kLightMapColumns = {"index",    "bad",      "origin_u",  "origin_v",  "origin_x",
                                  "origin_y", "origin_z", "samples_u", "samples_v", "ostr_bin"};
const Columns kMeatLightMapColumns = {
    "index",     "bad",       "origin_u", "origin_v",      "origin_x", "origin_y", "origin_z",
    "samples_u", "samples_v", "meat_bin", "light_texture", "lt_u",     "lt_v"};
const Columns kFaceColumns = {"index",         "plane",        "texture",         "texture_system",
                              "light_map",     "normal_agree", "smoothing_group", "transparency",
                              "lightmapvalue", "area",         "nverts",          "wverts...",
                              "colors..."};
const Columns kBspNodeColumns = {"index",
                                 "pos_child",
                                 "neg_child",
                                 "plane",
                                 "solid",
                                 "start_front",
                                 "num_front",
                                 "start_agree",
                                 "num_agree",
                                 "start_disagree",
                                 "num_disagree",
                                 "start_back",
                                 "num_back",
                                 "num_children",
                                 "face_start_front",
                                 "face_num_front",
                                 "face_start_agree",
                                 "face_num_agree",
                                 "face_start_disagree",
                                 "face_num_disagree",
                                 "face_start_back",
                                 "face_num_back",
                                 "face_num_children",
                                 "bb_min_x",
                                 "bb_min_y",
                                 "bb_min_z",
                                 "bb_max_x",
                                 "bb_max_y",
                                 "bb_max_z",
                                 "bs_center_x",
                                 "bs_center_y",
                                 "bs_center_z",
                                 "bs_radius"};
const Columns kPolyEntityColumns = {"index", "start_face", "num_face"};
const Columns kDimmerColumns = {"index", "start_dimmer_map", "num_dimmer_map", "name"};
const Columns kDimmerMapColumns = {
    "index", "dimmer", "light_map", "bin_index", "ncolors", "colors..."};

// A new table named name with the columns and rows, added to entity.
TR_Table* AddTable(TR_Entity* entity, const char* name, Columns columns, int rows)
{
    TR_Table* table = nullptr;
    TR_CreateTable(&table);
    TR_SetTableName(table, name);
    SetTableColumns(table, int(columns.size()));
    int i = 0;
    for (const char* column : columns)
        TR_SetColumnName(table, i++, column);
    SetTableRows(table, rows);
    TR_AddEntityTable(entity, table);
    return table;
}

// Gathers the values of one row in column order, in a buffer of the
// thread's, and appends them to the row when it goes out of scope: one
// allocation per row instead of one per value.
class Row {
public:
    Row(TR_Table* table, int row, TR_RowValues& values) : table_(table), row_(row), values_(values)
    {}
    Row(const Row&) = delete;
    Row& operator=(const Row&) = delete;
    ~Row() { TR_AddRowValues(table_, row_, values_); }

    Row& Int(int value)
    {
        TR_PushRowInt(values_, value);
        return *this;
    }
    Row& Float(float value)
    {
        TR_PushRowFloat(values_, value);
        return *this;
    }
    Row& Text(const char* value)
    {
        TR_PushRowValue(values_, value);
        return *this;
    }
    Row& Vector(const Vec3& v) { return Float(v.x()).Float(v.y()).Float(v.z()); }

private:
    TR_Table* table_;
    int row_;
    TR_RowValues& values_;
};

// A float cut toward zero, kept inside the int range (NaN gives 0).
int TruncToInt(float value)
{
    if (std::isnan(value))
        return 0;
    if (value >= float(INT_MAX))
        return INT_MAX;
    if (value <= float(INT_MIN))
        return INT_MIN;
    return static_cast<int>(value);
}

// The faces written for face f: the faces it was split into, else itself.
template <typename Visit>
void ForEachOutputFace(const World& world, int f, Visit visit)
{
    const Face& face = world.Faces[f];
    if (face.SubFaces.empty()) {
        visit(f);
        return;
    }
    for (int g : face.SubFaces)
        visit(g);
}

// The four face ranges of a node with their output ranges.
struct NodeRanges {
    FaceRange* faces[4];
    int* start[4];
    int* count[4];
};

NodeRanges RangesOf(BspNode& n)
{
    return {{&n.FrontFaces, &n.AgreeFaces, &n.DisagreeFaces, &n.BackFaces},
            {&n.face_start_front, &n.face_start_agree, &n.face_start_disagree, &n.face_start_back},
            {&n.face_num_front, &n.face_num_agree, &n.face_num_disagree, &n.face_num_back}};
}

// 1 for each face whose loop is degenerate (see IsBadFace), found on the
// World's threads; with unnumber, every face's index is reset to -1 on the
// way.
std::vector<char> FindDegenerateFaces(World& world, bool unnumber)
{
    std::vector<char> degenerate(std::max(world.NumFaces, 0), 0);
    ParallelFor(world.NumFaces, world.Threads, [&](int f, int) {
        degenerate[f] = IsDegenerateFace(world, world.Faces[f]);
        if (unnumber)
            world.Faces[f].index = -1;
    });
    return degenerate;
}

// Numbers the four face ranges of one node; degenerate marks the faces
// that are dropped (and counted in NumBadFaces) instead. The world faces
// numbered are appended to order when it is given.
void NumberNodeFaces(World& world, int node, int& next, PolyEntityFaces& polyFaces,
                     const std::vector<char>& degenerate, std::vector<int>* order)
{
    NodeRanges ranges = RangesOf(world.BspNodes[node]);
    for (int r = 0; r < 4; r++) {
        int begin = next;
        const FaceRange& range = *ranges.faces[r];
        for (int f = range.start; f < range.start + range.count; f++) {
            int entity = world.Faces[f].entity_index;
            ForEachOutputFace(world, f, [&](int g) {
                if (degenerate[g]) {
                    world.NumBadFaces++;
                    return;
                }
                if (entity < 0) {
                    world.Faces[g].index = next++;
                    if (order)
                        order->push_back(g);
                } else {
                    LIX_ASSERT(entity < int(polyFaces.size()));
                    ListPush(polyFaces[entity], g);
                }
            });
        }
        *ranges.start[r] = next > begin ? begin : 0;
        *ranges.count[r] = next - begin;
    }
}

// The output tables that faces are written into.
struct FaceTables {
    TR_Table* lightMaps;
    TR_Table* faces;
};

// A row buffer for each of the World's threads, kept for the whole output
// so that each thread fills its blocks of row texts before taking another.
using RowBuffers = std::vector<TR_RowValues>;

// Rows worth a thread of their own: waking a parked helper costs about as
// much as filling this many rows (a few tens of microseconds).
constexpr int kRowsPerThread = 256;

// Calls fill(i, values) for i in 0 .. count - 1 on the World's threads (a
// small table on fewer), values being the running thread's row buffer.
// Each row of a table is a text of its own, so rows may be filled in any
// order and the table comes out the same.
template <typename Fill>
void FillRows(const World& world, RowBuffers& buffers, int count, Fill fill)
{
    WorkerContext threads = world.Threads.AtMost(count / kRowsPerThread);
    ParallelFor(count, threads, [&](int i, int thread) { fill(i, buffers[thread]); });
}

// Fills the rows of face f (one that is written) in both tables.
void WriteFaceRows(const World& world, int f, const FaceTables& tables, TR_RowValues& values)
{
    const Face& face = world.Faces[f];
    const LightMap& map = FaceLightMap(world, face);
    {
        Row lm{tables.lightMaps, face.index, values};
        lm.Int(face.index).Int(map.Bad).Float(map.OriginU).Float(map.OriginV).Vector(map.Origin);
        lm.Int(map.SamplesU).Int(map.SamplesV);
        if (world.Settings.MeatMode)
            lm.Int(map.MeatBin).Int(map.LightTexture).Int(map.LtU).Int(map.LtV);
        else
            lm.Int(map.LightBin);
    }

    Row row{tables.faces, face.index, values};
    row.Int(face.index).Int(face.plane);
    row.Int(world.TextureSystems[face.texture_system].texture).Int(face.texture_system);
    row.Int(face.index).Int(face.normal_agree).Int(face.smoothing_group);
    row.Int(face.transparency).Int(face.lightmapvalue).Float(face.area).Int(face.nverts);
    for (int w : face.WVerts)
        row.Int(w);
    for (int i = 0; i < face.nverts * 3; i++)
        row.Int(size_t(i) < face.VertexColors.size() ? face.VertexColors[i] : 0);
}

// One row of "DimmerMaps": a written face's map of one dimmer.
struct DimmerMapRow {
    int dimmer;
    int outFace; // the face's output index
    int bin;
    int face; // the face itself
    int slot; // the map's place among the face's dimmer maps
};

// The dimmer maps of the written faces, per dimmer in the order the faces
// were written.
using DimmerMapRows = std::vector<std::vector<DimmerMapRow>>;

// Enters the dimmer maps of written face f on their dimmers.
void EnterFaceDimmerMaps(const World& world, int f, DimmerMapRows& maps)
{
    const Face& face = world.Faces[f];
    auto bin = face.DimmerBins.begin();
    int slot = 0;
    for (int d : face.Dimmers) {
        int entry = bin != face.DimmerBins.end() ? *bin++ : -1;
        maps[d].push_back({d, face.index, entry, f, slot++});
    }
}

// Written faces whose dimmer maps one thread enters at a time.
constexpr int kDimmerFacesPerChunk = 1024;

// The dimmer maps of the written faces, per dimmer in the order of
// written. Runs of faces have their maps entered apart on the World's
// threads and appended in the order of the runs, which gives each dimmer
// the list that entering every face in turn would.
DimmerMapRows EnterDimmerMaps(const World& world, const std::vector<int>& written)
{
    DimmerMapRows maps(std::max(world.NumDimmers, 0));
    int chunks = int((written.size() + kDimmerFacesPerChunk - 1) / kDimmerFacesPerChunk);
    RunInOrder<DimmerMapRows>(
        chunks, world.Threads, 2 * world.Threads.Count(),
        [&](int chunk) {
            DimmerMapRows part(maps.size());
            size_t first = size_t(chunk) * kDimmerFacesPerChunk;
            size_t end = std::min(written.size(), first + kDimmerFacesPerChunk);
            for (size_t i = first; i < end; i++)
                EnterFaceDimmerMaps(world, written[i], part);
            return part;
        },
        [&](int, DimmerMapRows& part) {
            for (size_t d = 0; d < maps.size(); d++)
                maps[d].insert(maps[d].end(), part[d].begin(), part[d].end());
        });
    return maps;
}

// True when no two of faces share an output row.
bool RowsAreDistinct(const World& world, const std::vector<int>& faces, int rows)
{
    std::vector<char> taken(std::max(rows, 0), 0);
    for (int f : faces) {
        int index = world.Faces[f].index;
        if (index < 0 || index >= rows || taken[index])
            return false;
        taken[index] = 1;
    }
    return true;
}

// Writes the faces written (the tree's world faces in the order they were
// numbered, then those of the poly entities): their rows on every thread;
// returns their dimmer maps, entered in order.
DimmerMapRows WriteFaces(World& world, std::vector<int> written, const PolyEntityFaces& polyFaces,
                         const FaceTables& tables, int rows, RowBuffers& buffers)
{
    for (const IntList& list : polyFaces)
        written.insert(written.end(), list.begin(), list.end());
    // A face written twice appends to its rows twice, in order: only faces
    // of distinct rows can be written at once.
    if (RowsAreDistinct(world, written, rows)) {
        FillRows(world, buffers, int(written.size()), [&](int i, TR_RowValues& values) {
            WriteFaceRows(world, written[i], tables, values);
        });
    } else {
        for (int f : written)
            WriteFaceRows(world, f, tables, buffers[0]);
    }
    return EnterDimmerMaps(world, written);
}

void WriteTextures(World& world, TR_Entity* entity, RowBuffers& buffers)
{
    TR_Table* table = AddTable(entity, "textures", kTextureColumns, world.NumTextures);
    for (int i = 0; i < world.NumTextures; i++)
        world.Textures[i].bin = -1;
    FillRows(world, buffers, world.NumTextures, [&](int i, TR_RowValues& values) {
        const Texture& texture = world.Textures[i];
        Row{table, i, values}.Int(i).Text(texture.name).Int(texture.transparent).Int(texture.bin);
    });
}

void WriteWorldVertices(const World& world, TR_Entity* entity, RowBuffers& buffers)
{
    TR_Table* table = AddTable(entity, "world_vertices", kWorldVertexColumns, world.nWorldNodes);
    FillRows(world, buffers, world.nWorldNodes, [&](int i, TR_RowValues& values) {
        const WorldNode& n = world.WorldNodes[i];
        Row{table, i, values}.Int(i).Float(n.x).Float(n.y).Float(n.z);
    });
}

void WriteVertices(const World& world, TR_Entity* entity, RowBuffers& buffers)
{
    TR_Table* table = AddTable(entity, "vertices", kVertexColumns, world.NumVerts);
    FillRows(world, buffers, world.NumVerts, [&](int i, TR_RowValues& values) {
        const Vertex& v = world.Verts[i];
        Row row{table, i, values};
        row.Int(i).Float(v.x).Float(v.y).Float(v.z).Int(v.texture);
        row.Float(v.nx).Float(v.ny).Float(v.nz).Float(v.tu).Float(v.tv).Int(v.wvert);
    });
}

void WritePlanes(const World& world, TR_Entity* entity, RowBuffers& buffers)
{
    TR_Table* table = AddTable(entity, "planes", kPlaneColumns, world.NumPlanes);
    FillRows(world, buffers, world.NumPlanes, [&](int i, TR_RowValues& values) {
        const Plane& p = world.Planes[i];
        Row{table, i, values}.Int(i).Float(p.nx).Float(p.ny).Float(p.nz).Float(p.nDotp);
    });
}

void WriteTextureSystems(const World& world, TR_Entity* entity, RowBuffers& buffers)
{
    TR_Table* table =
        AddTable(entity, "texture_systems", kTextureSystemColumns, world.NumTextureSystems);
    FillRows(world, buffers, world.NumTextureSystems, [&](int i, TR_RowValues& values) {
        const TextureSystem& s = world.TextureSystems[i];
        Row row{table, i, values};
        row.Int(i).Int(s.bad).Int(s.texture).Int(s.orientation).Int(s.matches_orientation);
        row.Int(s.is_standard_scale).Int(s.is_standard_offset);
        row.Vector(s.M).Vector(s.N).Vector(s.P);
        for (int c = 0; c < 3; c++)
            row.Int(TruncToInt(s.ambient[c]));
    });
}

void WriteTriangles(const World& world, TR_Entity* entity, RowBuffers& buffers)
{
    TR_Table* table = AddTable(entity, "triangles", kTriangleColumns, world.NumTriangles);
    FillRows(world, buffers, world.NumTriangles, [&](int i, TR_RowValues& values) {
        const Triangle& t = world.Triangles[i];
        Row row{table, i, values};
        row.Int(i).Int(t.v1).Int(t.v2).Int(t.v3).Int(t.wv1).Int(t.wv2).Int(t.wv3);
        row.Int(t.plane).Int(t.texture).Int(t.texture_system).Int(t.face).Int(t.face);
        row.Int(t.normal_agree).Int(t.smoothing_group).Int(t.lightmapvalue).Float(t.area);
        for (const Vec3& c : t.LightTextureCoords)
            row.Float(c.x()).Float(c.y());
    });
}

void WriteBspNodes(const World& world, TR_Entity* entity, RowBuffers& buffers)
{
    TR_Table* table = AddTable(entity, "BspNodes", kBspNodeColumns, world.NumBspNodes);
    FillRows(world, buffers, world.NumBspNodes, [&](int i, TR_RowValues& values) {
        const BspNode& n = world.BspNodes[i];
        Row row{table, i, values};
        row.Int(i).Int(n.pos_child).Int(n.neg_child).Int(n.plane).Int(n.solid);
        row.Int(n.start_front).Int(n.num_front).Int(n.start_agree).Int(n.num_agree);
        row.Int(n.start_disagree).Int(n.num_disagree).Int(n.start_back).Int(n.num_back);
        row.Int(n.num_children);
        row.Int(n.face_start_front).Int(n.face_num_front).Int(n.face_start_agree);
        row.Int(n.face_num_agree).Int(n.face_start_disagree).Int(n.face_num_disagree);
        row.Int(n.face_start_back).Int(n.face_num_back).Int(n.face_num_children);
        row.Float(n.bb_min_x).Float(n.bb_min_y).Float(n.bb_min_z);
        row.Float(n.bb_max_x).Float(n.bb_max_y).Float(n.bb_max_z);
        row.Float(n.bs_center_x).Float(n.bs_center_y).Float(n.bs_center_z).Float(n.bs_radius);
    });
}

void WritePolyEntities(const World& world, const std::vector<PolyEntityRange>& ranges,
                       TR_Entity* entity, RowBuffers& buffers)
{
    TR_Table* table = AddTable(entity, "PolyEntities", kPolyEntityColumns, int(ranges.size()));
    FillRows(world, buffers, int(ranges.size()), [&](int i, TR_RowValues& values) {
        Row{table, i, values}.Int(i).Int(ranges[i].start_face).Int(ranges[i].num_face);
    });
}

// Counts only the dimmer maps that were written with a face, so that the
// ranges of "Dimmers" match the rows of "DimmerMaps" exactly; maps of faces
// dropped at output leave the counts.
void CountWrittenDimmerMaps(World& world, const DimmerMapRows& maps)
{
    world.NumDimmerMaps = 0;
    for (int d = 0; d < world.NumDimmers; d++) {
        world.Dimmers[d].NumMaps = int(maps[d].size());
        world.NumDimmerMaps += world.Dimmers[d].NumMaps;
    }
}

void WriteDimmers(const World& world, TR_Entity* entity, RowBuffers& buffers)
{
    TR_Table* table = AddTable(entity, "Dimmers", kDimmerColumns, world.NumDimmers);
    int start = 0;
    for (int d = 0; d < world.NumDimmers; d++) {
        const Dimmer& dimmer = world.Dimmers[d];
        Row{table, d, buffers[0]}.Int(d).Int(start).Int(dimmer.NumMaps).Text(dimmer.name);
        start += dimmer.NumMaps;
    }
}

void WriteDimmerMaps(const World& world, const DimmerMapRows& maps, TR_Entity* entity,
                     RowBuffers& buffers)
{
    TR_Table* table = AddTable(entity, "DimmerMaps", kDimmerMapColumns, world.NumDimmerMaps);
    std::vector<DimmerMapRow> rows;
    rows.reserve(std::max(world.NumDimmerMaps, 0));
    for (const std::vector<DimmerMapRow>& dimmer : maps)
        rows.insert(rows.end(), dimmer.begin(), dimmer.end());
    FillRows(world, buffers, int(rows.size()), [&](int i, TR_RowValues& values) {
        const DimmerMapRow& m = rows[i];
        const Face& face = world.Faces[m.face];
        Row r{table, i, values};
        r.Int(i).Int(m.dimmer).Int(m.outFace).Int(m.bin).Int(face.nverts);
        size_t base = size_t(m.slot) * face.nverts * 3;
        for (int c = 0; c < face.nverts * 3; c++)
            r.Int(base + c < face.DimmerColors.size() ? face.DimmerColors[base + c] : 0);
    });
}

void AddCountKeys(const World& world, TR_Entity* entity, int facesWritten)
{
    TR_AddEntityKeyValueInt(entity, "NumTextures", world.NumTextures);
    TR_AddEntityKeyValueInt(entity, "NumTextureSystems", world.NumTextureSystems);
    TR_AddEntityKeyValueInt(entity, "NumWVerts", world.nWorldNodes);
    TR_AddEntityKeyValueInt(entity, "NumPlanes", world.NumPlanes);
    TR_AddEntityKeyValueInt(entity, "NumFaces", facesWritten);
    TR_AddEntityKeyValueInt(entity, "NumLightMaps", facesWritten);
    TR_AddEntityKeyValueInt(entity, "NumBspNodes", world.NumBspNodes);
    TR_AddEntityKeyValueInt(entity, "NumPolyEntities", world.NumPolyEntities);
    if (world.Settings.MeatMode) {
        TR_AddEntityKeyValueInt(entity, "NumVerts", world.NumVerts);
        TR_AddEntityKeyValueInt(entity, "NumTriangles", world.NumTriangles);
        TR_AddEntityKeyValueInt(entity, "NumLightTextures", world.NumLightTextures);
    } else {
        TR_AddEntityKeyValueInt(entity, "NumDimmers", world.NumDimmers);
        TR_AddEntityKeyValueInt(entity, "NumDimmerMaps", world.NumDimmerMaps);
    }
}

void PrintSummary(const World& world)
{
    std::printf("NumTexureSystems NumVerts NumWVerts NumPlanes NumTriangles NumFaces "
                "NumLightMaps NumBspNodes NumPolyEntities NumDimmers\n");
    std::printf("%d %d %d %d %d %d %d %d %d %d\n", world.NumTextureSystems, world.NumVerts,
                world.nWorldNodes, world.NumPlanes, world.NumTriangles, world.NumFaces,
                world.NumFaces, world.NumBspNodes, world.NumPolyEntities, world.NumDimmers);
}

// NumberFaces with the degenerate faces given, appending the world faces
// it numbers to order when given.
void NumberFacesInOrder(World& world, int node, int& next, PolyEntityFaces& polyFaces,
                        const std::vector<char>& degenerate, std::vector<int>* order)
{
    // Each frame runs twice: once to number the node and descend, and once
    // after its subtrees to cut empty children and total its faces.
    struct Frame {
        int node;
        int entry;
        bool descended;
    };
    std::vector<Frame> stack = {{node, 0, false}};
    while (!stack.empty()) {
        Frame& frame = stack.back();
        BspNode& n = world.BspNodes[frame.node];
        if (!frame.descended) {
            frame.descended = true;
            frame.entry = next;
            NumberNodeFaces(world, frame.node, next, polyFaces, degenerate, order);
            // The negative subtree is numbered after the positive one.
            int pos = n.pos_child, neg = n.neg_child;
            if (neg >= 0)
                stack.push_back({neg, 0, false});
            if (pos >= 0)
                stack.push_back({pos, 0, false});
            continue;
        }
        if (n.pos_child >= 0 && world.BspNodes[n.pos_child].face_num_children == 0)
            n.pos_child = -1;
        if (n.neg_child >= 0 && world.BspNodes[n.neg_child].face_num_children == 0)
            n.neg_child = -1;
        n.face_num_children = next - frame.entry;
        stack.pop_back();
    }
}

} // namespace

bool IsDegenerateFace(const World& world, const Face& face)
{
    bool bad = face.nverts < 3;
    if (!bad) {
        const Plane& plane = world.Planes[face.plane];
        Vec3 n(plane.nx, plane.ny, plane.nz);
        for (auto it = face.WVerts.begin(); it != face.WVerts.end() && !bad; ++it) {
            auto next = std::next(it);
            const WorldNode& a = world.WorldNodes[*it];
            const WorldNode& b =
                world.WorldNodes[next == face.WVerts.end() ? face.WVerts.front() : *next];
            Vec3 e(double(b.x) - a.x, double(b.y) - a.y, double(b.z) - a.z);
            if (!(Cross(e, n).Len() >= kBadEdgeLength))
                bad = true;
        }
    }
    return bad;
}

int IsBadFace(World& world, const Face& face)
{
    bool bad = IsDegenerateFace(world, face);
    if (bad)
        world.NumBadFaces++;
    return bad ? 1 : 0;
}

void NumberFaces(World& world, int node, int& next, PolyEntityFaces& polyFaces)
{
    NumberFacesInOrder(world, node, next, polyFaces, FindDegenerateFaces(world, false), nullptr);
}

std::vector<PolyEntityRange> NumberPolyEntityFaces(World& world, const PolyEntityFaces& polyFaces,
                                                   int& next)
{
    std::vector<PolyEntityRange> ranges(polyFaces.size());
    for (size_t e = 0; e < polyFaces.size(); e++) {
        int start = next;
        for (int f : polyFaces[e])
            world.Faces[f].index = next++;
        ranges[e].num_face = next - start;
        ranges[e].start_face = ranges[e].num_face > 0 ? start : 0;
    }
    return ranges;
}

void WriteLitWorld(World& world, const char* outName, TR_Entity* kept, TR_BinaryTable* handle)
{
    PrintSummary(world);
    TR_Entity* entity = nullptr;
    TR_CreateEntity(&entity);
    TR_AddEntity(kept, entity);
    TR_AddEntityKeyValue(entity, "classname", "bsp-faces-light");
    TR_AddEntityKeyValue(entity, "version", kLitWorldVersion);
    // A pending companion takes its name with the table file, once both are
    // whole: a failed run leaves the earlier pair as it was.
    bool pending = handle != nullptr && handle->pending;
    if (handle)
        TR_AddEntityTable(entity, TR_CloseBinaryTable(handle));
    if (world.Settings.MeatMode)
        PackLightTextures(world);
    RowBuffers buffers(world.Threads.Count());

    WriteTextures(world, entity, buffers);
    WriteWorldVertices(world, entity, buffers);
    WriteVertices(world, entity, buffers);
    WritePlanes(world, entity, buffers);
    WriteTextureSystems(world, entity, buffers);
    if (world.Settings.MeatMode)
        WriteTriangles(world, entity, buffers);

    std::vector<char> degenerate = FindDegenerateFaces(world, true);
    world.NumBadFaces = 0;
    PolyEntityFaces polyFaces(std::max(world.NumPolyEntities, 0));
    std::vector<int> written;
    int next = 0;
    if (world.NumBspNodes > 0)
        NumberFacesInOrder(world, 0, next, polyFaces, degenerate, &written);
    std::printf("%d bad faces removed\n", world.NumBadFaces);
    std::vector<PolyEntityRange> polyRanges = NumberPolyEntityFaces(world, polyFaces, next);
    WarnSplitFaceCount(world, next);

    const Columns& lightMapColumns =
        world.Settings.MeatMode ? kMeatLightMapColumns : kLightMapColumns;
    FaceTables tables;
    tables.lightMaps = AddTable(entity, "light_maps", lightMapColumns, next);
    tables.faces = AddTable(entity, "faces", kFaceColumns, next);
    PhaseMark("output prepared");
    DimmerMapRows maps = WriteFaces(world, std::move(written), polyFaces, tables, next, buffers);
    PhaseMark("face rows");
    WriteBspNodes(world, entity, buffers);
    if (!world.Settings.MeatMode) {
        CountWrittenDimmerMaps(world, maps);
        WritePolyEntities(world, polyRanges, entity, buffers);
        WriteDimmers(world, entity, buffers);
        WriteDimmerMaps(world, maps, entity, buffers);
    }
    AddCountKeys(world, entity, next);
    PhaseMark("other rows");
    if (pending)
        TR_WriteTRIFileWithCompanion(outName, kept, TableThreads(world.Threads));
    else
        TR_WriteTRIFile(outName, kept, TableThreads(world.Threads));
    PhaseMark("table file written");
}
