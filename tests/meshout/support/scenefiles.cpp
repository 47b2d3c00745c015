/*
 * Supplies what the scene-file tests need around a meshout run: paths of the installed models, the
 * run itself, and input and output in handy form. ReadTn1 loads a table file through the table
 * library and has Rows copy its cells into strings, so tests handle no library pointers. GltfScene
 * works on the input side and builds a small scene as one JSON string, with its buffer packed by
 * Base64.
 */
#include "scenefiles.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <sstream>

#include "tablelib.h"

bool TestModelsInstalled()
{
    // A plain file of that name does not count as installed.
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
    // A newline at the very end adds no empty line, but blank lines between others are kept:
    // "a\n\nb\n" gives three.
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::string Tn1Entity::Value(const std::string& key) const
{
    // The first match wins when a key is repeated. A key with an empty value and a missing key
    // look the same to the caller.
    for (const auto& [k, v] : pairs)
        if (k == key)
            return v;
    return "";
}

namespace {

// An entity without the table gives no rows and leaves columns untouched. Column names are
// appended, so the caller passes an empty list.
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
            // The cell is freed here once copied. Starting from null lets a cell that was not
            // filled in become "", and free accepts null.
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

namespace {

std::string Base64(const std::vector<uint8_t>& bytes)
{
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        // Three bytes form a 24-bit number that is cut into four 6-bit digits; missing bytes count
        // as 0 and their digits become '='. The single byte 0x4D gives digits 19 and 16, so
        // "TQ==".
        uint32_t n = bytes[i] << 16 | (i + 1 < bytes.size() ? bytes[i + 1] << 8 : 0) |
                     (i + 2 < bytes.size() ? bytes[i + 2] : 0);
        out += digits[(n >> 18) & 63];
        out += digits[(n >> 12) & 63];
        out += i + 1 < bytes.size() ? digits[(n >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? digits[n & 63] : '=';
    }
    return out;
}

} // namespace

std::string GltfScene(const std::string& extraNodes, const std::string& lights,
                      const std::string& floorExtras)
{
    // These are 36 bytes of positions and 12 of indices. The JSON below repeats those sizes, the
    // offset 36, the total 48, the counts and the bounds as fixed text, so a change here must be
    // made there too.
    const float positions[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const uint32_t indices[3] = {0, 1, 2};
    std::vector<uint8_t> bytes(sizeof positions + sizeof indices);
    memcpy(bytes.data(), positions, sizeof positions);
    memcpy(bytes.data() + sizeof positions, indices, sizeof indices);
    int nodes = 1;
    // Count the top-level objects of extraNodes.
    int depth = 0, extra = 0;
    // Only a brace opened at depth 0 starts a node, so {"extras":{}},{"mesh":0} counts as two.
    // Braces inside JSON strings are counted as well, so names must not hold unbalanced ones.
    for (char c : extraNodes) {
        if (c == '{' && depth++ == 0)
            ++extra;
        if (c == '}')
            --depth;
    }
    nodes += extra;
    // Each node becomes a root of the scene: two extra nodes give "0,1,2".
    std::string roots;
    for (int i = 0; i < nodes; ++i)
        roots += std::string(i ? "," : "") + std::to_string(i);
    // The arguments are pasted in as raw JSON. Empty extras or nodes drop their key or comma too,
    // which keeps the text valid.
    return "{\"asset\":{\"version\":\"2.0\"},\"extensionsUsed\":[\"KHR_lights_punctual\"],"
           "\"extensions\":{\"KHR_lights_punctual\":{\"lights\":[" +
           lights + "]}},\"scene\":0,\"scenes\":[{\"nodes\":[" + roots +
           "]}],\"nodes\":[{\"name\":\"Floor\",\"mesh\":0" +
           (floorExtras.empty() ? "" : ",\"extras\":" + floorExtras) + "}" +
           (extraNodes.empty() ? "" : "," + extraNodes) +
           "],\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0},\"indices\":1}]}],"
           "\"buffers\":[{\"byteLength\":48,\"uri\":\"data:application/octet-stream;base64," +
           Base64(bytes) +
           "\"}],\"bufferViews\":[{\"buffer\":0,\"byteOffset\":0,\"byteLength\":36},"
           "{\"buffer\":0,\"byteOffset\":36,\"byteLength\":12}],\"accessors\":["
           "{\"bufferView\":0,\"componentType\":5126,\"count\":3,\"type\":\"VEC3\","
           "\"min\":[0,0,0],\"max\":[1,1,0]},"
           "{\"bufferView\":1,\"componentType\":5125,\"count\":3,\"type\":\"SCALAR\"}]}";
}
