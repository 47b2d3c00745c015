/*
 * Gathers the nodes worth exporting into a singly linked list, and supplies the bounds and mesh
 * conversion used on them. Constructing the collector runs the whole walk: the scene calls back
 * with its nodes, and accepted ones are appended at the tail. The list owns its entries but not
 * the nodes and objects they point to.
 */
#include "collect.h"

namespace {

bool IsCollectedCamera(Object* object)
{
    return object->ClassID() == Class_ID(TARGET_CAMERA_CLASS, 0);
}

bool IsCollectedLight(Object* object)
{
    Class_ID id = object->ClassID();
    return id == Class_ID(FREE_SPOT_CLASS, 0) || id == Class_ID(OMNI_LIGHT_CLASS, 0) ||
           id == Class_ID(TARGET_SPOT_CLASS, 0);
}

bool IsCollectedHelper(Object* object)
{
    return object->ClassID() == Class_ID(DUMMY_HELPER_CLASS, 0);
}

bool IsExportable(Object* object)
{
    // Asked first, so an object that converts to a mesh is accepted whatever its class; the switch
    // only decides about the rest.
    if (object->CanConvertToType(triObjectClassID))
        return true;
    switch (object->SuperClassID()) {
    case CAMERA_SUPER_CLASS: return IsCollectedCamera(object);
    case LIGHT_SUPER_CLASS: return IsCollectedLight(object);
    case HELPER_SUPER_CLASS: return IsCollectedHelper(object);
    default: return false;
    }
}

} // namespace

ExportNodeCollector::ExportNodeCollector(IScene* enumScene, TimeValue evalTime,
                                         Interface* hostInterface)
    : ip(hostInterface), scene(enumScene), time(evalTime)
{
    // Must come last: callback already uses time and the list members during this call.
    scene->EnumTree(this);
}

ExportNodeCollector::~ExportNodeCollector()
{
    while (head) {
        ExportNodeEntry* next = head->next;
        delete head;
        head = next;
    }
}

int ExportNodeCollector::callback(INode* node)
{
    Object* object = node->EvalWorldState(time, TRUE).obj;
    if (node->IsHidden() || !object || !IsExportable(object))
        return TREE_CONTINUE;
    ExportNodeEntry* entry = new ExportNodeEntry{node, object, nullptr};
    if (tail)
        tail->next = entry;
    else
        head = entry;
    tail = entry;
    ++count;
    return TREE_CONTINUE;
}

Box3 SceneBoundingBox(const ExportNodeCollector& collector)
{
    // Init empties the box, so the union starts from nothing and no origin point creeps in.
    Box3 total;
    total.Init();
    Viewport* viewport = collector.ip->GetViewport(nullptr);
    for (ExportNodeEntry* entry = collector.head; entry; entry = entry->next) {
        Box3 box;
        entry->object->GetWorldBoundBox(collector.time, entry->node, viewport, box);
        total += box;
    }
    return total;
}

TriObject* ConvertToTriObject(Object* object, TimeValue t)
{
    return static_cast<TriObject*>(object->ConvertToType(t, triObjectClassID));
}

void ReleaseTriObject(TriObject* tri, Object* object)
{
    // When the conversion returned the object itself, it still belongs to the scene and must not
    // be deleted. A null tri is accepted.
    if (tri && tri != object)
        tri->DeleteThis();
}
