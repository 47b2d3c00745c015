// Pieces shared by the table library's benchmarks.
#pragma once

#include "tablelib.h"

// A new model whose one entity (classname "bench") is returned; *list is
// set to the model's head.
inline TR_Entity* NewBenchModel(TR_Entity** list)
{
    TR_CreateEntity(list);
    TR_Entity* entity = nullptr;
    TR_CreateEntity(&entity);
    TR_AddEntityKeyValue(entity, "classname", "bench");
    TR_AddEntity(*list, entity);
    return entity;
}
