// Constructors of the model's nodes, shared by the reader and the writer,
// and the registry of file buffers that loaded row texts live in.
#include <atomic>
#include <cstdint>

#include "internal.h"
#include "tablelib.h"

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
    table->kind = SafeStrdup(kind, form);
    table->name = nullptr;
    table->rows = -1;
    table->columns = -1;
    table->columnNames = nullptr;
    table->rowTexts = nullptr;
    table->next = nullptr;
    return table;
}

TR_Entity* AllocTableStack(const char* headKind, SafeMallocForm form)
{
    auto* entity = static_cast<TR_Entity*>(TR_AllocBytes(sizeof(TR_Entity), form));
    entity->keyValues = AllocKeyValueStack(form);
    entity->tables = TR_AllocTable(headKind, form);
    entity->next = nullptr;
    return entity;
}

std::atomic<const TR_LoadedBuffer*> TR_loadedBuffers{nullptr};

void TR_RegisterLoadedBuffer(const char* begin, size_t length)
{
    auto* node = new TR_LoadedBuffer{reinterpret_cast<uintptr_t>(begin),
                                     reinterpret_cast<uintptr_t>(begin) + length + 1, nullptr};
    const TR_LoadedBuffer* head = TR_loadedBuffers.load(std::memory_order_relaxed);
    do {
        node->next = head;
    } while (!TR_loadedBuffers.compare_exchange_weak(
        head, node, std::memory_order_release, std::memory_order_relaxed));
}
