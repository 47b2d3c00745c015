/*
 * Loads a BSP table file, or copies a level held in memory, into the same CheckedBsp arrays and
 * tests them against the rules of the format. CheckBsp works in stages: index ranges, triangle
 * geometry, ownership of triangles by node ranges, and last a recursive walk from node 0. Later
 * stages use stored indices as subscripts, so an index fault ends the run, and any fault found
 * before the walk prevents the walk. Broken rules gather as text in Checker::problems, while
 * trouble in reading goes straight to GoogleTest and leaves default values behind.
 */
#include "bspcheck.h"

#include "tablelib.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace {

// The text is copied before the C buffer is freed, so callers own nothing. A pointer that stays
// null becomes an empty string instead of reaching the std::string constructor.
std::string Value(TR_Entity* entity, const char* key)
{
    char* value = nullptr;
    TR_GetEntityKeyValue(entity, key, &value);
    std::string text = value ? value : "";
    free(value);
    return text;
}

// Column lookups of one table; a missing column fails the test and reads 0.
struct Columns {
    TR_Table* table;
    // Looked up by name on each read, so the order of columns in the file does not matter.
    // EXPECT_TRUE lets the test go on, so a missing column is reported again for each row read.
    int Find(const char* name) const
    {
        int index = -1;
        EXPECT_TRUE(TR_FindColumn(table, name, &index)) << "no column " << name;
        return index;
    }
    int Int(int row, const char* name) const
    {
        int value = 0;
        TR_GetFieldInt(table, row, Find(name), &value);
        return value;
    }
    // The table hands out floats, so numbers from a file carry float precision although they are
    // returned as doubles; the tolerances of the checks have to absorb that.
    double Float(int row, const char* name) const
    {
        float value = 0;
        TR_GetFieldFloat(table, row, Find(name), &value);
        return value;
    }
};

// Returns null after recording the failure, so callers must test the result before using it.
TR_Table* Table(TR_Entity* bsp, const char* name)
{
    TR_Table* table = TR_FindTable(bsp, name);
    EXPECT_NE(table, nullptr) << "no table " << name;
    return table;
}

std::string Where(const char* what, int index)
{
    return std::string(what) + " " + std::to_string(index) + ": ";
}

} // namespace

