/*
 * Turns a TN1 world into level triangles and a queue of output entities. LoadTn1World checks the
 * header, then walks the remaining entities once: world and poly entities go through
 * ReadMeshEntity, which reads vertices, then faces, into a MeshInput and hands it to
 * AddMeshTriangles, while other entities are queued as they are. CellReader checks the text of a
 * number cell before converting it, and faults end the program through BspFatal. Entities are
 * counted before they are read, because messages use that count for the ones without a name.
 */
#include "tn1load.h"

#include "bsperror.h"
#include "meshtris.h"
#include "numform.h"

#include "tablelib.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <unordered_map>

namespace {

// Keys of a mesh entity that are not its user pairs.
const char* const MESH_OWN_KEYS[] = {"classname", "name", "cast_shadows", "rcv_shadows", "origin"};

// Ordered u then v for each corner, so corner k finds its pair at 2 * k and 2 * k + 1.
const char* const UV_COLUMNS[6] = {"u0", "v0", "u1", "v1", "u2", "v2"};

std::string EntityValue(TR_Entity* entity, const char* key, const char* absent)
{
    char* value = nullptr;
    TR_GetEntityKeyValue(entity, key, &value);
    // Copied before the library's string is freed; a value still null after the call gives absent
    // instead.
    std::string text = value ? value : absent;
    free(value);
    return text;
}

// A 0/1 key of a mesh entity; absent means 1.
int FlagValue(TR_Entity* entity, const char* key)
{
    int value = 1;
    if (!TR_GetEntityKeyValueInt(entity, key, &value))
        return 1;
    return value != 0 ? 1 : 0;
}

TR_Table* RequireTable(TR_Entity* entity, const std::string& name, const char* table)
{
    TR_Table* found = TR_FindTable(entity, table);
    if (!found)
        BspFatal("ReadMeshEntity: entity %s has no \"%s\" table.", name.c_str(), table);
    return found;
}

int RequireColumn(TR_Table* table, const std::string& name, const char* tableName,
                  const char* column)
{
    int index = -1;
    if (!TR_FindColumn(table, column, &index))
        BspFatal("ReadMeshEntity: entity %s, table \"%s\" has no column \"%s\".", name.c_str(),
                 tableName, column);
    return index;
}

// Positions and texture coordinates beyond this cannot be compiled: twice a
// triangle's area, a product of two coordinate differences, is written as a
// float and must stay finite, and so must the planes and bounds made from
// them and the texture gradients the light compiler solves for.
constexpr double MAX_COORDINATE = 1e18;

// A number cell as the writer prints it: a decimal with optional sign,
// fraction and exponent, or an infinity or NaN (refused by the caller with
// its own message).
bool IsNumberText(const std::string& text)
{
    size_t i = 0, n = text.size();
    if (i < n && (text[i] == '+' || text[i] == '-'))
        i++;
    std::string word = text.substr(i);
    if (strcasecmp(word.c_str(), "inf") == 0 || strcasecmp(word.c_str(), "infinity") == 0 ||
        strcasecmp(word.c_str(), "nan") == 0)
        return true;
    size_t digits = 0;
    for (; i < n && isdigit(static_cast<unsigned char>(text[i])); i++)
        digits++;
    if (i < n && text[i] == '.')
        for (i++; i < n && isdigit(static_cast<unsigned char>(text[i])); i++)
            digits++;
    // Digits before and after the point count together, so "5." and ".5" pass while "." and "-" do
    // not.
    if (digits == 0)
        return false;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        i++;
        if (i < n && (text[i] == '+' || text[i] == '-'))
            i++;
        size_t exponent = 0;
        for (; i < n && isdigit(static_cast<unsigned char>(text[i])); i++)
            exponent++;
        // An exponent mark needs at least one digit after it: "1e" and "1e+" are refused.
        if (exponent == 0)
            return false;
    }
    // Anything left over, as in "12abc" or "1.2.3", makes the text no number.
    return i == n;
}

