/*
 * Creates a table and attaches it to its entity, setting the column count before the column names
 * and the row count last.
 */
#include "tablebuild.h"

#include "tablelib.h"

TR_Table* AddNamedTable(TR_Entity* entity, const char* name, const char* const* columns, int count, int rows)
{
    TR_Table* table = nullptr;
    TR_CreateTable(&table);
    TR_AddEntityTable(entity, table);
    TR_SetTableName(table, name);
    SetTableColumns(table, count);
    for (int c = 0; c < count; c++)
        TR_SetColumnName(table, c, columns[c]);
    SetTableRows(table, rows);
    return table;
}