// Row r of a table becomes element r of its array, which keeps the indices stored in other tables
// valid. A table that is not found leaves its array empty and reading continues with the next one.
CheckedBsp ReadBspFile(const std::string& path)
{
    CheckedBsp bsp;
    TR_Entity* list = LoadTRIFile(path.c_str());
    TR_Entity* entity = TR_FindEntity(list, "bsp", nullptr);
    EXPECT_NE(entity, nullptr) << "no bsp entity in " << path;
    if (!entity)
        return bsp;
    bsp.version = atoi(Value(entity, "version").c_str());
    bsp.numPolyEntities = atoi(Value(entity, "NumPolyEntities").c_str());
    if (TR_Table* t = Table(entity, "textures"))
        for (int r = 0; r < TR_GetNumRows(t); r++) {
            char* name = nullptr;
            TR_GetRowToken(t, r, Columns{t}.Find("name"), &name);
            // A row without a name still adds an entry; otherwise the textures after it would move
            // down and the stored indices would point at the wrong names.
            bsp.textures.push_back(name ? name : "");
            free(name);
        }
    if (TR_Table* t = Table(entity, "vertices")) {
        Columns c{t};
        for (int r = 0; r < TR_GetNumRows(t); r++) {
            BspVertex v;
            v.pos = {c.Float(r, "x"), c.Float(r, "y"), c.Float(r, "z")};
            v.normal = {c.Float(r, "nx"), c.Float(r, "ny"), c.Float(r, "nz")};
            v.tu = c.Float(r, "tu");
            v.tv = c.Float(r, "tv");
            v.texture = c.Int(r, "texture");
            bsp.verts.push_back(v);
        }
    }
    if (TR_Table* t = Table(entity, "planes")) {
        Columns c{t};
        for (int r = 0; r < TR_GetNumRows(t); r++)
            bsp.planes.push_back(
                {{c.Float(r, "nx"), c.Float(r, "ny"), c.Float(r, "nz")}, c.Float(r, "nDotp")});
    }
    if (TR_Table* t = Table(entity, "triangles")) {
        Columns c{t};
        for (int r = 0; r < TR_GetNumRows(t); r++) {
            BspTriangle tri;
            tri.v[0] = c.Int(r, "v1");
            tri.v[1] = c.Int(r, "v2");
            tri.v[2] = c.Int(r, "v3");
            tri.plane = c.Int(r, "plane");
            tri.texture = c.Int(r, "texture");
            tri.normal_agree = c.Int(r, "normal_agree");
            tri.smoothing_group = c.Int(r, "smoothing_group");
            tri.area = c.Float(r, "area");
            tri.entity_index = c.Int(r, "entity_index");
            tri.cast_shadows = c.Int(r, "cast_shadows");
            tri.rcv_shadows = c.Int(r, "rcv_shadows");
            tri.ambient = {
                c.Float(r, "ambient_r"), c.Float(r, "ambient_g"), c.Float(r, "ambient_b")};
            // These two columns must hold one fixed value, so they are checked while reading and
            // not kept in the arrays.
            EXPECT_EQ(c.Int(r, "transparency"), 0);
            EXPECT_EQ(c.Int(r, "lightmapvalue"), 1);
            bsp.triangles.push_back(tri);
        }
    }
    if (TR_Table* t = Table(entity, "BspNodes")) {
        Columns c{t};
        static const char* const box[6] = {
            "bb_min_x", "bb_min_y", "bb_min_z", "bb_max_x", "bb_max_y", "bb_max_z"};
        static const char* const sphere[3] = {"bs_center_x", "bs_center_y", "bs_center_z"};
        for (int r = 0; r < TR_GetNumRows(t); r++) {
            CheckedNode n;
            n.pos_child = c.Int(r, "pos_child");
            n.neg_child = c.Int(r, "neg_child");
            n.plane = c.Int(r, "plane");
            n.solid = c.Int(r, "solid");
            for (int k = 0; k < 3; k++) {
                n.bbMin[k] = c.Float(r, box[k]);
                // box lists the three minima before the three maxima, so k + 3 is the maximum on
                // the same axis as k.
                n.bbMax[k] = c.Float(r, box[k + 3]);
                n.center[k] = c.Float(r, sphere[k]);
            }
            n.radius = c.Float(r, "bs_radius");
            n.start_front = c.Int(r, "start_front");
            n.num_front = c.Int(r, "num_front");
            n.start_agree = c.Int(r, "start_agree");
            n.num_agree = c.Int(r, "num_agree");
            n.start_disagree = c.Int(r, "start_disagree");
            n.num_disagree = c.Int(r, "num_disagree");
            n.start_back = c.Int(r, "start_back");
            n.num_back = c.Int(r, "num_back");
            n.num_children = c.Int(r, "num_children");
            bsp.nodes.push_back(n);
        }
    }
    // The bsp entity is recognised by its pointer and left out. Both loops start one past the head
    // of their list: at the entity after list, and at the pair after the one TR_GetKeyValues
    // returns.
    for (TR_Entity* e = TR_NextEntity(list); e; e = TR_NextEntity(e)) {
        if (e == entity)
            continue;
        std::vector<std::pair<std::string, std::string>> pairs;
        for (TR_KeyValue* kv = TR_GetKeyValues(e)->next; kv; kv = kv->next)
            pairs.emplace_back(kv->key, kv->value);
        bsp.others.push_back(pairs);
    }
    return bsp;
}

// The version is set to the 3 that CheckIndices demands and solid keeps its default 0, so those
// two rules can fail just for arrays read from a file. others stays empty, which the checks do not
// look at.
CheckedBsp FromLevel(const BspLevel& level)
{
    CheckedBsp bsp;
    bsp.version = 3;
    bsp.numPolyEntities = level.numPolyEntities;
    bsp.textures = level.textures;
    bsp.verts = level.verts;
    bsp.planes = level.planes;
    bsp.triangles = level.triangles;
    for (const BspNode& node : level.nodes) {
        CheckedNode n;
        n.pos_child = node.pos_child;
        n.neg_child = node.neg_child;
        n.plane = node.plane;
        // v3 and out are parallel: entry k of one is copied to entry k of the other, turning Vec3
        // members into the plain arrays that can be indexed by axis.
        const Vec3* v3[3] = {&node.bbMin, &node.bbMax, &node.bsCenter};
        double* out[3] = {n.bbMin, n.bbMax, n.center};
        for (int k = 0; k < 3; k++) {
            out[k][0] = v3[k]->x;
            out[k][1] = v3[k]->y;
            out[k][2] = v3[k]->z;
        }
        n.radius = node.bsRadius;
        // The level's node does not supply the eight range numbers directly here; RangesOf derives
        // them from it.
        NodeRanges r = RangesOf(node);
        n.start_front = r.start_front;
        n.num_front = r.num_front;
        n.start_agree = r.start_agree;
        n.num_agree = r.num_agree;
        n.start_disagree = r.start_disagree;
        n.num_disagree = r.num_disagree;
        n.start_back = r.start_back;
        n.num_back = r.num_back;
        n.num_children = node.num_children;
        bsp.nodes.push_back(n);
    }
    return bsp;
}

