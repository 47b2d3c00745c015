/*
 * Turns the table reader's status results into exceptions with readable messages, so callers get a
 * value or a throw. LoadTableFile gives the entity list, SplitEntities and RequireTable narrow it
 * to a table, and TableCells reads cells from that.
 */
#include "tablecells.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <utility>

TableCells::TableCells(TR_Table* table, std::string label) : table_(table), label_(std::move(label))
{
    if (!table_)
        Fail("is missing");
}

void TableCells::Fail(const std::string& what) const
{
    throw std::runtime_error(label_ + " " + what);
}

// Searches by name on each call, so a loop over many rows can look the position up once and use
// IntAt or FloatAt.
int TableCells::Column(const char* column) const
{
    int index = -1;
    if (!TR_FindColumn(table_, column, &index))
        Fail(std::string("has no column \"") + column + "\"");
    return index;
}

V3 TableCells::Vector(int row, const char* x, const char* y, const char* z) const
{
    return {Float(row, x), Float(row, y), Float(row, z)};
}

int TableCells::IntAt(int row, int column) const
{
    int value = 0;
    if (!TR_GetRowTokenInt(table_, row, column, &value))
        Fail("row " + std::to_string(row) + " has no value in column " + std::to_string(column));
    return value;
}

double TableCells::FloatAt(int row, int column) const
{
    // Read as float and then widened, so the result has float precision only.
    float value = 0;
    if (!TR_GetRowTokenFloat(table_, row, column, &value))
        Fail("row " + std::to_string(row) + " has no value in column " + std::to_string(column));
    return value;
}

TR_Entity* LoadTableFile(const std::string& path)
{
    if (!std::filesystem::is_regular_file(path))
        throw std::runtime_error("no table file " + path);
    return LoadTRIFile(path.c_str());
}

TR_Entity* SplitEntities(TR_Entity* list, const char* worldClass,
                         const std::function<void(TR_Entity*, const std::string&)>& other)
{
    TR_Entity* world = nullptr;
    // Starts after `list` itself, whose head is not passed to `other`.
    for (TR_Entity* e = TR_NextEntity(list); e; e = TR_NextEntity(e)) {
        std::string classname = KeyValue(e, "classname");
        // A second entity of the world class goes to `other` too.
        if (classname == worldClass && !world)
            world = e;
        else
            other(e, classname);
    }
    if (!world)
        throw std::runtime_error(std::string("no \"") + worldClass + "\" entity");
    return world;
}

TR_Table* RequireTable(TR_Entity* entity, const char* name, const char* owner)
{
    TR_Table* table = entity ? TR_FindTable(entity, name) : nullptr;
    if (!table)
        throw std::runtime_error(std::string(owner) + " has no \"" + name + "\" table");
    return table;
}

std::string KeyValue(TR_Entity* entity, const char* key, const char* absent)
{
    char* value = nullptr;
    TR_GetEntityKeyValue(entity, key, &value);
    // The text is copied before the reader's buffer is freed; freeing null does nothing.
    std::string text = value ? value : absent;
    std::free(value);
    return text;
}