// An integer cell: optional sign and decimal digits, inside the int range.
bool ParseIntText(const std::string& text, int* value)
{
    size_t i = 0, n = text.size();
    bool negative = i < n && text[i] == '-';
    if (i < n && (text[i] == '+' || text[i] == '-'))
        i++;
    if (i == n)
        return false;
    int64_t magnitude = 0;
    for (; i < n; i++) {
        if (!isdigit(static_cast<unsigned char>(text[i])))
            return false;
        magnitude = magnitude * 10 + (text[i] - '0');
        // Checked after each digit, so magnitude stays far from the int64 limit however long the
        // text is. One past INT32_MAX is let through here because -2147483648 needs it.
        if (magnitude > int64_t(INT32_MAX) + 1)
            return false;
    }
    int64_t result = negative ? -magnitude : magnitude;
    // Only a value without a minus sign can still be too large: 2147483648 stops here, -2147483648
    // passes.
    if (result > INT32_MAX)
        return false;
    *value = static_cast<int>(result);
    return true;
}

// Reads cells of one table and names the entity, table, row and column when a cell is missing or
// malformed. The entity name is held by reference, so that string must outlive the reader.
struct CellReader {
    TR_Table* table;
    const char* tableName;
    const std::string& entityName;

    // Because this does not return, Text and Token can use their value afterwards without another
    // test.
    [[noreturn]] void Missing(int row, const char* column) const
    {
        BspFatal("ReadMeshEntity: entity %s, %s row %d: no value in column \"%s\".",
                 entityName.c_str(), tableName, row, column);
    }

    [[noreturn]] void Malformed(int row, const char* column, const std::string& text,
                                const char* what) const
    {
        BspFatal("ReadMeshEntity: entity %s, %s row %d: column \"%s\" holds \"%.32s\", not %s.",
                 entityName.c_str(), tableName, row, column, text.c_str(), what);
    }

    // The writer quotes a value that holds a blank (a texture name), which
    // moves every later value by a space: such rows are read by tokens.
    bool Quoted(int row) const { return strchr(table->rowTexts[row], '"') != nullptr; }

    // The text of the cell.
    std::string Text(int row, int column, const char* columnName) const
    {
        if (Quoted(row))
            return Token(row, column, columnName);
        const char* field = nullptr;
        if (!TR_GetField(table, row, column, &field))
            Missing(row, columnName);
        // The cell ends at the first blank. One that starts with a blank gives empty text, which
        // both ParseIntText and IsNumberText refuse.
        return std::string(field, strcspn(field, " "));
    }

    int Int(int row, int column, const char* columnName) const
    {
        std::string text = Text(row, column, columnName);
        int value = 0;
        if (!ParseIntText(text, &value))
            Malformed(row, columnName, text, "an integer");
        return value;
    }

    double Float(int row, int column, const char* columnName) const
    {
        std::string text = Text(row, column, columnName);
        if (!IsNumberText(text))
            Malformed(row, columnName, text, "a number");
        float value = 0.0f;
        // The number is fetched the same way Text fetched its text, by token or by field, so the
        // value converted belongs to the cell that was checked.
        if (Quoted(row))
            TR_GetRowTokenFloat(table, row, column, &value);
        else
            TR_GetFieldFloat(table, row, column, &value);
        // Well-formed text can still lie beyond the range of a float, as 1e39 does, so the
        // converted value is tested and not only its spelling.
        if (!std::isfinite(value))
            BspFatal("ReadMeshEntity: entity %s, %s row %d: column \"%s\" is not a finite number.",
                     entityName.c_str(), tableName, row, columnName);
        // Snapped on reading, so that planes, areas and cuts are worked out from the values as
        // they will be written.
        return SnapToWritten(static_cast<double>(value));
    }

