// Models written by the writer and read back by the reader.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tablelib.h"
#include "testcommon.h"

namespace {

TEST(RoundTripTest, EverythingWrittenIsReadBack)
{
    TempDir dir;
    std::string path = dir.Path("world.tn3");
    TR_Entity* list = nullptr;
    // The first entity made serves only as the head of the list; world and empty are added to it.
    TR_CreateEntity(&list);
    TR_Entity* world = nullptr;
    TR_CreateEntity(&world);
    TR_AddEntity(list, world);
    TR_AddEntityKeyValue(world, "classname", "worldspawn");
    TR_AddEntityKeyValue(world, "message", "a level with spaces");
    TR_AddEntityKeyValueFloat(world, "gamma", 1.25f);
    TR_AddEntityKeyValueInt(world, "count", -7);
    TR_Table* verts = nullptr;
    TR_CreateTable(&verts);
    TR_SetTableName(verts, "verts");
    // The column and row counts are set before names and values are put in by index.
    SetTableColumns(verts, 4);
    const char* names[] = {"x", "y", "id", "label"};
    for (int i = 0; i < 4; ++i)
        TR_SetColumnName(verts, i, names[i]);
    SetTableRows(verts, 3);
    for (int r = 0; r < 3; ++r) {
        // The values are -1000001, -1000000.5 and -1000000. A float holds them exactly, but the
        // written text keeps six digits, so all three come back as -1e6.
        TR_AddRowFloat(verts, r, 0.5f * static_cast<float>(r) - 1000001.0f);
        // 1/3 is written as 0.333333, which is off by about 3.3e-7, so the check below allows
        // 1e-6.
        TR_AddRowFloat(verts, r, 1.0f / static_cast<float>(r + 3));
        TR_AddRowInt(verts, r, r * 100 - 1);
        // The text with a space comes last in the row. The fast field path splits at spaces even
        // inside quotes, so a column behind it would shift.
        TR_AddRowValue(verts, r, r == 1 ? "two words" : "one");
    }
    TR_AddEntityTable(world, verts);
    TR_Entity* empty = nullptr;
    TR_CreateEntity(&empty);
    TR_AddEntity(list, empty);
    TR_WriteTRIFile(path.c_str(), list);

    TR_Entity* head = LoadTRIFile(path.c_str());
    TR_Entity* loaded = TR_FindEntity(head, "worldspawn", nullptr);
    ASSERT_NE(loaded, nullptr);
    char* message = nullptr;
    TR_GetEntityKeyValue(loaded, "message", &message);
    EXPECT_STREQ(message, "a level with spaces");
    free(message);
    float gamma = 0.0f;
    TR_GetEntityKeyValueFloat(loaded, "gamma", &gamma);
    EXPECT_EQ(gamma, 1.25f);
    int count = 0;
    TR_GetEntityKeyValueInt(loaded, "count", &count);
    EXPECT_EQ(count, -7);

    TR_Table* table = TR_FindTable(loaded, "verts");
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->rows, 3);
    int x = -1, y = -1, id = -1, label = -1;
    ASSERT_EQ(TR_FindColumns(table, "x", &x, "y", &y, "id", &id, "label", &label, nullptr), 1);
    for (int r = 0; r < 3; ++r) {
        // The rows are compared as text with the table that was written, which catches changes in
        // spacing or quoting that the parsed values would hide.
        EXPECT_STREQ(table->rowTexts[r], verts->rowTexts[r]);
        float fx = 0.0f, fy = 0.0f;
        int fid = 0;
        EXPECT_EQ(TR_GetFieldFloat(table, r, x, &fx), 1);
        EXPECT_EQ(fx, -1e6f); // six significant digits
        EXPECT_EQ(TR_GetFieldFloat(table, r, y, &fy), 1);
        EXPECT_NEAR(fy, 1.0f / static_cast<float>(r + 3), 1e-6f);
        EXPECT_EQ(TR_GetFieldInt(table, r, id, &fid), 1);
        EXPECT_EQ(fid, r * 100 - 1);
        char* text = nullptr;
        // The label is read by the tokeniser because only that path handles the quotes around "two
        // words".
        EXPECT_EQ(TR_GetRowToken(table, r, label, &text), 1);
        EXPECT_STREQ(text, r == 1 ? "two words" : "one");
        free(text);
    }
    TR_Entity* second = TR_NextEntity(loaded);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->keyValues->next, nullptr);
    EXPECT_EQ(second->tables->next, nullptr);
    EXPECT_EQ(TR_NextEntity(second), nullptr);

    // Written again, the loaded model gives the same bytes.
    std::string again = dir.Path("again.tn3");
    // The loaded head can be passed to the writer like a list built by hand. Digits were lost in
    // the first writing, so equal bytes show that a second pass loses no more.
    TR_WriteTRIFile(again.c_str(), head);
    EXPECT_EQ(ReadFile(again), ReadFile(path));
}

TEST(RoundTripTest, LoadedRowsCanBeExtended)
{
    TempDir dir;
    std::string path = dir.Path("rows.tn3");
    // Row 0 holds one value for two columns, which the reader accepts.
    WriteFile(path, CrLfLines({"{", "{", "table t 2 2 a b", " 1", " 3 4", "}", "}"}));
    TR_Entity* head = LoadTRIFile(path.c_str());
    TR_Table* table = TR_FindTable(head->next, "t");
    TR_AddRowInt(table, 0, 2);
    EXPECT_STREQ(table->rowTexts[0], " 1 2");
    // The column count of 2 does not limit a row; a third value is simply appended.
    TR_AddRowInt(table, 0, 9);
    EXPECT_STREQ(table->rowTexts[0], " 1 2 9");
    // Row 2 is the first index past the end, so the table grows from 2 to 502 rows and prints " *
    // " as it does. The loaded rows must survive the growth, and the new row starts empty.
    std::string printed = CaptureStdout([&] { TR_AddRowInt(table, 2, 5); });
    EXPECT_EQ(printed, " * ");
    EXPECT_EQ(table->rows, 502);
    EXPECT_STREQ(table->rowTexts[1], " 3 4");
    EXPECT_STREQ(table->rowTexts[2], " 5");
}

} // namespace
