// An in-memory scene and host: nodes with transforms and user properties,
// meshes (animated by per-frame vertex positions), materials, texture maps,
// lights, cameras and helpers, all built through a small builder API. The
// scene owns everything it hands out.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/scene.h"

class MemScene;

// How a mesh object answers a conversion to a triangle mesh.
enum class MeshConversion {
    Itself, // the object is a triangle mesh already
    Copy,   // a new triangle object, released by the caller
    Fails,  // claims it can convert, yields null
};

// A node's geometry: a triangle mesh whose vertices may move per frame.
class MemMeshObject : public TriObject {
public:
    MemMeshObject(MemScene* scene, const Mesh& mesh, MeshConversion conversion);
    // Vertex positions of frame f (frames 0, 1, ...); the mesh holds the
    // positions of the frame last evaluated. Times past the last frame
    // keep the last frame.
    void SetFrameVertices(int frame, const std::vector<Point3>& positions);
    // Moves the mesh to time t.
    void Evaluate(TimeValue t);

    Class_ID ClassID() override;
    SClass_ID SuperClassID() override { return GEOMETRY_SUPER_CLASS; }
    int CanConvertToType(Class_ID type) override { return type == triObjectClassID; }
    Object* ConvertToType(TimeValue t, Class_ID type) override;
    void DeleteThis() override {}
    void GetWorldBoundBox(TimeValue t, INode* node, Viewport* vpt, Box3& box) override;

private:
    MemScene* scene_;
    MeshConversion conversion_;
    std::vector<std::vector<Point3>> frames_;
};

// Placed objects without geometry (cameras, lights, helpers) report a box
// of this half size around their pivot unless given another.
constexpr float ICON_HALF_SIZE = 1.0f;

// A camera or helper: an object of the given super class and class that
// has no geometry.
class MemPlacedObject : public Object {
public:
    MemPlacedObject(SClass_ID superClass, ULONG classId)
        : superClass_(superClass), classId_(classId)
    {}
    float iconHalfSize = ICON_HALF_SIZE;
    Class_ID ClassID() override { return Class_ID(classId_, 0); }
    SClass_ID SuperClassID() override { return superClass_; }
    int CanConvertToType(Class_ID) override { return FALSE; }
    Object* ConvertToType(TimeValue, Class_ID) override { return nullptr; }
    void DeleteThis() override {}
    void GetWorldBoundBox(TimeValue t, INode* node, Viewport* vpt, Box3& box) override;

private:
    SClass_ID superClass_;
    ULONG classId_;
};

class MemLight : public GenLight {
public:
    explicit MemLight(ULONG classId) : classId_(classId) {}
    float iconHalfSize = ICON_HALF_SIZE;
    LightState state;
    int spotShape = SPOT_SHAPE_CIRCLE;
    float aspect = 1.0f;

    Class_ID ClassID() override { return Class_ID(classId_, 0); }
    SClass_ID SuperClassID() override { return LIGHT_SUPER_CLASS; }
    int CanConvertToType(Class_ID) override { return FALSE; }
    Object* ConvertToType(TimeValue, Class_ID) override { return nullptr; }
    void DeleteThis() override {}
    void GetWorldBoundBox(TimeValue t, INode* node, Viewport* vpt, Box3& box) override;
    int EvalLightState(TimeValue t, Interval& valid, LightState* out) override;
    int GetSpotShape() override { return spotShape; }
    float GetAspect(TimeValue, Interval&) override { return aspect; }

private:
    ULONG classId_;
};

class MemBitmapTex : public BitmapTex {
public:
    MemBitmapTex(const char* name, const char* mapName) : name_(name), mapName_(mapName) {}
    Class_ID ClassID() override { return Class_ID(BITMAP_TEX_CLASS, 0); }
    CStr GetName() override { return name_; }
    const char* GetMapName() override { return mapName_.c_str(); }

private:
    std::string name_;
    std::string mapName_;
};

// A bitmap texture standing in a material slot, which the host allows:
// its class is the bitmap texture's, and it answers as a material with no
// sub-materials and no maps.
class MemBitmapMtl : public Mtl, public MemBitmapTex {
public:
    MemBitmapMtl(const char* name, const char* mapName) : MemBitmapTex(name, mapName) {}
    Color ambient;

    Class_ID ClassID() override { return MemBitmapTex::ClassID(); }
    CStr GetName() override { return MemBitmapTex::GetName(); }
    int NumSubMtls() override { return 0; }
    Mtl* GetSubMtl(int) override { return nullptr; }
    Color GetAmbient(int, BOOL) override { return ambient; }
    Texmap* GetSubTexmap(int) override { return nullptr; }
};

// A texture map of some other class (procedural, say).
class MemTexmap : public Texmap {
public:
    MemTexmap(const char* name, Class_ID id) : name_(name), id_(id) {}
    Class_ID ClassID() override { return id_; }
    CStr GetName() override { return name_; }

private:
    std::string name_;
    Class_ID id_;
};

class MemStdMat : public StdMat {
public:
    explicit MemStdMat(const char* name) : name_(name) {}
    Color ambient;
    BOOL twoSided = FALSE;
    float selfIllum = 0.0f;
    float opacity = 1.0f;
    Texmap* diffuseMap = nullptr;

    Class_ID ClassID() override { return Class_ID(STANDARD_MTL_CLASS, 0); }
    CStr GetName() override { return name_; }
    int NumSubMtls() override { return 0; }
    Mtl* GetSubMtl(int) override { return nullptr; }
    Color GetAmbient(int, BOOL) override { return ambient; }
    Texmap* GetSubTexmap(int i) override;
    BOOL GetTwoSided() override { return twoSided; }
    float GetSelfIllum(TimeValue) override { return selfIllum; }
    float GetOpacity(TimeValue) override { return opacity; }

private:
    std::string name_;
};

