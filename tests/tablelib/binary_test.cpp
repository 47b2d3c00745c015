// The binary companion: its name, its index table, and records written and
// read back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "devfull.h"
#include "tablelib.h"
#include "testcommon.h"

namespace {

struct NameCase {
    const char* table;
    const char* companion;
};

class CompanionNameTest : public ::testing::TestWithParam<NameCase> {};

// A ".tn" in the file name has its n replaced by a small b, and the other characters keep their
// case, so "LEVEL.TN3" gives "LEVEL.Tb3". The match need not be at the end, as "a.tn3.bak" shows,
// but one in a folder name does not count. A name without a match gets ".tb3" appended.
TEST_P(CompanionNameTest, Pairs)
{
    char out[TR_NAME_SIZE];
    TR_BinaryFileName(GetParam().table, out);
    EXPECT_STREQ(out, GetParam().companion);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CompanionNameTest,
    ::testing::Values(NameCase{"level.tn3", "level.tb3"}, NameCase{"LEVEL.TN3", "LEVEL.Tb3"},
                      NameCase{"maps/e1.tn3", "maps/e1.tb3"}, NameCase{"a.b.tn3", "a.b.tb3"},
                      NameCase{"x.tnt", "x.tbt"}, NameCase{"x.tn", "x.tb"},
                      NameCase{"x.Tn2", "x.Tb2"}, NameCase{"a.tn3.bak", "a.tb3.bak"},
                      NameCase{"out.xyz", "out.xyz.tb3"}, NameCase{"plain", "plain.tb3"},
                      NameCase{".tn", ".tb"}, NameCase{"tn", "tn.tb3"},
                      NameCase{"dir.tn/out.xyz", "dir.tn/out.xyz.tb3"},
                      NameCase{"dir.tn/out.tn3", "dir.tn/out.tb3"}, NameCase{"x.t", "x.t.tb3"}));

TEST(CompanionNameFaultTest, NamesThatDoNotFit)
{
    char out[TR_NAME_SIZE];
    std::string fits = std::string(251, 'a'); // plus ".tb3" is 255
    TR_BinaryFileName(fits.c_str(), out);
    EXPECT_EQ(std::string(out), fits + ".tb3");
    // One character more: 252 and the four of ".tb3" make 256, which no longer fits.
    std::string longer = std::string(252, 'a');
    EXPECT_STDOUT_EXIT(TR_BinaryFileName(longer.c_str(), out), 1,
                       "(TR)BinaryFileName: " + longer + " is too long.\n");
    // Here the extension is replaced, not appended, so the result is as long as the input. That is
    // again 256 characters, and it is refused in the same way.
    std::string tooLong = std::string(252, 'a') + ".tn3";
    EXPECT_STDOUT_EXIT(TR_BinaryFileName(tooLong.c_str(), out), 1,
                       "(TR)BinaryFileName: " + tooLong + " is too long.\n");
}

class BinaryTest : public ::testing::Test {
protected:
    TempDir dir_;
    std::string tableFile_ = dir_.Path("level.tn3");
    std::string companion_ = dir_.Path("level.tb3");
};

std::string IndexRow(TR_Table* table, int row)
{
    return table->rowTexts[row] != nullptr ? table->rowTexts[row] : "(unset)";
}

TEST_F(BinaryTest, IndexTableAndRecords)
{
    TR_BinaryTable* handle = nullptr;
    // The last argument is the number of records expected. It sizes the index table in advance, so
    // the table has 1000 rows until the close cuts it to those used.
    EXPECT_EQ(OpenBinaryTable(tableFile_.c_str(), &handle, 1000), 1);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->reading, 0);
    TR_Table* index = handle->table;
    EXPECT_STREQ(index->kind, "table");
    EXPECT_EQ(std::string(index->name), "!" + companion_);
    ASSERT_EQ(index->columns, 3);
    EXPECT_STREQ(index->columnNames[0], "index");
    EXPECT_STREQ(index->columnNames[1], "start");
    EXPECT_STREQ(index->columnNames[2], "length");
    EXPECT_EQ(index->rows, 1000);

