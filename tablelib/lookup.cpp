// Navigation, lookups and value getters over a loaded or built model. Every
// lookup walks its list from the head and takes the first match; heads are
// skipped because their key or name is null.
#include <cstdarg>
#include <cstring>

#include "errors.h"
#include "internal.h"
#include "tablelib.h"

TR_Entity* TR_NextEntity(TR_Entity* entity)
{
    return entity->next;
}
TR_KeyValue* TR_GetKeyValues(TR_Entity* entity)
{
    return entity->keyValues;
}
TR_Table* TR_GetTables(TR_Entity* entity)
{
    return entity->tables;
}
TR_Table* TR_NextTable(TR_Table* table)
{
    return table->next;
}
int TR_GetNumRows(TR_Table* table)
{
    return table->rows;
}

// The pointer returned and the one left in *out are the same, so there is one string to release,
// not two.
char* TR_GetTableName(TR_Table* table, char** out)
{
    return TR_ExitOnFailure([&]() -> char* {
        *out = SafeStrdup(table->name);
        return *out;
    });
}

namespace {

bool SameText(const char* stored, const char* wanted)
{
    // A stored text may be null, as in list heads, and then matches nothing; wanted goes straight
    // to strcmp, so callers rule out null first.
    return stored != nullptr && strcmp(stored, wanted) == 0;
}

TR_KeyValue* FindPair(TR_KeyValue* list, const char* key)
{
    if (key == nullptr)
        return nullptr;
    for (TR_KeyValue* pair = list; pair != nullptr; pair = pair->next) {
        if (SameText(pair->key, key))
            return pair;
    }
    return nullptr;
}

} // namespace

// With a null title the first entity of the class is taken; otherwise class and title must both
// match, exactly and in the same case.
TR_Entity* TR_FindEntity(TR_Entity* list, const char* classname, const char* title)
{
    if (classname == nullptr)
        return nullptr;
    for (TR_Entity* entity = list; entity != nullptr; entity = entity->next) {
        TR_KeyValue* kind = FindPair(entity->keyValues, "classname");
        // An entity without a classname pair, such as a head with its empty list, is passed over
        // and does not end the search.
        if (kind == nullptr || !SameText(kind->value, classname))
            continue;
        if (title != nullptr) {
            TR_KeyValue* named = FindPair(entity->keyValues, "title");
            if (named == nullptr || !SameText(named->value, title))
                continue;
        }
        return entity;
    }
    return nullptr;
}

TR_Table* TR_FindTable(TR_Entity* entity, const char* name)
{
    if (name == nullptr)
        return nullptr;
    for (TR_Table* table = entity->tables; table != nullptr; table = table->next) {
        if (SameText(table->name, name))
            return table;
    }
    return nullptr;
}

// *index is written only on a match, so a caller's preset value survives a missing column. Of
// duplicate names the lowest index wins.
int TR_FindColumn(TR_Table* table, const char* name, int* index)
{
    if (name == nullptr || table->columnNames == nullptr)
        return 0;
    for (int i = 0; i < table->columns; ++i) {
        if (SameText(table->columnNames[i], name)) {
            *index = i;
            return 1;
        }
    }
    return 0;
}

// The arguments are pairs of a const char* name and an int* index, closed by a null pointer of the
// name's type. A missing column does not stop the walk: asked for "a" and "b" where only "b"
// exists, at column 2, it sets b's index to 2, leaves a's untouched and returns 0. An empty list
// returns 1.
int TR_FindColumns(TR_Table* table, ...)
{
    va_list pairs;
    va_start(pairs, table);
    int all = 1;
    for (;;) {
        const char* name = va_arg(pairs, const char*);
        // The end is tested before the index is fetched, because no int* follows the closing null.
        if (name == nullptr)
            break;
        int* index = va_arg(pairs, int*);
        if (!TR_FindColumn(table, name, index))
            all = 0;
    }
    va_end(pairs);
    return all;
}

// ---------------------------------------------------------------------------
// Key values

int TR_GetKeyValue(TR_KeyValue* list, const char* key, char** out)
{
    return TR_ExitOnFailure([&]() -> int {
        TR_KeyValue* pair = FindPair(list, key);
        *out = pair != nullptr ? SafeStrdup(pair->value) : nullptr;
        return pair != nullptr;
    });
}

// An absent key sets *out to 0, so only the result tells it from a stored 0. A pair whose value is
// null counts as found and reads as 0.
int TR_GetKeyValueInt(TR_KeyValue* list, const char* key, int* out)
{
    TR_KeyValue* pair = FindPair(list, key);
    *out = pair != nullptr && pair->value != nullptr ? TR_ReadInt(pair->value) : 0;
    return pair != nullptr;
}

