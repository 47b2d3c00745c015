// The row reader: columns found by name once, cells read by fields through
// a cursor or, in rows with quoted values, by tokens.
#include <cstring>

#include "internal.h"
#include "tablelib.h"

int TR_FindColumnIndices(TR_Table* table, const char* const* names, int count, int required,
                         int* index)
{
    int missing = -1;
    for (int i = 0; i < count; ++i) {
        // TR_FindColumn leaves the index unchanged on a miss, so the -1 has to be stored first.
        index[i] = -1;
        // The lookup comes first in the condition so that optional columns and those after a miss
        // are still resolved. With required 2 and only names[0] present out of three, the result
        // is 1 and index ends as {column, -1, -1}.
        if (!TR_FindColumn(table, names[i], &index[i]) && i < required && missing < 0)
            missing = i;
    }
    return missing;
}

TR_RowReader TR_ReadRow(TR_Table* table, int row)
{
    const char* text = TR_RowText(table, row);
    TR_RowReader reader = TR_ReadRowFields(table, row);
    // A row without text stays in field mode; strchr must not be given null.
    reader.byTokens = text != nullptr && strchr(text, '"') != nullptr;
    return reader;
}

TR_RowReader TR_ReadRowFields(TR_Table* table, int row)
{
    TR_RowReader reader;
    reader.table = table;
    reader.row = row;
    return reader;
}

bool TR_CellInt(TR_RowReader& reader, int column, int* out)
{
    if (reader.byTokens)
        return TR_GetRowTokenInt(reader.table, reader.row, column, out) != 0;
    // The read moves the reader's cursor, which is why the reader is taken by non-const reference.
    return TR_GetFieldInt(reader.table, reader.row, column, out, reader.cursor) != 0;
}

bool TR_CellFloat(TR_RowReader& reader, int column, float* out)
{
    if (reader.byTokens)
        return TR_GetRowTokenFloat(reader.table, reader.row, column, out) != 0;
    return TR_GetFieldFloat(reader.table, reader.row, column, out, reader.cursor) != 0;
}

bool TR_HasCell(TR_RowReader& reader, int column)
{
    int value = 0;
    // Only the getter's result matters here. Asking for an int avoids the heap copy that
    // TR_GetRowToken would leave to be freed.
    if (reader.byTokens)
        return TR_GetRowTokenInt(reader.table, reader.row, column, &value) != 0;
    const char* field = nullptr;
    return TR_GetField(reader.table, reader.row, column, &field, reader.cursor) != 0;
}

bool TR_CellTokenInt(TR_RowReader& reader, int column, int* out)
{
    // The cursor is not touched, so field reads can carry on afterwards.
    return TR_GetRowTokenInt(reader.table, reader.row, column, out) != 0;
}

bool TR_CellToken(TR_RowReader& reader, int column, char** out)
{
    return TR_GetRowToken(reader.table, reader.row, column, out) != 0;
}
