// The lighting pass: for every light the faces within its reach in
// front-to-back order, then every face lit, reduced, split when too large
// and stored, with the progress line and the statistics of the pass.
//
// Each face is lit in two halves. LightFace (with MakeFaceBytes) is a pure
// computation on a LightScene (a read-only copy of the level) that returns
// a self-contained FaceLightResult, on any of the run's threads;
// CommitFaceLight then takes the results in face order on the calling
// thread and does everything that changes the World or the output:
// progress, messages, statistics, splitting, the binary data entries.
#pragma once

#include <vector>

#include "extralight.h"
#include "lightmap.h"
#include "reduce.h"
#include "shadow.h"
#include "tablelib.h"
#include "world.h"

// Counters of the pass, kept per face and merged in face order.
struct LightStatistics {
    int MaxSamples = 0; // largest laid-out grid, before reduction
    int FacesLit = 0;
    long long TotalSamples = 0; // lixels of every reduced map
    LightRange Light;           // reduced lixel colours
    ExtraCounts Extra;          // rays of the lighting beyond direct light
};

// Adds the counters of one face to the pass's.
void MergeLightStatistics(LightStatistics& into, const LightStatistics& face);

// Everything lighting one face produced.
struct FaceLightResult {
    int Face = -1;
    int Lit = 0;                   // the face got a grid and was lit
    LightMap Map;                  // the face's map: reset, or lit and reduced
    FaceDimmerLixels DimmerLixels; // the reduced maps of the dimmers that touched it
    LightStatistics Statistics;
    CollapsedEdges Collapsed;
    // A failed consistency check or allocation, raised when the face is
    // committed.
    const char* Failure = nullptr;
    int FailureLine = 0;
    int OutOfMemory = 0;
    int DimmerMapCount = 0; // dimmer maps kept after reduction
    // The maps' bytes, made by MakeFaceBytes for a face that is not split;
    // Map and DimmerLixels then hold no lixels.
    FaceMapBytes Bytes;
};

// The in-order half's state over the whole pass.
struct LightPass {
    int FaceCount = 0;    // faces when the pass began
    int LastProgress = 0; // last progress step printed
    LightStatistics Statistics;
    CollapsedEdgeReport Collapsed;
};

// The pass: assigns every light its faces, lights, reduces, splits and
// stores every face that existed when it began, and prints the progress
// line and the statistics. Makes the World's LightMaps store. Faces are lit
// on world.Threads threads; the output is the same for every count.
void LightWorld(World& world, TR_BinaryTable* handle);

// For each light: its LitFaces from the BSP tree; and for each face, the
// lights reaching it in increasing order (what pushing each light on the
// faces' lists from the last light to the first makes) with its slots.
void AssignLightFaces(World& world);
// Appends to faces, front to back as seen from light, the faces of node's
// subtree that the light can reach (evaluating planes into their cache).
void GatherLightFaces(World& world, const Light& light, int node, std::vector<int>& faces);

// The check a face loop of num vertices fails before it can be laid out
// (its line in line), or null.
const char* FaceLoopFault(int num, int& line);
// The working map of face laid out, every lixel not Outside given its normal.
LightMap LayoutFace(const LightScene& scene, const SceneFace& face);
// True when a light of dimmer group (-1: the static lights) reaches face.
bool GroupReaches(const LightScene& scene, const SceneFace& face, int group);
// The last dimmer group whose lights reach face, or -1 when none does.
int LastGroupReaching(const LightScene& scene, const SceneFace& face);
// Adds the lights of one group to target, a map of face f; true when any of
// them lit a lixel. Rays cast for soft shadows go to softRays when given.
bool LightGroup(LightMap& target, const LightScene& scene, int f, int group,
                CollapsedEdges& collapsed, long long* softRays = nullptr);
// The same with the shadow scratch of a thread.
bool LightGroup(LightMap& target, const LightScene& scene, int f, int group, ShadowScratch& scratch,
                CollapsedEdges& collapsed, long long* softRays = nullptr);

// Lays out, lights (static lights, then each dimmer) and reduces face.
FaceLightResult LightFace(const LightScene& scene, const SmoothingKernel& kernel, int face,
                          ShadowScratch& scratch);
// The same with scratch of its own.
FaceLightResult LightFace(const LightScene& scene, const SmoothingKernel& kernel, int face);
// Makes the bytes of a lit face's maps (its colour map in MEAT mode, else
// its byte and dimmer maps unless it is to be split), so that the commit
// only stores them.
void MakeFaceBytes(const LightScene& scene, FaceLightResult& result);
// Takes one face's result in face order: progress, collapsed-edge messages,
// statistics, and the face's map split and stored. The face's Lights and
// LightSlots are emptied.
void CommitFaceLight(World& world, TR_BinaryTable* handle, LightPass& pass,
                     FaceLightResult& result);

// Lights the faces of the scene on threads threads (the calling thread
// among them), at most a window of them ahead of the commits, and commits
// them on the calling thread in face order.
void LightFaces(World& world, TR_BinaryTable* handle, const LightScene& scene,
                const SmoothingKernel& kernel, LightPass& pass, const WorkerContext& threads);

// Prints "%d %% " when face (of faceCount) starts a new tenth.
void PrintProgress(int& lastPrinted, int face, int faceCount);
// The closing lines of the pass.
void PrintLightStatistics(const LightStatistics& statistics, int facesAtStart, int facesNow);
