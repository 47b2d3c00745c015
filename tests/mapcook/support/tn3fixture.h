// Hand-made TN3 lit worlds for the converter's tests: a typed level
// (LitLevel) turned into the tables of the normal form (Tn3Fixture), which a
// test may then edit (drop or rename a column, change a cell) before writing
// it with the table library, together with its TB3 companion.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// One cell of a fixture row, appended with the writer call of its kind.
struct Cell {
    enum Kind { Int, Float, Text } kind = Int;
    int i = 0;
    float f = 0;
    std::string text;
};
Cell IntCell(int value);
Cell FloatCell(float value);
Cell TextCell(const std::string& value);

struct FixtureTable {
    std::string name;
    std::vector<std::string> columns;
    std::vector<std::vector<Cell>> rows;
};

using KeyValues = std::vector<std::pair<std::string, std::string>>;

struct FixtureEntity {
    KeyValues keyValues;
    std::vector<FixtureTable> tables;
};

struct Tn3Fixture {
    std::vector<FixtureEntity> keptEntities;   // written before the lit world
    KeyValues litKeys;                         // of the "bsp-faces-light" entity
    std::vector<FixtureTable> litTables;       // after the binary index table
    std::vector<std::vector<uint8_t>> records; // companion records, by index
    bool writeBinaryIndex = true;
};

// Writes the TN3 file and, through the companion writer, its TB3 file.
void WriteTn3(const Tn3Fixture& fixture, const std::string& tn3Path);

// The lit-world table of that name; fails the test when it is absent.
FixtureTable& LitTable(Tn3Fixture& fixture, const std::string& name);
// Removes a column and its cell from every row.
void DropColumn(Tn3Fixture& fixture, const std::string& table, const std::string& column);
void RenameColumn(Tn3Fixture& fixture, const std::string& table, const std::string& column,
                  const std::string& newName);
// Sets the cell of a fixed column in one row.
void SetCell(Tn3Fixture& fixture, const std::string& table, int row, const std::string& column,
             Cell value);
// Empties a table (rows 0), keeping its columns.
void ClearRows(Tn3Fixture& fixture, const std::string& table);
void DropTable(Tn3Fixture& fixture, const std::string& table);
void SetLitKey(Tn3Fixture& fixture, const std::string& key, const std::string& value);
void DropLitKey(Tn3Fixture& fixture, const std::string& key);

// ---------------------------------------------------------------------------
// A typed level; NormalForm gives it the TN3 tables, columns and keys that
// lixbake writes.

using Rgb = std::array<int, 3>;

struct LitTexture {
    std::string name;
    int transparent = 0;
};

struct LitTextureSystem {
    int bad = 0, texture = 0, orientation = 0, matchesOrientation = 1;
    int isStandardScale = 1, isStandardOffset = 1;
    std::array<float, 3> M{1, 0, 0}, N{0, 1, 0}, P{0, 0, 0};
    std::array<float, 3> ambient{0, 0, 0};
};

struct LitFace {
    int plane = 0, texture = 0, textureSystem = 0, normalAgree = 1;
    int smoothingGroup = 0, transparency = 0, lightmapvalue = 16;
    float area = 1;
    std::vector<int> wverts;
    std::vector<Rgb> colors; // one per vertex
    // its light map
    int bad = 0;
    float originU = 0, originV = 0;
    std::array<float, 3> origin{0, 0, 0};
    int samplesU = 1, samplesV = 1;
    std::vector<uint8_t> lightBytes; // stored as a record; bin -1 when empty
};

struct LitBspNode {
    int posChild = -1, negChild = -1, plane = 0, solid = 0;
    std::array<int, 9> ranges{}; // start/num front, agree, disagree, back, num_children, as read
    // face_start_front, face_num_front, face_start_agree, face_num_agree,
    // face_start_disagree, face_num_disagree, face_start_back, face_num_back,
    // face_num_children
    std::array<int, 9> faceRanges{};
    std::array<float, 3> bbMin{0, 0, 0}, bbMax{0, 0, 0}, bsCenter{0, 0, 0};
    float bsRadius = 0;
};

struct LitPolyEntity {
    int startFace = 0, numFace = 0;
};

struct LitDimmerMap {
    int dimmer = 0;
    int face = 0;
    std::vector<uint8_t> bytes; // stored as a record; bin -1 when empty
    std::vector<Rgb> colors;    // one per vertex of the face
};

struct LitLevel {
    std::vector<FixtureEntity> keptEntities;
    std::vector<LitTexture> textures;
    std::vector<std::array<float, 3>> worldVertices;
    std::vector<std::array<float, 4>> planes; // nx, ny, nz, nDotp
    std::vector<LitTextureSystem> textureSystems;
    std::vector<LitFace> faces;
    std::vector<LitBspNode> bspNodes;
    std::vector<LitPolyEntity> polyEntities;
    std::vector<std::string> dimmers;     // names
    std::vector<LitDimmerMap> dimmerMaps; // dimmer after dimmer
};

// The normal form of the level (records: light maps in face order, then
// dimmer maps in table order).
Tn3Fixture NormalForm(const LitLevel& level);

// An entity of the given classname and further pairs.
FixtureEntity KeptEntity(const KeyValues& keyValues);
