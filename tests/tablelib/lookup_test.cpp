// Lookups and getters over a loaded file: entities, tables, columns, key
// values, row tokens and the fast field path.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "tablelib.h"
#include "testcommon.h"

namespace {

// Each test gets its own file, written and loaded anew by SetUp, so a test may change the model
// without touching the others. Getters report success as 1 or 0, and the out-parameters are preset
// to values the call would not give, so that a result left unwritten shows up.
class LookupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string path = dir_.Path("look.tn3");
        // The first entity repeats the key "scale" and holds two tables named "verts", so that
        // lookups have duplicates to choose between. The rows mix plain numbers, quotes, a tab and
        // a double space, because the two ways of reading a row treat these differently.
        WriteFile(path, CrLfLines({
                            "{",
                            "    \"classname\" \"worldspawn\"",
                            "    \"origin\" \"1 2 3\"",
                            "    \"scale\" \"2.5\"",
                            "    \"scale\" \"9\"",
                            "    \"count\" \"17 apples\"",
                            "{",
                            "table verts -1 3 x y name",
                            " 12 -3 4.5",
                            " \"x y\" 5 z",
                            " 1\t2 3",
                            " -1  7",
                            "}",
                            "{",
                            "table verts 0 1 other",
                            "}",
                            "}",
                            "{",
                            "    \"classname\" \"light\"",
                            "}",
                            "{",
                            "    \"classname\" \"light\"",
                            "    \"title\" \"lamp\"",
                            "}",
                        }));
        head_ = LoadTRIFile(path.c_str());
        // The list starts with a head node that holds no entity of the file, so the first entity
        // is head_->next.
        world_ = head_->next;
        verts_ = TR_FindTable(world_, "verts");
        // A fatal failure in SetUp keeps the test body from running, so the tests may use verts_
        // without checking it.
        ASSERT_NE(verts_, nullptr);
    }

    TempDir dir_;
    TR_Entity* head_ = nullptr;
    TR_Entity* world_ = nullptr;
    TR_Table* verts_ = nullptr;
};

TEST_F(LookupTest, FindEntityByClassnameAndTitle)
{
    TR_Entity* firstLight = head_->next->next;
    TR_Entity* lamp = firstLight->next;
    EXPECT_EQ(TR_FindEntity(head_, "worldspawn", nullptr), world_);
    EXPECT_EQ(TR_FindEntity(head_, "light", nullptr), firstLight);
    // The first light has no title, so the search must go on past it instead of stopping at the
    // first classname that matches.
    EXPECT_EQ(TR_FindEntity(head_, "light", "lamp"), lamp);
    EXPECT_EQ(TR_FindEntity(head_, "light", "other"), nullptr);
    EXPECT_EQ(TR_FindEntity(head_, "worldspawn", "lamp"), nullptr);
    // Classnames are compared with case, and a null classname matches nothing.
    EXPECT_EQ(TR_FindEntity(head_, "Light", nullptr), nullptr);
    EXPECT_EQ(TR_FindEntity(head_, nullptr, nullptr), nullptr);
}

TEST_F(LookupTest, FindTableTakesTheFirstOfAName)
{
    // The table list has a head node as well, so the first table of the file is the one after it.
    EXPECT_EQ(TR_FindTable(world_, "verts"), TR_GetTables(world_)->next);
    EXPECT_EQ(TR_FindTable(world_, "VERTS"), nullptr);
    EXPECT_EQ(TR_FindTable(world_, nullptr), nullptr);
    EXPECT_EQ(TR_NextTable(TR_NextTable(verts_)), nullptr);
    char* name = nullptr;
    EXPECT_STREQ(TR_GetTableName(verts_, &name), "verts");
    // The caller gets a copy of the name, which it must free; the table keeps its own.
    EXPECT_NE(name, verts_->name);
    free(name);
}

