// Building named tables with the table writer; shared by the programs that
// write table files from their own records (bspbuild, levelgen).
#pragma once

struct TR_Entity;
struct TR_Table;

// A new table of entity named name with the given columns and room for rows.
TR_Table* AddNamedTable(TR_Entity* entity, const char* name, const char* const* columns, int count, int rows);

template <int N>
TR_Table* AddNamedTable(TR_Entity* entity, const char* name, const char* const (&columns)[N], int rows)
{
    return AddNamedTable(entity, name, columns, N, rows);
}
