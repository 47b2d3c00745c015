// The World: the whole level of one lixbake run. It owns every record of the
// run; records refer to one another by array index (-1 for none). Arrays
// that grow are held at their capacity with a separate count of used
// records, so an append may move the array: never keep a reference to a
// record of a growing array across an append.
#pragma once

#include <memory>
#include <vector>

#include "geomhelp.h"
#include "recordarray.h"
#include "runsettings.h"
#include "workpool.h"

// Size of a record's name buffer: at most kNameSize - 1 characters and the
// terminating zero; longer names are cut.
constexpr int kNameSize = 32;

// Growth steps of the growing arrays.
constexpr int kVertexGrowth = 5000;
constexpr int kFaceGrowth = 5000;
constexpr int kLightGrowth = 100;
constexpr int kDimmerGrowth = 100;
constexpr int kTextureSystemGrowth = 1000;

// Defaults of the run settings.

// One row of the "textures" table.
struct Texture {
    int transparent = 0;
    char name[kNameSize] = {};
    int bin = 0; // binary data entry; -1 for every texture before output
};

struct Vertex {
    float x = 0, y = 0, z = 0;
    float nx = 0, ny = 0, nz = 0;
    float tu = 0, tv = 0;
    int texture = 0;
    int wvert = -1; // world node at this position
};

// The set of points p with n.p = nDotp, and the per-light cache of the
// lighting pass.
struct Plane {
    float nx = 0, ny = 0, nz = 0;
    float nDotp = 0;
    int Visited = 0;
    int LightSide = 0;
    int OutOfRange = 0;
};

struct Triangle {
    int v1 = 0, v2 = 0, v3 = 0;       // vertex indices in winding order
    int wv1 = -1, wv2 = -1, wv3 = -1; // world nodes of v1..v3
    int texture = 0;
    int texture_system = 0;
    int plane = 0;
    int normal_agree = 0;  // non-zero: faces along the plane normal
    int face = -1;         // face the triangle was merged into
    int entity_index = -1; // negative for world geometry
    int smoothing_group = 0;
    int cast_shadows = 0, rcv_shadows = 0;
    int transparency = 0;
    int lightmapvalue = 0;
    Vec3 ambient;
    float area = 0;
    Vec3 UvMin, UvMax; // texture-space bounds (u, v, 0)
    float UvArea = 0;  // world area of the texture-space bounds
    Vec3 LightTextureCoords[3];
};

// A face list of a node: its first face and how many.
struct FaceRange {
    int start = 0;
    int count = 0;
};

struct BspNode {
    int pos_child = -1, neg_child = -1; // node 0 is the root
    int plane = 0;
    int solid = 0;
    float bb_min_x = 0, bb_min_y = 0, bb_min_z = 0;
    float bb_max_x = 0, bb_max_y = 0, bb_max_z = 0;
    float bs_center_x = 0, bs_center_y = 0, bs_center_z = 0, bs_radius = 0;
    // Four ranges of Triangles: in front of, on and facing along, on and
    // facing against, and behind the plane.
    int start_front = 0, num_front = 0;
    int start_agree = 0, num_agree = 0;
    int start_disagree = 0, num_disagree = 0;
    int start_back = 0, num_back = 0;
    int num_children = 0;
    // Faces built from the four triangle ranges.
    FaceRange FrontFaces, AgreeFaces, DisagreeFaces, BackFaces;
    int SubtreeFaces = 0; // faces of this node and every node below it
    // The same ranges and total in output face numbering.
    int face_start_front = 0, face_num_front = 0;
    int face_start_agree = 0, face_num_agree = 0;
    int face_start_disagree = 0, face_num_disagree = 0;
    int face_start_back = 0, face_num_back = 0;
    int face_num_children = 0;
};

struct Light {
    int IsOmni = 0;    // 1 point light, 0 spot light
    int HasAspect = 0; // 1 when aspect, normal and Side are set
    Vec3 origin;
    Vec3 direction; // spot direction, unit length
    Vec3 normal;    // spot "up", unit length
    Vec3 Side;      // normal x direction, unit length
    Vec3 color;
    float aspect = 0;
    float attenuation[2] = {0, 0};
    float intensity = 0;
    float hotspot = 0, falloff = 0; // cosines of the half cone angles
    int NumLitFaces = 0;
    std::vector<int> LitFaces; // faces within reach, front to back
    int Dimmer = -1;           // -1 for a static light
    char name[kNameSize] = {}; // only dimmer names are kept
    // A sun: light along direction from beyond the level, reaching every
    // face that faces it, without range or attenuation.
    int IsSun = 0;
    float radius = 0; // size of the light's disc; 0: a point, hard shadows
};

// A group of lights the engine switches or dims together.
struct Dimmer {
    char name[kNameSize] = {};
    int NumMaps = 0;
};

