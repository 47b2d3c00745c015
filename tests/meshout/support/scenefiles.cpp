#include "scenefiles.h"

#include <sys/stat.h>

#include <cstdlib>
#include <sstream>

#include "tablelib.h"

bool TestModelsInstalled()
{
    struct stat st;
    return stat(TEST_MODELS, &st) == 0 && S_ISDIR(st.st_mode);
}

std::string TestModel(const std::string& relative)
{
    return std::string(TEST_MODELS) + "/" + relative;
}

ToolRun RunMeshout(const std::vector<std::string>& args, const std::string& cwd)
{
    return RunTool("meshout", args, {.cwd = cwd, .mergeStderr = true});
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::string Tn1Entity::Value(const std::string& key) const
{
    for (const auto& [k, v] : pairs)
        if (k == key)
            return v;
    return "";
}

namespace {

std::vector<std::vector<std::string>> Rows(TR_Table* table, std::vector<std::string>* columns)
{
    std::vector<std::vector<std::string>> rows;
    if (!table)
        return rows;
    if (columns)
        for (int c = 0; c < table->columns; ++c)
            columns->push_back(table->columnNames[c]);
    for (int r = 0; r < TR_GetNumRows(table); ++r) {
        std::vector<std::string> cells;
        for (int c = 0; c < table->columns; ++c) {
            char* cell = nullptr;
            TR_GetRowToken(table, r, c, &cell);
            cells.push_back(cell ? cell : "");
            free(cell);
        }
        rows.push_back(cells);
    }
    return rows;
}

} // namespace

std::vector<Tn1Entity> ReadTn1(const std::string& path)
{
    std::vector<Tn1Entity> entities;
    TR_Entity* list = LoadTRIFile(path.c_str());
    for (TR_Entity* e = TR_NextEntity(list); e; e = TR_NextEntity(e)) {
        Tn1Entity entity;
        // Both lists start with a dummy head.
        for (TR_KeyValue* kv = TR_GetKeyValues(e)->next; kv; kv = kv->next)
            entity.pairs.emplace_back(kv->key, kv->value ? kv->value : "");
        entity.vertices = Rows(TR_FindTable(e, "vertices"), nullptr);
        entity.faces = Rows(TR_FindTable(e, "faces"), &entity.faceColumns);
        entities.push_back(entity);
    }
    return entities;
}
