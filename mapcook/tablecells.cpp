/*
 * Turns table cells into checked numbers and names. Column indices are found first, then SplitRow
 * opens a row and stores its reader in RowCells; CellInt, CellFloat and RequireCell depend on
 * that, so SplitRow has to run before them. The Token functions and the range checks take the
 * table and row directly and need no open row.
 */
#include "tablecells.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fatal.h"
#include "tablelib.h"

void FindColumnsOrFail(TR_Table* table, const ColumnSpec* specs, int count, int* indices)
{
    std::vector<const char*> names(static_cast<size_t>(count));
    for (int i = 0; i < count; i++)
        names[static_cast<size_t>(i)] = specs[i].name;
    // The result is a position in `specs`: negative when every column was found, otherwise the
    // entry whose message is reported.
    int missing = TR_FindColumnIndices(table, names.data(), count, count, indices);
    if (missing < 0)
        return;
    if (specs[missing].message)
        FailCoded(specs[missing].message);
    FailCoded((std::string("Missing Column: ") + specs[missing].name).c_str());
}

int FindOptionalColumn(TR_Table* table, const char* name)
{
    int index = -1;
    TR_FindColumn(table, name, &index);
    return index;
}

void SplitRow(RowCells& cells, TR_Table* table, int row)
{
    cells.table = table;
    cells.row = row;
    cells.reader = TR_ReadRowFields(table, row);
}

int CellInt(RowCells& cells, int column)
{
    int value = 0;
    if (!TR_CellInt(cells.reader, column, &value))
        FailShortRow(cells.table->name, cells.row);
    return value;
}

float CellFloat(RowCells& cells, int column)
{
    float value = 0;
    if (!TR_CellFloat(cells.reader, column, &value))
        FailShortRow(cells.table->name, cells.row);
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
    // Clearing the whole field first gives the padding, the final zero after a cut name, and the
    // empty name on the early return.
    std::memset(name, 0, MAP_NAME_SIZE);
    char* text = nullptr;
    if (!TR_GetRowToken(table, row, column, &text) || !text)
        return;
    std::strncpy(name, text, MAP_NAME_SIZE - 1);
    // The tokeniser hands over an allocated string, so it is released here once copied.
    std::free(text);
}

void RequireCell(const RowCells& cells, int64_t column)
{
    // The range test comes before the cast, so a 64-bit column too large for int fails instead of
    // wrapping to a valid one.
    if (column < 0 || column > INT32_MAX || !TR_HasCell(cells.reader, static_cast<int>(column)))
        FailShortRow(cells.table->name, cells.row);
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