    const char ten[] = "0123456789";
    const char five[] = "abcde";
    EXPECT_EQ(AddBinaryData(handle, ten, 10), 0);
    // An empty record may come with a null pointer. It still takes an index row of its own, but
    // does not move nextStart.
    EXPECT_EQ(AddBinaryData(handle, nullptr, 0), 1);
    EXPECT_EQ(AddBinaryData(handle, five, 5), 2);
    EXPECT_EQ(handle->nextStart, 15);
    EXPECT_EQ(handle->count, 3);
    // A row holds the record's number, its start and its length. Each start is the sum of the
    // lengths before it: 0, then 10, then still 10 after the empty record.
    EXPECT_EQ(IndexRow(index, 0), " 0 0 10");
    EXPECT_EQ(IndexRow(index, 1), " 1 10 0");
    EXPECT_EQ(IndexRow(index, 2), " 2 10 5");
    // Closing hands back the index table, which outlives the handle and is what a reader needs
    // later.
    EXPECT_EQ(TR_CloseBinaryTable(handle), index);
    EXPECT_EQ(index->rows, 3);
    EXPECT_EQ(ReadFile(companion_), "0123456789abcde");

    TR_BinaryTable* reader = nullptr;
    EXPECT_EQ(TR_OpenBinaryTableRead(tableFile_.c_str(), &reader, index), 1);
    EXPECT_EQ(reader->reading, 1);
    EXPECT_EQ(reader->count, 0);
    EXPECT_EQ(TR_GetBinaryLength(reader, 0), 10);
    EXPECT_EQ(TR_GetBinaryLength(reader, 1), 0);
    EXPECT_EQ(TR_GetBinaryLength(reader, 2), 5);
    // Asking for the length of a record past the last row gives 0, the same answer as for the
    // empty record 1. Only reading its data tells the two apart, as the last fault below shows.
    EXPECT_EQ(TR_GetBinaryLength(reader, 3), 0);
    char buffer[16] = {};
    TR_GetBinaryDataPre(reader, buffer, 2, 5);
    EXPECT_EQ(std::string(buffer, 5), "abcde");
    void* data = nullptr;
    // This form allocates the buffer itself and the caller frees it, whereas the Pre form fills
    // one the caller already has.
    TR_GetBinaryData(reader, &data, 0);
    EXPECT_EQ(std::string(static_cast<char*>(data), 10), "0123456789");
    free(data);
    // Asking for zero bytes is refused too, although record 1 really is empty, so callers must
    // check the length before they read.
    EXPECT_STDOUT_EXIT(TR_GetBinaryDataPre(reader, buffer, 1, 0), 1,
                       "TR_GetBinaryDataPre: Unable to get binary data.\n");
    // Record 2 starts at 10, so six bytes would end at 16 while the companion holds only 15.
    EXPECT_STDOUT_EXIT(TR_GetBinaryDataPre(reader, buffer, 2, 6), 1,
                       "TR_GetBinaryDataPre: Unable to get binary data.\n");
    EXPECT_STDOUT_EXIT(TR_GetBinaryDataPre(reader, buffer, 3, 1), 1,
                       "TR_GetBinaryDataPre: Unable to get offset.\n");
    EXPECT_EQ(TR_CloseBinaryTable(reader), index);
    // A reader's count stays 0, and after its close the index has no rows left. Anything needed
    // from the index has to be taken before that.
    EXPECT_EQ(index->rows, 0);
}

TEST_F(BinaryTest, IndexTableGrowsPastTheExpectedCount)
{
    TR_BinaryTable* handle = nullptr;
    // Room for a single record, so the second one below has to enlarge the index table.
    OpenBinaryTable(tableFile_.c_str(), &handle, 1);
    AddBinaryData(handle, "a", 1);
    // Enlarging the table prints " * " on standard output, so the call is captured to check for
    // exactly that text.
    std::string printed = CaptureStdout([&] { AddBinaryData(handle, "bc", 2); });
    EXPECT_EQ(printed, " * ");
    TR_Table* index = TR_CloseBinaryTable(handle);
    EXPECT_EQ(index->rows, 2);
    EXPECT_EQ(IndexRow(index, 1), " 1 1 2");
}

TEST_F(BinaryTest, WholeFilesAsRecords)
{
    std::string source = dir_.Path("light.raw");
    // The length is given because the text begins with a zero byte, which would otherwise end it
    // at once. The 0xFF and the line end would show any translation on the way to the companion.
    std::string bytes("\x00\x01\xff\r\n", 5);
    WriteFile(source, bytes);
    std::string emptyFile = dir_.Path("empty.raw");
    WriteFile(emptyFile, "");
    TR_BinaryTable* handle = nullptr;
    OpenBinaryTable(tableFile_.c_str(), &handle, 4);
    EXPECT_EQ(AddBinaryData(handle, "xy", 2), 0);
    EXPECT_EQ(AddBinaryFile(handle, source.c_str()), 1);
    EXPECT_EQ(AddBinaryFile(handle, emptyFile.c_str()), 2);
    TR_Table* index = TR_CloseBinaryTable(handle);
    EXPECT_EQ(IndexRow(index, 1), " 1 2 5");
    // The empty file starts at 7, after two bytes of "xy" and five of the source, and adds nothing
    // to the companion.
    EXPECT_EQ(IndexRow(index, 2), " 2 7 0");
    EXPECT_EQ(ReadFile(companion_), "xy" + bytes);
}

