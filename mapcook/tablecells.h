// Reading the cells of a TN3 table: required columns found once per table,
// numbers through the library's non-allocating fast path, names through its
// quote-aware tokeniser. A cell a row lacks is fatal, never a silent zero.
#pragma once

#include <cstdint>

#include "mapworld.h"
#include "tablelib.h"

// A column the loader needs and the message naming it when it is missing
// (null: "Missing Column: " and the column's name).
struct ColumnSpec {
    const char* name;
    const char* message;
};

// Finds every column of `specs` in order into `indices`; the first one
// missing stops the program with its message in the coded form.
void FindColumnsOrFail(TR_Table* table, const ColumnSpec* specs, int count, int* indices);

// Index of an optional column, -1 when the table lacks it.
int FindOptionalColumn(TR_Table* table, const char* name);

// The cells of one row, read through the table library's row reader by
// fields (the writer's row form), in increasing column order in one pass
// over the row. Reused from row to row.
struct RowCells {
    TR_Table* table;
    int row;
    mutable TR_RowReader reader;
};

// Starts reading `row` by fields.
void SplitRow(RowCells& cells, TR_Table* table, int row);

// Space-counted cell read as an integer or a real; a missing cell is fatal.
int CellInt(RowCells& cells, int column);
float CellFloat(RowCells& cells, int column);

// Quote-aware cell read as an integer (for rows that may hold quoted text).
int TokenInt(TR_Table* table, int row, int column);

// Quote-aware cell copied into a name field: cut to 31 characters, zero
// padded; an absent cell gives an empty name.
void TokenName(TR_Table* table, int row, int column, char name[MAP_NAME_SIZE]);

// Fails unless cell `column` of the row exists: checks a variable-length row
// is long enough before its parts are allocated.
void RequireCell(const RowCells& cells, int64_t column);

// Fails unless 0 <= value < count.
void RequireIndex(const char* table, int row, const char* column, int value, int64_t count);

// Fails unless the value is not negative.
void RequireCount(TR_Table* table, int row, const char* column, int value);
