// LoadTRIFile: layout of the model, the row count read or counted, the
// skipping of lines outside entities, and every format fault.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "tablelib.h"
#include "testcommon.h"

namespace {

// Every test writes its text to path_ and loads it from there. A fault prints a message on stdout
// and ends the process with status 1, so faults are checked as exits and not as return values.
class LoadTest : public ::testing::Test {
protected:
    TR_Entity* Load(const std::string& bytes)
    {
        WriteFile(path_, bytes);
        return LoadTRIFile(path_.c_str());
    }
    // The message the reader gives for a fault on a line of the file.
    std::string Fault(int line, const std::string& what) const
    {
        return "(TR)LoadTRIFile: " + path_ + " line " + std::to_string(line) + ": " + what + ".\n";
    }
    // The whole message is passed in, because quote faults are printed without the path and line
    // number that Fault adds.
    void ExpectFault(const std::string& bytes, const std::string& message)
    {
        WriteFile(path_, bytes);
        EXPECT_STDOUT_EXIT(LoadTRIFile(path_.c_str()), 1, message);
    }

    TempDir dir_;
    // The initialiser uses dir_, and members are initialised in order of declaration, so dir_ must
    // stay above.
    std::string path_ = dir_.Path("level.tn3");
};

// Counting starts after the head node, so an empty list gives 0.
int CountEntities(TR_Entity* head)
{
    int count = 0;
    for (TR_Entity* e = TR_NextEntity(head); e != nullptr; e = TR_NextEntity(e))
        ++count;
    return count;
}

// n counts from 0 and skips the head pair, which has no key. Past the last pair the result is
// null. The string belongs to the model and must not be freed.
const char* Key(TR_Entity* entity, int n)
{
    TR_KeyValue* pair = TR_GetKeyValues(entity)->next;
    for (int i = 0; i < n && pair != nullptr; ++i)
        pair = pair->next;
    return pair != nullptr ? pair->key : nullptr;
}

TEST_F(LoadTest, FileOfOneLineYieldsAnEmptyList)
{
    // With one line or none, the content does not matter: an open brace, a blank line or an
    // unpaired quote loads as an empty list, though in longer files each of them is a fault.
    for (const char* bytes :
         {"", "{\r\n", "{", "}\r\n", "anything at all\r\n", "   \r\n", "\"x\r\n"}) {
        TR_Entity* head = Load(bytes);
        ASSERT_NE(head, nullptr);
        EXPECT_EQ(head->next, nullptr) << bytes;
        EXPECT_EQ(head->keyValues->key, nullptr);
        EXPECT_EQ(head->tables->name, nullptr);
        EXPECT_EQ(head->tables->kind, nullptr);
        // The head table carries -1 for both counts, so it cannot be taken for a table with zero
        // rows.
        EXPECT_EQ(head->tables->rows, -1);
        EXPECT_EQ(head->tables->columns, -1);
    }
}

TEST_F(LoadTest, EntityWithoutLinesHasEmptyLists)
{
    // The lists of an entity are never null; with nothing in them they still have their head
    // nodes.
    TR_Entity* head = Load(CrLfLines({"{", "}"}));
    ASSERT_EQ(CountEntities(head), 1);
    TR_Entity* entity = head->next;
    EXPECT_EQ(TR_GetKeyValues(entity)->key, nullptr);
    EXPECT_EQ(TR_GetKeyValues(entity)->next, nullptr);
    EXPECT_EQ(TR_GetTables(entity)->name, nullptr);
    EXPECT_EQ(TR_GetTables(entity)->next, nullptr);
}

TEST_F(LoadTest, KeyValuesKeepFileOrder)
{
    // Quotes are optional, and only the first two tokens of a line are used: "b c extra tokens"
    // becomes b with the value c.
    TR_Entity* head = Load(CrLfLines(
        {"{", "    \"classname\" \"light\"", "    \"origin\" \"1 2 3\"", "b c extra tokens", "}"}));
    TR_Entity* entity = head->next;
    EXPECT_STREQ(Key(entity, 0), "classname");
    EXPECT_STREQ(Key(entity, 1), "origin");
    EXPECT_STREQ(Key(entity, 2), "b");
    // The first next leads from the head pair to "classname", the second to "origin".
    EXPECT_STREQ(TR_GetKeyValues(entity)->next->next->value, "1 2 3");
    EXPECT_STREQ(TR_GetKeyValues(entity)->next->next->next->value, "c");
    EXPECT_EQ(Key(entity, 3), nullptr);
}

TEST_F(LoadTest, RowCountMinusOneCountsTheRows)
{
    // The header gives kind, name, row count, column count and the column names. A row count of -1
    // makes the reader count the lines up to the closing brace, here 3.
    TR_Entity* head = Load(CrLfLines({"{", "{", "table faces -1 2 a b", " 1 2", " 3 4", " 5 6", "}",
                                      "    \"after\" \"x\"", "}"}));
    TR_Table* table = TR_FindTable(head->next, "faces");
    ASSERT_NE(table, nullptr);
    EXPECT_STREQ(table->kind, "table");
    EXPECT_EQ(TR_GetNumRows(table), 3);
    ASSERT_EQ(table->columns, 2);
    EXPECT_STREQ(table->columnNames[0], "a");
    EXPECT_STREQ(table->columnNames[1], "b");
    // Row texts are kept as they stand in the file, with their leading space.
    EXPECT_STREQ(table->rowTexts[0], " 1 2");
    EXPECT_STREQ(table->rowTexts[2], " 5 6");
    // The pair after the table still belongs to the entity around it.
    EXPECT_STREQ(Key(head->next, 0), "after");
}

TEST_F(LoadTest, GivenRowCountTakesThatManyLines)
{
    TR_Entity* head = Load(CrLfLines({"{", "{", "table faces 2 2 a b", " 1 2", " 3 4", " 5 6", "}",
                                      "    \"after\" \"x\"", "}"}));
    TR_Table* table = TR_FindTable(head->next, "faces");
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(TR_GetNumRows(table), 2);
    EXPECT_STREQ(table->rowTexts[1], " 3 4");
    // The third row line is skipped with the rest of the table.
    EXPECT_STREQ(Key(head->next, 0), "after");
    EXPECT_EQ(Key(head->next, 1), nullptr);
}

TEST_F(LoadTest, GivenRowCountOfZeroHasAnEmptyArray)
{
    TR_Entity* head =
        Load(CrLfLines({"{", "{", "table t 0 1 a", "}", "{", "table u -1 1 a", "}", "}"}));
    TR_Table* given = TR_FindTable(head->next, "t");
    TR_Table* counted = TR_FindTable(head->next, "u");
    // Both tables have no rows, but a given 0 yields an array and a counted 0 yields null. Code
    // must go by rows and not by whether rowTexts is set.
    EXPECT_EQ(given->rows, 0);
    EXPECT_NE(given->rowTexts, nullptr);
    EXPECT_EQ(counted->rows, 0);
    EXPECT_EQ(counted->rowTexts, nullptr);
}

TEST_F(LoadTest, ColumnCountMinusOneHasNoNames)
{
    TR_Entity* head = Load(CrLfLines({"{", "{", "table t 1 -1 a b", " 1", "}", "}"}));
    TR_Table* table = TR_FindTable(head->next, "t");
    EXPECT_EQ(table->columns, -1);
    EXPECT_EQ(table->columnNames, nullptr);
    int index = 7;
    // Without stored names no column can be found, and the index keeps its old value.
    EXPECT_EQ(TR_FindColumn(table, "a", &index), 0);
    EXPECT_EQ(index, 7);
}

TEST_F(LoadTest, MissingColumnNamesAreNull)
{
    TR_Entity* head = Load(CrLfLines({"{", "{", "table t 0 3 a", "}", "}"}));
    TR_Table* table = TR_FindTable(head->next, "t");
    ASSERT_EQ(table->columns, 3);
    EXPECT_STREQ(table->columnNames[0], "a");
    // The header promises three columns but names one. The others stay null, so a name must be
    // checked before it is compared or printed.
    EXPECT_EQ(table->columnNames[1], nullptr);
    EXPECT_EQ(table->columnNames[2], nullptr);
}

TEST_F(LoadTest, HeaderTokensMayBeQuoted)
{
    // The kind need not be "table", and a quoted count such as "1" is still read as a number.
    TR_Entity* head =
        Load(CrLfLines({"{", "{", "grid \"my table\" \"1\" 2 \"col a\" b", " 1 2", "}", "}"}));
    TR_Table* table = TR_GetTables(head->next)->next;
    EXPECT_STREQ(table->kind, "grid");
    EXPECT_STREQ(table->name, "my table");
    EXPECT_EQ(table->rows, 1);
    EXPECT_STREQ(table->columnNames[0], "col a");
    EXPECT_STREQ(table->columnNames[1], "b");
}

TEST_F(LoadTest, ARowStartingWithABraceClosesTheTable)
{
    TR_Entity* head =
        Load(CrLfLines({"{", "{", "table t 3 1 a", " 1", " }", " k v", "}", "{", "}"}));
    TR_Entity* entity = head->next;
    TR_Table* table = TR_FindTable(entity, "t");
    // The header's count is kept although a brace line comes early. That line, ` }`, is stored as
    // row 1 and also ends the table.
    EXPECT_EQ(table->rows, 3);
    EXPECT_STREQ(table->rowTexts[1], " }");
    // " k v" is read as a pair and the table's own closing line closes the
    // entity; the last two lines are a second entity.
    EXPECT_STREQ(Key(entity, 0), "k");
    EXPECT_EQ(CountEntities(head), 2);
}

TEST_F(LoadTest, LinesOutsideEntitiesAreSkipped)
{
    // Text may stand before, between and after entities. After the last one a single line is
    // passed over, while two lines stop the load, as the next test shows.
    TR_Entity* head = Load(CrLfLines({"version 3", "comment", "{", "a b", "}", "between", "{",
                                      "c d", "}", "one trailing line"}));
    ASSERT_EQ(CountEntities(head), 2);
    EXPECT_STREQ(Key(head->next, 0), "a");
    EXPECT_STREQ(Key(head->next->next, 0), "c");
}

TEST_F(LoadTest, TwoLinesAfterTheLastEntityStopTheLoad)
{
    WriteFile(path_, CrLfLines({"{", "}", "x", "y"}));
    EXPECT_STDOUT_EXIT(LoadTRIFile(path_.c_str()), 1, "(TR)Entity not opened with brace.\n");
}

TEST_F(LoadTest, FileWithoutEntityStopsTheLoad)
{
    // A lone "x" would load as an empty list; the second line makes the reader look for an entity.
    WriteFile(path_, CrLfLines({"x", "y"}));
    EXPECT_STDOUT_EXIT(LoadTRIFile(path_.c_str()), 1, "(TR)Entity not opened with brace.\n");
}

TEST_F(LoadTest, LastLineMayLackItsLineEnd)
{
    TR_Entity* head = Load("{\r\na b\r\n}");
    ASSERT_EQ(CountEntities(head), 1);
    EXPECT_STREQ(head->next->keyValues->next->value, "b");
}

TEST_F(LoadTest, LoneLineFeedAndLoneCarriageReturnEndLines)
{
    // The three kinds of line end are mixed in one file, and the lone carriage return separates
    // the table's brace from its header.
    TR_Entity* head = Load("{\na b\n{\rtable t -1 1 x\n 7\r\n}\n}\n");
    ASSERT_EQ(CountEntities(head), 1);
    EXPECT_STREQ(Key(head->next, 0), "a");
    TR_Table* table = TR_FindTable(head->next, "t");
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->rows, 1);
    EXPECT_STREQ(table->rowTexts[0], " 7");
}

