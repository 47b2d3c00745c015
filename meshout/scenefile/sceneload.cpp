/*
 * Imports one file through Assimp and rebuilds its node tree in the host's scene. LoadSceneFile
 * catches the importer's log, turns away a file without meshes or nodes, and hands the tree to
 * Builder, whose AddNode walks it from the root and makes a mesh, light, camera or helper for each
 * node, except a root that only groups others. The nodes made are also kept in a list that the
 * animation sampling reads after the walk. A failure travels up as false together with
 * report.error, while an unsupported light only adds a warning.
 */
#include "sceneload.h"

#include <assimp/DefaultLogger.hpp>
#include <assimp/Importer.hpp>
#include <assimp/LogStream.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>

#include "animation.h"
#include "filepaths.h"
#include "materials.h"
#include "meshconvert.h"
#include "userprops.h"

namespace {

// Sorting by primitive type splits mixed meshes, so that AddMeshNode can take or skip a mesh as a
// whole by its type bits. Normals are generated only for meshes that bring none.
constexpr unsigned kImportSteps = aiProcess_Triangulate | aiProcess_SortByPType |
                                  aiProcess_GenSmoothNormals | aiProcess_ValidateDataStructure;
// Files without normals are smoothed across edges flatter than this.
constexpr float kSmoothingAngleDegrees = 80.0f;
// Warnings of the importer passed on at most, the rest counted.
constexpr size_t kMaxImporterWarnings = 10;
constexpr float kRadiansToDegrees = 57.29577951308232f;
// A spot cone the file leaves open is given this full angle.
constexpr float kWidestSpotDegrees = 179.0f;

// Keeps the importer's warnings and errors while one file loads.
class WarningCatcher : public Assimp::LogStream {
public:
    void write(const char* message) override
    {
        std::string line(message);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        // The logger prefixes a severity and a thread tag: keep what follows.
        size_t colon = line.find(": ");
        // The limit keeps a colon inside the message from being taken for the end of the prefix.
        // "Error, T0: bad index" has its colon at 9 and is cut to "bad index"; a first colon at 24
        // or later leaves the line whole.
        if (colon != std::string::npos && colon < 24)
            line = line.substr(colon + 2);
        lines.push_back(line);
    }
    std::vector<std::string> lines;
};

// Assimp's logger is one object for the whole process, so two of these must not be alive at the
// same time. The catcher is borrowed and has to outlive this object.
class ScopedLogger {
public:
    explicit ScopedLogger(WarningCatcher* catcher) : catcher_(catcher)
    {
        // With no default streams the logger writes neither to a file nor to the terminal; the
        // catcher is its one output.
        Assimp::DefaultLogger::create(nullptr, Assimp::Logger::NORMAL, 0);
        Assimp::DefaultLogger::get()->attachStream(
            catcher_, Assimp::Logger::Warn | Assimp::Logger::Err);
    }
    ~ScopedLogger()
    {
        // An attached stream belongs to the logger, which deletes it when killed. Detaching first
        // takes the catcher back, which lives on the stack of LoadSceneFile and must not be
        // deleted.
        Assimp::DefaultLogger::get()->detachStream(catcher_);
        Assimp::DefaultLogger::kill();
    }

private:
    WarningCatcher* catcher_;
};

// Where lights and cameras look, and which way is up for them, when the
// file does not say (a point light has no direction): the importer's own
// convention.
const aiVector3D kDefaultLook(0, 0, -1);
const aiVector3D kDefaultUp(0, 1, 0);

aiVector3D OrDefault(const aiVector3D& v, const aiVector3D& fallback)
{
    // The comparison is also false for a vector holding NaN, which then gets the fallback as a
    // zero vector does.
    return v.SquareLength() > 0.0f ? v : fallback;
}

// Placed objects of a scene file are points: the scene's extents are
// those of what it holds, not of the icons a modelling program draws.
MemNode* PointLike(MemNode* node)
{
    // The cast holds only for nodes whose object is a MemPlacedObject, so mesh nodes must not be
    // passed here.
    static_cast<MemPlacedObject*>(node->EvalWorldState(0, TRUE).obj)->iconHalfSize = 0.0f;
    return node;
}

// A frame whose -Z axis looks along dir with +Y towards up (or, when up
// runs along dir, towards another axis), at pos.
Matrix3 LookFrame(const Point3& dir, const Point3& up, const Point3& pos)
{
    // The object looks along its own -Z, so its +Z axis points backwards.
    Point3 z = Normalize(-dir);
    Point3 x;
    // A candidate parallel to z gives a cross product without length, and the next one is tried.
    // For dir (0,0,-1) and up (0,0,1), z is (0,0,1): up and the first spare are both parallel, and
    // (0,1,0) gives x = (1,0,0). The two spares are at right angles, so z cannot be parallel to
    // both.
    for (const Point3& towards : {up, Point3(0, 0, 1), Point3(0, 1, 0)}) {
        x = Normalize(CrossProd(towards, z));
        if (x.Length() > 0.0f)
            break;
    }
    Matrix3 tm;
    tm.SetRow(0, x);
    // z and x are perpendicular unit vectors, so this row needs no normalizing and the frame is
    // right-handed.
    tm.SetRow(1, CrossProd(z, x));
    tm.SetRow(2, z);
    tm.SetRow(3, pos);
    return tm;
}

// Holds the state of one walk over the tree. The importer's scene, the options, the host scene and
// the report are borrowed, and so must outlive it.
struct Builder {
    const aiScene* ai;
    const SceneFileOptions& options;
    MemScene& scene;
    SceneFileReport& report;
    std::string path;
    SceneAxes axes;
    bool halfConeAngles; // the format gives spot cones as half angles
    SceneMaterials materials;
    std::map<std::string, const aiLight*> lights;
    std::map<std::string, const aiCamera*> cameras;
    // Host nodes with the importer node and the local frame (lights and
    // cameras) they stand for, for the animation pass.
    std::vector<PlacedNode> placed;
    int unnamed = 0;

