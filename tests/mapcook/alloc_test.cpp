// Running out of memory: each array the converter allocates has its own
// message. The allocator of this test program can be told to refuse one
// request of a given size, so that a chosen array's allocation fails.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <new>
#include <string>

#include "litroom.h"
#include "mapworld.h"
#include "runtool.h"
#include "tablelib.h"

namespace {

// The request of this many bytes fails once `skipped` earlier requests of
// that size have been served; 0 bytes = no request fails.
size_t failBytes = 0;
int skipped = 0;

void FailAllocation(size_t bytes, int skip = 0)
{
    failBytes = bytes;
    skipped = skip;
}

} // namespace

void* operator new(size_t bytes)
{
    if (failBytes != 0 && bytes == failBytes && skipped-- == 0)
        throw std::bad_alloc();
    void* block = std::malloc(bytes ? bytes : 1);
    if (!block)
        throw std::bad_alloc();
    return block;
}

void operator delete(void* block) noexcept
{
    std::free(block);
}

void operator delete(void* block, size_t) noexcept
{
    std::free(block);
}

namespace {

using ::testing::ExitedWithCode;

// What a fatal error prints through the coded form.
std::string Coded(const std::string& message)
{
    return message + " [0]\n\n";
}

class AllocTest : public ::testing::Test {
protected:
    TempDir dir;
    std::string tn3;

    void SetUp() override { tn3 = dir.Path("room.tn3"); }

    // Loads the level with the allocation of `bytes` (the `skip`-th one of
    // that size) refused: the program ends with status 1 and `message`.
    void ExpectLoadFails(const LitLevel& level, size_t bytes, const std::string& message,
                         int skip = 0)
    {
        WriteTn3(NormalForm(level), tn3);
        EXPECT_EXIT(
            {
                StdoutToStderr(); // the death test reads standard error
                MapWorld world;
                FailAllocation(bytes, skip);
                OR_Load(world, tn3.c_str());
            },
            ExitedWithCode(1), ::testing::Eq(message));
    }
};

// Record counts chosen so that no other request of the program has the
// same size.
constexpr int kManyRecords = 1001;

TEST_F(AllocTest, TableArraysNameTheirKind)
{
    LitLevel vertices = MakeLitRoom();
    vertices.worldVertices.resize(kManyRecords, {0, 0, 0});
    ExpectLoadFails(vertices, kManyRecords * sizeof(MapVertex), Coded("out of memory"));

    LitLevel dimmers = MakeLitRoom();
    dimmers.dimmers.resize(kManyRecords, "spare");
    ExpectLoadFails(dimmers, kManyRecords * sizeof(MapDimmer), Coded("out of memory:  Dimmers"));

    LitLevel polys = MakeLitRoom();
    polys.polyEntities.resize(kManyRecords, {0, 0});
    ExpectLoadFails(
        polys, kManyRecords * sizeof(MapPolyEntity), Coded("ReadBsp:  Error mallocking memory.\n"));
}

TEST_F(AllocTest, ActorArray)
{
    LitLevel level = MakeLitRoom();
    for (int i = 0; i < kManyRecords; i++)
        level.keptEntities.push_back(KeptEntity({{"classname", "actor"}, {"origin", "0 0 0"}}));
    ExpectLoadFails(level, (kManyRecords + 3) * sizeof(MapActor),
                    Coded("OR_Load:  Unable to malloc actor array\n"));
}

// One pair of an entity's list (the caller keeps the texts alive).
TR_KeyValue Pair(const char* key, const char* value)
{
    return TR_KeyValue{const_cast<char*>(key), const_cast<char*>(value), nullptr};
}

TEST_F(AllocTest, SharedPairList)
{
    MapKeyValueList list;
    list.pairs.resize(1024); // full: the next pair needs room for 2048
    TR_KeyValue pair = Pair("health", "10");
    EXPECT_EXIT(
        {
            StdoutToStderr();
            FailAllocation(2048 * sizeof(MapKeyValue));
            AddKeyValuePair(list, &pair);
        },
        ExitedWithCode(1), ::testing::Eq(Coded("AddKeyValuePair:  Unable to malloc kvnode\n")));
}

TEST_F(AllocTest, ActorPairIndices)
{
    MapWorld world;
    world.actors.resize(1);
    world.actors[0].kvIndices.resize(1024); // full: the next index needs room for 2048
    TR_KeyValue head = Pair(nullptr, nullptr), origin = Pair("origin", "1 2 3"),
                health = Pair("health", "10");
    head.next = &origin;
    origin.next = &health;
    TR_Entity entity{&head, nullptr, nullptr};
    EXPECT_EXIT(
        {
            StdoutToStderr();
            FailAllocation(2048 * sizeof(int));
            CreateActor(world, &entity, 0);
        },
        ExitedWithCode(1), ::testing::Eq("SafeRealloc:  Unable to realloc 4100 bytes\n\n"));
}

TEST_F(AllocTest, WriterPositionArrays)
{
    LitLevel level = MakeLitRoom();
    level.faces.resize(kManyRecords, level.faces[2]);
    WriteTn3(NormalForm(level), tn3);
    const std::string obm = dir.Path("room.obm");
    const struct {
        int skip;
        const char* message;
    } cases[] = {
        {0, "OutputModel:  Error mallocking surfOffsets array\n\n"},
        {1, "OutputModel:  Error mallocking lightOffsets array\n\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EXIT(
            {
                StdoutToStderr();
                MapWorld world;
                OR_Load(world, tn3.c_str());
                FailAllocation(kManyRecords * sizeof(int), c.skip);
                OutputModel(world, obm.c_str());
            },
            ExitedWithCode(1), ::testing::Eq(c.message));
        EXPECT_FALSE(FileExists(obm));
    }
}

} // namespace
