// Cells of the text tables of the road's files, read by column name through
// the table reader. A missing column or cell throws, naming the table.
#pragma once

#include "roadmath.h"
#include "tablelib.h"

#include <functional>
#include <string>

class TableCells {
public:
    // `label` names the table in messages ("BSP triangles").
    TableCells(TR_Table* table, std::string label);

    int Rows() const { return TR_GetNumRows(table_); }
    // Position of a column; throws when the table lacks it.
    int Column(const char* column) const;
    int Int(int row, const char* column) const { return IntAt(row, Column(column)); }
    double Float(int row, const char* column) const { return FloatAt(row, Column(column)); }
    // Three float columns of one row as a vector.
    V3 Vector(int row, const char* x, const char* y, const char* z) const;
    // By position, for the variable-length tails of some rows.
    int IntAt(int row, int column) const;
    double FloatAt(int row, int column) const;

private:
    [[noreturn]] void Fail(const std::string& what) const;

    TR_Table* table_;
    std::string label_;
};

// Reads a whole table file; throws when there is no such file (the reader
// would end the program).
TR_Entity* LoadTableFile(const std::string& path);
// The first entity of the list whose "classname" is `worldClass`, which
// must be there; every other entity goes to `other` with its class name.
TR_Entity* SplitEntities(TR_Entity* list, const char* worldClass,
                         const std::function<void(TR_Entity*, const std::string&)>& other);

// The table of the entity; throws when it is absent.
TR_Table* RequireTable(TR_Entity* entity, const char* name, const char* owner);
// The entity's value of the key, `absent` when it has none.
std::string KeyValue(TR_Entity* entity, const char* key, const char* absent = "");