    Builder(const aiScene* scene_, const SceneFileOptions& options_, MemScene& memScene,
            SceneFileReport& report_, const std::string& path_)
        : ai(scene_), options(options_), scene(memScene), report(report_), path(path_),
          axes(options_.up, options_.scale),
          materials(scene_, options_, FolderOf(path_), memScene, report_, path_)
    {
        std::string format;
        aiString value;
        if (ai->mMetaData && ai->mMetaData->Get("SourceAsset_Format", value))
            format = value.C_Str();
        // Without the format entry the flag stays false and cone angles are taken as full angles.
        halfConeAngles = format.find("glTF") != std::string::npos;
        // Lights and cameras are tied to nodes by name. When two share a name, the later one
        // replaces the earlier in the map.
        for (unsigned i = 0; i < ai->mNumLights; ++i)
            lights[ai->mLights[i]->mName.C_Str()] = ai->mLights[i];
        for (unsigned i = 0; i < ai->mNumCameras; ++i)
            cameras[ai->mCameras[i]->mName.C_Str()] = ai->mCameras[i];
    }

    // The "name" property goes before the node's own name. The counter moves only when both are
    // empty, so the first such node is Object01 whatever its place in the tree.
    std::string NodeName(const aiNode* node, const NodeProperties& props)
    {
        if (props.name && !props.name->empty())
            return *props.name;
        if (node->mName.length > 0)
            return node->mName.C_Str();
        char text[32];
        snprintf(text, sizeof text, "Object%02d", ++unnamed);
        return text;
    }

    // Looks at positions alone; one NaN or infinity fails the whole load, since it would spread
    // into the extents and everything computed from them.
    bool CheckFinite(const aiMesh* mesh, const std::string& nodeName)
    {
        for (unsigned v = 0; v < mesh->mNumVertices; ++v) {
            const aiVector3D& p = mesh->mVertices[v];
            if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
                report.error =
                    path + ": node \"" + nodeName + "\": a mesh position is not a finite number";
                return false;
            }
        }
        return true;
    }

    // Gathers the node's triangle meshes into one host mesh. A null result has two meanings that
    // the caller tells apart by report.error: set, the load has failed; empty, the node held no
    // triangles and becomes a helper.
    MemNode* AddMeshNode(const aiNode* node, const std::string& name, const NodeProperties& props,
                         MemNode* parent)
    {
        std::vector<MeshPart> parts;
        std::vector<unsigned> used; // material indices in order of first use
        for (unsigned i = 0; i < node->mNumMeshes; ++i) {
            const aiMesh* mesh = ai->mMeshes[node->mMeshes[i]];
            if (!(mesh->mPrimitiveTypes & aiPrimitiveType_TRIANGLE))
                continue;
            if (!CheckFinite(mesh, name))
                return nullptr;
            int slot = 0;
            // Numbers the materials within this node: meshes with material indices 5, 2, 5 get
            // slots 0, 1, 0, and used becomes {5, 2}. A part's slot is thus a position in used,
            // and the order must not change before NodeMaterial gets the list.
            while (slot < static_cast<int>(used.size()) && used[slot] != mesh->mMaterialIndex)
                ++slot;
            if (slot == static_cast<int>(used.size()))
                used.push_back(mesh->mMaterialIndex);
            parts.push_back({mesh, slot});
        }
        if (parts.empty())
            return nullptr;
        Mesh mesh = ConvertMeshParts(parts, axes.ToHost());
        MemNode* host = scene.AddMesh(name.c_str(), mesh, parent);
        host->mtl = materials.NodeMaterial(used, name, props.ambient);
        ++report.meshCount;
        report.faceCount += mesh.numFaces;
        return host;
    }