    // Positions and texture coordinates are read through here; ambient values use Float directly
    // and have no such limit.
    double Coordinate(int row, int column, const char* columnName) const
    {
        double value = Float(row, column, columnName);
        if (std::fabs(value) > MAX_COORDINATE)
            BspFatal("ReadMeshEntity: entity %s, %s row %d: column \"%s\" is beyond the largest "
                     "coordinate %g.",
                     entityName.c_str(), tableName, row, columnName, MAX_COORDINATE);
        return value;
    }

    std::string Token(int row, int column, const char* columnName) const
    {
        char* value = nullptr;
        if (!TR_GetRowToken(table, row, column, &value))
            Missing(row, columnName);
        std::string text = value;
        free(value);
        return text;
    }
};

// Vertex rows by their "index" value, which the faces refer to.
void ReadVertices(MeshInput& mesh, TR_Entity* entity, std::unordered_map<int, int>& rowOfIndex)
{
    TR_Table* table = RequireTable(entity, mesh.name, "vertices");
    int cIndex = RequireColumn(table, mesh.name, "vertices", "index");
    int cx = RequireColumn(table, mesh.name, "vertices", "x");
    int cy = RequireColumn(table, mesh.name, "vertices", "y");
    int cz = RequireColumn(table, mesh.name, "vertices", "z");
    CellReader cells{table, "vertices", mesh.name};
    int rows = TR_GetNumRows(table);
    // Positions are kept by table row, not by the file's vertex index. The indices may therefore
    // have gaps or come in any order; rowOfIndex translates them for ReadFaces.
    mesh.positions.resize(rows);
    for (int row = 0; row < rows; row++) {
        int index = cells.Int(row, cIndex, "index");
        // emplace leaves an existing entry alone and reports false, which is how a repeated index
        // shows up. Faces naming it would otherwise be ambiguous.
        if (!rowOfIndex.emplace(index, row).second)
            BspFatal("ReadMeshEntity: entity %s, vertices row %d: vertex index %d appears twice.",
                     mesh.name.c_str(), row, index);
        mesh.positions[row] = {cells.Coordinate(row, cx, "x"), cells.Coordinate(row, cy, "y"),
                               cells.Coordinate(row, cz, "z")};
    }
}

void ReadFaces(BspLevel& level, MeshInput& mesh, TR_Entity* entity,
               const std::unordered_map<int, int>& rowOfIndex)
{
    TR_Table* table = RequireTable(entity, mesh.name, "faces");
    static const char* const vertColumns[3] = {"vert0", "vert1", "vert2"};
    int cVert[3];
    for (int k = 0; k < 3; k++)
        cVert[k] = RequireColumn(table, mesh.name, "faces", vertColumns[k]);
    int cTexture = RequireColumn(table, mesh.name, "faces", "texture");
    int cGroup = RequireColumn(table, mesh.name, "faces", "smoothing_group");
    int cAmbient[3] = {RequireColumn(table, mesh.name, "faces", "ambient_r"),
                       RequireColumn(table, mesh.name, "faces", "ambient_g"),
                       RequireColumn(table, mesh.name, "faces", "ambient_b")};
    // Texture coordinates come all six or not at all.
    int cUv[6];
    int uvFound = 0;
    // The sum works as a count because TR_FindColumn is taken to return 1 for a column it finds
    // and 0 otherwise.
    for (int k = 0; k < 6; k++)
        uvFound += TR_FindColumn(table, UV_COLUMNS[k], &cUv[k]);
    // With one to five columns present, RequireColumn is run over all six just to stop at the
    // first absent one and name it in the message.
    if (uvFound != 0 && uvFound != 6)
        for (int k = 0; k < 6; k++)
            RequireColumn(table, mesh.name, "faces", UV_COLUMNS[k]);

    CellReader cells{table, "faces", mesh.name};
    int rows = TR_GetNumRows(table);
    mesh.faces.resize(rows);
    for (int row = 0; row < rows; row++) {
        MeshFace& face = mesh.faces[row];
        face.row = row;
        for (int k = 0; k < 3; k++) {
            int index = cells.Int(row, cVert[k], vertColumns[k]);
            auto found = rowOfIndex.find(index);
            if (found == rowOfIndex.end())
                BspFatal("ReadMeshEntity: entity %s, faces row %d: vertex index %d out of range.",
                         mesh.name.c_str(), row, index);
            // A row of mesh.positions is stored, not the file's index: if the vertex with index 10
            // stands in row 0, the corner becomes 0.
            face.corner[k] = found->second;
        }
        // Read as a token whether or not the row is quoted, so that a name with blanks comes back
        // whole; Text would end it at the first blank in an unquoted row.
        std::string texture = cells.Token(row, cTexture, "texture");
        // The BSP file's "textures" table must read the name back as one value.
        if (texture.empty() || texture.find_first_of("\"\t") != std::string::npos)
            BspFatal(
                "ReadMeshEntity: entity %s, faces row %d: texture name \"%s\" cannot be written.",
                mesh.name.c_str(), row, texture.c_str());
        face.texture = FindOrAddTexture(level, texture);
        face.smoothing_group = cells.Int(row, cGroup, "smoothing_group");
        face.ambient = {cells.Float(row, cAmbient[0], "ambient_r"),
                        cells.Float(row, cAmbient[1], "ambient_g"),
                        cells.Float(row, cAmbient[2], "ambient_b")};
        if (uvFound == 6)
            for (int k = 0; k < 3; k++) {
                // Corner 1 takes entries 2 and 3 of UV_COLUMNS, which are u1 and v1.
                face.u[k] = cells.Coordinate(row, cUv[2 * k], UV_COLUMNS[2 * k]);
                face.v[k] = cells.Coordinate(row, cUv[2 * k + 1], UV_COLUMNS[2 * k + 1]);
            }
    }
}

