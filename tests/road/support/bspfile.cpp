/*
 * Loads a compiled BSP level into plain vectors and then tests whether that data forms a sound
 * tree. ReadBspFile takes the header keys from the world entity first, then fills vertices,
 * planes, triangles and nodes from its tables, without judging the values. CheckBspFile works on
 * the loaded result and returns a list of problems in words, empty when every test passes. Index
 * tests come first, because the geometry and tree tests use the stored numbers as subscripts
 * without looking at them again. The tree test then walks down from node 0 and hands each
 * subtree's triangles back up, so that every ancestor can test them too.
 */
#include "bspfile.h"

#include "tablecells.h"
#include "tablelib.h"

#include <algorithm>
#include <stdexcept>

namespace {

// Indexed by BspRange, so the order must follow that enum. The words serve twice: ReadNodes builds
// column names from them, and the checker puts them in its messages.
const char* const RANGE_NAMES[RANGE_COUNT] = {"front", "agree", "disagree", "back"};

// The braces fill BspFileVertex by position: position, normal, tu, tv, texture. Cells are fetched
// by column name, so the order of the columns in the table does not matter here.
void ReadVertices(BspFile& bsp, TR_Entity* world)
{
    TableCells cells(RequireTable(world, "vertices", "the bsp entity"), "BSP vertices");
    for (int row = 0; row < cells.Rows(); row++)
        bsp.vertices.push_back({cells.Vector(row, "x", "y", "z"),
                                cells.Vector(row, "nx", "ny", "nz"), cells.Float(row, "tu"),
                                cells.Float(row, "tv"), cells.Int(row, "texture")});
}

void ReadPlanes(BspFile& bsp, TR_Entity* world)
{
    TableCells cells(RequireTable(world, "planes", "the bsp entity"), "BSP planes");
    for (int row = 0; row < cells.Rows(); row++)
        bsp.planes.push_back({cells.Vector(row, "nx", "ny", "nz"), cells.Float(row, "nDotp")});
}

// Rows are appended in table order, which must stay as it is: the nodes refer to triangles by row
// number, as runs of consecutive rows.
void ReadTriangles(BspFile& bsp, TR_Entity* world)
{
    TableCells cells(RequireTable(world, "triangles", "the bsp entity"), "BSP triangles");
    for (int row = 0; row < cells.Rows(); row++)
        bsp.triangles.push_back({{cells.Int(row, "v1"), cells.Int(row, "v2"), cells.Int(row, "v3")},
                                 cells.Int(row, "plane"),
                                 cells.Int(row, "texture"),
                                 cells.Int(row, "normal_agree"),
                                 cells.Int(row, "entity_index"),
                                 cells.Float(row, "area")});
}

void ReadNodes(BspFile& bsp, TR_Entity* world)
{
    TableCells cells(RequireTable(world, "BspNodes", "the bsp entity"), "BSP nodes");
    for (int row = 0; row < cells.Rows(); row++) {
        BspFileNode node{};
        node.pos_child = cells.Int(row, "pos_child");
        node.neg_child = cells.Int(row, "neg_child");
        node.plane = cells.Int(row, "plane");
        node.solid = cells.Int(row, "solid");
        node.bbMin = cells.Vector(row, "bb_min_x", "bb_min_y", "bb_min_z");
        node.bbMax = cells.Vector(row, "bb_max_x", "bb_max_y", "bb_max_z");
        node.bsCenter = cells.Vector(row, "bs_center_x", "bs_center_y", "bs_center_z");
        node.bsRadius = cells.Float(row, "bs_radius");
        for (int r = 0; r < RANGE_COUNT; r++) {
            // Each range is a first triangle and a count, in a pair of columns such as
            // "start_front" and "num_front". The joined string is a temporary that lives until the
            // end of the statement, long enough for the call that takes its c_str().
            node.start[r] = cells.Int(row, ("start_" + std::string(RANGE_NAMES[r])).c_str());
            node.num[r] = cells.Int(row, ("num_" + std::string(RANGE_NAMES[r])).c_str());
        }
        node.num_children = cells.Int(row, "num_children");
        bsp.nodes.push_back(node);
    }
}

} // namespace

