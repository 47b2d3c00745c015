// stash at the end of the road: it packs the lit level, the map and a
// light-map texture (a kind it compresses), lists them, and extracts them
// back byte for byte.
#include "opkfile.h"
#include "roadrun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>

namespace {

// The returned pointer leads into the ROAD_GAME_FILES table itself and is null when no row has
// that stored name.
const GameFile* FindGameFile(const std::string& entry)
{
    for (const GameFile& file : ROAD_GAME_FILES)
        if (entry == file.entry)
            return &file;
    return nullptr;
}

// One line of the listing, as stash prints it.
std::string ListingLine(const OpkEntry& entry, int length)
{
    const unsigned ratio = length == 0 ? 0 : 100 - unsigned(entry.size) * 100 / unsigned(length);
    char line[160];
    std::snprintf(line, sizeof line, "%7d  %s%7d  %3u%%  %s\n", entry.size,
                  entry.method == OPK_METHOD_COMPRESSED ? "Deflate" : "Stored ", length, ratio,
                  entry.name.c_str());
    return line;
}

class PackedRoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        SKIP_WITHOUT_ROAD_PROGRAMS();
        RoadRun road = RunRoad(dir.Root());
        // A fatal failure in SetUp keeps the test body from running, so the tests may count on
        // both the bytes and the parsed pack being there.
        ASSERT_TRUE(road.Ok()) << road.Report();
        ASSERT_NO_THROW(bytes = ReadBytes(dir.Path(RoadFiles::PACK)));
        ASSERT_NO_THROW(pack = ReadOpkFile(bytes));
    }

    std::vector<uint8_t> Source(const GameFile& file) const
    {
        return ReadBytes(dir.Path(file.source));
    }

    TempDir dir;
    std::vector<uint8_t> bytes;
    OpkFile pack;
};

TEST_F(PackedRoad, ThePackHoldsEveryOutputUnderItsStoredName)
{
    EXPECT_EQ(pack.title, RoadFiles::PACK_TITLE);
    // The hex escape ends at the O, which is no hex digit, so this is a magic of four characters.
    EXPECT_EQ(pack.magic, "\x1AOPK");
    EXPECT_EQ(pack.version, 1);
    EXPECT_EQ(pack.compression, 1);
    // Sets ignore order and repeats, so a name stored twice would pass this comparison; the count
    // of entries further down catches it.
    std::set<std::string> names;
    for (const OpkEntry& e : pack.entries)
        names.insert(e.name);
    std::set<std::string> expected;
    for (const GameFile& file : ROAD_GAME_FILES)
        expected.insert(file.entry);
    EXPECT_EQ(names, expected);
    ASSERT_EQ(pack.entries.size(), std::size(ROAD_GAME_FILES));

    // The files' bytes run from the header to the directory, in its order.
    int at = OPK_HEADER_SIZE;
    // Each entry has to start where the one before it ended, with no gap or overlap. After files
    // of 100 and 40 bytes, the directory must start 140 bytes past the header.
    for (const OpkEntry& e : pack.entries) {
        EXPECT_EQ(e.offset, at) << e.name;
        at += e.size;
    }
    EXPECT_EQ(pack.directoryOffset, at);
    EXPECT_EQ(static_cast<size_t>(pack.directoryOffset + pack.directorySize), bytes.size());
}

TEST_F(PackedRoad, LevelFilesAreStoredAndTheTextureCompressedWhereThatPays)
{
    for (const OpkEntry& e : pack.entries) {
        const GameFile* file = FindGameFile(e.name);
        ASSERT_NE(file, nullptr) << e.name;
        std::vector<uint8_t> source = Source(*file);
        ASSERT_LE(static_cast<size_t>(e.offset) + e.size, bytes.size()) << e.name;
        if (std::string(file->packed).ends_with(".tex") && e.method != OPK_METHOD_STORED) {
            // Textures are offered to the compressor. Light maps with
            // falloff have few long runs, so a pack may keep them stored
            // (checked below like every stored file); a compressed one must
            // be smaller than its source and unpack to its length.
            EXPECT_EQ(e.method, OPK_METHOD_COMPRESSED) << e.name;
            EXPECT_LT(static_cast<size_t>(e.size), source.size()) << e.name;
            EXPECT_EQ(CompressedEntryLength(bytes, e), static_cast<int>(source.size())) << e.name;
        } else {
            EXPECT_EQ(e.method, OPK_METHOD_STORED) << e.name;
            ASSERT_EQ(static_cast<size_t>(e.size), source.size()) << e.name;
            EXPECT_TRUE(std::equal(source.begin(), source.end(), bytes.begin() + e.offset))
                << e.name;
        }
    }
}

TEST_F(PackedRoad, TheListingShowsEveryEntryWithItsSizes)
{
    ToolRun list = RunStage("stash", {"ROAD", "-l"}, dir.Root());
    ASSERT_EQ(list.status, 0) << list.output;
    std::string expected = "Packfile - " + std::string(RoadFiles::PACK_TITLE) + "\t" +
                           std::to_string(pack.entries.size()) + " files\n\n" +
                           " Length  Method   Size   Ratio  Name\n"
                           " ------  ------   -----  -----  ----\n";
    for (const OpkEntry& e : pack.entries)
        expected += ListingLine(e, static_cast<int>(Source(*FindGameFile(e.name)).size()));
    EXPECT_NE(list.output.find(expected), std::string::npos) << "expected:\n"
                                                             << expected << "listed:\n"
                                                             << list.output;
}

TEST_F(PackedRoad, ExtractionGivesBackEveryFileByteForByte)
{
    // Extracting into a fresh directory keeps the road's own outputs from passing for extracted
    // files.
    const std::string out = dir.Path("out");
    std::filesystem::create_directories(out);
    ToolRun extract = RunStage("stash", {"../ROAD", "-x", "-q"}, out);
    ASSERT_EQ(extract.status, 0) << extract.output;
    for (const GameFile& file : ROAD_GAME_FILES) {
        std::string name = file.entry;
        // Stored names part their folders with backslashes, while the path on disk is built with
        // slashes.
        std::replace(name.begin(), name.end(), '\\', '/');
        const std::string path = out + "/ROAD/" + name;
        ASSERT_TRUE(std::filesystem::is_regular_file(path)) << path << "\n" << extract.output;
        EXPECT_TRUE(ReadBytes(path) == Source(file)) << path << " differs from " << file.source;
    }
}

} // namespace
