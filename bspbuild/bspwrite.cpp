/*
 * Builds one "bsp" entity from the finished level, gives it five tables, links the queued entities
 * behind it and hands the list to the table writer. Each table gets one row per element of its
 * array, in array order, so an index held by a record is also a row number in the file. Cells are
 * added by row without naming a column, so the order of the calls for a row must match the column
 * list of its table. Changing a list here means changing the matching function below.
 */
#include "bspwrite.h"

#include "bsperror.h"

#include "tablelib.h"

#include <cstdio>
#include <initializer_list>

namespace {

const char* const TEXTURE_COLUMNS[] = {"index", "name", "transparent"};
const char* const VERTEX_COLUMNS[] = {
    "index", "x", "y", "z", "nx", "ny", "nz", "tu", "tv", "texture"};
const char* const PLANE_COLUMNS[] = {"index", "nx", "ny", "nz", "nDotp"};
// The order differs from the fields of BspTriangle: texture comes before normal_agree here, and
// area stands between two runs of integers.
const char* const TRIANGLE_COLUMNS[] = {"index",        "v1",
                                        "v2",           "v3",
                                        "plane",        "texture",
                                        "normal_agree", "smoothing_group",
                                        "area",         "entity_index",
                                        "cast_shadows", "rcv_shadows",
                                        "transparency", "lightmapvalue",
                                        "ambient_r",    "ambient_g",
                                        "ambient_b"};
// Five integers, ten floats and nine integers, in the three runs that AddNodes writes.
const char* const NODE_COLUMNS[] = {
    "index",       "pos_child",      "neg_child",    "plane",       "solid",     "bb_min_x",
    "bb_min_y",    "bb_min_z",       "bb_max_x",     "bb_max_y",    "bb_max_z",  "bs_center_x",
    "bs_center_y", "bs_center_z",    "bs_radius",    "start_front", "num_front", "start_agree",
    "num_agree",   "start_disagree", "num_disagree", "start_back",  "num_back",  "num_children"};

// The level computes in double and the table holds floats. A value that came from SnapToWritten is
// already exactly a float, so the cast does not change it.
void AddFloats(TR_Table* table, int row, std::initializer_list<double> values)
{
    for (double value : values)
        TR_AddRowFloat(table, row, static_cast<float>(value));
}

void AddInts(TR_Table* table, int row, std::initializer_list<int> values)
{
    for (int value : values)
        TR_AddRowInt(table, row, value);
}

void AddTextures(TR_Entity* bsp, const BspLevel& level)
{
    int rows = static_cast<int>(level.textures.size());
    TR_Table* table = TR_AddNamedTable(bsp, "textures", TEXTURE_COLUMNS, rows);
    for (int i = 0; i < rows; i++) {
        TR_AddRowInt(table, i, i);
        TR_AddRowValue(table, i, level.textures[i].c_str());
        // The level keeps no transparency for a texture, so the "transparent" column is 0 in each
        // row.
        TR_AddRowInt(table, i, 0);
    }
}

void AddVertices(TR_Entity* bsp, const BspLevel& level)
{
    int rows = static_cast<int>(level.verts.size());
    TR_Table* table = TR_AddNamedTable(bsp, "vertices", VERTEX_COLUMNS, rows);
    for (int i = 0; i < rows; i++) {
        const BspVertex& v = level.verts[i];
        // The explicit index column repeats the row number, which is what the v1, v2 and v3
        // columns of "triangles" refer to.
        TR_AddRowInt(table, i, i);
        AddFloats(
            table, i, {v.pos.x, v.pos.y, v.pos.z, v.normal.x, v.normal.y, v.normal.z, v.tu, v.tv});
        TR_AddRowInt(table, i, v.texture);
    }
}

void AddPlanes(TR_Entity* bsp, const BspLevel& level)
{
    int rows = static_cast<int>(level.planes.size());
    TR_Table* table = TR_AddNamedTable(bsp, "planes", PLANE_COLUMNS, rows);
    for (int i = 0; i < rows; i++) {
        const BspPlane& p = level.planes[i];
        TR_AddRowInt(table, i, i);
        AddFloats(table, i, {p.normal.x, p.normal.y, p.normal.z, p.nDotp});
    }
}

void AddTriangles(TR_Entity* bsp, const BspLevel& level)
{
    int rows = static_cast<int>(level.triangles.size());
    TR_Table* table = TR_AddNamedTable(bsp, "triangles", TRIANGLE_COLUMNS, rows);
    for (int i = 0; i < rows; i++) {
        const BspTriangle& t = level.triangles[i];
        AddInts(table, i,
                {i, t.v[0], t.v[1], t.v[2], t.plane, t.texture, t.normal_agree, t.smoothing_group});
        // Area is a float between integer columns, so the row is written in separate runs to keep
        // the column order.
        TR_AddRowFloat(table, i, static_cast<float>(t.area));
        // The last two values fill transparency and lightmapvalue, which are 0 and 1 for every
        // triangle.
        AddInts(table, i, {t.entity_index, t.cast_shadows, t.rcv_shadows, 0, 1});
        AddFloats(table, i, {t.ambient.x, t.ambient.y, t.ambient.z});
    }
}

void AddNodes(TR_Entity* bsp, const BspLevel& level)
{
    int rows = static_cast<int>(level.nodes.size());
    TR_Table* table = TR_AddNamedTable(bsp, "BspNodes", NODE_COLUMNS, rows);
    for (int i = 0; i < rows; i++) {
        const BspNode& n = level.nodes[i];
        // A missing child is written as -1, as the node holds it. The closing 0 is the "solid"
        // column.
        AddInts(table, i, {i, n.pos_child, n.neg_child, n.plane, 0});
        AddFloats(table, i,
                  {n.bbMin.x, n.bbMin.y, n.bbMin.z, n.bbMax.x, n.bbMax.y, n.bbMax.z, n.bsCenter.x,
                   n.bsCenter.y, n.bsCenter.z, n.bsRadius});
        // The eight range columns are derived from the node when it is written, so they cannot
        // drift from its start and counts. The num_children column counts triangles of the
        // subtree, not child nodes.
        NodeRanges r = RangesOf(n);
        AddInts(table, i,
                {r.start_front, r.num_front, r.start_agree, r.num_agree, r.start_disagree,
                 r.num_disagree, r.start_back, r.num_back, n.num_children});
    }
}

} // namespace

void WriteBspFile(const BspLevel& level, const char* path)
{
    TR_Entity* list = nullptr;
    TR_CreateEntity(&list);
    TR_Entity* bsp = nullptr;
    TR_CreateEntity(&bsp);
    TR_AddEntityKeyValue(bsp, "classname", "bsp");
    TR_AddEntityKeyValue(bsp, "version", "3");
    TR_AddEntityKeyValueInt(bsp, "NumPolyEntities", level.numPolyEntities);
    AddTextures(bsp, level);
    AddVertices(bsp, level);
    AddPlanes(bsp, level);
    AddTriangles(bsp, level);
    AddNodes(bsp, level);
    // bsp has to be the last entity added to list, because its next pointer is overwritten below.
    // The queued entities are linked and not copied, so afterwards they can be reached from both
    // lists.
    TR_AddEntity(list, bsp);
    // The queued entities follow as one chain.
    bsp->next = level.outEntities ? TR_NextEntity(level.outEntities) : nullptr;
    TR_WriteTRIFile(path, list);
}
