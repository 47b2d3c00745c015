// The TN3 reader: the lit-world entity's tables through the table library,
// light and dimmer maps from the binary companion. The table library stops
// the program on its own faults (a missing file, bad syntax, a short
// companion); what this reader finds wrong it reports through ViewFail.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "readers.h"
#include "tablelib.h"
#include "viewfail.h"

namespace {

constexpr int kTn3Version = 3;
constexpr int kMeatLixelBytes = 12; // three little-endian floats
// Lixels along one side of a light texture; it turns a triangle's 0 to 1 coordinates into lixels.
constexpr int kLightTextureSize = 256;
// 16,777,216. Besides bounding map sizes it limits vertex and colour counts, which keeps the
// column arithmetic on them within an int.
constexpr int kMaxSamples = 1 << 24; // see the OBM reader

// One table of the lit-world entity with the columns read from it.
struct Tn3Table {
    // Borrowed from the caller for the messages, so the string must outlive the table.
    const std::string* path;
    TR_Table* table;
    const char* name;

    int Rows() const { return TR_GetNumRows(table); }
    // The position of a named column. A missing one ends the program, so callers can use the
    // result for the rows without a check.
    int Column(const char* column) const
    {
        int index = -1;
        if (!TR_FindColumn(table, column, &index))
            ViewFail("%s: table %s has no column %s", path->c_str(), name, column);
        return index;
    }
    bool HasColumn(const char* column) const
    {
        int index = -1;
        return TR_FindColumn(table, column, &index);
    }
    int Int(int row, int column) const
    {
        int value = 0;
        if (!TR_GetFieldInt(table, row, column, &value))
            ViewFail("%s: row %d of table %s is short", path->c_str(), row, name);
        return value;
    }
    double Float(int row, int column) const
    {
        float value = 0;
        if (!TR_GetFieldFloat(table, row, column, &value))
            ViewFail("%s: row %d of table %s is short", path->c_str(), row, name);
        return value;
    }
    // A cell that names a record of a table of count rows.
    int Index(int row, int column, int count) const
    {
        int value = Int(row, column);
        // With count 8 the cell may hold 0 to 7. Callers index their vectors with the result
        // directly, so this is their bounds check.
        if (value < 0 || value >= count)
            ViewFail("%s: row %d of table %s refers to %d of %d", path->c_str(), row, name, value,
                     count);
        return value;
    }
};

Tn3Table FindTable(const std::string& path, TR_Entity* entity, const char* name)
{
    TR_Table* table = TR_FindTable(entity, name);
    if (!table)
        ViewFail("%s: the lit world has no table %s", path.c_str(), name);
    return {&path, table, name};
}

// The defaults of -1 mean no companion record and no light texture; the normal form leaves
// lightTexture at -1.
struct LightMapRow {
    int samplesU = 0, samplesV = 0;
    int bin = -1;
    ViewVec origin;
    double originU = 0, originV = 0;
    int lightTexture = -1, ltU = 0, ltV = 0; // MEAT form
};

// wverts and colors run in parallel: colors[k] is the light at corner wverts[k]. The first three
// numbers are rows of other tables, checked by ReadFaces.
struct FaceRow {
    int plane = 0, textureSystem = 0, lightMap = 0, normalAgree = 1;
    std::vector<int> wverts;
    std::vector<ViewLight> colors;
};

// A companion record of exactly bytes bytes.
std::vector<uint8_t> ReadRecord(const std::string& path, TR_BinaryTable* binary, int bin,
                                size_t bytes, const char* what, int row)
{
    int length = TR_GetBinaryLength(binary, bin);
    // The sign is tested first, because a negative length cast to size_t would turn into a huge
    // number. Demanding the exact size lets callers walk the bytes by their own sample count.
    if (length < 0 || size_t(length) != bytes)
        ViewFail("%s: %s %d has a companion record of %d bytes, not %zu", path.c_str(), what, row,
                 length, bytes);
    std::vector<uint8_t> data(bytes);
    if (bytes > 0)
        TR_GetBinaryDataPre(binary, data.data(), bin, length);
    return data;
}

// Three float columns of every row (positions, normals).
std::vector<ViewVec> ReadTriples(const Tn3Table& t, const char* xName, const char* yName,
                                 const char* zName)
{
    std::vector<ViewVec> triples;
    int x = t.Column(xName), y = t.Column(yName), z = t.Column(zName);
    for (int i = 0; i < t.Rows(); i++)
        triples.push_back({t.Float(i, x), t.Float(i, y), t.Float(i, z)});
    return triples;
}

std::vector<ViewVec> ReadPoints(const Tn3Table& t)
{
    return ReadTriples(t, "x", "y", "z");
}

std::vector<ViewVec> ReadPlanes(const Tn3Table& t)
{
    return ReadTriples(t, "nx", "ny", "nz");
}

// A texture gradient split into direction and length: the unit vectors place lixels, the scales
// turn world units into texture repeats.
struct SystemRow {
    ViewVec m, n; // unit gradients of u and v
    double scaleU = 1.0 / 64, scaleV = 1.0 / 64;
    ViewVec p;
};

std::vector<SystemRow> ReadSystems(const Tn3Table& t)
{
    std::vector<SystemRow> systems;
    // Only the x column of each vector is looked up by name; y and z are taken from the two
    // columns after it, so the table must keep them adjacent.
    int mx = t.Column("Mx"), nx = t.Column("Nx"), px = t.Column("Px");
    for (int i = 0; i < t.Rows(); i++) {
        ViewVec m{t.Float(i, mx), t.Float(i, mx + 1), t.Float(i, mx + 2)};
        ViewVec n{t.Float(i, nx), t.Float(i, nx + 1), t.Float(i, nx + 2)};
        ViewVec p{t.Float(i, px), t.Float(i, px + 1), t.Float(i, px + 2)};
        // The length is taken from the raw gradient, since normalizing loses it: m = (1/64, 0, 0)
        // gives direction (1, 0, 0) and scaleU 1/64.
        SystemRow s{Normalized(m), Normalized(n), std::sqrt(Dot(m, m)), std::sqrt(Dot(n, n)), p};
        systems.push_back(s);
    }
    return systems;
}

// Reads the rows of either form. The meat flag chooses which column names the companion record and
// whether a place in a light texture is read too, so a table need only have the columns of its own
// form.
std::vector<LightMapRow> ReadLightMaps(const Tn3Table& t, bool meat)
{
    std::vector<LightMapRow> maps;
    int su = t.Column("samples_u"), sv = t.Column("samples_v"), ox = t.Column("origin_x");
    int ou = t.Column("origin_u"), ov = t.Column("origin_v");
    int bin = t.Column(meat ? "meat_bin" : "ostr_bin");
    int lt = meat ? t.Column("light_texture") : -1;
    for (int i = 0; i < t.Rows(); i++) {
        LightMapRow m;
        m.originU = t.Float(i, ou);
        m.originV = t.Float(i, ov);
        m.origin = {t.Float(i, ox), t.Float(i, ox + 1), t.Float(i, ox + 2)};
        m.samplesU = t.Int(i, su);
        m.samplesV = t.Int(i, sv);
        m.bin = t.Int(i, bin);
        if (meat) {
            m.lightTexture = t.Int(i, lt);
            m.ltU = t.Int(i, lt + 1);
            m.ltV = t.Int(i, lt + 2);
        }
        // The product is taken in 64 bits because two large int sides could overflow before the
        // comparison. A zero side passes here and later means a face without a map.
        if (m.samplesU < 0 || m.samplesV < 0 || int64_t(m.samplesU) * m.samplesV > kMaxSamples)
            ViewFail("%s: row %d of table light_maps has a %d x %d map", t.path->c_str(), i,
                     m.samplesU, m.samplesV);
        maps.push_back(m);
    }
    return maps;
}

// Reads rows of varying length: fixed cells, then nverts vertex numbers, then three colour cells
// per vertex. The four counts are the sizes of the tables the rows refer to, so these must be read
// before the faces.
std::vector<FaceRow> ReadFaces(const Tn3Table& t, int planes, int systems, int maps, int wverts)
{
    std::vector<FaceRow> faces;
    int plane = t.Column("plane"), system = t.Column("texture_system");
    int map = t.Column("light_map"), agree = t.Column("normal_agree");
    int nverts = t.Column("nverts"), first = t.Column("wverts...");
    // Called only for its check: the program ends if the column is absent. The position itself is
    // no use, since the colours start at a different cell in rows with different vertex counts.
    t.Column("colors...");
    for (int i = 0; i < t.Rows(); i++) {
        FaceRow f;
        f.plane = t.Index(i, plane, planes);
        f.textureSystem = t.Index(i, system, systems);
        f.lightMap = t.Index(i, map, maps);
        f.normalAgree = t.Int(i, agree);
        int n = t.Int(i, nverts);
        // At least three vertices make a polygon, and the triangle fan in ReadNormalForm relies on
        // it.
        if (n < 3 || n > kMaxSamples)
            ViewFail("%s: row %d of table faces has %d vertices", t.path->c_str(), i, n);
        for (int k = 0; k < n; k++)
            f.wverts.push_back(t.Index(i, first + k, wverts));
        for (int k = 0; k < n; k++) {
            // The colours follow the last vertex number. With first = 6 and n = 4, the vertices
            // fill cells 6 to 9 and corner 2 has its colour in cells 16 to 18.
            int c = first + n + 3 * k;
            // Only the low byte of a cell is kept, so -1 reads as 255 and 256 as 0.
            f.colors.push_back({float(t.Int(i, c) & 0xff), float(t.Int(i, c + 1) & 0xff),
                                float(t.Int(i, c + 2) & 0xff)});
        }
        faces.push_back(std::move(f));
    }
    return faces;
}

// A plane is shared by faces on both of its sides; a zero normalAgree turns the normal round for
// those that face against it.
ViewVec FaceNormal(const std::vector<ViewVec>& planes, const FaceRow& f)
{
    return planes[f.plane] * (f.normalAgree ? 1.0 : -1.0);
}

// The level's camera: the first entity of thing type CAMERA.
void ReadCamera(TR_Entity* list, LitLevel& level)
{
    for (TR_Entity* e = TR_NextEntity(list); e; e = TR_NextEntity(e)) {
        char* type = nullptr;
        TR_GetEntityKeyValue(e, "thingtype", &type);
        bool camera = type && std::strcmp(type, "CAMERA") == 0;
        // The value is this function's to free, and it is released before the loop moves on; free
        // accepts the null of an entity without the key.
        std::free(type);
        if (!camera)
            continue;
        float origin[3] = {0, 0, 0}, normal[3] = {1, 0, 0};
        TR_GetEntityKeyValueVector(e, "origin", origin);
        TR_GetEntityKeyValueVector(e, "normal", normal);
        // A normal of (1, 0, 0) is the camera's right hand, and up x right then makes it look
        // along +y.
        level.camera = CameraFromRightAxis(
            {origin[0], origin[1], origin[2]}, {normal[0], normal[1], normal[2]});
        return;
    }
}

// The normal form: each face a polygon of world vertices on its byte map,
// with its dimmer maps.
void ReadNormalForm(const std::string& path, TR_Entity* entity, TR_BinaryTable* binary,
                    LitLevel& level)
{
    // The tables are read before the faces because ReadFaces checks its references against their
    // sizes.
    std::vector<ViewVec> wverts = ReadPoints(FindTable(path, entity, "world_vertices"));
    std::vector<ViewVec> planes = ReadPlanes(FindTable(path, entity, "planes"));
    std::vector<SystemRow> systems = ReadSystems(FindTable(path, entity, "texture_systems"));
    std::vector<LightMapRow> maps = ReadLightMaps(FindTable(path, entity, "light_maps"), false);
    std::vector<FaceRow> faces = ReadFaces(FindTable(path, entity, "faces"), planes.size(),
                                           systems.size(), maps.size(), wverts.size());
    for (size_t i = 0; i < faces.size(); i++) {
        const FaceRow& f = faces[i];
        const LightMapRow& m = maps[f.lightMap];
        const SystemRow& s = systems[f.textureSystem];
        ViewFace face;
        face.normal = FaceNormal(planes, f);
        // A face that fails this keeps a map of width 0 and is still added, so that rows of the
        // faces table and level.faces stay in step.
        bool mapped = m.samplesU > 0 && m.samplesV > 0 && m.bin >= 0;
        if (mapped) {
            size_t samples = size_t(m.samplesU) * m.samplesV;
            std::vector<uint8_t> bytes =
                ReadRecord(path, binary, m.bin, samples, "light map", f.lightMap);
            face.map.width = m.samplesU;
            face.map.height = m.samplesV;
            // Byte maps hold brightness only, so 90 becomes the grey (90, 90, 90). Hue comes in
            // later through the dimmer tints.
            for (uint8_t b : bytes)
                face.map.lixels.push_back({float(b), float(b), float(b)});
        }
        std::vector<ViewCorner> loop;
        for (size_t k = 0; k < f.wverts.size(); k++) {
            ViewCorner c;
            c.position = wverts[f.wverts[k]];
            c.color = f.colors[k];
            LixelCoordinates(c.position, m.origin, s.m, s.n, &c.lu, &c.lv);
            // lu counts lixels of 16 units, so lu * 16 is a distance in world units. At lu = 4 and
            // scaleU = 1/64 the corner lies one whole repeat past originU.
            c.tu = m.originU + c.lu * 16 * s.scaleU;
            c.tv = m.originV + c.lv * 16 * s.scaleV;
            loop.push_back(c);
        }
        // Cuts the polygon into a fan around its first corner: a loop of four gives (0, 1, 2) and
        // (0, 2, 3), n corners give n - 2 triangles. A fan covers the polygon properly only when
        // it is convex.
        for (size_t k = 1; k + 1 < loop.size(); k++)
            face.corners.insert(face.corners.end(), {loop[0], loop[k], loop[k + 1]});
        level.faces.push_back(std::move(face));
    }

    Tn3Table dimmers = FindTable(path, entity, "Dimmers");
    // The column is looked up only when there are rows, so an empty table may lack it.
    int name = dimmers.Rows() > 0 ? dimmers.Column("name") : 0;
    for (int i = 0; i < dimmers.Rows(); i++) {
        char* text = nullptr;
        TR_GetRowToken(dimmers.table, i, name, &text);
        // Dimmers are added in row order, nameless ones included, because the dimmer maps refer to
        // them by row.
        level.dimmers.push_back({text ? text : ""});
        std::free(text);
    }
    Tn3Table dm = FindTable(path, entity, "DimmerMaps");
    std::vector<std::vector<ViewLight>> dimmerColors(level.dimmers.size());
    if (dm.Rows() > 0) {
        int dimmer = dm.Column("dimmer"), lightMap = dm.Column("light_map");
        int bin = dm.Column("bin_index"), ncolors = dm.Column("ncolors");
        int colors = dm.Column("colors...");
        for (int i = 0; i < dm.Rows(); i++) {
            int d = dm.Index(i, dimmer, level.dimmers.size());
            // Despite its name, the light_map cell is used as a row of the faces table, which is
            // why the faces had to be added first.
            int faceIndex = dm.Index(i, lightMap, level.faces.size());
            int record = dm.Int(i, bin);
            ViewFace& face = level.faces[faceIndex];
            size_t samples = size_t(face.map.width) * face.map.height;
            // A row without a record, or for a face without a map, is dropped whole: its colours
            // do not count towards the dimmer's tint either.
            if (record < 0 || samples == 0)
                continue;
            // A dimmer map must have as many bytes as the face's static map has lixels, since
            // Compose adds the two lixel by lixel.
            face.dimmerMaps.push_back(
                {d, ReadRecord(path, binary, record, samples, "dimmer map", i)});
            int n = dm.Int(i, ncolors);
            for (int k = 0; k < n && k < kMaxSamples; k++) {
                int c = colors + 3 * k;
                dimmerColors[d].push_back({float(dm.Int(i, c) & 0xff),
                                           float(dm.Int(i, c + 1) & 0xff),
                                           float(dm.Int(i, c + 2) & 0xff)});
            }
        }
    }
    // Tints need the colours of all of a dimmer's maps, so they are set after the last row.
    SetDimmerTints(level, dimmerColors);
}

float LittleFloat(const uint8_t* p)
{
    // Building the number by shifts gives the same result on any byte order. The bytes 00 00 80 3f
    // make 0x3f800000, which is 1.0.
    uint32_t bits =
        uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    float value;
    // Copying the bits avoids reading an integer through a float pointer, which the language does
    // not allow.
    std::memcpy(&value, &bits, 4);
    return value;
}

// The MEAT form: triangles placed in light textures. A triangle names its
// face by the baker's own numbering, not the face's row, so it is matched to
// the face row of its plane that holds its three world vertices.
void ReadMeatForm(const std::string& path, TR_Entity* entity, TR_BinaryTable* binary,
                  double multiplier, LitLevel& level)
{
    Tn3Table vt = FindTable(path, entity, "vertices");
    std::vector<ViewVec> vertices = ReadPoints(vt);
    int tu = vt.Column("tu");
    std::vector<std::pair<double, double>> uv;
    for (int i = 0; i < vt.Rows(); i++)
        uv.push_back({vt.Float(i, tu), vt.Float(i, tu + 1)});
    std::vector<ViewVec> wverts = ReadPoints(FindTable(path, entity, "world_vertices"));
    std::vector<ViewVec> planes = ReadPlanes(FindTable(path, entity, "planes"));
    // Only the row count is needed, to check the faces' references; here texture coordinates come
    // with the vertices.
    int systemCount = TR_GetNumRows(FindTable(path, entity, "texture_systems").table);
    std::vector<LightMapRow> maps = ReadLightMaps(FindTable(path, entity, "light_maps"), true);
    std::vector<FaceRow> faces = ReadFaces(
        FindTable(path, entity, "faces"), planes.size(), systemCount, maps.size(), wverts.size());

    // Lists for a world vertex the faces that use it, so that a triangle is compared with a few
    // faces instead of the whole table.
    std::multimap<int, int> facesOfWvert;
    for (size_t i = 0; i < faces.size(); i++) {
        for (int w : faces[i].wverts)
            facesOfWvert.insert({w, int(i)});
        ViewFace face;
        face.normal = FaceNormal(planes, faces[i]);
        const LightMapRow& m = maps[faces[i].lightMap];
        if (m.lightTexture >= 0 && m.samplesU > 0 && m.samplesV > 0 && m.bin >= 0) {
            size_t samples = size_t(m.samplesU) * m.samplesV;
            std::vector<uint8_t> bytes = ReadRecord(
                path, binary, m.bin, samples * kMeatLixelBytes, "colour map", faces[i].lightMap);
            face.map.width = m.samplesU;
            face.map.height = m.samplesV;
            for (size_t k = 0; k < samples; k++) {
                const uint8_t* p = bytes.data() + k * kMeatLixelBytes;
                // The multiplier goes into the stored light here, so later steps treat these maps
                // like byte maps. Nothing is clamped yet; ShownByte does that.
                face.map.lixels.push_back({float(LittleFloat(p) * multiplier),
                                           float(LittleFloat(p + 4) * multiplier),
                                           float(LittleFloat(p + 8) * multiplier)});
            }
        }
        // Added for each row, mapped or not, so that the row number in facesOfWvert also finds the
        // face in level.faces. Its corners come from the triangles below.
        level.faces.push_back(std::move(face));
    }

    Tn3Table tt = FindTable(path, entity, "triangles");
    int v1 = tt.Column("v1"), wv1 = tt.Column("wv1"), plane = tt.Column("plane");
    int agree = tt.Column("normal_agree"), lu1 = tt.Column("lu1");
    for (int i = 0; i < tt.Rows(); i++) {
        int v[3], w[3];
        for (int k = 0; k < 3; k++) {
            v[k] = tt.Index(i, v1 + k, vertices.size());
            w[k] = tt.Index(i, wv1 + k, wverts.size());
        }
        // The flag is reduced to 0 or 1 to compare with the face's own, as the two tables may
        // store different nonzero values.
        int p = tt.Int(i, plane), a = tt.Int(i, agree) != 0;
        int match = -1;
        // Starting from the faces around w[0] settles the first vertex, which leaves only w[1] and
        // w[2] to look for.
        auto [from, to] = facesOfWvert.equal_range(w[0]);
        for (auto it = from; it != to && match < 0; ++it) {
            const FaceRow& f = faces[it->second];
            auto holds = [&f](int x) {
                return std::find(f.wverts.begin(), f.wverts.end(), x) != f.wverts.end();
            };
            // Plane and side are compared as well as vertices, because faces back to back can
            // share all three vertices. The first face that fits is taken.
            if (f.plane == p && (f.normalAgree != 0) == a && holds(w[1]) && holds(w[2]))
                match = it->second;
        }
        if (match < 0)
            continue; // a triangle of a face dropped as degenerate
        const FaceRow& f = faces[match];
        const LightMapRow& m = maps[f.lightMap];
        ViewFace& face = level.faces[match];
        for (int k = 0; k < 3; k++) {
            ViewCorner c;
            c.position = vertices[v[k]];
            c.tu = uv[v[k]].first;
            c.tv = uv[v[k]].second;
            // The match guarantees that the vertex is found, so at is a valid place in colors too.
            size_t at = std::find(f.wverts.begin(), f.wverts.end(), w[k]) - f.wverts.begin();
            c.color = f.colors[at];
            // Moves from the texture's coordinates to the face's own map, which starts at ltU,
            // ltV: 0.5 * 256 - 100 puts the corner at lixel 28.
            c.lu = tt.Float(i, lu1 + 2 * k) * kLightTextureSize - m.ltU;
            c.lv = tt.Float(i, lu1 + 2 * k + 1) * kLightTextureSize - m.ltV;
            face.corners.push_back(c);
        }
    }
}

} // namespace