int TR_GetKeyValueFloat(TR_KeyValue* list, const char* key, float* out)
{
    TR_KeyValue* pair = FindPair(list, key);
    // Unlike the int form, an absent key leaves *out as it was, so a default set beforehand stays
    // in place.
    if (pair == nullptr)
        return 0;
    *out = pair->value != nullptr ? TR_ReadFloatText(pair->value) : 0.0f;
    return 1;
}

int TR_GetEntityKeyValue(TR_Entity* entity, const char* key, char** out)
{
    return TR_GetKeyValue(entity->keyValues, key, out);
}

int TR_GetEntityKeyValueInt(TR_Entity* entity, const char* key, int* out)
{
    return TR_GetKeyValueInt(entity->keyValues, key, out);
}

int TR_GetEntityKeyValueFloat(TR_Entity* entity, const char* key, float* out)
{
    return TR_GetKeyValueFloat(entity->keyValues, key, out);
}

// The result 1 means that the key exists, not that its value has a token n.
int TR_GetEntityKeyValueToken(TR_Entity* entity, const char* key, int n, float* out)
{
    TR_KeyValue* pair = FindPair(entity->keyValues, key);
    if (pair == nullptr)
        return 0;
    TR_GetTokenFloat(pair->value, n, out);
    return 1;
}

// An absent key leaves all three components untouched; a present one returns 1 however many tokens
// its value holds.
int TR_GetEntityKeyValueVector(TR_Entity* entity, const char* key, float out[3])
{
    TR_KeyValue* pair = FindPair(entity->keyValues, key);
    if (pair == nullptr)
        return 0;
    for (int i = 0; i < 3; ++i)
        TR_GetTokenFloat(pair->value, i, &out[i]);
    return 1;
}

// ---------------------------------------------------------------------------
// Row values through the tokeniser

namespace {

// Token column of the row located in place; null when absent.
const char* RowTokenSpan(TR_Table* table, int row, int column, TR_TokenSpan& span)
{
    const char* text = TR_RowText(table, row);
    // TR_FindToken takes only n >= 0, so a negative column is turned into an absent token here.
    if (text == nullptr || column < 0)
        return nullptr;
    // A token that is simply missing gives null, but a quote fault in the one asked for raises a
    // TR_Failure. Callers therefore either run inside TR_ExitOnFailure or, like
    // TR_ReadRowTokenInt, pass the failure on.
    if (!TR_RequireToken(text, TR_FindToken(text, column, span)))
        return nullptr;
    return span.begin;
}

} // namespace

// The token lies inside the row text with no zero of its own behind it, so it is copied by length.
int TR_GetRowToken(TR_Table* table, int row, int column, char** out)
{
    return TR_ExitOnFailure([&]() -> int {
        TR_TokenSpan span{};
        if (RowTokenSpan(table, row, column, span) == nullptr) {
            *out = nullptr;
            return 0;
        }
        *out = TR_CopySpan(span.begin, span.length, SAFEMALLOC_REPORT_COUNT);
        return 1;
    });
}

// The number readers stop at the blank, quote or end that follows a token,
// so tokens are converted in place instead of through a temporary copy.
int TR_ReadRowTokenInt(TR_Table* table, int row, int column, int* out)
{
    TR_TokenSpan span{};
    bool found = RowTokenSpan(table, row, column, span) != nullptr;
    *out = found ? TR_ReadInt(span.begin) : 0;
    return found;
}

int TR_GetRowTokenInt(TR_Table* table, int row, int column, int* out)
{
    // The raising form does the work; this one only turns a raised failure into the end of the
    // process.
    return TR_ExitOnFailure([&] { return TR_ReadRowTokenInt(table, row, column, out); });
}

int TR_GetRowTokenUInt(TR_Table* table, int row, int column, unsigned* out)
{
    return TR_ExitOnFailure([&]() -> int {
        TR_TokenSpan span{};
        bool found = RowTokenSpan(table, row, column, span) != nullptr;
        *out = found ? TR_ReadUInt(span.begin) : 0u;
        return found;
    });
}

// The reader is given the token's end as its limit, so it never looks at the rest of the row. An
// absent token stores 0 and returns 0.
int TR_GetRowTokenFloat(TR_Table* table, int row, int column, float* out)
{
    return TR_ExitOnFailure([&]() -> int {
        TR_TokenSpan span{};
        bool found = RowTokenSpan(table, row, column, span) != nullptr;
        *out = found ? TR_ReadFloat(span.begin, span.begin + span.length) : 0.0f;
        return found;
    });
}
