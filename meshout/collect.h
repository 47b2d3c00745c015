// The exportable nodes of a scene at one time, and their bounding box.
#pragma once

#include "host/scene.h"

struct ExportNodeEntry {
    INode* node;
    Object* object; // what node evaluates to at the collector's time
    ExportNodeEntry* next;
};

// Walks the scene once on construction and keeps every exportable node in
// enumeration order: visible nodes whose object converts to a triangle
// mesh, target cameras, omni and spot lights, and dummies. Hidden nodes are
// skipped; their children are still visited.
class ExportNodeCollector : public ITreeEnumProc {
public:
    ExportNodeCollector(IScene* scene, TimeValue time, Interface* ip);
    ~ExportNodeCollector() override;
    ExportNodeCollector(const ExportNodeCollector&) = delete;
    ExportNodeCollector& operator=(const ExportNodeCollector&) = delete;

    // Appends node when it is exportable; always TREE_CONTINUE.
    int callback(INode* node) override;

    Interface* ip;
    ExportNodeEntry* head = nullptr;
    ExportNodeEntry* tail = nullptr;
    IScene* scene;
    int count = 0;
    TimeValue time;
};

// Union of the world bounds of every collected object.
Box3 SceneBoundingBox(const ExportNodeCollector& collector);

// The object as a triangle mesh at time t; null when it does not convert.
// The result may be the object itself.
TriObject* ConvertToTriObject(Object* object, TimeValue t);
// Releases tri when the conversion made a new object.
void ReleaseTriObject(TriObject* tri, Object* object);
