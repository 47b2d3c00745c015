/*
 * Writes the visible scene as nested brace records in a text file. DoExport runs ExportSceneText,
 * which opens the file and starts ExportSceneNode at the root; that function recurses through the
 * children, writing each node's keys and then its mesh or light. One SceneTextContext carries the
 * stream, the scene time and the running face count through all of it. The depth d sets the
 * indentation, and each function that opens a record also closes it, except when a cancel unwinds
 * the recursion.
 */
#include "brv.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <initializer_list>

#include "collect.h"
#include "host/hostsystem.h"
#include "messages.h"
#include "rawtex.h"
#include "resources.h"

namespace {

const char* const BRV_PROGRESS_TITLE = "Exporting BRV file";
// Faces visited per percent of progress.
constexpr int FACES_PER_PERCENT = 50;
constexpr int MAX_PERCENT = 100;
// Normals shorter than this after transformation are unusable.
constexpr float MIN_NORMAL_LENGTH = 0.001f;
// At most this many of a vertex's smoothing-group normals are looked at.
constexpr int MAX_CORNER_NORMALS = 3;
constexpr int DIFFUSE_MAP = 1;
// The host's corner order is reversed in the file: corners 1, 0, 2.
const int CORNER_ORDER[3] = {1, 0, 2};

// Puts spaces between the values but none before or after, so a caller that joins two groups
// writes the space itself.
void WriteValues(std::ostream& out, std::initializer_list<float> values)
{
    const char* separator = "";
    for (float value : values) {
        out << separator << value;
        separator = " ";
    }
}

// Transforms face and vertex normals to world space: the inverse transpose
// of the object transform, without translation.
Matrix3 NormalMatrix(const Matrix3& objTM)
{
    // The columns of the inverse become the rows of the result, which transposes it. With a scale
    // of 2 along x, the normal (1,1,0) becomes (0.5,1,0) and stays perpendicular to the edge
    // (1,-1,0), now (2,-1,0). Lengths change, so callers normalize.
    Matrix3 inverse = Inverse(objTM);
    Matrix3 normal;
    for (int i = 0; i < 3; ++i) {
        Point4 column = inverse.GetColumn(i);
        normal.SetRow(i, Point3(column.x, column.y, column.z));
    }
    normal.NoTrans();
    return normal;
}

// Looks for the vertex normal that belongs to the face's smoothing group. The face normal is
// returned when the vertex has at most one normal, when none of those looked at matches, or when
// the match is too short to normalize. faceNormal must already be a world-space unit vector, as it
// is returned unchanged.
Point3 CornerNormal(const Mesh& mesh, int face, int corner, const Matrix3& normalTM,
                    const Point3& faceNormal)
{
    const VertexNormals& rv = mesh.getVertexNormals(static_cast<int>(mesh.faces[face].v[corner]));
    if (rv.NormalCount() <= 1)
        return faceNormal;
    int looked = std::min(rv.NormalCount(), MAX_CORNER_NORMALS);
    for (int i = 0; i < looked; ++i) {
        // The group values must be equal, not just share a bit: a face with 3 does not match a
        // normal with 1.
        if (rv.normals[i].getSmoothingGroup() != mesh.faces[face].smoothingGroup)
            continue;
        Point3 n = VectorTransform(normalTM, rv.normals[i].getNormal());
        float length = n.Length();
        return length > MIN_NORMAL_LENGTH ? n / length : faceNormal;
    }
    return faceNormal;
}

bool IsBitmapTexClass(const Class_ID& id)
{
    return id == Class_ID(BITMAP_TEX_CLASS, 0);
}

// The bitmap texture a material's texture record comes from: a standard
// material's diffuse map, or the material itself when a bitmap texture
// stands in its slot; null for any other material.
BitmapTex* MaterialBitmap(Mtl* material, StdMat* standard)
{
    if (standard) {
        Texmap* tex = standard->GetSubTexmap(DIFFUSE_MAP);
        return tex && IsBitmapTexClass(tex->ClassID()) ? static_cast<BitmapTex*>(tex) : nullptr;
    }
    // Material and texture map are separate branches of the host's classes,
    // so the object is asked whether it is a bitmap texture as well.
    if (material && IsBitmapTexClass(material->ClassID()))
        return dynamic_cast<BitmapTex*>(material);
    return nullptr;
}

void WriteSubMaterial(Mtl* material, bool multiForm, int d, SceneTextContext& ctx)
{
    std::ostream& out = ctx.out;
    out << Indent(d + 3) << "{submat\n";
    Color ambient;
    BOOL twoSided = FALSE;
    float opacity = 1.0f;
    StdMat* standard = nullptr;
    // An empty slot of a multi/sub-object material keeps the defaults.
    if (material) {
        ambient = material->GetAmbient(0, FALSE);
        if (material->ClassID() == Class_ID(STANDARD_MTL_CLASS, 0)) {
            standard = static_cast<StdMat*>(material);
            opacity = standard->GetOpacity(ctx.time);
            twoSided = standard->GetTwoSided();
        }
    }
    // The multi form differs only in a second space after minfo.
    out << Indent(d + 4) << (multiForm ? "{minfo  " : "{minfo ") << twoSided << ' ';
    WriteValues(out, {opacity, ambient.r, ambient.g, ambient.b});
    out << "}\n";
    BitmapTex* bitmap = MaterialBitmap(material, standard);
    std::string rawPath;
    // The tex record appears only when there is a bitmap texture and ConvertTexture succeeds,
    // since the path comes from that call.
    if (bitmap && ConvertTexture(bitmap, rawPath))
        out << Indent(d + 4) << "{tex \"" << rawPath << "\"}\n";
    out << Indent(d + 3) << "}\n";
}

// The materials block; the number the faces' material numbers are taken
// modulo (0: every face gets 0).
int WriteMaterials(Mtl* mtl, int d, SceneTextContext& ctx)
{
    ctx.out << Indent(d + 2) << "{mtls\n";
    int subCount = 1;
    if (mtl->ClassID() == Class_ID(MULTI_SUB_MTL_CLASS, 0)) {
        subCount = mtl->NumSubMtls();
        // Empty slots are written too, so that a record's position in the block stays equal to its
        // material number.
        for (int k = 0; k < subCount; ++k)
            WriteSubMaterial(mtl->GetSubMtl(k), true, d, ctx);
    } else {
        WriteSubMaterial(mtl, false, d, ctx);
    }
    ctx.out << Indent(d + 2) << "}\n";
    return subCount;
}

void WriteCorner(const Mesh& mesh, int face, int corner, const Matrix3& objTM,
                 const Matrix3& normalTM, const Point3& faceNormal, int d, std::ostream& out)
{
    Point3 p = mesh.verts[mesh.faces[face].v[corner]] * objTM;
    // A mesh without texture faces gets a default point, which keeps the record at nine numbers.
    Point3 uvw = mesh.hasTextureFaces() ? mesh.tVerts[mesh.tvFace[face].t[corner]] : Point3();
    Point3 n = CornerNormal(mesh, face, corner, normalTM, faceNormal);
    out << Indent(d + 3) << "{v ";
    WriteValues(out, {p.x, p.y, p.z, uvw.x, uvw.y, uvw.z, n.x, n.y, n.z});
    out << "}\n";
}

void WriteMesh(INode* node, Mesh& mesh, int d, SceneTextContext& ctx)
{
    std::ostream& out = ctx.out;
    out << Indent(d + 1) << "{mesh\n";
    Matrix3 objTM = node->GetObjectTM(ctx.time);
    Matrix3 normalTM = NormalMatrix(objTM);
    // Must run before the face loop, because CornerNormal reads the vertex normals.
    mesh.buildRenderNormals();
    Mtl* mtl = node->GetMtl();
    int subCount = mtl ? WriteMaterials(mtl, d, ctx) : 0;
    for (int f = 0; f < mesh.numFaces; ++f) {
        // Counted before the length test, so skipped faces also move the progress on.
        ++ctx.faceCount;
        Point3 fn = VectorTransform(normalTM, mesh.getFaceNormal(f));
        float length = fn.Length();
        // A face with no usable normal is dropped before its record is opened, which also avoids
        // dividing by a length near zero.
        if (length <= MIN_NORMAL_LENGTH)
            continue;
        fn = fn / length;
        out << Indent(d + 2) << "{tri\n";
        out << Indent(d + 3) << "{tinfo ";
        WriteValues(out, {fn.x, fn.y, fn.z});
        // Material number 7 with 3 submaterials gives 1. A count of 0 must not reach the modulo.
        int m = subCount > 0 ? mesh.getFaceMtlIndex(f) % subCount : 0;
        out << ' ' << m << ' ' << mesh.faces[f].smoothingGroup << "}\n";
        for (int corner : CORNER_ORDER)
            WriteCorner(mesh, f, corner, objTM, normalTM, fn, d, out);
        out << Indent(d + 2) << "}\n";
    }
    out << Indent(d + 1) << "}\n";
}

// Each kind extends the line of the one before: an omni light has 9 numbers, a spot adds
// direction, hotspot and falloff for 14, and a rectangular spot adds its x axis and aspect for 18.
// Other lights write nothing.
void WriteLight(INode* node, LightObject* light, int d, SceneTextContext& ctx)
{
    Class_ID id = light->ClassID();
    bool omni = id == Class_ID(OMNI_LIGHT_CLASS, 0);
    bool spot = id == Class_ID(FREE_SPOT_CLASS, 0) || id == Class_ID(TARGET_SPOT_CLASS, 0);
    Matrix3 nodeTM = node->GetNodeTM(ctx.time);
    Interval valid;
    LightState state;
    light->EvalLightState(ctx.time, valid, &state);
    if (!omni && !spot)
        return;
    // The spot test guards the cast to GenLight here and in the rect branch below.
    bool rect = spot && static_cast<GenLight*>(light)->GetSpotShape() == SPOT_SHAPE_RECT;
    std::ostream& out = ctx.out;
    Point3 position = nodeTM.GetTrans();
    out << Indent(d + 1) << "{light " << (omni ? "omni " : (rect ? "rect " : "spot "));
    WriteValues(out, {state.intensity, state.attenStart, state.attenEnd, position.x, position.y,
                      position.z, state.color.r, state.color.g, state.color.b});
    if (spot) {
        // The light points along its local negative z axis. The vector is not normalized, so any
        // scale in the node's transform shows in it.
        Point3 direction = VectorTransform(nodeTM, Point3(0, 0, -1));
        out << ' ';
        WriteValues(out, {direction.x, direction.y, direction.z, state.hotspot, state.falloff});
    }
    if (rect) {
        Point3 xAxis = VectorTransform(nodeTM, Point3(1, 0, 0));
        Interval aspectValid;
        out << ' ';
        WriteValues(out, {xAxis.x, xAxis.y, xAxis.z,
                          static_cast<GenLight*>(light)->GetAspect(0, aspectValid)});
    }
    out << "}\n";
}

void WriteKeys(INode* node, int d, std::ostream& out)
{
    CStr text;
    node->GetUserPropBuffer(text);
    out << Indent(d + 1) << "{keys\n";
    out << Indent(d + 2) << "{name \"" << node->GetName() << "\"}\n";
    WriteIndentedText(out, d + 2, text);
    out << Indent(d + 1) << "}\n";
}

// The node's own records: keys, then its mesh or its light.
void WriteNodeRecords(INode* node, int d, SceneTextContext& ctx)
{
    Object* object = node->EvalWorldState(ctx.time, TRUE).obj;
    WriteKeys(node, d, ctx.out);
    if (!object)
        return;
    if (object->CanConvertToType(triObjectClassID)) {
        TriObject* tri = ConvertToTriObject(object, ctx.time);
        if (tri && tri->mesh.numFaces > 0)
            WriteMesh(node, tri->mesh, d, ctx);
        // Comes after WriteMesh, which still uses the mesh inside tri, and runs even when there
        // were no faces to write.
        ReleaseTriObject(tri, object);
    } else if (object->SuperClassID() == LIGHT_SUPER_CLASS) {
        WriteLight(node, static_cast<LightObject*>(object), d, ctx);
    }
}

int ExportSceneText(const char* name, Interface* ip)
{
    std::ofstream out(name);
    if (!out) {
        ShowResourceMessage(IDS_CANT_CREATE, IDS_MESSAGE_TITLE, MB_OK);
        return EXPORT_FAILED;
    }
    SceneTextContext context{out, ip, ip->GetTime()};
    INode* root = ip->GetRootNode();
    int result = ExportSceneNode(root, root, 0, context) ? EXPORT_DONE : EXPORT_CANCELLED;
    // Buffered text may reach the disk only on closing, so the failure test has to follow the
    // close. A write error overrides the result of the walk, even a cancelled one.
    out.close();
    if (out.fail()) {
        ShowResourceMessage(IDS_WRITE_ERROR, IDS_MESSAGE_TITLE, MB_OK);
        remove(name);
        return EXPORT_FAILED;
    }
    return result;
}

} // namespace