    // Makes an omni or a free spot light and puts its place and direction within the node into
    // *frame. For other kinds it returns null before touching *frame or the scene.
    MemNode* AddLightNode(const aiLight* light, const std::string& name,
                          const NodeProperties& props, MemNode* parent, Matrix3* frame)
    {
        ULONG classId = 0;
        if (light->mType == aiLightSource_POINT)
            classId = OMNI_LIGHT_CLASS;
        else if (light->mType == aiLightSource_SPOT)
            classId = FREE_SPOT_CLASS;
        if (!classId) {
            const char* kind = light->mType == aiLightSource_DIRECTIONAL ? "directional"
                               : light->mType == aiLightSource_AMBIENT   ? "ambient"
                                                                         : "area";
            report.warnings.push_back(path + ": " + kind + " light \"" + name +
                                      "\" has no equivalent in the toolchain; skipped");
            return nullptr;
        }
        MemLight* object = scene.NewLight(classId);
        object->iconHalfSize = 0.0f;
        LightState& state = object->state;
        float r = light->mColorDiffuse.r, g = light->mColorDiffuse.g, b = light->mColorDiffuse.b;
        // Splits the colour into a strength and a tint whose largest part is 1: (2, 1, 0.5)
        // becomes intensity 2 and colour (1, 0.5, 0.25). A black light gets intensity 0 and keeps
        // the default colour, which avoids a division by zero.
        float brightest = std::fmax(r, std::fmax(g, b));
        state.intensity = brightest > 0.0f ? brightest : 0.0f;
        if (brightest > 0.0f)
            state.color = Color{r / brightest, g / brightest, b / brightest};
        if (classId == FREE_SPOT_CLASS) {
            // From radians to full degrees: a half angle of 0.5 gives 0.5 * 2 * 57.3, about 57.3
            // degrees. A half angle of a quarter turn would give 180 and is held at 179.
            float factor = (halfConeAngles ? 2.0f : 1.0f) * kRadiansToDegrees;
            state.hotspot = std::fmin(light->mAngleInnerCone * factor, kWidestSpotDegrees);
            state.falloff = std::fmin(light->mAngleOuterCone * factor, kWidestSpotDegrees);
            float aspect = 0.0f;
            // Text that is not a number, or a number not above zero, leaves the spot's shape as it
            // was.
            if (props.aspect && sscanf(props.aspect->c_str(), "%f", &aspect) == 1 &&
                aspect > 0.0f) {
                object->spotShape = SPOT_SHAPE_RECT;
                object->aspect = aspect;
            }
        }
        float start = 0.0f, end = 0.0f;
        // Both numbers are needed: "10 200" at scale 64 gives 640 and 12800. With one number or
        // none, the glTF range is used if there is one, and it sets only the end.
        if (props.attenuation && sscanf(props.attenuation->c_str(), "%f %f", &start, &end) == 2) {
            state.attenStart = start * options.scale;
            state.attenEnd = end * options.scale;
        } else if (props.lightRange) {
            state.attenEnd = *props.lightRange * options.scale;
        }
        *frame = LookFrame(axes.Direction(OrDefault(light->mDirection, kDefaultLook)),
                           axes.Direction(OrDefault(light->mUp, kDefaultUp)),
                           axes.Position(light->mPosition));
        return scene.AddNode(name.c_str(), object, parent);
    }

    MemNode* AddCameraNode(const aiCamera* camera, const std::string& name, MemNode* parent,
                           Matrix3* frame)
    {
        *frame = LookFrame(axes.Direction(OrDefault(camera->mLookAt, kDefaultLook)),
                           axes.Direction(OrDefault(camera->mUp, kDefaultUp)),
                           axes.Position(camera->mPosition));
        return PointLike(scene.AddCamera(name.c_str(), TARGET_CAMERA_CLASS, parent));
    }

