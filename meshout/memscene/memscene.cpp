/*
 * Builds and serves a scene held in memory. The builders create objects, nodes, materials and
 * maps, hand ownership to the scene's stores through Keep and return plain pointers for the caller
 * to fill in. A reader then walks the nodes with EnumTree, asks each for its state at a time and
 * may convert the object to a triangle mesh. Evaluation moves the one shared mesh in place, so
 * evaluate a node for a time before reading, converting or measuring its mesh at that time.
 */
#include "memscene.h"

#include <algorithm>

namespace {

// A triangle object made by a conversion; it tells the scene when it is
// released, so tests can see that every conversion was given back.
class MemTriCopy : public TriObject {
public:
    // Takes the mesh as it stands, so the copy shows the frame last evaluated. The scene pointer
    // is used again on release, so the scene must outlive the copy.
    MemTriCopy(MemScene* scene, const Mesh& source) : scene_(scene)
    {
        mesh = source;
        scene_->CopyMade();
    }
    Class_ID ClassID() override { return triObjectClassID; }
    SClass_ID SuperClassID() override { return GEOMETRY_SUPER_CLASS; }
    int CanConvertToType(Class_ID type) override { return type == triObjectClassID; }
    Object* ConvertToType(TimeValue, Class_ID type) override
    {
        return type == triObjectClassID ? this : nullptr;
    }
    void DeleteThis() override
    {
        // Counted before the delete, because scene_ is a member and is gone afterwards.
        scene_->CopyReleased();
        delete this;
    }
    void GetWorldBoundBox(TimeValue t, INode* node, Viewport*, Box3& box) override
    {
        Matrix3 tm = node->GetObjectTM(t);
        box = mesh.getBoundingBox(&tm);
    }

private:
    MemScene* scene_;
};

// World box centred on the node's pivot. It uses only the translation, so rotation, scale and the
// object offset have no effect: a pivot at (5, 0, 0) with half size 1 gives (4, -1, -1) to (6, 1,
// 1).
void IconBox(TimeValue t, INode* node, float halfSize, Box3& box)
{
    Point3 pivot = node->GetNodeTM(t).GetTrans();
    Point3 half(halfSize, halfSize, halfSize);
    box = Box3(pivot - half, pivot + half);
}

// Depth-first walk that reports a child before its descendants and never reports the starting
// node. An abort unwinds through every level of the recursion; TREE_IGNORECHILDREN skips one
// subtree and goes on with the next sibling.
int EnumChildren(INode* node, ITreeEnumProc* proc)
{
    for (int i = 0; i < node->NumberOfChildren(); ++i) {
        INode* child = node->GetChildNode(i);
        int code = proc->callback(child);
        if (code == TREE_ABORT)
            return TREE_ABORT;
        if (code != TREE_IGNORECHILDREN && EnumChildren(child, proc) == TREE_ABORT)
            return TREE_ABORT;
    }
    return TREE_CONTINUE;
}

// Corners of a box side, counter-clockwise seen from outside, as vertex
// numbers of BoxMesh (bit 0: x high, bit 1: y high, bit 2: z high).
const int BOX_SIDES[6][4] = {
    {0, 2, 3, 1}, // bottom (z low)
    {4, 5, 7, 6}, // top (z high)
    {0, 1, 5, 4}, // front (y low)
    {1, 3, 7, 5}, // right (x high)
    {3, 2, 6, 7}, // back (y high)
    {2, 0, 4, 6}, // left (x low)
};

} // namespace

MemMeshObject::MemMeshObject(MemScene* scene, const Mesh& source, MeshConversion conversion)
    : scene_(scene), conversion_(conversion)
{
    mesh = source;
}

// Frames may be set in any order from 0 up. Setting frame 2 first also creates frames 0 and 1,
// filled with the vertices the mesh holds at that moment. The faces are not touched, so positions
// must cover every vertex number they use.
void MemMeshObject::SetFrameVertices(int frame, const std::vector<Point3>& positions)
{
    if (static_cast<int>(frames_.size()) <= frame)
        frames_.resize(frame + 1, mesh.verts);
    frames_[frame] = positions;
}

void MemMeshObject::Evaluate(TimeValue t)
{
    if (frames_.empty())
        return;
    // Integer division, so there is no blending between frames: with 3 frames, a time halfway
    // between frames 2 and 3 gives 2, and frame 7 is clamped to 2. Negative times give frame 0.
    int frame = std::clamp(t / TICKS_PER_FRAME, 0, static_cast<int>(frames_.size()) - 1);
    mesh.verts = frames_[frame];
    // The count is stored apart from the vector and has to follow its new size.
    mesh.numVerts = static_cast<int>(mesh.verts.size());
}