LitLevel ReadTn3Level(const std::string& path, double meatMultiplier)
{
    TR_Entity* list = LoadTRIFile(path.c_str());
    TR_Entity* entity = TR_FindEntity(list, "bsp-faces-light", nullptr);
    if (!entity)
        ViewFail("%s: no bsp-faces-light entity: not a lit world", path.c_str());
    int version = 0;
    if (!TR_GetEntityKeyValueInt(entity, "version", &version) || version != kTn3Version)
        ViewFail("%s: lit world version %d, only %d is read", path.c_str(), version, kTn3Version);
    TR_Table* index = nullptr;
    // Takes the first table whose name begins with '!' as the index of the companion's records. It
    // must be found before the companion can be opened.
    for (TR_Table* t = TR_NextTable(TR_GetTables(entity)); t && !index; t = TR_NextTable(t))
        if (t->name && t->name[0] == '!')
            index = t;
    if (!index)
        ViewFail("%s: the lit world has no binary index table", path.c_str());
    TR_BinaryTable* binary = nullptr;
    TR_OpenBinaryTableRead(path.c_str(), &binary, index);

    LitLevel level;
    // The file does not need to name its form: a triangles table is what marks the MEAT form.
    bool meat = TR_FindTable(entity, "triangles") != nullptr;
    level.form = meat ? "TN3 (MEAT)" : "TN3";
    if (meat)
        ReadMeatForm(path, entity, binary, meatMultiplier, level);
    else
        ReadNormalForm(path, entity, binary, level);
    TR_CloseBinaryTable(binary);
    // The camera is an entity of its own, so the search runs over the whole list and not the lit
    // world's entity.
    ReadCamera(list, level);
    return level;
}

LitLevel ReadLevel(const std::string& path, double meatMultiplier)
{
    std::string lower = path;
    // Only the copy is lowered, so "A.OBM" is recognised while the file is opened under the name
    // as given.
    std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
    // The length test comes first, as size() - 4 would wrap round for a shorter name.
    if (lower.size() >= 4 && lower.compare(lower.size() - 4, 4, ".obm") == 0)
        return ReadObmLevel(path);
    return ReadTn3Level(path, meatMultiplier);
}
