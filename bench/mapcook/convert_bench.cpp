// Converts a generated TN3 lit world of many faces with the built mapcook
// and prints its throughput (MB of TN3 text per second) and its peak memory
// against the TN3 size.
//
//   mapcook_convert_bench [faces] [--keep]   (default 100000 faces; --keep
//   leaves the generated files for profiling and prints where they are)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tablelib.h"

namespace {

// Quads on a square grid, a few planes, 4 x 4 light maps, a dimmer map for
// one face in ten, a BSP node per four faces: the mix of a real level.
struct BenchLevel {
    int faces;
    int side; // grid cells per side
    // Always side + 1: a row of n cells has n + 1 corners.
    int vertsPerSide;
    int bspNodes;
    // A multiple of kDimmers, so that each dimmer gets an equal, unbroken run of maps.
    int dimmerMaps;
};

constexpr int kTextures = 8;
constexpr int kTextureSystems = 16;
constexpr int kPlanes = 6;
constexpr int kDimmers = 4;
constexpr int kSamplesU = 4;
constexpr int kSamplesV = 4;
constexpr int kActors = 100;
constexpr int kFacesPerNode = 4;
constexpr int kDimmedEvery = 10;
// Grid cells per side at most: 181 x 181 vertices still fit int16 indices.
constexpr int kMaxGridSide = 180;
// Dimmed faces are numbered below this (face numbers are int16 in the map).
constexpr int kDimmedFaceStep = 3;

// Takes the column count from the list itself. The cells are then added by row without naming a
// column, so the order of the TR_AddRow calls has to follow the order of the names given here.
TR_Table* NewTable(const char* name, const std::vector<const char*>& columns, int rows)
{
    return TR_NewNamedTable(name, columns.data(), static_cast<int>(columns.size()), rows);
}

// World vertex k of face f's quad. Vertex indices are int16 in the map, so
// the faces run over the grid again and again.
int QuadVertex(const BenchLevel& level, int f, int k)
{
    // Faces past the last cell start again at cell 0. With side 180 there are 32400 cells, so face
    // 32401 falls on cell 1 (x 1, y 0), and its corner k = 2 is vertex (0 + 1) * 181 + 1 + 1 =
    // 183.
    int cell = f % (level.side * level.side);
    int x = cell % level.side, y = cell / level.side;
    // Corner offsets in order around the cell, so that k = 0 .. 3 walks the quad's outline without
    // crossing it.
    static const int dx[4] = {0, 1, 1, 0}, dy[4] = {0, 0, 1, 1};
    return (y + dy[k]) * level.vertsPerSide + x + dx[k];
}

// Adds the tables that the faces refer to by index. Their sizes come from the same constants and
// level fields that AddFaces and AddTreeAndDimmers use as moduli, which keeps those references in
// range.
void AddGeometry(TR_Entity* lit, const BenchLevel& level)
{
    TR_Table* textures = NewTable("textures", {"index", "name", "transparent", "bin"}, kTextures);
    for (int i = 0; i < kTextures; i++) {
        TR_AddRowInt(textures, i, i);
        TR_AddRowValue(textures, i, ("wall_" + std::to_string(i)).c_str());
        TR_AddRowInt(textures, i, i % 2);
        TR_AddRowInt(textures, i, -1);
    }
    TR_AddEntityTable(lit, textures);

    int nverts = level.vertsPerSide * level.vertsPerSide;
    TR_Table* world = NewTable("world_vertices", {"index", "x", "y", "z"}, nverts);
    // Vertices are numbered row by row, 16 units apart, matching the index QuadVertex computes.
    // The height repeats every 97 vertices and runs from 0 to 12 in steps of 0.125.
    for (int i = 0; i < nverts; i++) {
        TR_AddRowInt(world, i, i);
        TR_AddRowFloat(world, i, 16.0f * (i % level.vertsPerSide));
        TR_AddRowFloat(world, i, 16.0f * (i / level.vertsPerSide));
        TR_AddRowFloat(world, i, 0.125f * (i % 97));
    }
    TR_AddEntityTable(lit, world);

    TR_Table* vertices = NewTable(
        "vertices", {"index", "x", "y", "z", "texture", "nx", "ny", "nz", "tu", "tv", "wvert"},
        level.faces * 4);
    // Each face gets four vertices of its own, so row is 4 * f + k. The position repeats the world
    // vertex formula for w, so a vertex and the world vertex named in its wvert column agree.
    for (int f = 0, row = 0; f < level.faces; f++)
        for (int k = 0; k < 4; k++, row++) {
            int w = QuadVertex(level, f, k);
            TR_AddRowInt(vertices, row, row);
            TR_AddRowFloat(vertices, row, 16.0f * (w % level.vertsPerSide));
            TR_AddRowFloat(vertices, row, 16.0f * (w / level.vertsPerSide));
            TR_AddRowFloat(vertices, row, 0.125f * (w % 97));
            TR_AddRowInt(vertices, row, f % kTextures);
            TR_AddRowFloat(vertices, row, 0);
            TR_AddRowFloat(vertices, row, 0);
            TR_AddRowFloat(vertices, row, 1);
            TR_AddRowFloat(vertices, row, 0.25f * k);
            TR_AddRowFloat(vertices, row, 0.5f * k);
            TR_AddRowInt(vertices, row, w);
        }
    TR_AddEntityTable(lit, vertices);

    TR_Table* planes = NewTable("planes", {"index", "nx", "ny", "nz", "nDotp"}, kPlanes);
    // All are unit vectors; the last is the one off the axes (0.36 + 0.64 = 1).
    const float normals[kPlanes][3] = {
        {0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, 0.6f, 0.8f}};
    for (int i = 0; i < kPlanes; i++) {
        TR_AddRowInt(planes, i, i);
        for (float n : normals[i])
            TR_AddRowFloat(planes, i, n);
        TR_AddRowFloat(planes, i, 64.0f * i);
    }
    TR_AddEntityTable(lit, planes);

    TR_Table* systems =
        NewTable("texture_systems",
                 {"index", "bad", "texture", "orientation", "matches_orientation",
                  "is_standard_scale", "is_standard_offset", "Mx", "My", "Mz", "Nx", "Ny", "Nz",
                  "Px", "Py", "Pz", "ambient_r", "ambient_g", "ambient_b"},
                 kTextureSystems);
    // The three value lists follow the header: six integers from bad to is_standard_offset, nine
    // floats for M, N and P, then the three ambient colours.
    for (int i = 0; i < kTextureSystems; i++) {
        TR_AddRowInt(systems, i, i);
        for (int v : {0, i % kTextures, i % 6, 1, 1, 0})
            TR_AddRowInt(systems, i, v);
        for (float v : {0.5f, 0.0f, 0.5f, 0.0f, 0.25f, 0.0f, 1.0f, 2.0f, 3.0f})
            TR_AddRowFloat(systems, i, v);
        for (int v : {12, 12, 16})
            TR_AddRowInt(systems, i, v);
    }
    TR_AddEntityTable(lit, systems);
}

// Fills both tables in one loop because light map f belongs to face f: the light_map column is
// simply f. lightBins needs one entry per face, as returned by AddBinaryData for that face's
// samples.
void AddFaces(TR_Entity* lit, const BenchLevel& level, const std::vector<int>& lightBins)
{
    TR_Table* maps = NewTable("light_maps",
                              {"index", "bad", "origin_u", "origin_v", "origin_x", "origin_y",
                               "origin_z", "samples_u", "samples_v", "ostr_bin"},
                              level.faces);
    TR_Table* faces = NewTable("faces",
                               {"index", "plane", "texture", "texture_system", "light_map",
                                "normal_agree", "smoothing_group", "transparency", "lightmapvalue",
                                "area", "nverts", "wverts...", "colors..."},
                               level.faces);
    for (int f = 0; f < level.faces; f++) {
        TR_AddRowInt(maps, f, f);
        TR_AddRowInt(maps, f, 0);
        // The origins mix signs and fractions: u runs from -8.5 to 3.5 and v from 4.25 down to
        // -1.75.
        TR_AddRowFloat(maps, f, -8.5f + f % 13);
        TR_AddRowFloat(maps, f, 4.25f - f % 7);
        TR_AddRowFloat(maps, f, 16.0f * (f % level.side));
        TR_AddRowFloat(maps, f, 16.0f * (f / level.side));
        TR_AddRowFloat(maps, f, 0.125f * (f % 97));
        TR_AddRowInt(maps, f, kSamplesU);
        TR_AddRowInt(maps, f, kSamplesV);
        TR_AddRowInt(maps, f, lightBins[f]);

        // Nine integers, from index to lightmapvalue. Every fifth face is transparent, and
        // normal_agree alternates, starting with 1 for face 0.
        for (int v : {f, f % kPlanes, f % kTextures, f % kTextureSystems, f, 1 - f % 2, f % 3,
                      (f % 5 == 0) ? 1 : 0, 16})
            TR_AddRowInt(faces, f, v);
        // The area of one 16 x 16 grid cell, leaving out the slope that the varying heights give
        // it.
        TR_AddRowFloat(faces, f, 256.0f);
        // The vertex count comes before the two open-ended columns: four world vertices follow,
        // then twelve colour values, three for each vertex.
        TR_AddRowInt(faces, f, 4);
        for (int k = 0; k < 4; k++)
            TR_AddRowInt(faces, f, QuadVertex(level, f, k));
        for (int k = 0; k < 12; k++)
            TR_AddRowInt(faces, f, (f * 7 + k * 31) % 256);
    }
    TR_AddEntityTable(lit, maps);
    TR_AddEntityTable(lit, faces);
}

// dimmerBins needs one entry per dimmer map. The dimmers and their maps describe the same grouping
// from both ends, so the two loops have to divide the maps in the same way.
void AddTreeAndDimmers(TR_Entity* lit, const BenchLevel& level, const std::vector<int>& dimmerBins)
{
    TR_Table* nodes = NewTable("BspNodes",
                               {"index",
                                "pos_child",
                                "neg_child",
                                "plane",
                                "solid",
                                "start_front",
                                "num_front",
                                "start_agree",
                                "num_agree",
                                "start_disagree",
                                "num_disagree",
                                "start_back",
                                "num_back",
                                "num_children",
                                "face_start_front",
                                "face_num_front",
                                "face_start_agree",
                                "face_num_agree",
                                "face_start_disagree",
                                "face_num_disagree",
                                "face_start_back",
                                "face_num_back",
                                "face_num_children",
                                "bb_min_x",
                                "bb_min_y",
                                "bb_min_z",
                                "bb_max_x",
                                "bb_max_y",
                                "bb_max_z",
                                "bs_center_x",
                                "bs_center_y",
                                "bs_center_z",
                                "bs_radius"},
                               level.bspNodes);
    for (int n = 0; n < level.bspNodes; n++) {
        // Face numbers are int16 in the map: the ranges wrap within them.
        int start = (n * kFacesPerNode) % 30000;
        // Children are numbered as in a binary heap, with -1 where the tree ends. Of 25000 nodes,
        // node 0 has children 1 and 2, while node 12499 has 24999 in front and none behind. The
        // remainder only changes anything beyond 30000 nodes.
        int pos = 2 * n + 1 < level.bspNodes ? (2 * n + 1) % 30000 : -1;
        int neg = 2 * n + 2 < level.bspNodes ? (2 * n + 2) % 30000 : -1;
        for (int v : {n, pos, neg, n % kPlanes, 0})
            TR_AddRowInt(nodes, n, v);
        // Four lists of one entry each, then their total of 4. As 30000 is a multiple of 4, a
        // node's four numbers never straddle the wrap: node 7499 gets 29996 to 29999 and node 7500
        // starts at 0 again.
        for (int v : {start, 1, start + 1, 1, start + 2, 1, start + 3, 1, 4})
            TR_AddRowInt(nodes, n, v);
        // The same nine numbers again, this time for the face_ columns.
        for (int v : {start, 1, start + 1, 1, start + 2, 1, start + 3, 1, 4})
            TR_AddRowInt(nodes, n, v);
        // Box minimum, box maximum, centre and radius. The centre is the middle of the box: (-512
        // + 512.5) / 2 = 0.25.
        for (float v :
             {-512.0f, -512.0f, -64.0f, 512.5f, 512.5f, 64.0f, 0.25f, 0.25f, 0.0f, 724.5f})
            TR_AddRowFloat(nodes, n, v);
    }
    TR_AddEntityTable(lit, nodes);

    // A single entity with an empty face range.
    TR_Table* polys = NewTable("PolyEntities", {"index", "start_face", "num_face"}, 1);
    for (int v : {0, 0, 0})
        TR_AddRowInt(polys, 0, v);
    TR_AddEntityTable(lit, polys);

    TR_Table* dimmers =
        NewTable("Dimmers", {"index", "start_dimmer_map", "num_dimmer_map", "name"}, kDimmers);
    // Divides evenly because main rounds dimmerMaps down to a multiple of kDimmers. With 10000
    // maps each dimmer has 2500, and dimmer 1 starts at map 2500.
    int perDimmer = level.dimmerMaps / kDimmers;
    for (int d = 0; d < kDimmers; d++) {
        TR_AddRowInt(dimmers, d, d);
        TR_AddRowInt(dimmers, d, d * perDimmer);
        TR_AddRowInt(dimmers, d, perDimmer);
        TR_AddRowValue(dimmers, d, ("light group " + std::to_string(d)).c_str());
    }
    TR_AddEntityTable(lit, dimmers);

    TR_Table* dmaps = NewTable(
        "DimmerMaps", {"index", "dimmer", "light_map", "bin_index", "ncolors", "colors..."},
        level.dimmerMaps);
    // m / perDimmer is the inverse of the start computed above: map 2499 belongs to dimmer 0, map
    // 2500 to dimmer 1. With fewer than 40 faces perDimmer is 0, but then there are no maps and
    // the loop body never divides by it.
    for (int m = 0; m < level.dimmerMaps; m++) {
        for (int v : {m, m / perDimmer, (m * kDimmedFaceStep) % 30000, dimmerBins[m], 4})
            TR_AddRowInt(dmaps, m, v);
        for (int k = 0; k < 12; k++)
            TR_AddRowInt(dmaps, m, (m * 11 + k * 17) % 256);
    }
    TR_AddEntityTable(lit, dmaps);
}

// Adds small entities made of key and value pairs alone, so that the file holds more than the lit
// world's tables. Numbers are passed as text, and health cycles through 0, 10, 20, 30 and 40.
void AddActors(TR_Entity* list)
{
    for (int a = 0; a < kActors; a++) {
        TR_Entity* actor = nullptr;
        TR_CreateEntity(&actor);
        TR_AddEntityKeyValue(actor, "classname", "actor");
        TR_AddEntityKeyValue(actor, "origin", (std::to_string(a) + " 8 16").c_str());
        TR_AddEntityKeyValue(actor, "health", std::to_string(10 * (a % 5)).c_str());
        TR_AddEntityKeyValue(actor, "skin", "grunt");
        TR_AddEntity(list, actor);
    }
}

// Writes level.tn3 and level.tb3 into the directory.
void WriteBenchLevel(const std::string& tn3, const BenchLevel& level)
{
    // The order matters here: the binary data goes in first, since the tables store the numbers
    // AddBinaryData returns, and the TN3 is written last, when the list holds everything.
    TR_Entity* list = nullptr;
    TR_CreateEntity(&list);
    AddActors(list);
    TR_Entity* lit = nullptr;
    TR_CreateEntity(&lit);
    TR_AddEntity(list, lit);

    TR_BinaryTable* companion = nullptr;
    // The last argument counts one entry for each face and each dimmer map added below, plus 1000
    // over.
    OpenBinaryTable(tn3.c_str(), &companion, level.faces + level.dimmerMaps + 1000);
    std::vector<unsigned char> bytes(kSamplesU * kSamplesV);
    std::vector<int> lightBins(level.faces), dimmerBins(level.dimmerMaps);
    for (int f = 0; f < level.faces; f++) {
        // Varies the samples from face to face; the cast keeps the low eight bits, so face 300 has
        // 326 - 256 = 70 at k = 2.
        for (size_t k = 0; k < bytes.size(); k++)
            bytes[k] = static_cast<unsigned char>(f + k * 13);
        lightBins[f] = AddBinaryData(companion, bytes.data(), static_cast<int>(bytes.size()));
    }
    // The buffer still holds the last face's samples, so the dimmer maps all store the same bytes,
    // though each is added separately.
    for (int m = 0; m < level.dimmerMaps; m++)
        dimmerBins[m] = AddBinaryData(companion, bytes.data(), static_cast<int>(bytes.size()));

    // These counts have to equal the row counts of the tables of the same kind; both come from the
    // same constants and level fields.
    const std::pair<const char*, int> keys[] = {
        {"version", 3},
        {"NumTextures", kTextures},
        {"NumTextureSystems", kTextureSystems},
        {"NumWVerts", level.vertsPerSide * level.vertsPerSide},
        {"NumPlanes", kPlanes},
        {"NumFaces", level.faces},
        {"NumLightMaps", level.faces},
        {"NumBspNodes", level.bspNodes},
        {"NumPolyEntities", 1},
        {"NumDimmers", kDimmers},
        {"NumDimmerMaps", level.dimmerMaps}};
    TR_AddEntityKeyValue(lit, "classname", "bsp-faces-light");
    for (const auto& [key, value] : keys)
        TR_AddEntityKeyValueInt(lit, key, value);
    // Closing yields the table that goes into the lit entity, so it has to come after the last
    // AddBinaryData.
    TR_AddEntityTable(lit, TR_CloseBinaryTable(companion));
    AddGeometry(lit, level);
    AddFaces(lit, level, lightBins);
    AddTreeAndDimmers(lit, level, dimmerBins);
    TR_WriteTRIFile(tn3.c_str(), list);
}

// What one run of mapcook cost. status is its exit code, or -1 when a signal ended it.
struct RunFigures {
    double seconds;
    long peakBytes;
    int status;
};

// Runs mapcook in a child process, so that the peak memory is its own and not that of this
// program, which has just built the whole level. The time includes starting the process.
RunFigures RunMapcook(const std::string& tn3)
{
    auto start = std::chrono::steady_clock::now();
    pid_t child = fork();
    if (child == 0) {
        // Only the child's output is silenced. The child leaves through _exit because exit would
        // run this program's exit handlers and flush its copied stdio buffers a second time.
        if (!freopen("/dev/null", "w", stdout))
            _exit(127);
        // Returns only if the program could not be started; the 127 below then reaches the caller
        // as a nonzero status. The cast is needed because a variadic call does not convert nullptr
        // to char* by itself.
        execl(TOOL_BIN_DIR "/mapcook", "mapcook", tn3.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    // wait4 reports the usage of this one child, so earlier runs do not raise the figure. Linux
    // gives ru_maxrss in kilobytes, hence the 1024 below.
    wait4(child, &status, 0, &usage);
    auto end = std::chrono::steady_clock::now();
    return RunFigures{std::chrono::duration<double>(end - start).count(), usage.ru_maxrss * 1024L,
                      WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

} // namespace

// The speed and memory targets are only printed: a run that misses them still returns 0, and 1
// means that the directory could not be made or that mapcook failed.
int main(int argc, char** argv)
{
    int faces = argc > 1 ? std::atoi(argv[1]) : 100000;
    BenchLevel level;
    level.faces = faces;
    level.side = 1;
    // Finds the smallest square grid with a cell for every face, up to the limit: 10 faces give
    // side 4, while 100000 would need 317 and stop at 180, after which QuadVertex reuses cells.
    while (level.side * level.side < faces && level.side < kMaxGridSide)
        level.side++;
    level.vertsPerSide = level.side + 1;
    level.bspNodes = faces / kFacesPerNode;
    // Dividing and multiplying by kDimmers rounds down: 1050 faces give 105 and then 104 maps, 26
    // for each dimmer.
    level.dimmerMaps = (faces / kDimmedEvery) / kDimmers * kDimmers;

    char pattern[] = "/tmp/mapcook_bench_XXXXXX";
    if (!mkdtemp(pattern)) {
        std::perror("mkdtemp");
        return 1;
    }
    std::string dir = pattern;
    std::string tn3 = dir + "/level.tn3";
    WriteBenchLevel(tn3, level);
    double tn3Bytes = static_cast<double>(std::filesystem::file_size(tn3));

    // The huge start value lets the first run replace it. The two figures may come from different
    // runs: the shortest time, which other load disturbs least, and the highest peak, which is the
    // strict reading for a memory limit.
    RunFigures best{1e30, 0, 0};
    for (int run = 0; run < 3; run++) {
        RunFigures figures = RunMapcook(tn3);
        if (figures.status != 0) {
            std::printf("mapcook failed with status %d\n", figures.status);
            return 1;
        }
        if (figures.seconds < best.seconds)
            best.seconds = figures.seconds;
        if (figures.peakBytes > best.peakBytes)
            best.peakBytes = figures.peakBytes;
    }
    // mapcook writes this file beside its input, so its size can be read only after a run has
    // succeeded.
    double obmBytes = static_cast<double>(std::filesystem::file_size(dir + "/level.obm"));
    const double mb = 1e6;
    std::printf("faces %d, TN3 %.1f MB, TB3 %.1f MB, OBM %.1f MB\n", faces, tn3Bytes / mb,
                static_cast<double>(std::filesystem::file_size(dir + "/level.tb3")) / mb,
                obmBytes / mb);
    std::printf("best of 3: %.3f s, %.1f MB of TN3 per second (target >= 100)\n", best.seconds,
                tn3Bytes / mb / best.seconds);
    std::printf("peak memory %.1f MB, %.2f x the TN3 size (target <= 3)\n", best.peakBytes / mb,
                best.peakBytes / tn3Bytes);
    // The option is looked for in the second argument only, so it needs a face count before it.
    if (argc > 2 && std::string(argv[2]) == "--keep")
        std::printf("files kept in %s\n", dir.c_str());
    else
        std::filesystem::remove_all(dir);
    return 0;
}