TEST_F(LoadTest, MissingFileIsReported)
{
    std::string missing = dir_.Path("absent.tn3");
    EXPECT_STDOUT_EXIT(
        LoadTRIFile(missing.c_str()), 1, "(TR)LoadTRIFile: File " + missing + " not found.\n");
}

TEST_F(LoadTest, DirectoryIsNotAFile)
{
    // Path("") names the directory itself. On Linux a directory can be opened for reading, so a
    // successful open does not prove that there is a file.
    std::string folder = dir_.Path("");
    EXPECT_STDOUT_EXIT(
        LoadTRIFile(folder.c_str()), 1, "(TR)LoadTRIFile: File " + folder + " not found.\n");
}

TEST_F(LoadTest, BufferThatCannotBeAllocatedReportsTheFileLength)
{
    SKIP_UNLESS_MEMORY_CAN_BE_LIMITED();
    // A sparse file: a gigabyte long without taking room on the disk.
    WriteFile(path_, "");
    // 2^30 is 1073741824, the very number in the expected message, so the request is for the file
    // length with nothing added.
    ASSERT_EQ(truncate(path_.c_str(), off_t{1} << 30), 0);
    // The limit of 256 MiB is a quarter of the file length. It is set inside the statement that
    // exits, so it does not bind the tests that follow.
    EXPECT_STDOUT_EXIT(
        LimitMemory(256u << 20);
        LoadTRIFile(path_.c_str()), 1, "SafeMalloc: Unable to allocate 1073741824 bytes.\n");
}

