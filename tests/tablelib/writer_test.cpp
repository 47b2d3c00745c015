// Building a model and writing it: the exact bytes of every line form,
// number forms, quoting, row growth and the writer's faults.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "devfull.h"
#include "tablelib.h"
#include "testcommon.h"

namespace {

// The same node type serves as list head and as entity. Used as a list it is only the anchor that
// TR_AddEntity appends to: a list with nothing added writes zero bytes, so the head itself never
// reaches the file.
TR_Entity* NewList()
{
    TR_Entity* list = nullptr;
    TR_CreateEntity(&list);
    return list;
}

// Takes columns before rows, while the written header line has rows before columns. Column names
// stay null until TR_SetColumnName fills them, and every row text starts as null.
TR_Table* NewTable(const char* name, int columns, int rows)
{
    TR_Table* table = nullptr;
    TR_CreateTable(&table);
    TR_SetTableName(table, name);
    SetTableColumns(table, columns);
    SetTableRows(table, rows);
    return table;
}

class WriterTest : public ::testing::Test {
protected:
    // Writes to the one path of the fixture and returns the raw bytes, so the line endings can be
    // compared exactly.
    std::string Written(TR_Entity* list)
    {
        TR_WriteTRIFile(path_.c_str(), list);
        return ReadFile(path_);
    }
    // Must stay declared before path_, whose initializer calls dir_.Path(); members are
    // initialized in declaration order.
    TempDir dir_;
    std::string path_ = dir_.Path("out.tn3");
};

TEST(WriterBuildTest, NewNodes)
{
    TR_Entity* entity = NewList();
    EXPECT_EQ(entity->next, nullptr);
    // The pair list begins with a head whose key is null. The first real pair is keyValues->next,
    // and the tables list is laid out the same way.
    EXPECT_EQ(entity->keyValues->key, nullptr);
    EXPECT_EQ(entity->keyValues->next, nullptr);
    EXPECT_STREQ(entity->tables->kind, "table");
    EXPECT_EQ(entity->tables->name, nullptr);
    TR_Table* table = nullptr;
    TR_CreateTable(&table);
    EXPECT_STREQ(table->kind, "table");
    EXPECT_EQ(table->name, nullptr);
    // -1 marks a count that was never set, which differs from an explicit 0 and is written to the
    // file as it stands.
    EXPECT_EQ(table->rows, -1);
    EXPECT_EQ(table->columns, -1);
    EXPECT_EQ(table->columnNames, nullptr);
    EXPECT_EQ(table->rowTexts, nullptr);
    EXPECT_EQ(table->next, nullptr);
}

TEST(WriterBuildTest, RowsGrowByOneSpaceAndValue)
{
    TR_Table* table = NewTable("t", 3, 1);
    TR_AddRowInt(table, 0, 1);
    EXPECT_STREQ(table->rowTexts[0], " 1");
    TR_AddRowValue(table, 0, "two words");
    TR_AddRowValue(table, 0, "tab\there");
    TR_AddRowValue(table, 0, "quote\"d");
    TR_AddRowValue(table, 0, "");
    // Every value brings one space in front of it, the first included. Only a space inside the
    // value causes quoting: the tab and the quote character pass through unchanged, and the empty
    // text leaves nothing but its space at the end.
    EXPECT_STREQ(table->rowTexts[0], " 1 \"two words\" tab\there quote\"d ");
}

TEST(WriterBuildTest, FloatsUseTheGeneralForm)
{
    struct Case {
        float value;
        const char* text;
    };
    // The form keeps six significant digits and drops trailing zeros. So 1000001 rounds to
    // 1.00000E+06 and becomes 1E+06, and 123456.7 becomes 123457. The exponent form starts at
    // 1E+06 on the large side and below 0.0001 on the small side. Negative zero keeps its sign.
    for (Case c : {Case{0.5f, "0.5"}, Case{100000.0f, "100000"}, Case{1000000.0f, "1E+06"},
                   Case{1000001.0f, "1E+06"}, Case{0.00001f, "1E-05"}, Case{0.0001f, "0.0001"},
                   Case{2.5f, "2.5"}, Case{-3.0f, "-3"}, Case{0.0f, "0"}, Case{-0.0f, "-0"},
                   Case{123456.7f, "123457"}, Case{1.0f / 3.0f, "0.333333"},
                   Case{std::numeric_limits<float>::infinity(), "INF"},
                   Case{-std::numeric_limits<float>::infinity(), "-INF"},
                   Case{std::numeric_limits<float>::quiet_NaN(), "NAN"}}) {
        TR_Table* table = NewTable("t", 1, 1);
        TR_AddRowFloat(table, 0, c.value);
        EXPECT_EQ(std::string(table->rowTexts[0]), std::string(" ") + c.text);
    }
}

// The row text of value is printf's "%G" of it.
void ExpectPrintfForm(float value)
{
    TR_Table* table = NewTable("t", 1, 1);
    TR_AddRowFloat(table, 0, value);
    char expected[64];
    snprintf(expected, sizeof expected, " %G", static_cast<double>(value));
    EXPECT_STREQ(table->rowTexts[0], expected);
    // Released here because this helper runs tens of thousands of times. The row was built by a
    // single-value call and owns its text; rows filled through TR_AddRowValues can lie in a shared
    // block and must not be freed this way.
    free(table->rowTexts[0]);
}

TEST(WriterBuildTest, FloatFormMatchesPrintfEverywhere)
{
    unsigned seed = 99;
    for (int i = 0; i < 20000; ++i) {
        // Unsigned arithmetic wraps, so the sequence is well defined and the same values are
        // tested on every run.
        seed = seed * 1664525u + 1013904223u;
        // The first factor lies in [-0.5, 0.5) and the exponent runs from -15 to 14. The cast to
        // int has to come before the subtraction: with seed % 30 equal to 4, unsigned arithmetic
        // would wrap to a huge number instead of giving -11.
        float value = static_cast<float>((static_cast<double>(seed) / 4294967296.0 - 0.5) *
                                         std::pow(10.0, static_cast<int>(seed % 30) - 15));
        ExpectPrintfForm(value);
    }
}

TEST(WriterBuildTest, FloatFormMatchesPrintfAroundEveryPowerOfTen)
{
    // Where the digits roll over and the form changes, and the ties of
    // whole numbers beyond six digits, in both signs.
    std::vector<float> values;
    for (int power = -12; power <= 22; ++power) {
        float center = static_cast<float>(std::pow(10.0, power));
        float below = center;
        float above = center;
        // Walks 300 neighbouring floats down and 300 up from each power, the power itself being
        // pushed twice. That is 35 powers times 600, or 21000 values, each checked in both signs.
        for (int step = 0; step < 300; ++step) {
            values.push_back(below);
            values.push_back(above);
            below = std::nextafter(below, 0.0f);
            above = std::nextafter(above, std::numeric_limits<float>::infinity());
        }
    }
    // 1234565 is exact as a float and lies midway between 1.23456E+06 and 1.23457E+06, so the
    // rounding rule for ties decides its last digit. 999999.5 can roll over into the exponent
    // form. The last entries cover subnormals and the largest float.
    for (float tie : {1234565.0f, 1234575.0f, 9999995.0f, 999999.5f, 99999.95f, 0.000999999f,
                      8388607.5f, 16777215.0f, 1e-38f, 1e-44f, 3.4028235e38f}) {
        values.push_back(tie);
    }
    for (float value : values) {
        ExpectPrintfForm(value);
        ExpectPrintfForm(-value);
    }
}

TEST(WriterBuildTest, GatheredRowValuesGiveTheTextOfSingleValues)
{
    // Only the member that kind selects is read; the others are fillers.
    struct Value {
        enum { INT, FLOAT, TEXT } kind;
        int i;
        float f;
        const char* text;
    };
    const std::vector<Value> values = {
        {Value::INT, -42, 0, nullptr},     {Value::FLOAT, 0, 1.5e-7f, nullptr},
        {Value::TEXT, 0, 0, "two words"},  {Value::TEXT, 0, 0, ""},
        {Value::TEXT, 0, 0, nullptr},      {Value::TEXT, 0, 0, "tab\there"},
        {Value::FLOAT, 0, -0.0f, nullptr}, {Value::INT, 2147483647, 0, nullptr}};
    TR_Table* single = NewTable("t", 1, 2);
    TR_Table* gathered = NewTable("t", 1, 2);
    TR_RowValues row;
    // Row 1 starts with text and row 0 with null, so the loop covers both appending to a row and
    // starting one.
    TR_AddRowValue(single, 1, "before");
    TR_AddRowValue(gathered, 1, "before");
    for (const Value& v : values) {
        for (int r : {0, 1}) {
            if (v.kind == Value::INT)
                TR_AddRowInt(single, r, v.i);
            if (v.kind == Value::FLOAT)
                TR_AddRowFloat(single, r, v.f);
            if (v.kind == Value::TEXT)
                TR_AddRowValue(single, r, v.text);
        }
        if (v.kind == Value::INT)
            TR_PushRowInt(row, v.i);
        if (v.kind == Value::FLOAT)
            TR_PushRowFloat(row, v.f);
        if (v.kind == Value::TEXT)
            TR_PushRowValue(row, v.text);
    }
    // Taken before the first TR_AddRowValues, since that call empties row and the same values are
    // needed again for row 1.
    TR_RowValues copy = row;
    TR_AddRowValues(gathered, 0, row);
    EXPECT_TRUE(row.text.empty());
    TR_AddRowValues(gathered, 1, copy);
    // A copy made once rows were carved has a block of its own.
    TR_RowValues later = row;
    EXPECT_EQ(later.block, nullptr);
    // The two spaces before (null) come from the empty text, which adds only its separator,
    // followed by the separator of the null text. A null value is spelled (null), unquoted.
    EXPECT_STREQ(
        gathered->rowTexts[0], " -42 1.5E-07 \"two words\"  (null) tab\there -0 2147483647");
    EXPECT_STREQ(gathered->rowTexts[0], single->rowTexts[0]);
    EXPECT_STREQ(gathered->rowTexts[1], single->rowTexts[1]);
    // Nothing gathered adds nothing, not even a space.
    TR_AddRowValues(gathered, 0, row);
    EXPECT_STREQ(gathered->rowTexts[0], single->rowTexts[0]);
}

TEST(WriterBuildTest, GatheredRowsShareBlocksThatStayReadableAndExtendable)
{
    // More rows than one block holds, one row longer than a block, then
    // values added one by one to rows that live in a block.
    constexpr int kRows = 60000;
    TR_Table* table = NewTable("t", 3, kRows + 1);
    TR_RowValues row;
    for (int r = 0; r < kRows; ++r) {
        TR_PushRowInt(row, r);
        TR_PushRowFloat(row, static_cast<float>(r % 1000) / 4.0f);
        TR_PushRowValue(row, "name of row");
        // Leaves row empty again, so the next pass can push into the same object without clearing
        // it.
        TR_AddRowValues(table, r, row);
    }
    // 3 << 20 is 3145728 characters. They hold no space, so the row gains only the leading
    // separator and no quotes, hence the + 1 in the length check.
    std::string longText(3 << 20, 'x');
    TR_PushRowValue(row, longText.c_str());
    TR_AddRowValues(table, kRows, row);
    EXPECT_EQ(strlen(table->rowTexts[kRows]), longText.size() + 1);
    for (int r : {0, 1, 12345, kRows - 1}) {
        int index = -1;
        float value = 0.0f;
        ASSERT_EQ(TR_GetFieldInt(table, r, 0, &index), 1);
        ASSERT_EQ(TR_GetFieldFloat(table, r, 1, &value), 1);
        EXPECT_EQ(index, r);
        // Exact equality is fair here: quarters are exact in binary, and the largest, 249.75,
        // needs only five of the six digits written. Row 12345 gives 345 / 4 = 86.25.
        EXPECT_EQ(value, static_cast<float>(r % 1000) / 4.0f);
        char* name = nullptr;
        ASSERT_EQ(TR_GetRowToken(table, r, 2, &name), 1);
        EXPECT_STREQ(name, "name of row");
        // The token is handed over as allocated memory that the caller frees, with the quotes
        // around it removed.
        free(name);
    }
    // Row 7 was added between rows 6 and 8, so extending it must not run over the text of a
    // neighbour. Row 8 is compared afterwards for that reason. Both ways of adding are tried on
    // the same row.
    TR_AddRowInt(table, 7, 99);
    TR_PushRowInt(row, 100);
    TR_AddRowValues(table, 7, row);
    EXPECT_STREQ(table->rowTexts[7], " 7 1.75 \"name of row\" 99 100");
    EXPECT_STREQ(table->rowTexts[8], " 8 2 \"name of row\"");
}

TEST(WriterGrowthTest, GatheredValuesGrowAndFailLikeSingleOnes)
{
    TR_Table* table = NewTable("t", 1, 2);
    TR_RowValues row;
    TR_PushRowInt(row, 5);
    // Row 2 is the first index past a count of 2. The table grows by 500 to 502 and reports it by
    // printing " * ".
    std::string printed = CaptureStdout([&] { TR_AddRowValues(table, 2, row); });
    EXPECT_EQ(printed, " * ");
    EXPECT_EQ(table->rows, 502);
    EXPECT_STREQ(table->rowTexts[2], " 5");
    // No values: no growth either.
    printed = CaptureStdout([&] { TR_AddRowValues(table, 502, row); });
    EXPECT_EQ(printed, "");
    EXPECT_EQ(table->rows, 502);
    // The fault checks below need a value in row, because an empty one has just been shown to
    // leave the table alone even at an index past the end.
    TR_PushRowInt(row, 1);
    // Growth happens once per call: 502 + 500 is 1002, so index 1001 would still fit and 1002 does
    // not. The message names TR_AddRowValue although the gathered call was made.
    EXPECT_STDOUT_EXIT(TR_AddRowValues(table, 1002, row), 1, "TR_AddRowValue: Invalid row.\n");
    EXPECT_STDOUT_EXIT(TR_AddRowValues(table, -1, row), 1, "TR_AddRowValue: Invalid row.\n");
}

TEST(WriterBuildTest, KeyValuesAsText)
{
    TR_Entity* entity = NewList();
    TR_AddEntityKeyValue(entity, "k", "v w");
    TR_AddEntityKeyValueInt(entity, "i", -42);
    TR_AddEntityKeyValueFloat(entity, "f", 1000001.0f);
    // Skips the head. Pairs keep the order in which they were added.
    TR_KeyValue* pair = entity->keyValues->next;
    EXPECT_STREQ(pair->value, "v w");
    EXPECT_STREQ(pair->next->value, "-42");
    EXPECT_STREQ(pair->next->next->key, "f");
    // Floats take the same six-digit form as in rows, so 1000001 loses its last digit here too.
    EXPECT_STREQ(pair->next->next->value, "1E+06");
}

TEST(WriterGrowthTest, ARowBeyondTheCountGrowsByFiveHundred)
{
    TR_Table* table = NewTable("t", 1, 10);
    for (int i = 0; i < 10; ++i)
        TR_AddRowInt(table, i, i);
    // Index 10 equals the count, so 10 grows to 510. Old rows keep their text and the added
    // entries are null.
    std::string printed = CaptureStdout([&] { TR_AddRowInt(table, 10, 10); });
    EXPECT_EQ(printed, " * ");
    EXPECT_EQ(table->rows, 510);
    EXPECT_STREQ(table->rowTexts[9], " 9");
    EXPECT_STREQ(table->rowTexts[10], " 10");
    EXPECT_EQ(table->rowTexts[11], nullptr);
    EXPECT_EQ(table->rowTexts[509], nullptr);
    // 509 is the last index after growth, so nothing grows and nothing is printed.
    EXPECT_EQ(CaptureStdout([&] { TR_AddRowInt(table, 509, 1); }), "");
}

TEST(WriterGrowthTest, UnsetRowCountGrowsTo499)
{
    TR_Table* table = nullptr;
    TR_CreateTable(&table);
    // The unset count takes part in the sum as -1, so growing by 500 gives 499 rows rather than
    // 500.
    std::string printed = CaptureStdout([&] { TR_AddRowInt(table, 0, 5); });
    EXPECT_EQ(printed, " * ");
    EXPECT_EQ(table->rows, 499);
    EXPECT_STREQ(table->rowTexts[0], " 5");
    EXPECT_EQ(table->rowTexts[498], nullptr);
}

TEST(WriterGrowthTest, ReSetKeepsRows)
{
    TR_Table* table = NewTable("t", 1, 2);
    TR_AddRowInt(table, 1, 7);
    // The argument is the new total, not the number of rows to add.
    TR_ReSetTableRows(table, 3);
    EXPECT_EQ(table->rows, 3);
    EXPECT_STREQ(table->rowTexts[1], " 7");
    EXPECT_EQ(table->rowTexts[2], nullptr);
}

TEST(WriterGrowthTest, ReSetToNoMoreRowsStopsWithStatusTwo)
{
    TR_Table* table = NewTable("t", 1, 10);
    // An equal count is refused as well as a smaller one; the exit status is 2, where the row and
    // column faults use 1.
    EXPECT_STDOUT_EXIT(TR_ReSetTableRows(table, 10), 2, "TR_ReSetTableRows: Invalid newrows.\n");
    EXPECT_STDOUT_EXIT(TR_ReSetTableRows(table, 5), 2, "TR_ReSetTableRows: Invalid newrows.\n");
    TR_Table* unset = nullptr;
    TR_CreateTable(&unset);
    // Zero is greater than the unset count of -1 and is still refused, so comparing with the
    // current count alone would not give this result.
    EXPECT_STDOUT_EXIT(TR_ReSetTableRows(unset, 0), 2, "TR_ReSetTableRows: Invalid newrows.\n");
}

TEST(WriterGrowthTest, ReSetThatCannotAllocateStopsWithStatusTwo)
{
    SKIP_UNLESS_MEMORY_CAN_BE_LIMITED();
    TR_Table* table = NewTable("t", 1, 1);
    // 100000000 row pointers of 8 bytes need 800 MB, far above the limit of 256 MiB, so the
    // reallocation has to fail. The limit is part of the checked statement so that it is in force
    // for that call.
    EXPECT_STDOUT_EXIT(LimitMemory(256u << 20);
                       TR_ReSetTableRows(table, 100000000), 2,
                       "TR_ReSetTableRows: Unable to reallocate memory.\n");
}

TEST(WriterFaultTest, ColumnAndRowIndicesOutsideTheTable)
{
    TR_Table* table = NewTable("t", 2, 1);
    EXPECT_STDOUT_EXIT(
        TR_SetColumnName(table, 2, "c"), 1, "TR_SetColumnName: Invalid column index.\n");
    EXPECT_STDOUT_EXIT(
        TR_SetColumnName(table, -1, "c"), 1, "TR_SetColumnName: Invalid column index.\n");
    EXPECT_STDOUT_EXIT(TR_AddRowInt(table, -1, 0), 1, "TR_AddRowValue: Invalid row.\n");
    // With one row, growth reaches 501 rows, whose last index is 500; 501 is the first index out
    // of reach.
    EXPECT_STDOUT_EXIT(TR_AddRowInt(table, 501, 0), 1, "TR_AddRowValue: Invalid row.\n");
}

TEST(WriterFaultTest, NegativeCountsCannotBeAllocated)
{
    TR_Table* table = nullptr;
    TR_CreateTable(&table);
    EXPECT_STDOUT_EXIT(SetTableRows(table, -2), 1, "SafeMalloc: Unable to allocate memory.\n");
    EXPECT_STDOUT_EXIT(SetTableColumns(table, -2), 1, "SafeMalloc: Unable to allocate memory.\n");
    // Unlike -2, a count of -1 means unset: nothing is allocated, the pointer stays null and the
    // program carries on.
    SetTableRows(table, -1);
    EXPECT_EQ(table->rowTexts, nullptr);
}

TEST_F(WriterTest, TableWithTwoRows)
{
    TR_Entity* list = NewList();
    TR_Entity* entity = NewList();
    TR_AddEntity(list, entity);
    TR_Table* table = NewTable("t", 2, 2);
    TR_SetColumnName(table, 0, "a");
    TR_SetColumnName(table, 1, "b");
    TR_AddRowInt(table, 0, 1);
    TR_AddRowFloat(table, 0, 2.5f);
    TR_AddRowInt(table, 1, 3);
    TR_AddRowValue(table, 1, "x y");
    TR_AddEntityTable(entity, table);
    // The outer braces belong to the entity, the inner ones to the table. The header gives name,
    // row count and column count, then each column name followed by a space, which leaves one
    // before the line end. Every line ends in CR LF.
    EXPECT_EQ(Written(list), "{\r\n{\r\ntable t 2 2 a b \r\n 1 2.5\r\n 3 \"x y\"\r\n}\r\n}\r\n");
}

TEST_F(WriterTest, NamedTablesFollowOneAnotherWithTheirColumns)
{
    TR_Entity* list = NewList();
    TR_Entity* entity = NewList();
    TR_AddEntity(list, entity);
    const char* const pointColumns[] = {"index", "x"};
    const char* const edgeColumns[] = {"from", "to", "kind"};
    // Without a column count the whole array is used, so the 1 here is the number of rows.
    TR_Table* points = TR_AddNamedTable(entity, "points", pointColumns, 1);
    // With a count of 2 only the first two names are taken and "kind" is left out; the final 0 is
    // the number of rows.
    TR_Table* edges = TR_AddNamedTable(entity, "edges", edgeColumns, 2, 0);
    EXPECT_EQ(entity->tables->next, points);
    EXPECT_EQ(points->next, edges);
    EXPECT_EQ(edges->columns, 2);
    EXPECT_EQ(edges->rows, 0);
    TR_AddRowInt(points, 0, 7);
    TR_AddRowFloat(points, 0, 0.5f);
    EXPECT_EQ(Written(list), "{\r\n{\r\ntable points 1 2 index x \r\n 7 0.5\r\n}\r\n{\r\ntable "
                             "edges 0 2 from to \r\n}\r\n}\r\n");
}

TEST(WriterBuildTest, NewNamedTableStandsAlone)
{
    const char* const columns[] = {"index", "start", "length"};
    TR_Table* table = TR_NewNamedTable("!level.tb3", columns, 3, 4);
    // The table belongs to no entity yet; TR_NewNamedTable, unlike TR_AddNamedTable, does not link
    // it into a list.
    EXPECT_EQ(table->next, nullptr);
    EXPECT_STREQ(table->name, "!level.tb3");
    ASSERT_EQ(table->columns, 3);
    EXPECT_STREQ(table->columnNames[0], "index");
    EXPECT_STREQ(table->columnNames[2], "length");
    EXPECT_EQ(table->rows, 4);
    EXPECT_EQ(table->rowTexts[3], nullptr);
}

TEST_F(WriterTest, EntityWithNothingIsTwoBraceLines)
{
    TR_Entity* list = NewList();
    TR_Entity* entity = NewList();
    TR_AddEntity(list, entity);
    EXPECT_EQ(Written(list), "{\r\n}\r\n");
}

TEST_F(WriterTest, EmptyListWritesAnEmptyFile)
{
    EXPECT_EQ(Written(NewList()), "");
}

TEST_F(WriterTest, PairsComeFirstInQuotes)
{
    TR_Entity* list = NewList();
    TR_Entity* entity = NewList();
    TR_AddEntity(list, entity);
    TR_Table* table = NewTable("t", 0, 0);
    TR_AddEntityTable(entity, table);
    // The pairs are added after the table on purpose: the writer puts them first whatever the
    // order of the calls. Integer values are quoted like any other.
    TR_AddEntityKeyValue(entity, "classname", "light");
    TR_AddEntityKeyValueInt(entity, "n", 3);
    TR_Entity* second = NewList();
    TR_AddEntity(list, second);
    // Adding through the pair list from TR_GetKeyValues gives the same kind of line as
    // TR_AddEntityKeyValue.
    TR_AddKeyValue(TR_GetKeyValues(second), "k", "v");
    EXPECT_EQ(
        Written(list),
        "{\r\n    \"classname\" \"light\"\r\n    \"n\" \"3\"\r\n{\r\ntable t 0 0 \r\n}\r\n}\r\n"
        "{\r\n    \"k\" \"v\"\r\n}\r\n");
}

TEST_F(WriterTest, UnsetTextsAreWrittenAsNull)
{
    TR_Entity* list = NewList();
    TR_Entity* entity = NewList();
    TR_AddEntity(list, entity);
    TR_Table* table = nullptr;
    TR_CreateTable(&table);
    SetTableColumns(table, 2);
    TR_SetColumnName(table, 1, "b");
    SetTableRows(table, 2);
    TR_AddRowInt(table, 1, 4);
    TR_AddEntityTable(entity, table);
    TR_Table* unset = nullptr;
    TR_CreateTable(&unset);
    TR_AddEntityTable(entity, unset);
    // Row 0 was never filled, so its line is (null) without the leading space that a filled row
    // such as " 4" has. The second table prints its unset counts as -1 and has no row lines.
    EXPECT_EQ(Written(list), "{\r\n{\r\ntable (null) 2 2 (null) b \r\n(null)\r\n 4\r\n}\r\n"
                             "{\r\ntable (null) -1 -1 \r\n}\r\n}\r\n");
}

TEST_F(WriterTest, GrownTableWritesItsUnfilledRowsAsNull)
{
    TR_Entity* list = NewList();
    TR_Entity* entity = NewList();
    TR_AddEntity(list, entity);
    TR_Table* table = NewTable("t", 1, 10);
    for (int i = 0; i < 11; ++i)
        CaptureStdout([&] { TR_AddRowInt(table, i, i); });
    TR_AddEntityTable(entity, table);
    std::string text = Written(list);
    // The header carries the grown count of 510, not the 11 rows filled, and the remaining 499
    // rows each get a line so that count and lines agree.
    std::string expected = "{\r\n{\r\ntable t 510 1 (null) \r\n";
    for (int i = 0; i < 11; ++i)
        expected.append(" ").append(std::to_string(i)).append("\r\n");
    for (int i = 11; i < 510; ++i)
        expected += "(null)\r\n";
    expected += "}\r\n}\r\n";
    EXPECT_EQ(text, expected);
}

TEST_F(WriterTest, FileThatCannotBeCreated)
{
    // The parent directories do not exist and the writer does not create them, so opening the file
    // fails.
    std::string path = dir_.Path("no/such/dir/out.tn3");
    TR_Entity* list = NewList();
    TR_AddEntity(list, NewList());
    EXPECT_STDOUT_EXIT(TR_WriteTRIFile(path.c_str(), list), 1,
                       "(TR)WriteTRIFile: could not create " + path + ".\n");
    EXPECT_FALSE(FileExists(path));
}

TEST_F(WriterTest, FullDiskIsReported)
{
    TR_Entity* list = NewList();
    // An entity is needed so that there are bytes to write; an empty list produces none and could
    // not meet a full disk.
    TR_AddEntity(list, NewList());
    SKIP_WITHOUT_DEV_FULL();
    // /dev/full can be opened but refuses writes for lack of space, which reaches the "could not
    // write" message instead of "could not create".
    EXPECT_STDOUT_EXIT(
        TR_WriteTRIFile("/dev/full", list), 1, "(TR)WriteTRIFile: could not write /dev/full.\n");
}

} // namespace