TEST_F(BinaryTest, IndexTableTravelsInTheTableFile)
{
    TR_BinaryTable* handle = nullptr;
    OpenBinaryTable(tableFile_.c_str(), &handle, 10);
    AddBinaryData(handle, "first", 5);
    AddBinaryData(handle, "second", 6);
    TR_Table* index = TR_CloseBinaryTable(handle);
    TR_Entity* list = nullptr;
    TR_CreateEntity(&list);
    TR_Entity* faces = nullptr;
    TR_CreateEntity(&faces);
    TR_AddEntityKeyValue(faces, "classname", "bsp-faces-light");
    TR_AddEntityTable(faces, index);
    TR_AddEntity(list, faces);
    TR_WriteTRIFile(tableFile_.c_str(), list);
    // The index is written like any other table: its name, then 2 rows and 3 columns, the column
    // names and the rows. The "!" before the companion's path is what marks it, and the search
    // below relies on that.
    EXPECT_EQ(ReadFile(tableFile_),
              "{\r\n    \"classname\" \"bsp-faces-light\"\r\n{\r\ntable !" + companion_ +
                  " 2 3 index start length \r\n 0 0 5\r\n 1 5 6\r\n}\r\n}\r\n");

    TR_Entity* head = LoadTRIFile(tableFile_.c_str());
    TR_Entity* loaded = TR_FindEntity(head, "bsp-faces-light", nullptr);
    ASSERT_NE(loaded, nullptr);
    TR_Table* found = nullptr;
    // The walk starts with TR_NextTable on what TR_GetTables returns, because that is the head of
    // the list and not a table itself.
    for (TR_Table* t = TR_NextTable(TR_GetTables(loaded)); t != nullptr; t = TR_NextTable(t)) {
        if (t->name[0] == '!') {
            found = t;
            break;
        }
    }
    ASSERT_NE(found, nullptr);
    TR_BinaryTable* reader = nullptr;
    TR_OpenBinaryTableRead(tableFile_.c_str(), &reader, found);
    char buffer[8] = {};
    int length = TR_GetBinaryLength(reader, 1);
    // Checked before the read, since the buffer has room for only 8 bytes.
    ASSERT_EQ(length, 6);
    TR_GetBinaryDataPre(reader, buffer, 1, length);
    EXPECT_EQ(std::string(buffer, 6), "second");
    // Record 0 is read after record 1, so each read has to find its place from the index and not
    // from where the last one ended.
    TR_GetBinaryDataPre(reader, buffer, 0, TR_GetBinaryLength(reader, 0));
    EXPECT_EQ(std::string(buffer, 5), "first");
    TR_CloseBinaryTable(reader);
}

TEST_F(BinaryTest, OpenFaults)
{
    TR_BinaryTable* handle = nullptr;
    std::string nowhere = dir_.Path("missing/level.tn3");
    // The message names the companion, derived from the table's name, because that is the file
    // being opened.
    EXPECT_STDOUT_EXIT(
        OpenBinaryTable(nowhere.c_str(), &handle, 1), 1,
        "(TR)OpenBinaryTable: could not open " + dir_.Path("missing/level.tb3") + ".\n");
    TR_Table* index = nullptr;
    TR_CreateTable(&index);
    EXPECT_STDOUT_EXIT(TR_OpenBinaryTableRead(tableFile_.c_str(), &handle, index), 1,
                       "(TR)OpenBinaryTable: could not open " + companion_ + ".\n");
}