TEST_F(LoadTest, BlankLinesAreFaults)
{
    ExpectFault(CrLfLines({"{", "a b", "", "}"}), Fault(3, "blank line"));
    // Spaces and tabs alone count as blank too.
    ExpectFault(CrLfLines({"{", "a b", " \t ", "}"}), Fault(3, "blank line"));
    ExpectFault(CrLfLines({"", "{", "}"}), Fault(1, "blank line"));
    // A trailing line is skipped when it has text, but a blank one is a fault even there.
    ExpectFault(CrLfLines({"{", "}", ""}), Fault(3, "blank line"));
    ExpectFault(
        CrLfLines({"{", "{", "table t -1 1 a", " 1", "", "}", "}"}), Fault(5, "blank line"));
}

TEST_F(LoadTest, ShortTableHeaderIsAFault)
{
    ExpectFault(CrLfLines({"{", "{", "table t 1", " 1", "}", "}"}),
                Fault(3, "table header needs kind, name, rows and columns"));
    // A closing brace directly after the opening one is not an empty table; it stands where the
    // header must be.
    ExpectFault(CrLfLines({"{", "{", "} t 1 1", "}", "}"}), Fault(3, "table header expected"));
}

TEST_F(LoadTest, BadCountsAreFaults)
{
    // -1 has a meaning of its own as a count, so the refusal starts at -2.
    ExpectFault(CrLfLines({"{", "{", "table t -2 1 a", "}", "}"}), Fault(3, "bad row count"));
    ExpectFault(CrLfLines({"{", "{", "table t 0 -5", "}", "}"}), Fault(3, "bad column count"));
    // Two thousand million fits in an int, but that many name pointers of 8 bytes would take 16
    // GB. The count is reported as bad instead of ending in an allocation message.
    ExpectFault(
        CrLfLines({"{", "{", "table t 0 2000000000 a", "}", "}"}), Fault(3, "bad column count"));
}

