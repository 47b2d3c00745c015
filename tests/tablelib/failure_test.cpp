// Failures handed to the caller by the TR_Try forms (the same line and
// status the programs end with, the process going on), and files written
// whole: a failed write, of a table or of a table and its companion,
// leaves the files before it as they were.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "devfull.h"
#include "tablelib.h"
#include "testcommon.h"

namespace {

// Past the first few records and lines of the models below.
constexpr rlim_t kSmallFile = 4096;

// Builds a list with one "bsp" entity holding a table "numbers", whose row r contains r and r / 2.
// The list returned is only a head, so callers reach the entity through list->next. A row takes at
// least six bytes in the file, such as " 0 0" and its line end, so 2000 rows are at least 12000
// bytes and well past kSmallFile.
TR_Entity* SmallModel(int rows)
{
    TR_Entity* list = nullptr;
    TR_CreateEntity(&list);
    TR_Entity* entity = nullptr;
    TR_CreateEntity(&entity);
    TR_AddEntityKeyValue(entity, "classname", "bsp");
    const char* const columns[] = {"a", "b"};
    TR_Table* table = TR_AddNamedTable(entity, "numbers", columns, rows);
    for (int r = 0; r < rows; ++r) {
        TR_AddRowInt(table, r, r);
        TR_AddRowFloat(table, r, r * 0.5f);
    }
    TR_AddEntity(list, entity);
    return list;
}

class FailureTest : public ::testing::Test {
protected:
    TempDir dir_;
    std::string table_ = dir_.Path("level.tn3");
    std::string companion_ = dir_.Path("level.tb3");

    // Writes the table with a companion of count records of size bytes.
    bool WritePair(int count, int size, TR_Failure* failure)
    {
        // The order matters: the records go to a pending companion, the close yields the index,
        // the index joins the model, and only the last call puts both files in place. Nothing is
        // tidied up here when a step fails, as the failing call has to remove the pending files
        // itself, which ExpectNoPendingFiles checks.
        TR_BinaryTable* handle = nullptr;
        if (!TR_TryOpenBinaryTablePending(table_.c_str(), count, &handle, failure))
            return false;
        std::string record(static_cast<size_t>(size), 'r');
        for (int i = 0; i < count; ++i) {
            int index = -1;
            if (!TR_TryAddBinaryData(handle, record.data(), size, &index, failure))
                return false;
        }
        TR_Table* index = nullptr;
        if (!TR_TryCloseBinaryTable(handle, &index, failure))
            return false;
        TR_Entity* list = SmallModel(count);
        TR_AddEntityTable(list->next, index);
        return TR_TryWriteTRIFileWithCompanion(table_.c_str(), list, TR_Threads{}, failure);
    }

