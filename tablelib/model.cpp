// Constructors of the model's nodes, shared by the reader and the writer,
// and the registry of file buffers that loaded row texts live in.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "internal.h"
#include "tablelib.h"

TR_KeyValue* AllocKeyValueStack(SafeMallocForm form) {
    auto* pair = static_cast<TR_KeyValue*>(TR_AllocBytes(sizeof(TR_KeyValue), form));
    pair->key = nullptr;
    pair->value = nullptr;
    pair->next = nullptr;
    return pair;
}

TR_Table* AllocTable(const char* kind, SafeMallocForm form) {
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

TR_Entity* AllocTableStack(const char* headKind, SafeMallocForm form) {
    auto* entity = static_cast<TR_Entity*>(TR_AllocBytes(sizeof(TR_Entity), form));
    entity->keyValues = AllocKeyValueStack(form);
    entity->tables = AllocTable(headKind, form);
    entity->next = nullptr;
    return entity;
}

namespace {

// Loads may run on several threads, and a writer on yet another, so the
// registry is guarded. It holds one range per loaded file.
struct LoadedBuffers {
    std::mutex lock;
    std::vector<std::pair<const char*, size_t>> ranges;
};

LoadedBuffers& Registry() {
    static LoadedBuffers registry;
    return registry;
}

}  // namespace

void TR_RegisterLoadedBuffer(const char* begin, size_t length) {
    LoadedBuffers& registry = Registry();
    std::lock_guard<std::mutex> guard(registry.lock);
    registry.ranges.emplace_back(begin, length);
}

bool TR_IsLoadedText(const char* text) {
    LoadedBuffers& registry = Registry();
    std::lock_guard<std::mutex> guard(registry.lock);
    auto inside = [text](const std::pair<const char*, size_t>& range) {
        // Compare as integers: pointers into different blocks are not
        // ordered for the language.
        auto p = reinterpret_cast<uintptr_t>(text);
        auto b = reinterpret_cast<uintptr_t>(range.first);
        return p >= b && p < b + range.second + 1;
    };
    return std::any_of(registry.ranges.begin(), registry.ranges.end(), inside);
}