BspFile ReadBspFile(const std::string& path)
{
    BspFile bsp;
    // Entities other than the world arrive in the callback. A polyentity without an index is
    // recorded as -1, while an index that is not a number makes std::stoi throw.
    TR_Entity* world =
        SplitEntities(LoadTableFile(path), "bsp", [&](TR_Entity* e, const std::string& classname) {
            if (classname == "polyentity")
                bsp.polyEntityIndices.push_back(std::stoi(KeyValue(e, "polyentityindex", "-1")));
            else
                bsp.otherClasses.push_back(classname);
        });
    bsp.version = KeyValue(world, "version");
    // When the key is absent the count is 0, and CheckIndices then accepts no entity_index but -1.
    bsp.numPolyEntities = std::stoi(KeyValue(world, "NumPolyEntities", "0"));
    // Only the number of textures is kept; it is the bound for the texture indices of vertices and
    // triangles.
    bsp.textures =
        TableCells(RequireTable(world, "textures", "the bsp entity"), "BSP textures").Rows();
    ReadVertices(bsp, world);
    ReadPlanes(bsp, world);
    ReadTriangles(bsp, world);
    ReadNodes(bsp, world);
    return bsp;
}

namespace {

// The sign is tested before the cast, so a negative index never reaches the unsigned comparison.
// With a count of 0 no index passes.
bool InRange(int index, size_t count)
{
    return index >= 0 && static_cast<size_t>(index) < count;
}

// Collects faults instead of stopping at the first one. It keeps a reference to the level, which
// must outlive the checker.
class BspChecker {
public:
    BspChecker(const BspFile& bsp, double tolerance) : bsp_(bsp), tol_(tolerance) {}

    // Any fault found up to the early return ends the run, even a wrong version or a normal of the
    // wrong length, so a short list does not mean that the geometry and the tree were tested.
    std::vector<std::string> Run()
    {
        if (bsp_.version != "3")
            Fault("version is \"" + bsp_.version + "\", not \"3\"");
        CheckIndices();
        if (!problems_.empty())
            return problems_; // the tree walk below relies on the indices
        CheckTriangleGeometry();
        CheckTree();
        return problems_;
    }

private:
    void Fault(const std::string& text) { problems_.push_back(text); }

    V3 Corner(const BspFileTriangle& t, int k) const { return bsp_.vertices[t.corner[k]].position; }
    // Signed distance of p from the plane, positive on the side the normal points to. With normal
    // (0, 0, 1) and dist 64, a point at z 110 gives 46. It is a true distance only for unit
    // normals, which CheckIndices tests beforehand.
    double PlaneSide(int plane, V3 p) const
    {
        return Dot(bsp_.planes[plane].normal, p) - bsp_.planes[plane].dist;
    }

    void CheckIndices()
    {
        for (size_t i = 0; i < bsp_.vertices.size(); i++) {
            const BspFileVertex& v = bsp_.vertices[i];
            if (!InRange(v.texture, bsp_.textures))
                Fault("vertex " + std::to_string(i) + ": texture " + std::to_string(v.texture) +
                      " out of range");
            if (std::fabs(Length(v.normal) - 1) > 0.01)
                Fault("vertex " + std::to_string(i) + ": normal is not of unit length");
        }
        for (size_t i = 0; i < bsp_.planes.size(); i++)
            if (std::fabs(Length(bsp_.planes[i].normal) - 1) > 0.001)
                Fault("plane " + std::to_string(i) + ": normal is not of unit length");
        for (size_t i = 0; i < bsp_.triangles.size(); i++) {
            const BspFileTriangle& t = bsp_.triangles[i];
            std::string name = "triangle " + std::to_string(i);
            for (int k = 0; k < 3; k++)
                if (!InRange(t.corner[k], bsp_.vertices.size()))
                    Fault(name + ": corner " + std::to_string(t.corner[k]) + " out of range");
            if (!InRange(t.plane, bsp_.planes.size()))
                Fault(name + ": plane " + std::to_string(t.plane) + " out of range");
            if (!InRange(t.texture, bsp_.textures))
                Fault(name + ": texture " + std::to_string(t.texture) + " out of range");
            if (t.normal_agree != 0 && t.normal_agree != 1)
                Fault(name + ": normal_agree is " + std::to_string(t.normal_agree));
            // -1 is allowed besides the indices 0 to numPolyEntities - 1.
            if (t.entity_index < -1 || t.entity_index >= bsp_.numPolyEntities)
                Fault(name + ": entity_index " + std::to_string(t.entity_index) + " out of range");
        }
        for (size_t i = 0; i < bsp_.nodes.size(); i++) {
            const BspFileNode& n = bsp_.nodes[i];
            std::string name = "node " + std::to_string(i);
            if (!InRange(n.plane, bsp_.planes.size()))
                Fault(name + ": plane " + std::to_string(n.plane) + " out of range");
            for (int child : {n.pos_child, n.neg_child})
                if (child != -1 && !InRange(child, bsp_.nodes.size()))
                    Fault(name + ": child " + std::to_string(child) + " out of range");
            // The sum is made in size_t so that two large ints cannot overflow. With 10 triangles,
            // start 8 and num 3 fails (11 > 10), while an empty range with start 10 passes.
            for (int r = 0; r < RANGE_COUNT; r++)
                if (n.start[r] < 0 || n.num[r] < 0 ||
                    static_cast<size_t>(n.start[r]) + n.num[r] > bsp_.triangles.size())
                    Fault(name + ": " + RANGE_NAMES[r] + " range runs outside the triangles");
            if (n.solid != 0)
                Fault(name + ": solid is " + std::to_string(n.solid));
        }
        if (bsp_.nodes.empty() && !bsp_.triangles.empty())
            Fault("triangles but no nodes");
    }

