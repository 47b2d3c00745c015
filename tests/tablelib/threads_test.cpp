// The parallel forms of the load and the write: with threads lent, the
// same model and the same bytes as on the calling thread alone, whatever
// the order the lender runs the work in; and the writer's overwriting in
// place and its failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "devfull.h"
#include "tablelib.h"
#include "testcommon.h"

namespace {

// Runs the indices in reverse order, spread over count named threads, on
// the calling thread: an order no serial run would take.
TR_Threads Backwards(int count)
{
    TR_Threads threads;
    threads.count = count;
    threads.run = [count](int n, const std::function<void(int, int)>& work) {
        for (int i = n - 1; i >= 0; --i)
            work(i, i % count);
    };
    return threads;
}

// Runs the indices on count real threads, each taking the next free one.
TR_Threads RealThreads(int count)
{
    TR_Threads threads;
    threads.count = count;
    threads.run = [count](int n, const std::function<void(int, int)>& work) {
        std::atomic<int> next{0};
        std::vector<std::thread> pool;
        for (int t = 0; t < count; ++t) {
            pool.emplace_back([&, t] {
                for (int i = next++; i < n; i = next++)
                    work(i, t);
            });
        }
        for (std::thread& thread : pool)
            thread.join();
    };
    return threads;
}

// A table of the entity with columns named c0, c1, ... (none for -1).
TR_Table* AddTable(TR_Entity* entity, const char* name, int columns, int rows)
{
    std::vector<std::string> names;
    for (int c = 0; c < columns; ++c)
        names.push_back(std::string(1, 'c') += std::to_string(c));
    std::vector<const char*> pointers;
    for (const std::string& column : names)
        pointers.push_back(column.c_str());
    return TR_AddNamedTable(entity, name, pointers.data(), columns, rows);
}

// A new entity at the end of list, with a classname unless it is null.
TR_Entity* AddEntity(TR_Entity* list, const char* classname)
{
    TR_Entity* entity = nullptr;
    TR_CreateEntity(&entity);
    if (classname != nullptr)
        TR_AddEntityKeyValue(entity, "classname", classname);
    TR_AddEntity(list, entity);
    return entity;
}

TR_Entity* NewList()
{
    TR_Entity* list = nullptr;
    TR_CreateEntity(&list);
    return list;
}

// A model with every form a line can take: quoted pairs and values, empty
// entities and tables, counts of -1, unset names and rows, a grown table
// and tables long enough to be cut into many pieces.
TR_Entity* MixedModel()
{
    TR_Entity* list = NewList();
    TR_Entity* first = AddEntity(list, "two words");
    TR_AddEntityKeyValue(first, "empty", "");
    TR_Table* big = AddTable(first, "big", 3, 5000);
    for (int r = 0; r < 5000; ++r) {
        TR_AddRowInt(big, r, r);
        TR_AddRowFloat(big, r, static_cast<float>(r) * 0.37f - 900.0f);
        TR_AddRowValue(big, r, r % 7 == 0 ? "quoted name" : "plain");
    }
    AddTable(first, "empty", 2, 0);
    AddTable(first, "uncounted", -1, -1);
    AddTable(first, nullptr, 1, 3); // no name, rows never set
    TR_Table* grown = AddTable(first, "grown", 1, 2);
    TR_AddRowInt(grown, 2, 7); // grows by 500 rows, most of them unset
    AddEntity(list, nullptr);
    TR_Entity* last = AddEntity(list, "last");
    TR_Table* wide = AddTable(last, "wide", 40, 2100);
    for (int r = 0; r < 2100; ++r) {
        for (int c = 0; c < 40; ++c)
            TR_AddRowInt(wide, r, r * 40 + c);
    }
    return list;
}

class ThreadsTest : public ::testing::Test {
protected:
    std::string Written(TR_Entity* list, const TR_Threads& threads, const std::string& name)
    {
        std::string path = dir_.Path(name);
        CaptureStdout([&] { TR_WriteTRIFile(path.c_str(), list, threads); });
        return ReadFile(path);
    }
    TempDir dir_;
};

TEST_F(ThreadsTest, PiecesGiveTheBytesOfTheSerialWriter)
{
    TR_Entity* list = nullptr;
    std::string growth = CaptureStdout([&] { list = MixedModel(); });
    EXPECT_EQ(growth, " * ");
    std::string serial = dir_.Path("serial.tn3");
    TR_WriteTRIFile(serial.c_str(), list);
    std::string expected = ReadFile(serial);
    ASSERT_GT(expected.size(), 100000u);
    EXPECT_NE(expected.find("{\r\n    \"classname\" \"two words\"\r\n    \"empty\" \"\"\r\n"),
              std::string::npos);
    EXPECT_NE(expected.find("{\r\ntable uncounted -1 -1 \r\n}\r\n"), std::string::npos);
    EXPECT_NE(expected.find("{\r\ntable (null) 3 1 c0 \r\n(null)\r\n(null)\r\n(null)\r\n}\r\n"),
              std::string::npos);
    EXPECT_NE(expected.find("\r\n 7 -897.41 \"quoted name\"\r\n"), std::string::npos);
    for (int count : {2, 3, 16}) {
        EXPECT_EQ(Written(list, Backwards(count), "backwards.tn3"), expected) << count;
        EXPECT_EQ(Written(list, RealThreads(count), "real.tn3"), expected) << count;
    }
}

TEST_F(ThreadsTest, SmallModelsAndEmptyListsToo)
{
    EXPECT_EQ(Written(NewList(), RealThreads(4), "empty.tn3"), "");
    TR_Entity* one = NewList();
    TR_Table* table = AddTable(AddEntity(one, nullptr), "t", 1, 1);
    TR_AddRowValue(table, 0, "a b");
    EXPECT_EQ(Written(one, Backwards(4), "one.tn3"),
              "{\r\n{\r\ntable t 1 1 c0 \r\n \"a b\"\r\n}\r\n}\r\n");
}

TEST_F(ThreadsTest, AnExistingFileIsOverwrittenToTheNewLength)
{
    TR_Entity* list = nullptr;
    CaptureStdout([&] { list = MixedModel(); });
    std::string expected = Written(list, TR_Threads{}, "expected.tn3");
    TR_Entity* small = NewList();
    AddEntity(small, "v");
    const std::string smallText = "{\r\n    \"classname\" \"v\"\r\n}\r\n";
    for (const TR_Threads& threads : {TR_Threads{}, RealThreads(4)}) {
        std::string path = dir_.Path("again.tn3");
        WriteFile(path, std::string(expected.size() * 2, 'x'));
        EXPECT_EQ(Written(list, threads, "again.tn3"), expected);
        EXPECT_EQ(Written(small, threads, "again.tn3"), smallText);
        EXPECT_EQ(Written(list, threads, "again.tn3"), expected);
    }
}

TEST_F(ThreadsTest, FailuresAreReportedAsOnOneThread)
{
    TR_Entity* list = nullptr;
    CaptureStdout([&] { list = MixedModel(); });
    std::string missing = dir_.Path("no/such/dir/out.tn3");
    EXPECT_STDOUT_EXIT(TR_WriteTRIFile(missing.c_str(), list, RealThreads(4)), 1,
                       "(TR)WriteTRIFile: could not create " + missing + ".\n");
    SKIP_WITHOUT_DEV_FULL();
    EXPECT_STDOUT_EXIT(TR_WriteTRIFile("/dev/full", list, RealThreads(4)), 1,
                       "(TR)WriteTRIFile: could not write /dev/full.\n");
}

TEST_F(ThreadsTest, AFailedWriteLeavesTheEarlierFile)
{
    TR_Entity* list = nullptr;
    CaptureStdout([&] { list = MixedModel(); });
    for (const TR_Threads& threads : {TR_Threads{}, RealThreads(4)}) {
        std::string path = dir_.Path("cut.tn3");
        WriteFile(path, "old text\r\n");
        EXPECT_STDOUT_EXIT(
            {
                FileSizeLimit limit(20000);
                TR_WriteTRIFile(path.c_str(), list, threads);
            },
            1, "(TR)WriteTRIFile: could not write " + path + ".\n");
        EXPECT_EQ(ReadFile(path), "old text\r\n");
        EXPECT_FALSE(FileExists(path + ".part"));
    }
}

TEST_F(ThreadsTest, APairWrittenInPiecesIsPlacedWhole)
{
    const std::string records(300000, 'r');
    std::string table = dir_.Path("pair.tn3");
    std::string companion = dir_.Path("pair.tb3");
    std::string serial;
    for (const TR_Threads& threads : {TR_Threads{}, RealThreads(4), Backwards(3)}) {
        WriteFile(table, "old table\r\n");
        WriteFile(companion, "old records");
        TR_BinaryTable* handle = nullptr;
        TR_OpenBinaryTablePending(table.c_str(), &handle, 1);
        AddBinaryData(handle, records.data(), static_cast<int>(records.size()));
        TR_Entity* list = nullptr;
        CaptureStdout([&] { list = MixedModel(); });
        TR_AddEntityTable(list->next, TR_CloseBinaryTable(handle));
        TR_WriteTRIFileWithCompanion(table.c_str(), list, threads);
        EXPECT_EQ(ReadFile(companion), records) << threads.count;
        std::string text = ReadFile(table);
        if (serial.empty())
            serial = text;
        EXPECT_EQ(text, serial) << threads.count;
        EXPECT_FALSE(FileExists(table + ".part"));
        EXPECT_FALSE(FileExists(companion + ".part"));
    }
    EXPECT_NE(serial.find("table !" + companion + " 1 3 index start length \r\n 0 0 300000\r\n"),
              std::string::npos);
}

// ---------------------------------------------------------------------------
// Loading

// Every table's name, counts, column names and row texts, and every pair,
// as one text to compare.
std::string Describe(TR_Entity* head)
{
    std::string out;
    for (TR_Entity* e = TR_NextEntity(head); e != nullptr; e = TR_NextEntity(e)) {
        out += "entity\n";
        for (TR_KeyValue* pair = TR_GetKeyValues(e)->next; pair != nullptr; pair = pair->next) {
            out += std::string(pair->key) + "=" + pair->value + "\n";
        }
        for (TR_Table* t = TR_GetTables(e)->next; t != nullptr; t = TR_NextTable(t)) {
            out += std::string(t->kind) + " " + t->name + " " + std::to_string(t->rows) + " " +
                   std::to_string(t->columns) + "\n";
            for (int c = 0; c < t->columns; ++c) {
                out += t->columnNames[c] != nullptr ? t->columnNames[c] : "-";
                out += ",";
            }
            for (int r = 0; r < t->rows; ++r)
                out += std::string("[") + t->rowTexts[r] + "]\n";
        }
    }
    return out;
}

// A file of over four megabytes (read in more than one part) whose lines
// end in every way the reader takes: CR LF, lone LF and lone CR, in no
// order, so that the parts' cuts meet each of them.
std::string MixedLineEnds()
{
    const char* ends[] = {"\r\n", "\n", "\r"};
    std::string rows;
    unsigned seed = 5;
    for (int count = 0; rows.size() < (9u << 20) / 2; ++count) {
        seed = seed * 1664525u + 1013904223u;
        rows += ' ';
        rows += std::to_string(seed % 100000);
        rows += ' ';
        rows += std::to_string(count);
        rows += ends[(seed >> 16) % 3];
    }
    std::string text = "{\r\nclassname mixed\r\n{\r\ntable rows -1 2 a b\r\n";
    text += rows;
    text += "}\r\n}\n{\rname two\r}\r\n";
    return text;
}

TEST_F(ThreadsTest, PartsGiveTheModelOfTheSerialLoad)
{
    std::string path = dir_.Path("mixed.tn3");
    std::string text = MixedLineEnds();
    WriteFile(path, text);
    std::string expected = Describe(LoadTRIFile(path.c_str()));
    for (int count : {2, 5, 16}) {
        EXPECT_EQ(Describe(LoadTRIFile(path.c_str(), Backwards(count))), expected) << count;
        EXPECT_EQ(Describe(LoadTRIFile(path.c_str(), RealThreads(count))), expected) << count;
    }
}

TEST_F(ThreadsTest, WrittenFilesLoadTheSameInParts)
{
    TR_Entity* list = nullptr;
    CaptureStdout([&] { list = MixedModel(); });
    std::string path = dir_.Path("model.tn3");
    TR_WriteTRIFile(path.c_str(), list);
    // Enough copies of the model to pass the size where parts begin.
    std::string once = ReadFile(path);
    std::string text;
    while (text.size() < (2u << 20))
        text += once;
    WriteFile(path, text);
    std::string expected = Describe(LoadTRIFile(path.c_str()));
    EXPECT_EQ(Describe(LoadTRIFile(path.c_str(), RealThreads(8))), expected);
}

TEST_F(ThreadsTest, FaultsOfAFileLoadedInPartsAreTheSame)
{
    std::string path = dir_.Path("bad.tn3");
    std::string rows;
    while (rows.size() < (2u << 20))
        rows += " 1 2 3\r\n";
    std::string text = "{\r\n{\r\ntable t -1 3 a b c\r\n" + rows + "   \r\n}\r\n}\r\n";
    WriteFile(path, text);
    int blank = 3 + static_cast<int>(rows.size() / 8) + 1;
    std::string message =
        "(TR)LoadTRIFile: " + path + " line " + std::to_string(blank) + ": blank line.\n";
    EXPECT_STDOUT_EXIT(LoadTRIFile(path.c_str()), 1, message);
    EXPECT_STDOUT_EXIT(LoadTRIFile(path.c_str(), RealThreads(8)), 1, message);
}

TEST_F(ThreadsTest, OneThreadOrASmallFileStaysOnTheCallingThread)
{
    std::string path = dir_.Path("small.tn3");
    WriteFile(path, CrLfLines({"{", "k v", "}"}));
    TR_Threads refusing;
    refusing.count = 4;
    refusing.run = [](int, const std::function<void(int, int)>&) { FAIL() << "threads used"; };
    EXPECT_STREQ(LoadTRIFile(path.c_str(), refusing)->next->keyValues->next->value, "v");
    refusing.count = 1;
    std::string out = dir_.Path("out.tn3");
    TR_Entity* list = nullptr;
    CaptureStdout([&] { list = MixedModel(); });
    TR_WriteTRIFile(out.c_str(), list, refusing);
    EXPECT_GT(ReadFile(out).size(), 100000u);
}

} // namespace