// A multi/sub-object material, or (with another class) any material that
// is not a standard one; sub-material slots may be empty (null).
class MemMtl : public Mtl {
public:
    MemMtl(const char* name, Class_ID id) : name_(name), id_(id) {}
    Color ambient;
    std::vector<Mtl*> subs;

    Class_ID ClassID() override { return id_; }
    CStr GetName() override { return name_; }
    int NumSubMtls() override { return static_cast<int>(subs.size()); }
    Mtl* GetSubMtl(int i) override { return i >= 0 && i < NumSubMtls() ? subs[i] : nullptr; }
    Color GetAmbient(int, BOOL) override { return ambient; }
    Texmap* GetSubTexmap(int) override { return nullptr; }

private:
    std::string name_;
    Class_ID id_;
};

class MemNode : public INode {
public:
    MemNode(const char* name, Object* object, bool isRoot);
    Matrix3 nodeTM;       // the pivot
    Matrix3 objectOffset; // the geometry's placement relative to the pivot
    Mtl* mtl = nullptr;
    bool hidden = false;
    bool castShadows = true;
    bool rcvShadows = true;
    std::string userText;                  // lines of "key = value"
    MemMeshObject* animatedMesh = nullptr; // moved to the evaluated time
    // Node transforms of frames 0, 1, ...; when empty the node stands at
    // nodeTM. Times past the last frame keep the last frame.
    std::vector<Matrix3> frameTMs;

    const char* GetName() override { return name_.c_str(); }
    Matrix3 GetNodeTM(TimeValue t) override;
    Matrix3 GetObjectTM(TimeValue t) override { return objectOffset * GetNodeTM(t); }
    ObjectState EvalWorldState(TimeValue t, BOOL evalHidden) override;
    int NumberOfChildren() override { return static_cast<int>(children_.size()); }
    INode* GetChildNode(int i) override { return children_[i]; }
    BOOL IsHidden() override { return hidden; }
    BOOL IsRootNode() override { return isRoot_; }
    BOOL CastShadows() override { return castShadows; }
    BOOL RcvShadows() override { return rcvShadows; }
    Mtl* GetMtl() override { return mtl; }
    void GetUserPropBuffer(CStr& buffer) override { buffer = CStr(userText); }
    BOOL GetUserPropString(const char* key, CStr& value) override;
    BOOL UserPropExists(const char* key) override;

    void AddChild(MemNode* child) { children_.push_back(child); }

private:
    std::string name_;
    Object* object_;
    bool isRoot_;
    std::vector<MemNode*> children_;
};

// Looks key up in a user-property text of "key = value" lines (keys compared
// without regard to case, both sides trimmed of blanks); a line without '='
// defines its key with an empty value.
bool FindUserProperty(const std::string& text, const char* key, std::string* value);

// A box mesh from lo to hi: 8 vertices, 12 faces wound counter-clockwise
// seen from outside, one smoothing group and material number per side
// (groups 1 << side, numbers 0 to 5); with textured, one texture vertex
// per corner of a side and texture faces.
Mesh BoxMesh(const Point3& lo, const Point3& hi, bool textured = false);

class MemScene : public IScene {
public:
    MemScene();
    ~MemScene() override;
    MemScene(const MemScene&) = delete;
    MemScene& operator=(const MemScene&) = delete;

    int EnumTree(ITreeEnumProc* proc) override;
    MemNode* Root() { return root_; }

    // Builders; a null parent means the root.
    MemNode* AddNode(const char* name, Object* object, MemNode* parent = nullptr);
    MemNode* AddMesh(const char* name, const Mesh& mesh, MemNode* parent = nullptr,
                     MeshConversion conversion = MeshConversion::Itself);
    MemNode* AddBox(const char* name, const Point3& lo, const Point3& hi,
                    MemNode* parent = nullptr);
    MemLight* NewLight(ULONG classId);
    MemNode* AddLight(const char* name, ULONG classId, MemNode* parent = nullptr);
    MemNode* AddCamera(const char* name, ULONG classId, MemNode* parent = nullptr);
    MemNode* AddHelper(const char* name, ULONG classId, MemNode* parent = nullptr);
    MemStdMat* AddStdMat(const char* name);
    MemMtl* AddMultiMtl(const char* name, const std::vector<Mtl*>& subs);
    MemMtl* AddOtherMtl(const char* name, Class_ID id);
    MemBitmapTex* AddBitmapTex(const char* name, const char* mapName);
    MemBitmapMtl* AddBitmapMtl(const char* name, const char* mapName);
    MemTexmap* AddTexmap(const char* name, Class_ID id);

    // Triangle objects made by conversions and not yet released.
    int LiveCopies() const { return liveCopies_; }
    void CopyMade() { ++liveCopies_; }
    void CopyReleased() { --liveCopies_; }

private:
    // Keeps item in store and returns it.
    template <class T, class Base>
    T* Keep(std::vector<std::unique_ptr<Base>>& store, std::unique_ptr<T> item);

    std::vector<std::unique_ptr<MemNode>> nodes_;
    std::vector<std::unique_ptr<Object>> objects_;
    std::vector<std::unique_ptr<Mtl>> materials_;
    std::vector<std::unique_ptr<Texmap>> texmaps_;
    MemNode* root_;
    int liveCopies_ = 0;
};