    // Unfinished files carry the final name with ".part" added, so none may be left after a
    // success or a failure.
    void ExpectNoPendingFiles()
    {
        EXPECT_FALSE(FileExists(table_ + ".part"));
        EXPECT_FALSE(FileExists(companion_ + ".part"));
    }
};

TEST_F(FailureTest, LoadFailuresAreHandedBack)
{
    struct Case {
        const char* text; // null: no file at all
        std::string message;
    };
    const Case cases[] = {
        {nullptr, "(TR)LoadTRIFile: File " + table_ + " not found.\n"},
        {"{\r\n\"classname\" \"bsp\r\n}\r\n",
         "*** error finding second quote: \"classname\" \"bsp\n"},
        {"{\r\nclassname\r\n}\r\n",
         "(TR)LoadTRIFile: " + table_ + " line 2: key without a value.\n"},
    };
    for (const Case& c : cases) {
        // Each case starts without a file, so the one with a null text finds nothing to load.
        std::remove(table_.c_str());
        if (c.text != nullptr)
            WriteFile(table_, c.text);
        // The pointer starts out as its own address, a value that is not null. The check below
        // therefore proves that a failed load sets it to null, and not merely that it was null
        // already.
        TR_Entity* head = reinterpret_cast<TR_Entity*>(&head);
        TR_Failure failure;
        EXPECT_FALSE(TR_TryLoadTRIFile(table_.c_str(), TR_Threads{}, &head, &failure));
        EXPECT_EQ(head, nullptr);
        EXPECT_EQ(failure.message, c.message);
        EXPECT_EQ(failure.status, 1);
        // The program's form ends with the same line and status.
        EXPECT_STDOUT_EXIT(LoadTRIFile(table_.c_str()), 1, c.message);
    }
}

TEST_F(FailureTest, ALoadThatWorksGivesTheProgramsModel)
{
    TR_WriteTRIFile(table_.c_str(), SmallModel(3));
    TR_Entity* head = nullptr;
    TR_Failure failure;
    ASSERT_TRUE(TR_TryLoadTRIFile(table_.c_str(), TR_Threads{}, &head, &failure));
    TR_Table* table = TR_FindTable(TR_FindEntity(head->next, "bsp", nullptr), "numbers");
    ASSERT_NE(table, nullptr);
    // Row 2 holds the integer 2 and the float 2 * 0.5, which is written as "1" without a decimal
    // point.
    EXPECT_STREQ(table->rowTexts[2], " 2 1");
    EXPECT_EQ(failure.message, "");
}

TEST_F(FailureTest, WriteFailuresAreHandedBackAndKeepTheEarlierFile)
{
    std::string missing = dir_.Path("no/such/dir/out.tn3");
    TR_Failure failure;
    // The folders on the way do not exist, so the failure comes when the file is created, not when
    // it is written.
    EXPECT_FALSE(TR_TryWriteTRIFile(missing.c_str(), SmallModel(2), TR_Threads{}, &failure));
    EXPECT_EQ(failure.message, "(TR)WriteTRIFile: could not create " + missing + ".\n");

    WriteFile(table_, "earlier\r\n");
    {
        // The limit is held in a block of its own so that it covers this one write and not the
        // checks and writes after it.
        FileSizeLimit limit(kSmallFile);
        EXPECT_FALSE(TR_TryWriteTRIFile(table_.c_str(), SmallModel(2000), TR_Threads{}, &failure));
    }
    EXPECT_EQ(failure.message, "(TR)WriteTRIFile: could not write " + table_ + ".\n");
    EXPECT_EQ(failure.status, 1);
    // The new text goes to a pending file first, so running out of room halfway leaves the earlier
    // contents untouched.
    EXPECT_EQ(ReadFile(table_), "earlier\r\n");
    ExpectNoPendingFiles();

    ASSERT_TRUE(TR_TryWriteTRIFile(table_.c_str(), SmallModel(2), TR_Threads{}, &failure));
    std::string other = dir_.Path("other.tn3");
    TR_WriteTRIFile(other.c_str(), SmallModel(2));
    // The form that hands failures back must write the same bytes as the form that ends the
    // program.
    EXPECT_EQ(ReadFile(table_), ReadFile(other));
    ExpectNoPendingFiles();
}

TEST_F(FailureTest, APairIsPlacedOnlyWhenBothAreWhole)
{
    TR_Failure failure;
    ASSERT_TRUE(WritePair(3, 10, &failure)) << failure.message;
    ExpectNoPendingFiles();
    EXPECT_EQ(ReadFile(companion_), std::string(30, 'r'));
    // The index is named after the companion's own name, not the pending one.
    TR_Entity* head = LoadTRIFile(table_.c_str());
    EXPECT_NE(TR_FindTable(head->next, ("!" + companion_).c_str()), nullptr);
    // Both files are kept as they are now, to compare with after each of the failed writes below.
    std::string table = ReadFile(table_);
    std::string records = ReadFile(companion_);

    // Records past the limit: the companion cannot be written.
    {
        FileSizeLimit limit(kSmallFile);
        // 100 records of 100 bytes are 10000, and the limit of 4096 is passed within the 41st.
        // Whether the loss shows when a record is added or at the close, the message is the same.
        EXPECT_FALSE(WritePair(100, 100, &failure));
    }
    EXPECT_EQ(failure.message, "(TR)AddBinaryData: file error.\n");
    EXPECT_EQ(ReadFile(table_), table);
    EXPECT_EQ(ReadFile(companion_), records);
    ExpectNoPendingFiles();

    // A table past the limit with a companion that fits: neither is placed.
    {
        FileSizeLimit limit(kSmallFile);
        TR_BinaryTable* handle = nullptr;
        ASSERT_TRUE(TR_TryOpenBinaryTablePending(table_.c_str(), 1, &handle, &failure));
        int index = -1;
        ASSERT_TRUE(TR_TryAddBinaryData(handle, "new", 3, &index, &failure));
        TR_Table* indexTable = nullptr;
        // The close succeeds because three bytes fit, so a whole new companion is waiting when the
        // table fails. It has to be dropped, or the old table would be left with records that its
        // index does not describe.
        ASSERT_TRUE(TR_TryCloseBinaryTable(handle, &indexTable, &failure));
        EXPECT_FALSE(TR_TryWriteTRIFileWithCompanion(
            table_.c_str(), SmallModel(2000), TR_Threads{}, &failure));
    }
    EXPECT_EQ(failure.message, "(TR)WriteTRIFile: could not write " + table_ + ".\n");
    EXPECT_EQ(ReadFile(table_), table);
    EXPECT_EQ(ReadFile(companion_), records);
    ExpectNoPendingFiles();
}

TEST_F(FailureTest, AFolderInTheTablesPlaceLeavesNoCompanion)
{
    // A folder under the table's name cannot be replaced by a file, so the table fails after its
    // companion was completed.
    ASSERT_EQ(mkdir(table_.c_str(), 0777), 0);
    TR_Failure failure;
    EXPECT_FALSE(WritePair(2, 4, &failure));
    EXPECT_EQ(failure.message, "(TR)WriteTRIFile: could not create " + table_ + ".\n");
    // There was no companion before, so one found here would belong to a table that was never
    // written.
    EXPECT_FALSE(FileExists(companion_));
    ExpectNoPendingFiles();
    // The program's form: the same line and status, and no companion.
    EXPECT_STDOUT_EXIT(
        {
            TR_BinaryTable* handle = nullptr;
            TR_OpenBinaryTablePending(table_.c_str(), &handle, 1);
            AddBinaryData(handle, "x", 1);
            TR_Entity* list = SmallModel(1);
            TR_AddEntityTable(list->next, TR_CloseBinaryTable(handle));
            TR_WriteTRIFileWithCompanion(table_.c_str(), list, TR_Threads{});
        },
        1, "(TR)WriteTRIFile: could not create " + table_ + ".\n");
    EXPECT_FALSE(FileExists(companion_));
    ExpectNoPendingFiles();
}

TEST_F(FailureTest, CompanionReadFailuresAreHandedBack)
{
    TR_Failure failure;
    ASSERT_TRUE(WritePair(2, 4, &failure));
    TR_Entity* head = LoadTRIFile(table_.c_str());
    TR_Table* index = TR_FindTable(head->next, ("!" + companion_).c_str());
    ASSERT_NE(index, nullptr);

    TR_BinaryTable* reader = nullptr;
    std::string elsewhere = dir_.Path("elsewhere.tn3");
    // The companion is looked for beside the table name given, not under the name in the index, so
    // a valid index does not help here.
    EXPECT_FALSE(TR_TryOpenBinaryTableRead(elsewhere.c_str(), index, &reader, &failure));
    EXPECT_EQ(failure.message,
              "(TR)OpenBinaryTable: could not open " + dir_.Path("elsewhere.tb3") + ".\n");

    // The same index serves again, so the failed open above must have left it usable.
    ASSERT_TRUE(TR_TryOpenBinaryTableRead(table_.c_str(), index, &reader, &failure));
    void* bytes = nullptr;
    int length = 0;
    ASSERT_TRUE(TR_TryGetBinaryData(reader, 1, &bytes, &length, &failure));
    EXPECT_EQ(std::string(static_cast<char*>(bytes), static_cast<size_t>(length)), "rrrr");
    free(bytes);
    // The index has only rows 0 and 1. The pointer still holds the address freed above, so finding
    // it null afterwards shows that the failed call cleared it and that a caller cannot free it
    // twice.
    EXPECT_FALSE(TR_TryGetBinaryData(reader, 7, &bytes, &length, &failure));
    EXPECT_EQ(failure.message, "TR_GetBinaryDataPre: Unable to get offset.\n");
    EXPECT_EQ(bytes, nullptr);

    // The length query of a record the index lacks: 0 in the plain form,
    // the data query's failure in the required one.
    EXPECT_EQ(TR_GetBinaryLength(reader, 7), 0);
    EXPECT_EQ(TR_RequireBinaryLength(reader, 1), 4);
    EXPECT_STDOUT_EXIT(
        TR_RequireBinaryLength(reader, 7), 1, "TR_GetBinaryDataPre: Unable to get offset.\n");
    TR_CloseBinaryTable(reader);
}

TEST_F(FailureTest, ALinkIsWrittenThroughAndPermissionsAreKept)
{
    std::string target = dir_.Path("target.tn3");
    WriteFile(target, "earlier\r\n");
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    // The link's target is relative, so it is resolved from the folder the link is in.
    ASSERT_EQ(symlink("target.tn3", table_.c_str()), 0);
    TR_WriteTRIFile(table_.c_str(), SmallModel(2));
    struct stat info {};
    // lstat looks at the link itself. Moving a finished file onto the link's own name would have
    // turned it into a plain file and left the target with its earlier text.
    ASSERT_EQ(lstat(table_.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    // The mask drops the file type and leaves the permission bits. A replacement file made with
    // default permissions would not normally have 0640, so the mode must have been carried over.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    std::string other = dir_.Path("other.tn3");
    TR_WriteTRIFile(other.c_str(), SmallModel(2));
    EXPECT_EQ(ReadFile(target), ReadFile(other));
    EXPECT_FALSE(FileExists(target + ".part"));
}

TEST_F(FailureTest, AFullDeviceIsWrittenInPlace)
{
    SKIP_WITHOUT_DEV_FULL();
    TR_Failure failure;
    // The device can be opened but refuses the data, so the message says "could not write" and not
    // "could not create".
    EXPECT_FALSE(TR_TryWriteTRIFile("/dev/full", SmallModel(2), TR_Threads{}, &failure));
    EXPECT_EQ(failure.message, "(TR)WriteTRIFile: could not write /dev/full.\n");
    // Placing a pending file over the device, or removing it after the failure, would destroy it
    // for every other program where the test has the rights to do so.
    EXPECT_TRUE(DevFullIsACharacterDevice());
}

} // namespace