bool IsOwnMeshKey(const char* key)
{
    for (const char* own : MESH_OWN_KEYS)
        if (strcmp(key, own) == 0)
            return true;
    return false;
}

// What the map compiler reads of a poly entity: its number, name, user
// pairs and origin.
TR_Entity* MakePolyEntity(TR_Entity* entity, int index)
{
    TR_Entity* out = nullptr;
    TR_CreateEntity(&out);
    TR_AddEntityKeyValue(out, "classname", "polyentity");
    TR_AddEntityKeyValueInt(out, "polyentityindex", index);
    char* name = nullptr;
    TR_GetEntityKeyValue(entity, "name", &name);
    if (name)
        TR_AddEntityKeyValue(out, "name", name);
    free(name);
    // classname, name and origin are written separately in this function and must not appear
    // twice. The shadow flags are left out, having been read by ReadMeshEntity, and a
    // polyentityindex in the input gives way to the number assigned here.
    for (TR_KeyValue* pair = TR_GetKeyValues(entity)->next; pair; pair = pair->next)
        if (!IsOwnMeshKey(pair->key) && strcmp(pair->key, "polyentityindex") != 0)
            TR_AddEntityKeyValue(out, pair->key, pair->value);
    char* origin = nullptr;
    TR_GetEntityKeyValue(entity, "origin", &origin);
    if (origin)
        TR_AddEntityKeyValue(out, "origin", origin);
    free(origin);
    return out;
}

// Messages name an entity without "name" by its place in the file.
std::string EntityName(const BspLevel& level, TR_Entity* entity)
{
    // LoadTn1World raises the count before it reads an entity, so the first one after the header
    // is "number 1".
    return EntityValue(entity, "name", ("number " + std::to_string(level.stats.entities)).c_str());
}