namespace {

// Keeps a reference to the arrays, so they must outlive it. The methods add to problems instead of
// stopping at the first fault, and depend on being called in the order CheckBsp uses.
struct Checker {
    const CheckedBsp& bsp;
    double tolerance;
    std::vector<std::string> problems;

    void Fail(const std::string& text) { problems.push_back(text); }

    bool InRange(int value, size_t size) { return value >= 0 && static_cast<size_t>(value) < size; }

    // Has to succeed before the other checks run, because they use these values as subscripts
    // without testing most of them again. The triangle ranges of the nodes are left to CheckRange.
    void CheckIndices()
    {
        if (bsp.version != 3)
            Fail("version is not 3");
        for (size_t i = 0; i < bsp.verts.size(); i++) {
            if (!InRange(bsp.verts[i].texture, bsp.textures.size()))
                Fail(Where("vertex", i) + "texture out of range");
            if (std::fabs(Length(bsp.verts[i].normal) - 1.0) > 1e-3)
                Fail(Where("vertex", i) + "normal not of unit length");
        }
        for (size_t i = 0; i < bsp.planes.size(); i++)
            if (std::fabs(Length(bsp.planes[i].normal) - 1.0) > 1e-4)
                Fail(Where("plane", i) + "normal not of unit length");
        for (size_t i = 0; i < bsp.triangles.size(); i++) {
            const BspTriangle& t = bsp.triangles[i];
            for (int v : t.v)
                if (!InRange(v, bsp.verts.size()))
                    Fail(Where("triangle", i) + "corner out of range");
            if (!InRange(t.plane, bsp.planes.size()))
                Fail(Where("triangle", i) + "plane out of range");
            if (!InRange(t.texture, bsp.textures.size()))
                Fail(Where("triangle", i) + "texture out of range");
            // -1 is accepted besides the real indices: with numPolyEntities 2 the valid values are
            // -1, 0 and 1.
            if (t.entity_index < -1 || t.entity_index >= bsp.numPolyEntities)
                Fail(Where("triangle", i) + "entity_index out of range");
            if (t.normal_agree != 0 && t.normal_agree != 1)
                Fail(Where("triangle", i) + "normal_agree not 0 or 1");
        }
        for (size_t i = 0; i < bsp.nodes.size(); i++) {
            const CheckedNode& n = bsp.nodes[i];
            // -1 means no child here, and likewise no plane below, so it is let through before the
            // range test.
            for (int child : {n.pos_child, n.neg_child})
                if (child != -1 && !InRange(child, bsp.nodes.size()))
                    Fail(Where("node", i) + "child out of range");
            if (n.plane != -1 && !InRange(n.plane, bsp.planes.size()))
                Fail(Where("node", i) + "plane out of range");
        }
    }

    // Corners of the triangles lie on their planes, run clockwise seen from
    // the front, and the area column is their area.
    void CheckTriangles()
    {
        for (size_t i = 0; i < bsp.triangles.size(); i++) {
            const BspTriangle& t = bsp.triangles[i];
            if (!InRange(t.plane, bsp.planes.size()))
                continue;
            const BspPlane& plane = bsp.planes[t.plane];
            const Vec3 &a = bsp.verts[t.v[0]].pos, &b = bsp.verts[t.v[1]].pos,
                       &c = bsp.verts[t.v[2]].pos;
            for (const Vec3* p : {&a, &b, &c})
                if (std::fabs(Dot(plane.normal, *p) - plane.nDotp) > tolerance)
                    Fail(Where("triangle", i) + "corner off its plane");
            // The cross product of a clockwise triangle points away from the viewer, so it is
            // negated before being compared with the front direction. The 0.99 is a cosine and
            // allows about 8 degrees between the two. A zero length is caught first, which keeps
            // the division from running.
            Vec3 cross = TriangleCross(a, b, c);
            double length = Length(cross);
            Vec3 front = plane.normal * (t.normal_agree ? 1.0 : -1.0);
            if (length == 0.0 || Dot(cross * (-1.0 / length), front) < 0.99)
                Fail(Where("triangle", i) +
                     "not clockwise seen from the front its plane and normal_agree give");
            // Relative and absolute slack are added: a stored area of 1000 may be off by 1.001,
            // while one near zero may still be off by 0.001.
            if (std::fabs(0.5 * length - t.area) > 1e-3 * t.area + 1e-3)
                Fail(Where("triangle", i) + "area column is not its area");
        }
    }

