// Constructors of the model's nodes, shared by the reader and the writer.

#include "internal.h"
#include "tablelib.h"

// Allocates the model's list nodes with null links, so a fresh node can serve at once as the tail
// that the reader appends to.
TR_KeyValue* AllocKeyValueStack(SafeMallocForm form)
{
    auto* pair = static_cast<TR_KeyValue*>(TR_AllocBytes(sizeof(TR_KeyValue), form));
    pair->key = nullptr;
    pair->value = nullptr;
    pair->next = nullptr;
    return pair;
}

TR_Table* TR_AllocTable(const char* kind, SafeMallocForm form)
{
    auto* table = static_cast<TR_Table*>(TR_AllocBytes(sizeof(TR_Table), form));
    table->kind = TR_CopyText(kind, form);
    table->name = nullptr;
    // -1 means no count given, unlike 0, which the reader takes as a stated empty table.
    table->rows = -1;
    table->columns = -1;
    table->columnNames = nullptr;
    table->rowTexts = nullptr;
    table->rowShared = nullptr;
    table->next = nullptr;
    return table;
}

TR_Entity* AllocTableStack(const char* headKind, SafeMallocForm form)
{
    auto* entity = static_cast<TR_Entity*>(TR_AllocBytes(sizeof(TR_Entity), form));
    // This pair and the table below are list heads: the reader links parsed ones after them,
    // starting at next.
    entity->keyValues = AllocKeyValueStack(form);
    entity->tables = TR_AllocTable(headKind, form);
    entity->next = nullptr;
    return entity;
}