    // Corners on their plane, the area as written, and the light compiler's
    // winding: clockwise seen from the side the triangle faces.
    void CheckTriangleGeometry()
    {
        for (size_t i = 0; i < bsp_.triangles.size(); i++) {
            const BspFileTriangle& t = bsp_.triangles[i];
            std::string name = "triangle " + std::to_string(i);
            V3 a = Corner(t, 0), b = Corner(t, 1), c = Corner(t, 2);
            for (int k = 0; k < 3; k++)
                if (std::fabs(PlaneSide(t.plane, Corner(t, k))) > tol_)
                    Fault(name + ": corner " + std::to_string(k) + " lies off its plane");
            V3 cross = Cross(b - a, c - a);
            double area = Length(cross) / 2;
            double longest = std::max({Length(b - a), Length(c - b), Length(a - c)});
            // The allowance grows with the longest edge, because shifting a corner slightly
            // changes the area in proportion to the opposite edge. At tolerance 0.02, half of a
            // 128 x 128 square (area 8192, longest edge about 181) may be off by about 0.82 + 3.62
            // = 4.44.
            if (std::fabs(area - t.area) > 1e-4 * area + tol_ * longest)
                Fault(name + ": area " + std::to_string(t.area) + ", its corners make " +
                      std::to_string(area));
            V3 facing = bsp_.planes[t.plane].normal * (t.normal_agree ? 1.0 : -1.0);
            // Slivers are exempt, since rounding of their corners can flip the cross product.
            // Clockwise corners give a cross product against the facing: (0,0,0), (0,2,0), (2,0,0)
            // seen from +z make (0,0,-4), whose dot product with (0,0,1) is -4, so they pass.
            if (area > tol_ * longest && Dot(cross, facing) >= 0)
                Fault(name + ": corners run counter-clockwise seen from its front");
        }
    }

    void CheckTree()
    {
        // Both counters are sized here, before Subtree indexes visits_. An empty level skips the
        // walk and yields no faults.
        visits_.assign(bsp_.nodes.size(), 0);
        uses_.assign(bsp_.triangles.size(), 0);
        if (!bsp_.nodes.empty())
            Subtree(0);
        for (size_t i = 0; i < visits_.size(); i++)
            if (visits_[i] == 0)
                Fault("node " + std::to_string(i) + " is not in the tree");
        // Every range of every node counts, reached or not.
        for (const BspFileNode& n : bsp_.nodes)
            for (int r = 0; r < RANGE_COUNT; r++)
                for (int t = n.start[r]; t < n.start[r] + n.num[r]; t++)
                    uses_[t]++;
        for (size_t i = 0; i < uses_.size(); i++)
            if (uses_[i] != 1)
                Fault("triangle " + std::to_string(i) + " is in " + std::to_string(uses_[i]) +
                      " ranges");
    }

