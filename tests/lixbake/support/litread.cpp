/*
 * Copies a table file into plain strings and searches the copies. ReadTableFile walks the reader's
 * linked list of entities and, inside each, the lists of keys and tables; the lookups then scan
 * those vectors from the front, so the first match wins. EntityOf and Table hand back a reference
 * or pointer into the caller's data, so the vector from ReadTableFile must stay alive while they
 * are used.
 */
#include "litread.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "tablelib.h"

int ReadTable::Column(const std::string& column) const
{
    for (size_t i = 0; i < columns.size(); i++)
        if (columns[i] == column)
            return int(i);
    return -1;
}

int ReadTable::Int(int row, const std::string& column) const
{
    int c = Column(column);
    EXPECT_GE(c, 0) << name << " has no column " << column;
    EXPECT_LT(row, int(cells.size())) << name;
    // EXPECT records a failure and carries on, so this check must still keep the indexing in
    // range. A row with too few tokens gives -999999 without a failure of its own.
    if (c < 0 || row >= int(cells.size()) || c >= int(cells[row].size()))
        return -999999;
    return std::atoi(cells[row][c].c_str());
}

std::string ReadEntity::Key(const std::string& key) const
{
    for (const auto& [k, v] : keys)
        if (k == key)
            return v;
    return "";
}

bool ReadEntity::HasKey(const std::string& key) const
{
    for (const auto& kv : keys)
        if (kv.first == key)
            return true;
    return false;
}

const ReadTable* ReadEntity::Table(const std::string& name) const
{
    for (const ReadTable& t : tables)
        if (t.name == name)
            return &t;
    return nullptr;
}

std::vector<std::string> ReadEntity::TableNames() const
{
    std::vector<std::string> names;
    for (const ReadTable& t : tables)
        names.push_back(t.name);
    return names;
}

std::vector<ReadEntity> ReadTableFile(const std::string& path)
{
    std::vector<ReadEntity> out;
    TR_Entity* head = LoadTRIFile(path.c_str());
    // Each of the three walks starts after its list's head node, which is not copied.
    for (TR_Entity* e = TR_NextEntity(head); e; e = TR_NextEntity(e)) {
        ReadEntity entity;
        for (TR_KeyValue* kv = TR_GetKeyValues(e)->next; kv; kv = kv->next)
            entity.keys.emplace_back(kv->key, kv->value);
        for (TR_Table* t = TR_NextTable(TR_GetTables(e)); t; t = TR_NextTable(t)) {
            ReadTable table;
            table.name = t->name ? t->name : "";
            table.rows = TR_GetNumRows(t);
            for (int c = 0; c < t->columns; c++)
                table.columns.push_back(t->columnNames[c] ? t->columnNames[c] : "");
            for (int r = 0; r < table.rows; r++) {
                std::vector<std::string> tokens;
                char* token = nullptr;
                // Each token belongs to the caller, so it is copied and freed; the reset to null
                // lets a call that stores nothing end the loop.
                for (int n = 0; TR_GetToken(t->rowTexts[r], n, &token) && token; n++) {
                    tokens.push_back(token);
                    std::free(token);
                    token = nullptr;
                }
                table.cells.push_back(tokens);
            }
            entity.tables.push_back(table);
        }
        out.push_back(entity);
    }
    return out;
}

const ReadEntity& EntityOf(const std::vector<ReadEntity>& file, const std::string& classname)
{
    for (const ReadEntity& e : file)
        if (e.Key("classname") == classname)
            return e;
    ADD_FAILURE() << "no entity " << classname;
    // Static, because the returned reference must outlive the call; the test goes on with an
    // entity that has no keys or tables.
    static const ReadEntity none;
    return none;
}
