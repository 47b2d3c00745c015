#include "tablecells.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fatal.h"
#include "tablelib.h"

void FindColumnsOrFail(TR_Table* table, const ColumnSpec* specs, int count, int* indices)
{
    for (int i = 0; i < count; i++) {
        if (TR_FindColumn(table, specs[i].name, &indices[i]))
            continue;
        if (specs[i].message)
            FailCoded(specs[i].message);
        FailCoded((std::string("Missing Column: ") + specs[i].name).c_str());
    }
}

int FindOptionalColumn(TR_Table* table, const char* name)
{
    int index = -1;
    TR_FindColumn(table, name, &index);
    return index;
}

int CellInt(TR_Table* table, int row, int column)
{
    int value = 0;
    if (!TR_GetFieldInt(table, row, column, &value))
        FailShortRow(table->name, row);
    return value;
}

float CellFloat(TR_Table* table, int row, int column)
{
    float value = 0;
    if (!TR_GetFieldFloat(table, row, column, &value))
        FailShortRow(table->name, row);
    return value;
}

int TokenInt(TR_Table* table, int row, int column)
{
    int value = 0;
    if (!TR_GetRowTokenInt(table, row, column, &value))
        FailShortRow(table->name, row);
    return value;
}

void TokenName(TR_Table* table, int row, int column, char name[MAP_NAME_SIZE])
{
    std::memset(name, 0, MAP_NAME_SIZE);
    char* text = nullptr;
    if (!TR_GetRowToken(table, row, column, &text) || !text)
        return;
    std::strncpy(name, text, MAP_NAME_SIZE - 1);
    std::free(text);
}

void RequireCell(TR_Table* table, int row, int64_t column)
{
    const char* field = nullptr;
    if (column > INT_MAX || !TR_GetField(table, row, static_cast<int>(column), &field))
        FailShortRow(table->name, row);
}

void RequireIndex(const char* table, int row, const char* column, int value, int64_t count)
{
    if (value < 0 || value >= count)
        FailIndex(table, row, column, value);
}

void RequireCount(TR_Table* table, int row, const char* column, int value)
{
    if (value < 0)
        FailIndex(table->name, row, column, value);
}