// Only a mesh that converts to itself shows the triangle class; the other two look like a
// primitive, so a reader has to go through ConvertToType.
Class_ID MemMeshObject::ClassID()
{
    return conversion_ == MeshConversion::Itself ? triObjectClassID : Class_ID(PRIMITIVE_CLASS, 0);
}

Object* MemMeshObject::ConvertToType(TimeValue, Class_ID type)
{
    if (type != triObjectClassID)
        return nullptr;
    switch (conversion_) {
    case MeshConversion::Itself: return this;
    // The copy is in none of the scene's stores, so its DeleteThis is what frees it. Itself
    // returns the scene's own object, whose DeleteThis does nothing.
    case MeshConversion::Copy: return new MemTriCopy(scene_, mesh);
    case MeshConversion::Fails: return nullptr;
    }
    return nullptr;
}

void MemMeshObject::GetWorldBoundBox(TimeValue t, INode* node, Viewport*, Box3& box)
{
    // Here t selects the node's transform only; the vertices stay at the frame last evaluated.
    Matrix3 tm = node->GetObjectTM(t);
    box = mesh.getBoundingBox(&tm);
}

void MemPlacedObject::GetWorldBoundBox(TimeValue t, INode* node, Viewport*, Box3& box)
{
    IconBox(t, node, iconHalfSize, box);
}

void MemLight::GetWorldBoundBox(TimeValue t, INode* node, Viewport*, Box3& box)
{
    IconBox(t, node, iconHalfSize, box);
}

int MemLight::EvalLightState(TimeValue t, Interval& valid, LightState* out)
{
    *out = state;
    // Valid for this instant only, so a caller that honours the interval asks again for each time.
    valid = Interval(t, t);
    return 0;
}

Texmap* MemStdMat::GetSubTexmap(int i)
{
    constexpr int DIFFUSE_MAP = 1;
    return i == DIFFUSE_MAP ? diffuseMap : nullptr;
}

MemNode::MemNode(const char* name, Object* object, bool isRoot)
    : name_(name), object_(object), isRoot_(isRoot)
{}

// Once frameTMs has an entry, nodeTM is ignored. The matrix is returned as stored, without
// applying the parent's.
Matrix3 MemNode::GetNodeTM(TimeValue t)
{
    if (frameTMs.empty())
        return nodeTM;
    int frame = std::clamp(t / TICKS_PER_FRAME, 0, static_cast<int>(frameTMs.size()) - 1);
    return frameTMs[frame];
}

ObjectState MemNode::EvalWorldState(TimeValue t, BOOL)
{
    // Must run before the object is handed out. States obtained earlier point to the same object
    // and see the moved vertices too.
    if (animatedMesh)
        animatedMesh->Evaluate(t);
    ObjectState state;
    state.obj = object_;
    return state;
}

BOOL MemNode::GetUserPropString(const char* key, CStr& value)
{
    std::string found;
    if (!FindUserProperty(userText, key, &found))
        return FALSE;
    value = CStr(found);
    return TRUE;
}

BOOL MemNode::UserPropExists(const char* key)
{
    return FindUserProperty(userText, key, nullptr);
}

Mesh BoxMesh(const Point3& lo, const Point3& hi, bool textured)
{
    Mesh mesh;
    mesh.resizeVerts(8);
    for (int v = 0; v < 8; ++v)
        mesh.verts[v] = Point3(v & 1 ? hi.x : lo.x, v & 2 ? hi.y : lo.y, v & 4 ? hi.z : lo.z);
    mesh.resizeFaces(12);
    if (textured) {
        mesh.resizeTVerts(24);
        mesh.setTextureFaces(true);
    }
    // Texture corners of a side, in the order of its vertex loop.
    const Point3 corner_uv[4] = {
        Point3(0, 0, 0), Point3(1, 0, 0), Point3(1, 1, 0), Point3(0, 1, 0)};
    for (int side = 0; side < 6; ++side) {
        const int* q = BOX_SIDES[side];
        // Both triangles share the diagonal from corner 0 to corner 2 and keep the winding: the
        // top side 4, 5, 7, 6 becomes 4, 5, 7 and 4, 7, 6.
        const int tri_corners[2][3] = {{0, 1, 2}, {0, 2, 3}};
        for (int half = 0; half < 2; ++half) {
            Face& face = mesh.faces[side * 2 + half];
            for (int k = 0; k < 3; ++k)
                face.v[k] = static_cast<DWORD>(q[tri_corners[half][k]]);
            face.smoothingGroup = 1u << side;
            face.mtlIndex = static_cast<MtlIndex>(side);
            // Texture vertices are not shared between sides, so corner 3 of side 2 is number 2 * 4
            // + 3 = 11.
            if (textured)
                for (int k = 0; k < 3; ++k)
                    mesh.tvFace[side * 2 + half].t[k] =
                        static_cast<DWORD>(side * 4 + tri_corners[half][k]);
        }
        if (textured)
            for (int c = 0; c < 4; ++c)
                mesh.tVerts[side * 4 + c] = corner_uv[c];
    }
    return mesh;
}