    // Handles a node before its children, so that a parent's host node exists when they attach to
    // it. It returns false only with report.error set, and that ends the walk at every level.
    bool AddNode(const aiNode* node, const aiMatrix4x4& parentWorld, MemNode* parent, bool isRoot)
    {
        // Transforms are gathered down the tree, because host nodes take a world transform and not
        // one relative to the parent.
        aiMatrix4x4 world = parentWorld * node->mTransformation;
        NodeProperties props = ReadNodeProperties(node);
        std::string name = NodeName(node, props);
        MemNode* host = nullptr;
        Matrix3 frame; // the object's own frame inside the node
        const aiLight* light = nullptr;
        // An index from the node itself goes before the match by name, and an index past the end
        // of the light list falls back to the name.
        if (props.gltfLight && *props.gltfLight < ai->mNumLights)
            light = ai->mLights[*props.gltfLight];
        else if (auto named = lights.find(node->mName.C_Str()); named != lights.end())
            light = named->second;
        auto camera = cameras.find(node->mName.C_Str());
        bool placedObject = false;
        // One importer node becomes at most one host node: meshes come first, then a light, then a
        // camera.
        if (node->mNumMeshes > 0) {
            host = AddMeshNode(node, name, props, parent);
            if (!report.error.empty())
                return false;
        } else if (light) {
            host = AddLightNode(light, LightName(name, props), props, parent, &frame);
            placedObject = true;
        } else if (camera != cameras.end()) {
            host = AddCameraNode(camera->second, name, parent, &frame);
            placedObject = true;
        }
        // The importer's own root stands for the scene root unless it holds
        // something.
        bool stepOver = isRoot && !host && props.userText.empty();
        if (!host && !stepOver) {
            // An empty leaf or a node with properties marks a place (a
            // dummy); one that only groups others, or a light that was
            // skipped, is a point helper, which no exporter writes.
            bool marker = !placedObject && (node->mNumChildren == 0 || !props.userText.empty());
            host = PointLike(scene.AddHelper(
                name.c_str(), marker ? DUMMY_HELPER_CLASS : POINT_HELPER_CLASS, parent));
        }
        if (host) {
            host->userText = props.userText;
            host->hidden = props.hidden;
            // Points are row vectors here, so the left factor acts first: the object's own frame,
            // then the node's world transform.
            host->nodeTM = frame * axes.NodeTM(world);
            placed.push_back({host, node, frame});
        }
        // Children of a root that was stepped over become top-level nodes. Their world transforms
        // still include the root's, so nothing moves.
        MemNode* childParent = host ? host : parent;
        for (unsigned i = 0; i < node->mNumChildren; ++i)
            if (!AddNode(node->mChildren[i], world, childParent, false))
                return false;
        return true;
    }
};

} // namespace

bool LoadSceneFile(const std::string& path, const SceneFileOptions& options, MemScene& scene,
                   SceneFileReport& report)
{
    // The order of these three matters, as they are destroyed in reverse: the importer goes while
    // the logger is still there, and the logger while the catcher is.
    WarningCatcher catcher;
    ScopedLogger logger(&catcher);
    // Owns the scene that ReadFile returns, so pointers into it, such as those in Builder, are
    // valid only within this function.
    Assimp::Importer importer;
    importer.SetPropertyFloat(AI_CONFIG_PP_GSN_MAX_SMOOTHING_ANGLE, kSmoothingAngleDegrees);
    importer.SetPropertyInteger(
        AI_CONFIG_PP_SBP_REMOVE, aiPrimitiveType_POINT | aiPrimitiveType_LINE);
    // Folds FBX pivots into the node's transform; otherwise the importer adds helper nodes for
    // them, and these would turn up as extra nodes in the scene.
    importer.SetPropertyBool(AI_CONFIG_IMPORT_FBX_PRESERVE_PIVOTS, false);
    const aiScene* ai = importer.ReadFile(path, kImportSteps);
    // With 25 lines caught, 10 are passed on and an eleventh says that 15 more came. A file that
    // could not be read reports its error alone.
    auto passWarnings = [&] {
        for (size_t i = 0; i < catcher.lines.size() && i < kMaxImporterWarnings; ++i)
            report.warnings.push_back(path + ": " + catcher.lines[i]);
        if (catcher.lines.size() > kMaxImporterWarnings)
            report.warnings.push_back(path + ": " +
                                      std::to_string(catcher.lines.size() - kMaxImporterWarnings) +
                                      " more warnings of the importer");
    };
    // The importer marks a scene incomplete when it found no meshes (it may
    // make a stand-in mesh of the node tree then).
    if (ai && (ai->mNumMeshes == 0 || (ai->mFlags & AI_SCENE_FLAGS_INCOMPLETE))) {
        report.error = path + ": the scene has no meshes";
        return false;
    }
    if (!ai || !ai->mRootNode) {
        std::string reason = ai ? "the scene has no node tree" : importer.GetErrorString();
        report.error = path + ": cannot be read: " + (reason.empty() ? "unknown format" : reason);
        return false;
    }
    passWarnings();
    Builder builder(ai, options, scene, report, path);
    // The default matrix is the identity, so the root's own transform starts the chain.
    if (!builder.AddNode(ai->mRootNode, aiMatrix4x4(), nullptr, true))
        return false;
    // The earlier check counted the meshes of the file; this one counts those placed by nodes and
    // made of triangles.
    if (report.meshCount == 0) {
        report.error = path + ": the scene has no triangle meshes";
        return false;
    }
    // Runs last because it needs the finished list of placed nodes. It may set report.error too,
    // so the result is taken from there.
    report.lastFrame = SampleAnimation(ai, builder.axes, builder.placed, path, report);
    return report.error.empty();
}