TEST_F(LookupTest, FindColumns)
{
    int x = -1, y = -1, name = -1, missing = 42;
    EXPECT_EQ(TR_FindColumn(verts_, "name", &name), 1);
    EXPECT_EQ(name, 2);
    name = -1;
    // The arguments are pairs of a name and an int pointer, closed by nullptr. One missing name
    // makes the result 0, but the search goes on: "y" and "name" come after "missing" and are
    // still filled in, while missing keeps its 42.
    EXPECT_EQ(
        TR_FindColumns(verts_, "x", &x, "missing", &missing, "y", &y, "name", &name, nullptr), 0);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 1);
    EXPECT_EQ(name, 2);
    EXPECT_EQ(missing, 42);
    EXPECT_EQ(TR_FindColumns(verts_, "y", &y, "x", &x, nullptr), 1);
}

TEST_F(LookupTest, KeyValues)
{
    char* value = nullptr;
    EXPECT_EQ(TR_GetEntityKeyValue(world_, "origin", &value), 1);
    EXPECT_STREQ(value, "1 2 3");
    free(value);
    // value still holds the freed pointer here, so the null shows that a failed lookup overwrites
    // it. A caller can therefore free the result either way.
    EXPECT_EQ(TR_GetEntityKeyValue(world_, "absent", &value), 0);
    EXPECT_EQ(value, nullptr);
    EXPECT_EQ(TR_GetKeyValue(TR_GetKeyValues(world_), nullptr, &value), 0);
    EXPECT_EQ(value, nullptr);
    int count = -5;
    // Only the leading number of "17 apples" counts, so trailing text does not make the call fail.
    EXPECT_EQ(TR_GetEntityKeyValueInt(world_, "count", &count), 1);
    EXPECT_EQ(count, 17);
    // An absent int is written as 0, so a default placed in the variable beforehand is lost. The
    // float getter below behaves differently.
    EXPECT_EQ(TR_GetEntityKeyValueInt(world_, "absent", &count), 0);
    EXPECT_EQ(count, 0);
}

TEST_F(LookupTest, RepeatedKeyGivesTheFirst)
{
    float scale = 0.0f;
    // The file gives "2.5" and then "9" for this key; the earlier line wins.
    EXPECT_EQ(TR_GetEntityKeyValueFloat(world_, "scale", &scale), 1);
    EXPECT_EQ(scale, 2.5f);
}

TEST_F(LookupTest, AbsentFloatKeepsTheDefault)
{
    float scale = 3.25f;
    // Here the variable is left alone when the key is absent, so callers can preset a default.
    EXPECT_EQ(TR_GetKeyValueFloat(TR_GetKeyValues(world_), "absent", &scale), 0);
    EXPECT_EQ(scale, 3.25f);
}

TEST_F(LookupTest, VectorAndTokenOfAValue)
{
    float v[3] = {9, 9, 9};
    EXPECT_EQ(TR_GetEntityKeyValueVector(world_, "origin", v), 1);
    EXPECT_EQ(v[0], 1.0f);
    EXPECT_EQ(v[1], 2.0f);
    EXPECT_EQ(v[2], 3.0f);
    float t = 9.0f;
    // The result tells whether the key exists, not whether the token does. "1 2 3" has tokens 0 to
    // 2, so token 3 gives 1 with a value of 0.
    EXPECT_EQ(TR_GetEntityKeyValueToken(world_, "origin", 3, &t), 1);
    EXPECT_EQ(t, 0.0f);
    EXPECT_EQ(TR_GetEntityKeyValueToken(world_, "origin", 1, &t), 1);
    EXPECT_EQ(t, 2.0f);
    t = 9.0f;
    EXPECT_EQ(TR_GetEntityKeyValueToken(world_, "absent", 0, &t), 0);
    EXPECT_EQ(t, 9.0f);
    float w[3] = {9, 9, 9};
    // "2.5" has one number for three components: the first is filled and the other two become 0.
    // With an absent key, as below, the array is not written.
    EXPECT_EQ(TR_GetEntityKeyValueVector(world_, "scale", w), 1);
    EXPECT_EQ(w[0], 2.5f);
    EXPECT_EQ(w[1], 0.0f);
    EXPECT_EQ(w[2], 0.0f);
    float u[3] = {9, 9, 9};
    EXPECT_EQ(TR_GetEntityKeyValueVector(world_, "absent", u), 0);
    EXPECT_EQ(u[0], 9.0f);
}