TEST_F(BinaryTest, AddFaults)
{
    TR_BinaryTable* handle = nullptr;
    OpenBinaryTable(tableFile_.c_str(), &handle, 1);
    std::string missing = dir_.Path("absent.raw");
    EXPECT_STDOUT_EXIT(AddBinaryFile(handle, missing.c_str()), 1,
                       "(TR)AddBinaryFile: could not open " + missing + ".\n");
    // The path of the folder itself. It can be opened for reading but not read, so the failure is
    // a file error and not a failed open.
    std::string folder = dir_.Path("");
    EXPECT_STDOUT_EXIT(
        AddBinaryFile(handle, folder.c_str()), 1, "(TR)AddBinaryFile: file error.\n");
    EXPECT_STDOUT_EXIT(AddBinaryData(handle, "x", -1), 1, "(TR)AddBinaryData: file error.\n");
    TR_CloseBinaryTable(handle);

    // A companion on a full disk: unbuffered, so the short write shows at once.
    SKIP_WITHOUT_DEV_FULL();
    // A handle made by hand, zeroed so that count and nextStart begin at 0. It needs only a table
    // with room for one row and a file to write to.
    TR_BinaryTable full{};
    TR_CreateTable(&full.table);
    SetTableColumns(full.table, 3);
    SetTableRows(full.table, 1);
    full.file = fopen("/dev/full", "wb");
    ASSERT_NE(full.file, nullptr);
    setvbuf(full.file, nullptr, _IONBF, 0);
    EXPECT_STDOUT_EXIT(AddBinaryData(&full, "abc", 3), 1, "(TR)AddBinaryData: file error.\n");
    fclose(full.file);
}

TEST_F(BinaryTest, AnOldCompanionIsOverwrittenToTheNewLength)
{
    // The old companion is much longer than the five new bytes, so any of it left behind would
    // show after "newer".
    WriteFile(companion_, std::string(5000, 'o'));
    TR_BinaryTable* handle = nullptr;
    OpenBinaryTable(tableFile_.c_str(), &handle, 2);
    AddBinaryData(handle, "new", 3);
    AddBinaryData(handle, "er", 2);
    TR_CloseBinaryTable(handle);
    EXPECT_EQ(ReadFile(companion_), "newer");
    // A longer one over a shorter one, and no records at all.
    OpenBinaryTable(tableFile_.c_str(), &handle, 1);
    AddBinaryData(handle, std::string(8000, 'n').c_str(), 8000);
    TR_CloseBinaryTable(handle);
    EXPECT_EQ(ReadFile(companion_), std::string(8000, 'n'));
    // Opening and closing without a record still empties the companion, so the 8000 bytes written
    // before must be gone.
    OpenBinaryTable(tableFile_.c_str(), &handle, 1);
    TR_CloseBinaryTable(handle);
    EXPECT_EQ(ReadFile(companion_), "");
}

TEST_F(BinaryTest, ARecordThatCannotBeWrittenLeavesAnEmptyCompanion)
{
    WriteFile(companion_, "old records");
    std::string record(100000, 'r');
    // One record of 100000 bytes is already twice the limit of 50000, so the run ends with an
    // error before the four are written.
    EXPECT_STDOUT_EXIT(
        {
            FileSizeLimit limit(50000);
            TR_BinaryTable* handle = nullptr;
            OpenBinaryTable(tableFile_.c_str(), &handle, 4);
            for (int i = 0; i < 4; ++i)
                AddBinaryData(handle, record.c_str(), int(record.size()));
            TR_CloseBinaryTable(handle);
        },
        1, "(TR)AddBinaryData: file error.\n");
    // Neither the old records nor part of a new one may remain. This way of opening does not keep
    // the earlier companion, unlike the pending form.
    EXPECT_EQ(ReadFile(companion_), "");
}

TEST_F(BinaryTest, RecordsLostAtCloseAreReported)
{
    // Built by hand to put /dev/full behind a handle that TR_CloseBinaryTable can take. It is
    // zeroed so that count and nextStart begin at 0.
    auto* handle = static_cast<TR_BinaryTable*>(malloc(sizeof(TR_BinaryTable)));
    memset(handle, 0, sizeof *handle);
    TR_CreateTable(&handle->table);
    SetTableColumns(handle->table, 3);
    SetTableRows(handle->table, 1);
    SKIP_WITHOUT_DEV_FULL();
    handle->file = fopen("/dev/full", "wb");
    ASSERT_NE(handle->file, nullptr);
    // Buffered, the write itself succeeds and the loss shows at close.
    AddBinaryData(handle, "abc", 3);
    // The three bytes wait in the stream's buffer until the close flushes them. The failure then
    // carries the message of AddBinaryData, although that call had returned normally.
    EXPECT_STDOUT_EXIT(TR_CloseBinaryTable(handle), 1, "(TR)AddBinaryData: file error.\n");
    free(handle);
}

} // namespace
