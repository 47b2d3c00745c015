// The row reader: columns found by name once, cells by fields through the
// cursor or, in rows holding quoted values, by tokens.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tablelib.h"
#include "testcommon.h"

namespace {

class RowsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        WriteFile(path_, "{\r\n"
                         "\"classname\" \"bsp\"\r\n"
                         "{\r\n"
                         "table rows 3 3 id name size\r\n"
                         " 1 plain 2.5\r\n"
                         " 2 \"two words\" 7.25\r\n"
                         " 3\r\n"
                         "}\r\n"
                         "}\r\n");
        table_ = TR_FindTable(LoadTRIFile(path_.c_str())->next, "rows");
        ASSERT_NE(table_, nullptr);
    }

    TempDir dir_;
    std::string path_ = dir_.Path("rows.tn3");
    TR_Table* table_ = nullptr;
};

TEST_F(RowsTest, ColumnsAreFoundOnceAndTheFirstMissingRequiredOneNamed)
{
    struct Case {
        const char* names[3];
        int required;
        int missing;
        int index[3];
    };
    const Case cases[] = {
        {{"size", "id", "name"}, 3, -1, {2, 0, 1}},
        {{"id", "colour", "size"}, 3, 1, {0, -1, 2}},
        {{"id", "size", "colour"}, 2, -1, {0, 2, -1}},
        {{"weight", "colour", "id"}, 3, 0, {-1, -1, 0}},
    };
    for (const Case& c : cases) {
        int index[3] = {9, 9, 9};
        EXPECT_EQ(TR_FindColumnIndices(table_, c.names, 3, c.required, index), c.missing)
            << c.names[0] << " " << c.names[1] << " " << c.names[2];
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(index[i], c.index[i]) << c.names[i];
    }
}

TEST_F(RowsTest, CellsAreReadByFieldsOrByTokensInQuotedRows)
{
    struct Case {
        int row;
        bool byTokens;
        int id;
        float size;   // 0 when absent
        bool hasSize; // the third cell
    };
    const Case cases[] = {
        {0, false, 1, 2.5f, true},
        // Counted by spaces, "words\"" would be the third cell.
        {1, true, 2, 7.25f, true},
        {2, false, 3, 0.0f, false},
    };
    for (const Case& c : cases) {
        TR_RowReader reader = TR_ReadRow(table_, c.row);
        EXPECT_EQ(reader.byTokens, c.byTokens) << c.row;
        int id = -1;
        float size = -1.0f;
        EXPECT_TRUE(TR_CellInt(reader, 0, &id));
        EXPECT_EQ(id, c.id);
        EXPECT_EQ(TR_CellFloat(reader, 2, &size), c.hasSize) << c.row;
        EXPECT_EQ(size, c.size) << c.row;
        EXPECT_EQ(TR_HasCell(reader, 2), c.hasSize) << c.row;
        EXPECT_FALSE(TR_HasCell(reader, 3));
        // An earlier column after a later one: the cursor must not mislead.
        EXPECT_TRUE(TR_CellInt(reader, 0, &id));
        EXPECT_EQ(id, c.id);
    }
    // By fields whatever the row holds: the quoted name's blank counts.
    TR_RowReader fields = TR_ReadRowFields(table_, 1);
    float size = -1.0f;
    EXPECT_TRUE(TR_CellFloat(fields, 2, &size));
    EXPECT_EQ(size, 0.0f); // "words\"" reads as no number
    EXPECT_TRUE(TR_HasCell(fields, 3));
    char* name = nullptr;
    EXPECT_TRUE(TR_CellToken(fields, 1, &name));
    EXPECT_STREQ(name, "two words");
    free(name);
    int id = 0;
    EXPECT_TRUE(TR_CellTokenInt(fields, 0, &id));
    EXPECT_EQ(id, 2);
}

} // namespace