    // Marks each triangle of the range with the node that holds it, so that a second claim shows
    // up here and an unclaimed triangle shows up in CheckTree. An empty range passes if its start
    // lies between 0 and the triangle count. A range that is refused marks nothing, so its
    // triangles may be reported as in no range too.
    void CheckRange(size_t node, int start, int count, const char* name, std::vector<int>& owner)
    {
        if (count < 0 || start < 0 || static_cast<size_t>(start + count) > bsp.triangles.size()) {
            Fail(Where("node", node) + name + " range outside the triangles");
            return;
        }
        for (int t = start; t < start + count; t++) {
            if (owner[t] >= 0)
                Fail(Where("triangle", t) + "in more than one range");
            owner[t] = static_cast<int>(node);
        }
    }

    // Walks the subtree of node, returning its first triangle and count;
    // checks that they form one contiguous range of num_children triangles,
    // that the node's own triangles are on its plane and that each subtree
    // lies on its side.
    void CheckSubtree(int node, std::vector<int>& visits, int* first, int* count,
                      std::vector<int>& members)
    {
        // A second visit stops here without recursing, so child links that form a loop still come
        // to an end. members stays as the caller passed it, which is empty.
        if (visits[node]++ > 0) {
            Fail(Where("node", node) + "reached twice: not a tree");
            *first = 0;
            *count = 0;
            return;
        }
        const CheckedNode& n = bsp.nodes[node];
        std::vector<int> own;
        // The ranges can be used as subscripts without a test because CheckTree has put them
        // through CheckRange and stops before this walk if anything was reported.
        for (int t = n.start_agree; t < n.start_agree + n.num_agree; t++) {
            own.push_back(t);
            if (bsp.triangles[t].plane != n.plane || bsp.triangles[t].normal_agree != 1)
                Fail(Where("triangle", t) +
                     "in an agree range but not on the node's plane facing along it");
        }
        for (int t = n.start_disagree; t < n.start_disagree + n.num_disagree; t++) {
            own.push_back(t);
            if (bsp.triangles[t].plane != n.plane || bsp.triangles[t].normal_agree != 0)
                Fail(Where("triangle", t) +
                     "in a disagree range but not on the node's plane facing against it");
        }
        // Triangles in the front and back ranges are not compared with this node's plane, but they
        // do count for its bounds, its contiguous range and num_children.
        for (int t = n.start_front; t < n.start_front + n.num_front; t++)
            own.push_back(t);
        for (int t = n.start_back; t < n.start_back + n.num_back; t++)
            own.push_back(t);
        members = own;
        for (int side = 0; side < 2; side++) {
            int child = side == 0 ? n.pos_child : n.neg_child;
            if (child < 0)
                continue;
            int f = 0, c = 0;
            std::vector<int> sub;
            CheckSubtree(child, visits, &f, &c, sub);
            // sub holds the child's whole subtree, so a triangle is tested against the planes of
            // the ancestors above its node and not just the nearest one. A node with plane -1 has
            // no sides to compare and is passed over.
            if (InRange(n.plane, bsp.planes.size()))
                for (int t : sub)
                    for (int v : bsp.triangles[t].v) {
                        double d = Dot(bsp.planes[n.plane].normal, bsp.verts[v].pos) -
                                   bsp.planes[n.plane].nDotp;
                        // Side 0 is the positive child. A corner may cross by up to tolerance,
                        // since a triangle touching the plane can lie a little over it after
                        // rounding.
                        if ((side == 0 && d < -tolerance) || (side == 1 && d > tolerance))
                            Fail(Where("triangle", t) + "on the wrong side of node " +
                                 std::to_string(node));
                    }
            members.insert(members.end(), sub.begin(), sub.end());
        }
        CheckBounds(node, members);
        // Indices in members are distinct, because no triangle is in two ranges and no node is
        // gathered twice. The span from lowest to highest therefore equals the count exactly when
        // there is no gap: 4, 5, 7 spans 4 but counts 3.
        int lo = static_cast<int>(bsp.triangles.size()), hi = -1;
        for (int t : members) {
            lo = std::min(lo, t);
            hi = std::max(hi, t);
        }
        *first = members.empty() ? 0 : lo;
        *count = static_cast<int>(members.size());
        if (!members.empty() && hi - lo + 1 != *count)
            Fail(Where("node", node) + "subtree triangles not contiguous");
        // Despite its name, num_children counts triangles, including the node's own, and not child
        // nodes.
        if (n.num_children != *count)
            Fail(Where("node", node) + "num_children is not the subtree's triangle count");
    }