const char* SceneTextExporter::Ext(int n)
{
    return n == 0 ? "BRV" : "";
}

const char* SceneTextExporter::LongDesc()
{
    return "Tarnel BRV Data File";
}

const char* SceneTextExporter::ShortDesc()
{
    return "Borvane";
}

int SceneTextExporter::DoExport(const char* name, ExpInterface*, Interface* ip)
{
    return RunExport(ip, BRV_PROGRESS_TITLE, [&] { return ExportSceneText(name, ip); });
}

// Returns 0 once the export is cancelled, and each caller then returns at once without closing its
// record. A hidden node counts as success but takes its whole subtree with it, visible children
// included.
int ExportSceneNode(INode* node, INode*, int d, SceneTextContext& ctx)
{
    if (node->IsHidden())
        return 1;
    int children = node->NumberOfChildren();
    bool root = node->IsRootNode();
    ctx.out << (root ? "{brvn 1" : Indent(d) + "{child") << '\n';
    if (!root)
        WriteNodeRecords(node, d, ctx);
    for (int i = 0; i < children; ++i)
        if (!ExportSceneNode(node->GetChildNode(i), node, d + 1, ctx))
            return 0;
    ctx.out << Indent(d) << "}\n";
    // Progress is reported once per visible node, after its children. 1230 faces give 24 percent,
    // and from 5000 faces on it stays at 100.
    return CheckCancel(ctx.ip, std::min(ctx.faceCount / FACES_PER_PERCENT, MAX_PERCENT));
}

std::string Indent(int n)
{
    return std::string(static_cast<size_t>(std::max(n, 0)), ' ');
}

// Replaces the leading spaces of each line with n spaces: with n = 2, "   a=1\nb=2" becomes two
// lines, each indented by 2. A last line without a line break gets one, and text that ends in a
// line break adds no extra line. Only spaces are stripped, not tabs.
void WriteIndentedText(std::ostream& out, int n, const char* text)
{
    const char* p = text;
    for (;;) {
        while (*p == ' ')
            ++p;
        if (!*p)
            return;
        const char* end = p;
        while (*end && *end != '\n')
            ++end;
        out << Indent(n);
        out.write(p, end - p);
        out << '\n';
        p = *end ? end + 1 : end;
    }
}