    // Checks node `index` and its subtree; returns the subtree's triangles.
    std::vector<int> Subtree(int index)
    {
        std::string name = "node " + std::to_string(index);
        // This guard also ends the recursion when child links form a loop. If node 2 names node 0
        // as a child, the second visit to node 0 reports a fault and returns an empty list.
        if (visits_[index]++ > 0) {
            Fault(name + " is reached twice");
            return {};
        }
        const BspFileNode& node = bsp_.nodes[index];
        std::vector<int> triangles;
        for (int r = 0; r < RANGE_COUNT; r++)
            for (int t = node.start[r]; t < node.start[r] + node.num[r]; t++) {
                CheckRangeMember(node, static_cast<BspRange>(r), t, name);
                triangles.push_back(t);
            }
        for (int child : {node.pos_child, node.neg_child}) {
            if (child < 0)
                continue;
            // The positive child must lie in front of this node's plane and the negative child
            // behind it. As each call returns its whole subtree, a triangle three levels down is
            // tested against the planes of all three nodes above it.
            double sign = child == node.pos_child ? 1.0 : -1.0;
            std::vector<int> below = Subtree(child);
            for (int t : below)
                if (!OnSide(node.plane, t, sign))
                    Fault("triangle " + std::to_string(t) + " of node " + std::to_string(child) +
                          " crosses the plane of its ancestor " + name);
            triangles.insert(triangles.end(), below.begin(), below.end());
        }
        // num_children counts triangles, not nodes, and includes the node's own. A node with 2
        // triangles in its ranges and children returning 3 and 4 must say 9.
        if (node.num_children != static_cast<int>(triangles.size()))
            Fault(name + ": num_children " + std::to_string(node.num_children) +
                  ", its subtree holds " + std::to_string(triangles.size()));
        CheckBounds(node, triangles, name);
        return triangles;
    }

    // The sign is 1 for the front and -1 for the back. Corners within the tolerance of the plane
    // count for both sides, so a triangle that only touches the plane is not reported as crossing
    // it.
    bool OnSide(int plane, int triangle, double sign) const
    {
        for (int k = 0; k < 3; k++)
            if (sign * PlaneSide(plane, Corner(bsp_.triangles[triangle], k)) < -tol_)
                return false;
        return true;
    }

    // The agree and disagree ranges are compared by plane index, not by geometry: a triangle that
    // names another plane is a fault even if the two planes coincide. Front and back members need
    // only lie on their side.
    void CheckRangeMember(const BspFileNode& node, BspRange range, int t, const std::string& name)
    {
        const BspFileTriangle& tri = bsp_.triangles[t];
        std::string what =
            "triangle " + std::to_string(t) + " in the " + RANGE_NAMES[range] + " range of " + name;
        if (range == RANGE_AGREE || range == RANGE_DISAGREE) {
            if (tri.plane != node.plane)
                Fault(what + " is not on the node's plane");
            if (tri.normal_agree != (range == RANGE_AGREE ? 1 : 0))
                Fault(what + " has normal_agree " + std::to_string(tri.normal_agree));
        } else if (!OnSide(node.plane, t, range == RANGE_FRONT ? 1.0 : -1.0)) {
            Fault(what + " is on the wrong side of the plane");
        }
    }

    // Testing corners is enough, because a box and a sphere are convex and so hold the whole
    // triangle once they hold its corners. Bounds that are too large are not reported, and one
    // triangle can be listed once for each corner left out.
    void CheckBounds(const BspFileNode& node, const std::vector<int>& triangles,
                     const std::string& name)
    {
        for (int t : triangles)
            for (int k = 0; k < 3; k++) {
                V3 p = Corner(bsp_.triangles[t], k);
                bool inBox = p.x >= node.bbMin.x - tol_ && p.y >= node.bbMin.y - tol_ &&
                             p.z >= node.bbMin.z - tol_ && p.x <= node.bbMax.x + tol_ &&
                             p.y <= node.bbMax.y + tol_ && p.z <= node.bbMax.z + tol_;
                if (!inBox)
                    Fault(name + ": bounding box leaves out triangle " + std::to_string(t));
                if (Length(p - node.bsCenter) > node.bsRadius + tol_)
                    Fault(name + ": bounding sphere leaves out triangle " + std::to_string(t));
            }
    }

    const BspFile& bsp_;
    double tol_;
    std::vector<std::string> problems_;
    // Times each node was reached by the walk, and number of node ranges that hold each triangle.
    // In a sound tree every entry of both is 1.
    std::vector<int> visits_, uses_;
};

} // namespace

std::vector<std::string> CheckBspFile(const BspFile& bsp, double tolerance)
{
    return BspChecker(bsp, tolerance).Run();
}