TEST_F(LoadTest, KeyWithoutValueIsAFault)
{
    ExpectFault(CrLfLines({"{", "    \"alone\"", "}"}), Fault(2, "key without a value"));
}

TEST_F(LoadTest, OpenEntityAtTheEndIsAFault)
{
    // The fault names the line that opened the entity, not the last line of the file, which helps
    // to find the unclosed block.
    ExpectFault(CrLfLines({"{", "a b"}), Fault(1, "entity still open at the end of the text"));
    ExpectFault(
        CrLfLines({"{", "}", "{", "a b"}), Fault(3, "entity still open at the end of the text"));
    ExpectFault(CrLfLines({"x", "{"}), Fault(2, "entity still open at the end of the text"));
}

TEST_F(LoadTest, OpenTableAtTheEndIsAFault)
{
    // The entity is open as well, but the table is the one reported, with the line of its brace
    // and not of its header.
    ExpectFault(CrLfLines({"{", "{", "table t -1 1 a", " 1", " 2"}),
                Fault(2, "table still open at the end of the text"));
    ExpectFault(CrLfLines({"{", "{"}), Fault(2, "table still open at the end of the text"));
    // Five rows are asked for and only three lines are left, so the load fails although the
    // closing braces are there.
    ExpectFault(CrLfLines({"{", "{", "table t 5 1 a", " 1", "}", "}"}),
                Fault(2, "table still open at the end of the text"));
    ExpectFault(CrLfLines({"{", "{", "table t 1 1 a", " 1", "a b"}),
                Fault(2, "table still open at the end of the text"));
}