    // members covers the node's whole subtree, so a parent's box and sphere must enclose the
    // triangles of its descendants as well. There is no tolerance: a corner outside by one
    // rounding step is a fault.
    void CheckBounds(int node, const std::vector<int>& members)
    {
        const CheckedNode& n = bsp.nodes[node];
        for (int t : members)
            for (int v : bsp.triangles[t].v) {
                const Vec3& p = bsp.verts[v].pos;
                double c[3] = {p.x, p.y, p.z};
                for (int k = 0; k < 3; k++)
                    if (c[k] < n.bbMin[k] || c[k] > n.bbMax[k]) {
                        Fail(Where("node", node) + "box does not enclose triangle " +
                             std::to_string(t));
                        // One axis is enough to report the box for this corner; the break leaves
                        // just the axis loop, so the sphere is still tested.
                        break;
                    }
                Vec3 centre{n.center[0], n.center[1], n.center[2]};
                if (Length(p - centre) > n.radius)
                    Fail(Where("node", node) + "sphere does not enclose triangle " +
                         std::to_string(t));
            }
    }

    // Proves first that the ranges divide the triangles among the nodes without overlap or
    // omission, then walks the tree, which relies on that.
    void CheckTree()
    {
        if (bsp.nodes.empty()) {
            Fail("no nodes");
            return;
        }
        std::vector<int> owner(bsp.triangles.size(), -1);
        for (size_t i = 0; i < bsp.nodes.size(); i++) {
            const CheckedNode& n = bsp.nodes[i];
            CheckRange(i, n.start_front, n.num_front, "front", owner);
            CheckRange(i, n.start_agree, n.num_agree, "agree", owner);
            CheckRange(i, n.start_disagree, n.num_disagree, "disagree", owner);
            CheckRange(i, n.start_back, n.num_back, "back", owner);
            if (n.solid != 0)
                Fail(Where("node", i) + "solid is not 0");
        }
        for (size_t t = 0; t < owner.size(); t++)
            if (owner[t] < 0)
                Fail(Where("triangle", t) + "in no range");
        // problems also holds what CheckTriangles found, so a badly placed triangle is enough to
        // skip the walk.
        if (!problems.empty())
            return;
        std::vector<int> visits(bsp.nodes.size(), 0);
        int first = 0, count = 0;
        std::vector<int> members;
        CheckSubtree(0, visits, &first, &count, members);
        // The walk reports nodes reached twice; this catches the opposite case, nodes that no
        // chain of child links from node 0 leads to.
        for (size_t i = 0; i < visits.size(); i++)
            if (visits[i] == 0)
                Fail(Where("node", i) + "not reached from the root");
        if (static_cast<size_t>(count) != bsp.triangles.size())
            Fail("the root's subtree does not hold every triangle");
    }
};

// A missing child adds 0, so a node without children has depth 1. Visits are not tracked, so child
// links that form a loop would recurse without end; the nodes must form a valid tree.
int DepthOf(const CheckedBsp& bsp, int node)
{
    if (node < 0)
        return 0;
    const CheckedNode& n = bsp.nodes[node];
    return 1 + std::max(DepthOf(bsp, n.pos_child), DepthOf(bsp, n.neg_child));
}

} // namespace

// Stops after CheckIndices if it found anything, because the later checks would read outside the
// arrays. A result with index faults may therefore not list the other faults.
std::vector<std::string> CheckBsp(const CheckedBsp& bsp, double tolerance)
{
    Checker checker{bsp, tolerance, {}};
    checker.CheckIndices();
    if (!checker.problems.empty())
        return checker.problems;
    checker.CheckTriangles();
    checker.CheckTree();
    return checker.problems;
}

int TreeDepth(const CheckedBsp& bsp)
{
    return bsp.nodes.empty() ? 0 : DepthOf(bsp, 0);
}