TEST_F(LookupTest, FastFieldsOfANumericRow)
{
    int i = 0;
    float f = 0.0f;
    EXPECT_EQ(TR_GetFieldInt(verts_, 0, 0, &i), 1);
    EXPECT_EQ(i, 12);
    EXPECT_EQ(TR_GetFieldInt(verts_, 0, 1, &i), 1);
    EXPECT_EQ(i, -3);
    EXPECT_EQ(TR_GetFieldFloat(verts_, 0, 2, &f), 1);
    EXPECT_EQ(f, 4.5f);
    // Row 0 is ` 12 -3 4.5`, with columns 0 to 2. Column 3 is absent, and the -3 left in i is
    // replaced by 0.
    EXPECT_EQ(TR_GetFieldInt(verts_, 0, 3, &i), 0);
    EXPECT_EQ(i, 0);
    const char* field = "x";
    EXPECT_EQ(TR_GetField(verts_, 0, 3, &field), 0);
    EXPECT_EQ(field, nullptr);
    EXPECT_EQ(TR_GetField(verts_, 0, 1, &field), 1);
    // The field is a pointer into the row text, not a copy, so it must not be freed. In ` 12 -3
    // 4.5` the second field starts at offset 4, after a space, two digits and a space.
    EXPECT_EQ(field, verts_->rowTexts[0] + 4);
    unsigned u = 0;
    // "-1" is accepted for an unsigned field and wraps to 2^32 - 1.
    EXPECT_EQ(TR_GetFieldUInt(verts_, 3, 0, &u), 1);
    EXPECT_EQ(u, 4294967295u);
}

TEST_F(LookupTest, TokeniserGivesTheSameTokens)
{
    const char* expected[] = {"12", "-3", "4.5"};
    for (int c = 0; c < 3; ++c) {
        char* token = nullptr;
        EXPECT_EQ(TR_GetRowToken(verts_, 0, c, &token), 1);
        EXPECT_STREQ(token, expected[c]);
        free(token);
    }
    // The variable's own address serves as a non-null start value, so the null below must have
    // been written by the call. It is never freed.
    char* token = reinterpret_cast<char*>(&token);
    EXPECT_EQ(TR_GetRowToken(verts_, 0, 3, &token), 0);
    EXPECT_EQ(token, nullptr);
    int i = 0;
    unsigned u = 0;
    float f = 0.0f;
    EXPECT_EQ(TR_GetRowTokenInt(verts_, 0, 1, &i), 1);
    EXPECT_EQ(i, -3);
    EXPECT_EQ(TR_GetRowTokenUInt(verts_, 0, 1, &u), 1);
    // -3 wraps to 2^32 - 3.
    EXPECT_EQ(u, 4294967293u);
    EXPECT_EQ(TR_GetRowTokenFloat(verts_, 0, 2, &f), 1);
    EXPECT_EQ(f, 4.5f);
    EXPECT_EQ(TR_GetRowTokenFloat(verts_, 0, 5, &f), 0);
    EXPECT_EQ(f, 0.0f);
}