// One texture mapping of a plane, shared by the triangles that use it.
struct TextureSystem {
    int bad = 0; // 1: degenerate mapping; only texture matters
    int texture = 0;
    int plane = 0;
    int orientation = 0; // nearest of the 24 standard orientations
    int matches_orientation = 0;
    int is_standard_scale = 0;
    int is_standard_offset = 0;
    Vec3 M;                       // gradient of u
    Vec3 N;                       // gradient of v
    Vec3 Normal;                  // normal of plane as stored
    Vec3 P;                       // point of the plane where u = v = 0
    float ScaleU = 0, ScaleV = 0; // |M| and |N|; 0 for a bad system
    Vec3 ambient;
};

// A convex polygon of the level, lit with one light map.
struct Face {
    int index = -1; // output row; -1 until numbered
    int texture_system = 0;
    int plane = 0;
    int normal_agree = 0;
    int smoothing_group = 0;
    float area = 0; // area of the first triangle
    int nverts = 0;
    int cast_shadows = 0, rcv_shadows = 0, transparency = 0, lightmapvalue = 0;
    int entity_index = -1;
    int Map = -1;      // the face's light map in the World's LightMaps; -1 none
    IntList Verts;     // vertex loop, clockwise seen from the front
    IntList WVerts;    // the loop as world nodes, with inserted nodes
    Vec3 UvMin, UvMax; // texture-space bounds of all its triangles
    float UvArea = 0;
    // Lights reaching the face in increasing order, and its slot in each
    // one's LitFaces.
    std::vector<int> Lights, LightSlots;
    IntList SubFaces;   // faces that lighting cut this face into
    IntList Dimmers;    // dimmer of each stored dimmer map, newest first
    IntList DimmerBins; // binary data entry of each dimmer map
    int DimmerMapCount = 0;
    std::vector<unsigned char> VertexColors; // r, g, b per WVerts entry
    std::vector<unsigned char> DimmerColors; // (slot * nverts + vertex) * 3
};

// A welded position shared by every vertex within the weld distance.
struct WorldNode {
    float x = 0, y = 0, z = 0;
    IntList TextureSystems; // of the faces using the node, each once
    IntList Planes;         // their planes, each once
    IntList Faces;          // the faces using the node
};

// Light maps, lixels and per-dimmer samples of the faces, owned by the
// lighting pass (lightmap.h); Face::Map indexes into it.
struct LightMapStore;

struct World {
    int NumBadFaces = 0;
    std::vector<Texture> Textures; // NumTextures
    int NumVerts = 0, VertCapacity = 0;
    RecordArray<Vertex> Verts;
    int nWorldNodes = 0, MaxWorldNodes = 0;
    std::vector<int> WorldNodeOrder; // world nodes sorted by x
    std::vector<WorldNode> WorldNodes;
    int NumTriangles = 0;
    RecordArray<Triangle> Triangles; // fixed size
    int NumPlanes = 0;
    std::vector<Plane> Planes; // fixed size
    int FaceCapacity = 0;
    RecordArray<Face> Faces; // NumFaces
    int NumLights = 0, LightCapacity = 0;
    std::vector<Light> Lights;
    int NumDimmerMaps = 0;
    int NumDimmers = 0, DimmerCapacity = 0;
    std::vector<Dimmer> Dimmers;
    int NumTextureSystems = 0, TextureSystemCapacity = 0;
    std::vector<TextureSystem> TextureSystems;
    int NumBspNodes = 0;
    RecordArray<BspNode> BspNodes; // fixed size
    int NumLightTextures = 0;
    int NumPolyEntities = 0;
    int NumTextures = 0;
    int NumFaces = 0;
    // The run's settings, stored once before loading.
    RunSettings Settings;
    // The run's worker threads; by default every step runs on the calling
    // thread. The output does not depend on them.
    WorkerContext Threads;
    // Made by the lighting pass; null before it.
    std::shared_ptr<LightMapStore> LightMaps;
};

// Frees every array of the World and returns it to the new state (the
// settings included).
void ReleaseWorld(World& world);

// Appends a record, growing its array by the record's step when full;
// returns the new record's index.
int AppendVertex(World& world, const Vertex& vertex);
int AppendFace(World& world, const Face& face);
int AppendLight(World& world, const Light& light);
// Appends count new faces at once, the array growing as count AppendFace
// calls would grow it; returns the first one's index.
int AppendFaces(World& world, int count);
int AppendDimmer(World& world, const Dimmer& dimmer);
int AppendTextureSystem(World& world, const TextureSystem& system);

// Groups the named lights into dimmers (names compared without regard to
// ASCII case, the first form met names the dimmer) and sorts the lights by
// dimmer, static lights first. Sets NumDimmerMaps to 0.
void GroupDimmers(World& world);

// The ASCII lower case of a letter; other characters unchanged. Names are
// compared without regard to case in ASCII only, whatever the locale.
char AsciiLower(char c);

// Copies text into a record's name, cut to kNameSize - 1 characters.
void CopyName(char (&name)[kNameSize], const char* text);
