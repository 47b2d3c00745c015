// Abstract interfaces of the modelling host that the exporters call: the
// running application, the scene and its nodes, the objects nodes evaluate
// to, materials, texture maps and lights. A host implements them; the
// exporters see nothing else of it.
#pragma once

#include "geom.h"
#include "hosttypes.h"
#include "mesh.h"

class INode;
class Object;

// Result codes of ITreeEnumProc::callback.
constexpr int TREE_CONTINUE = 0;
constexpr int TREE_IGNORECHILDREN = 1;
constexpr int TREE_ABORT = 2;

class ITreeEnumProc {
public:
    virtual ~ITreeEnumProc() = default;
    // Called once per node, parents before children; returns a TREE_ code.
    virtual int callback(INode* node) = 0;
};

class IScene {
public:
    virtual ~IScene() = default;
    // Calls proc for every node below the root, depth first in child order.
    virtual int EnumTree(ITreeEnumProc* proc) = 0;
};

// What the host hands an exporter beside the application interface.
class ExpInterface {
public:
    IScene* theScene = nullptr;
};

// A viewport of the host, needed by bounding-box queries.
class Viewport {
public:
    virtual ~Viewport() = default;
};

// Progress thread function; the host calls it while the bar is open.
typedef DWORD (*LPTHREAD_START_ROUTINE)(void* arg);

// The running application.
class Interface {
public:
    virtual ~Interface() = default;
    virtual void ProgressStart(const char* title, BOOL dispBar, LPTHREAD_START_ROUTINE fn,
                               void* arg) = 0;
    virtual void ProgressUpdate(int percent, BOOL showPercent = TRUE,
                                const char* title = nullptr) = 0;
    virtual void ProgressEnd() = 0;
    // The user's cancel request, raised from the progress display.
    virtual BOOL GetCancel() = 0;
    virtual void SetCancel(BOOL cancel) = 0;
    // The application's main window.
    virtual HWND GetMAXHWnd() = 0;
    virtual TimeValue GetTime() = 0;
    // Moves the scene to time t (redrawing the viewports when asked).
    virtual void SetTime(TimeValue t, BOOL redraw = TRUE) = 0;
    virtual Interval GetAnimRange() = 0;
    virtual INode* GetRootNode() = 0;
    // A viewport for the window (null: any); owned by the host.
    virtual Viewport* GetViewport(HWND hwnd) = 0;
};

// What a node evaluates to at a time.
struct ObjectState {
    Object* obj = nullptr;
};

class Mtl;

class INode {
public:
    virtual ~INode() = default;
    virtual const char* GetName() = 0;
    // Node transform (the pivot); object transform (the geometry's own
    // offset from the pivot applied first).
    virtual Matrix3 GetNodeTM(TimeValue t) = 0;
    virtual Matrix3 GetObjectTM(TimeValue t) = 0;
    virtual ObjectState EvalWorldState(TimeValue t, BOOL evalHidden = TRUE) = 0;
    virtual int NumberOfChildren() = 0;
    virtual INode* GetChildNode(int i) = 0;
    virtual BOOL IsHidden() = 0;
    virtual BOOL IsRootNode() = 0;
    virtual BOOL CastShadows() = 0;
    virtual BOOL RcvShadows() = 0;
    virtual Mtl* GetMtl() = 0;
    // The whole user-defined property text.
    virtual void GetUserPropBuffer(CStr& buffer) = 0;
    // The value of the property line whose key is key (compared without
    // regard to case); FALSE when there is none.
    virtual BOOL GetUserPropString(const char* key, CStr& value) = 0;
    virtual BOOL UserPropExists(const char* key) = 0;
};

class Object {
public:
    virtual ~Object() = default;
    virtual Class_ID ClassID() = 0;
    virtual SClass_ID SuperClassID() = 0;
    virtual int CanConvertToType(Class_ID type) = 0;
    // This object or a new one of the type, or null; the caller releases a
    // new one with DeleteThis.
    virtual Object* ConvertToType(TimeValue t, Class_ID type) = 0;
    virtual void DeleteThis() = 0;
    // World-space bounds of the object as placed by the node.
    virtual void GetWorldBoundBox(TimeValue t, INode* node, Viewport* vpt, Box3& box) = 0;
};

class TriObject : public Object {
public:
    Mesh mesh;
};

class Texmap {
public:
    virtual ~Texmap() = default;
    virtual Class_ID ClassID() = 0;
    virtual CStr GetName() = 0;
};

// A texture map that shows a bitmap file.
class BitmapTex : public Texmap {
public:
    virtual const char* GetMapName() = 0;
};

class Mtl {
public:
    virtual ~Mtl() = default;
    virtual Class_ID ClassID() = 0;
    virtual CStr GetName() = 0;
    virtual int NumSubMtls() = 0;
    // Sub-material i; null for an empty slot.
    virtual Mtl* GetSubMtl(int i) = 0;
    virtual Color GetAmbient(int mtlNum = 0, BOOL backFace = FALSE) = 0;
    // Sub-texture map i (1: the diffuse map); null when none.
    virtual Texmap* GetSubTexmap(int i) = 0;
};

// The standard material.
class StdMat : public Mtl {
public:
    virtual BOOL GetTwoSided() = 0;
    virtual float GetSelfIllum(TimeValue t) = 0;
    virtual float GetOpacity(TimeValue t) = 0;
};

// Evaluated state of a light.
struct LightState {
    Color color;
    float intensity = 1.0f;
    float hotspot = 0.0f;
    float falloff = 0.0f;
    float attenStart = 0.0f;
    float attenEnd = 0.0f;
};

// Spot shapes.
constexpr int SPOT_SHAPE_RECT = 0;
constexpr int SPOT_SHAPE_CIRCLE = 1;

class LightObject : public Object {
public:
    // Fills state for time t and narrows valid to the span it holds for.
    virtual int EvalLightState(TimeValue t, Interval& valid, LightState* state) = 0;
};

class GenLight : public LightObject {
public:
    virtual int GetSpotShape() = 0;
    virtual float GetAspect(TimeValue t, Interval& valid) = 0;
};
