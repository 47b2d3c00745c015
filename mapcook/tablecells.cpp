#include "tablecells.h"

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

void SplitRow(RowCells& cells, TR_Table* table, int row)
{
    cells.table = table;
    cells.row = row;
    cells.starts.clear();
    char* text = row >= 0 && row < table->rows ? table->rowTexts[row] : nullptr;
    if (!text)
        return;
    // Cell c begins after the (c+1)-th space and is absent when the text ends
    // there, as TR_GetField counts them.
    for (char* space = std::strchr(text, ' '); space && space[1];
         space = std::strchr(space + 1, ' '))
        cells.starts.push_back(space + 1);
}

namespace {

// Points the one-row view at the space before the cell, so that the
// library's own conversion reads it (TR_GetField then counts one space).
TR_Table* ViewOfCell(RowCells& cells, int column)
{
    if (column < 0 || column >= static_cast<int>(cells.starts.size()))
        FailShortRow(cells.table->name, cells.row);
    cells.viewText = cells.starts[column] - 1;
    // The cell shares its row's text, and with it the row's flag: a shared
    // row is read through the padding after its buffer.
    unsigned char* shared =
        cells.table->rowShared != nullptr ? &cells.table->rowShared[cells.row] : nullptr;
    cells.view =
        TR_Table{nullptr, cells.table->name, 1, -1, nullptr, &cells.viewText, nullptr, shared};
    return &cells.view;
}

} // namespace

int CellInt(RowCells& cells, int column)
{
    int value = 0;
    TR_GetFieldInt(ViewOfCell(cells, column), 0, 0, &value);
    return value;
}

float CellFloat(RowCells& cells, int column)
{
    float value = 0;
    TR_GetFieldFloat(ViewOfCell(cells, column), 0, 0, &value);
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

void RequireCell(const RowCells& cells, int64_t column)
{
    if (column < 0 || column >= static_cast<int64_t>(cells.starts.size()))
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