TEST_F(LookupTest, FastPathAndTokeniserDifferOnQuotesAndTabs)
{
    // Row 1 is ` "x y" 5 z`: quotes count for the tokeniser only.
    char* token = nullptr;
    TR_GetRowToken(verts_, 1, 0, &token);
    EXPECT_STREQ(token, "x y");
    free(token);
    int i = 0;
    EXPECT_EQ(TR_GetRowTokenInt(verts_, 1, 1, &i), 1);
    EXPECT_EQ(i, 5);
    const char* field = nullptr;
    EXPECT_EQ(TR_GetField(verts_, 1, 1, &field), 1);
    // The fast path splits at the space inside the quotes, and the result runs on to the end of
    // the row because nothing ends the field. The 5 is therefore token 1 but field 2.
    EXPECT_EQ(std::string(field), "y\" 5 z");
    EXPECT_EQ(TR_GetFieldInt(verts_, 1, 2, &i), 1);
    EXPECT_EQ(i, 5);
    // Row 2 is ` 1<tab>2 3`: a tab separates tokens but not fields.
    EXPECT_EQ(TR_GetRowTokenInt(verts_, 2, 1, &i), 1);
    EXPECT_EQ(i, 2);
    // Field 0 is `1<tab>2`, which makes 3 the next field, while the tokeniser finds 2 at the same
    // index.
    EXPECT_EQ(TR_GetFieldInt(verts_, 2, 1, &i), 1);
    EXPECT_EQ(i, 3);
    // Row 3 is ` -1  7`: the empty field between two spaces reads on.
    EXPECT_EQ(TR_GetFieldInt(verts_, 3, 1, &i), 1);
    EXPECT_EQ(i, 7);
    EXPECT_EQ(TR_GetRowTokenInt(verts_, 3, 1, &i), 1);
    EXPECT_EQ(i, 7);
}

TEST_F(LookupTest, RowsOutOfRangeAreAbsent)
{
    // The table has rows 0 to 3, so 4 is the first index past the end.
    for (int row : {-1, 4, 1000}) {
        int i = 5;
        const char* field = "x";
        char* token = reinterpret_cast<char*>(&token);
        EXPECT_EQ(TR_GetFieldInt(verts_, row, 0, &i), 0);
        EXPECT_EQ(i, 0);
        EXPECT_EQ(TR_GetField(verts_, row, 0, &field), 0);
        EXPECT_EQ(field, nullptr);
        EXPECT_EQ(TR_GetRowToken(verts_, row, 0, &token), 0);
        EXPECT_EQ(token, nullptr);
    }
    int i = 5;
    // A negative column is refused by both ways of reading, even in a row that exists.
    EXPECT_EQ(TR_GetFieldInt(verts_, 0, -1, &i), 0);
    EXPECT_EQ(TR_GetRowTokenInt(verts_, 0, -1, &i), 0);
}

TEST_F(LookupTest, TheLastIntColumnIsAbsent)
{
    // Row 0 of a loaded table and the same row built by the writer.
    TR_Table* built = nullptr;
    // INT_MAX is the one column whose successor does not fit in an int, so a search that works
    // with column + 1 would overflow.
    TR_CreateTable(&built);
    SetTableRows(built, 1);
    for (const char* value : {"12", "-3", "4.5"})
        TR_AddRowValue(built, 0, value);
    // Both tables go through the same checks, since rows from the reader and rows from the writer
    // must behave alike.
    for (TR_Table* table : {verts_, built}) {
        const char* field = "x";
        int i = 5;
        unsigned u = 5;
        float f = 5.0f;
        char* token = reinterpret_cast<char*>(&token);
        EXPECT_EQ(TR_GetField(table, 0, INT_MAX, &field), 0);
        EXPECT_EQ(field, nullptr);
        EXPECT_EQ(TR_GetFieldInt(table, 0, INT_MAX, &i), 0);
        EXPECT_EQ(i, 0);
        EXPECT_EQ(TR_GetFieldUInt(table, 0, INT_MAX, &u), 0);
        EXPECT_EQ(u, 0u);
        EXPECT_EQ(TR_GetFieldFloat(table, 0, INT_MAX, &f), 0);
        EXPECT_EQ(f, 0.0f);
        EXPECT_EQ(TR_GetRowToken(table, 0, INT_MAX, &token), 0);
        EXPECT_EQ(token, nullptr);
        // The row's fields are still found after the call.
        EXPECT_EQ(TR_GetFieldInt(table, 0, 1, &i), 1);
        EXPECT_EQ(i, -3);
    }
}

} // namespace