MemScene::MemScene()
{
    Object* rootObject =
        Keep(objects_, std::make_unique<MemPlacedObject>(HELPER_SUPER_CLASS, POINT_HELPER_CLASS));
    // Made directly, since AddNode hangs a node without a parent under root_, which does not exist
    // yet.
    root_ = Keep(nodes_, std::make_unique<MemNode>("Scene Root", rootObject, true));
}

MemScene::~MemScene() = default;

template <class T, class Base>
T* MemScene::Keep(std::vector<std::unique_ptr<Base>>& store, std::unique_ptr<T> item)
{
    // The pointer is taken before the move empties item. It stays valid when the vector grows, as
    // only the owning pointers are moved.
    T* kept = item.get();
    store.push_back(std::move(item));
    return kept;
}

int MemScene::EnumTree(ITreeEnumProc* proc)
{
    return EnumChildren(root_, proc);
}

// Takes ownership of the node but not of object, which must already be kept elsewhere for as long
// as the node is used.
MemNode* MemScene::AddNode(const char* name, Object* object, MemNode* parent)
{
    MemNode* node = Keep(nodes_, std::make_unique<MemNode>(name, object, false));
    (parent ? parent : root_)->AddChild(node);
    return node;
}

MemNode* MemScene::AddMesh(const char* name, const Mesh& mesh, MemNode* parent,
                           MeshConversion conversion)
{
    MemMeshObject* object = Keep(objects_, std::make_unique<MemMeshObject>(this, mesh, conversion));
    MemNode* node = AddNode(name, object, parent);
    // Without this link EvalWorldState would leave the mesh at its current frame.
    node->animatedMesh = object;
    return node;
}

MemNode* MemScene::AddBox(const char* name, const Point3& lo, const Point3& hi, MemNode* parent)
{
    return AddMesh(name, BoxMesh(lo, hi), parent);
}

MemLight* MemScene::NewLight(ULONG classId)
{
    return Keep(objects_, std::make_unique<MemLight>(classId));
}

// Returns the node, not the light; to set the light's state, call NewLight and pass the result to
// AddNode.
MemNode* MemScene::AddLight(const char* name, ULONG classId, MemNode* parent)
{
    return AddNode(name, NewLight(classId), parent);
}

MemNode* MemScene::AddCamera(const char* name, ULONG classId, MemNode* parent)
{
    return AddNode(name,
                   Keep(objects_, std::make_unique<MemPlacedObject>(CAMERA_SUPER_CLASS, classId)),
                   parent);
}

MemNode* MemScene::AddHelper(const char* name, ULONG classId, MemNode* parent)
{
    return AddNode(name,
                   Keep(objects_, std::make_unique<MemPlacedObject>(HELPER_SUPER_CLASS, classId)),
                   parent);
}

MemStdMat* MemScene::AddStdMat(const char* name)
{
    return Keep(materials_, std::make_unique<MemStdMat>(name));
}

MemMtl* MemScene::AddMultiMtl(const char* name, const std::vector<Mtl*>& subs)
{
    MemMtl* mtl = AddOtherMtl(name, Class_ID(MULTI_SUB_MTL_CLASS, 0));
    mtl->subs = subs;
    return mtl;
}

MemMtl* MemScene::AddOtherMtl(const char* name, Class_ID id)
{
    return Keep(materials_, std::make_unique<MemMtl>(name, id));
}

MemBitmapTex* MemScene::AddBitmapTex(const char* name, const char* mapName)
{
    return Keep(texmaps_, std::make_unique<MemBitmapTex>(name, mapName));
}

MemBitmapMtl* MemScene::AddBitmapMtl(const char* name, const char* mapName)
{
    // One object is both material and texture; it is kept in this store alone, so it is freed
    // once.
    return Keep(materials_, std::make_unique<MemBitmapMtl>(name, mapName));
}

MemTexmap* MemScene::AddTexmap(const char* name, Class_ID id)
{
    return Keep(texmaps_, std::make_unique<MemTexmap>(name, id));
}