TEST_F(LoadTest, QuoteFaultsOfTokensTheReaderNeeds)
{
    ExpectFault(CrLfLines({"{", "\"key", "}"}), "*** error finding second quote: \"key\n");
    // A quote that is the last character of a line has its own message, different from a quote
    // with text after it.
    ExpectFault(CrLfLines({"{", "key \"", "}"}), "*** error reading line: key \"\n");
    ExpectFault(
        CrLfLines({"{", "key \"value", "}"}), "*** error finding second quote: key \"value\n");
    // Two columns are declared, so the second name is needed and its open quote counts.
    ExpectFault(CrLfLines({"{", "{", "table t 0 2 a \"b", "}", "}"}),
                "*** error finding second quote: table t 0 2 a \"b\n");
}

TEST_F(LoadTest, QuoteFaultsBeyondTheNeededTokensAreIgnored)
{
    // The reader stops after the tokens it needs: key and value on a pair line, and one name for a
    // table of one column. The open quotes behind them are never reached.
    TR_Entity* head =
        Load(CrLfLines({"{", "key value \"rest", "{", "table t 0 1 a \"b", "}", "}"}));
    EXPECT_STREQ(head->next->keyValues->next->value, "value");
    EXPECT_EQ(TR_FindTable(head->next, "t")->columns, 1);
}

TEST_F(LoadTest, TwoLoadsMayRunAtOnce)
{
    std::string first = dir_.Path("first.tn3");
    std::string second = dir_.Path("second.tn3");
    std::string rows;
    for (int i = 0; i < 2000; ++i)
        rows.append(" ").append(std::to_string(i)).append("\r\n");
    // The two files differ in shape, one long table against two short entities, so state shared
    // between the loads would show in the results.
    WriteFile(first, CrLfLines({"{", "{", "table t -1 1 v"}) + rows + CrLfLines({"}", "}"}));
    WriteFile(second, CrLfLines({"{", "name second", "}", "{", "name third", "}"}));
    TR_Entity* a = nullptr;
    TR_Entity* b = nullptr;
    std::thread one([&] { a = LoadTRIFile(first.c_str()); });
    std::thread two([&] { b = LoadTRIFile(second.c_str()); });
    one.join();
    two.join();
    // Both threads are joined before a and b are read, so the checks need no lock.
    TR_Table* table = TR_FindTable(a->next, "t");
    ASSERT_EQ(table->rows, 2000);
    int value = 0;
    EXPECT_EQ(TR_GetFieldInt(table, 1999, 0, &value), 1);
    EXPECT_EQ(value, 1999);
    EXPECT_EQ(CountEntities(b), 2);
}

} // namespace