// An entity passed through that holds faces, which the tree then never
// sees: most likely a mesh whose classname was lost.
void WarnOfPassedFaces(const BspLevel& level, TR_Entity* entity, const std::string& classname)
{
    // This only warns. The caller queues the entity afterwards in either case, with its table
    // still attached.
    TR_Table* faces = TR_FindTable(entity, "faces");
    if (!faces)
        return;
    const std::string name = EntityName(level, entity);
    const int rows = TR_GetNumRows(faces);
    if (classname.empty())
        BspWarning("entity %s has a \"faces\" table but no classname: its %d faces are passed "
                   "through and never reach the tree (a mesh is \"world\" or \"polyentity\").",
                   name.c_str(), rows);
    else
        BspWarning("entity %s of classname \"%s\" has a \"faces\" table: its %d faces are "
                   "passed through and never reach the tree (a mesh is \"world\" or "
                   "\"polyentity\").",
                   name.c_str(), classname.c_str(), rows);
}

// Takes -1 as entityIndex for world geometry and the number from numPolyEntities, counted from 0,
// for a poly entity.
void ReadMeshEntity(BspLevel& level, TR_Entity* entity, int entityIndex)
{
    MeshInput mesh;
    mesh.name = EntityName(level, entity);
    mesh.entityIndex = entityIndex;
    mesh.castShadows = FlagValue(entity, "cast_shadows");
    mesh.rcvShadows = FlagValue(entity, "rcv_shadows");
    std::unordered_map<int, int> rowOfIndex;
    // Vertices must come first: ReadFaces resolves its corners through the map filled here and
    // treats an index not found in it as a fault.
    ReadVertices(mesh, entity, rowOfIndex);
    ReadFaces(level, mesh, entity, rowOfIndex);
    level.stats.trianglesIn += static_cast<int>(mesh.faces.size());
    AddMeshTriangles(level, mesh);
}

void QueueForOutput(BspLevel& level, TR_Entity* entity)
{
    // Cuts the entity off from the input list before it joins the output list; otherwise it would
    // still point at the entities that followed it in the file.
    entity->next = nullptr;
    TR_AddEntity(level.outEntities, entity);
}

// A file with no entity gives a null header, which is treated like a wrong classname, so the
// caller can go on from header once this returns. The version is compared as text: "3.0" is
// refused.
void CheckHeader(TR_Entity* header, const char* path)
{
    std::string classname = header ? EntityValue(header, "classname", "") : "";
    if (classname != "maxexport")
        BspFatal(
            "LoadTn1World: %s is not a TN1 world (its first entity is not \"maxexport\").", path);
    std::string version = EntityValue(header, "version", "");
    if (version != "3")
        BspFatal("LoadTn1World: %s has TN1 version \"%s\", not \"3\".", path, version.c_str());
}

} // namespace

void LoadTn1World(BspLevel& level, const char* path)
{
    TR_Entity* list = LoadTRIFile(path);
    TR_Entity* header = TR_NextEntity(list);
    CheckHeader(header, path);
    TR_CreateEntity(&level.outEntities);
    TR_Entity* next = nullptr;
    for (TR_Entity* entity = TR_NextEntity(header); entity; entity = next) {
        // Fetched before the entity is handled, because QueueForOutput clears entity->next and the
        // rest of the list could no longer be reached from it.
        next = TR_NextEntity(entity);
        level.stats.entities++;
        std::string classname = EntityValue(entity, "classname", "");
        // A file may hold several world entities; their triangles all go into the same level under
        // index -1. None is queued for output, unlike the other two branches.
        if (strcasecmp(classname.c_str(), "world") == 0) {
            level.stats.worldEntities++;
            ReadMeshEntity(level, entity, -1);
        } else if (strcasecmp(classname.c_str(), "polyentity") == 0) {
            // Numbers follow file order from 0. The same number goes to the triangles and to the
            // output entity, which is what ties the two together.
            int index = level.numPolyEntities++;
            level.stats.polyEntities++;
            ReadMeshEntity(level, entity, index);
            // A new entity is queued instead of the original, so the mesh tables do not travel to
            // the output; their contents have already been read into the level.
            QueueForOutput(level, MakePolyEntity(entity, index));
        } else {
            level.stats.keptEntities++;
            WarnOfPassedFaces(level, entity, classname);
            QueueForOutput(level, entity);
        }
    }
}
