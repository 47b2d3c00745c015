/*
 * Checks the bytes of a compiled menu file by filling a MenuTable and StringPool by hand and
 * comparing the built image with one assembled field by field. An image is a 32-byte header, then
 * 24 bytes for a menu followed by 36 for each of its choices, then a 4-byte offset per string,
 * then the zero-terminated texts. The last two tests go through the disk instead, one for the
 * written bytes and one for the failure.
 */
#include "mnu.h"

#include <gtest/gtest.h>

#include "menuc_support.h"

namespace {

// Writes just the 24-byte menu record. A caller passing a positive numchoices must append the
// choice records itself.
void PutEmptyMenu(Bytes& bytes, std::int32_t numchoices = 0)
{
    for (std::int32_t field : {0, numchoices, 0, 0, 0, 0})
        AppendInt32(bytes, field);
}

TEST(MnuImage, SingleEmptyMenuIs56Bytes)
{
    MenuTable table;
    table.menuCount = 1;
    Bytes expected;
    // Without strings, the string table and the string data both start at the end of the file: 32
    // + 24 = 56.
    PutMnuHeader(expected, 56, 1, 0, 56, 56);
    PutEmptyMenu(expected);
    EXPECT_EQ(BuildMnuImage(table, StringPool{}), expected);
}

TEST(MnuImage, FieldsInRecordOrder)
{
    MenuTable table;
    table.menuCount = 2;
    table.menus[0] = Menu{11, 1, 0, 5, 1, 7, {}};
    table.menus[0].choices[0] = Choice{21, 22, 23, 24, 25, 26, 1, 0, -1};
    table.menus[0].choices[1] = Choice{99, 99, 99, 99, 99, 99, 99, 99, 99}; // beyond numchoices
    table.menus[1].menutitle = -3;
    table.menus[2].menutitle = 99; // beyond the menu count
    StringPool pool;
    AddString(pool, "go");
    AddString(pool, "init");

    Bytes expected;
    // The records end at 32 + 24 + 36 + 24 = 116, where the string table starts. Its two offsets
    // take 8 bytes, so the texts start at 124.
    PutMnuHeader(expected, 32 + 24 + 36 + 24 + 8 + 8, 2, 2, 116, 124);
    for (std::int32_t field : {11, 1, 0, 5, 1, 7})
        AppendInt32(expected, field);
    for (std::int32_t field : {21, 22, 23, 24, 25, 26, 1, 0, -1})
        AppendInt32(expected, field);
    for (std::int32_t field : {-3, 0, 0, 0, 0, 0})
        AppendInt32(expected, field);
    AppendInt32(expected, 0);
    // "go" and its zero byte fill 0 to 2, so "init" starts at 3.
    AppendInt32(expected, 3);
    AppendText(expected, "go");
    AppendText(expected, "init");
    EXPECT_EQ(BuildMnuImage(table, pool), expected);
}

TEST(MnuImage, EveryChoiceUpToNumchoicesIsWritten)
{
    MenuTable table;
    table.menuCount = 1;
    table.menus[0].numchoices = 2;
    table.menus[0].choices[0].type = 4;
    Bytes image = BuildMnuImage(table, StringPool{});
    ASSERT_EQ(image.size(), 32u + 24 + 2 * 36);
    Bytes expected;
    PutMnuHeader(expected, 128, 1, 0, 128, 128);
    PutEmptyMenu(expected, 2);
    for (std::int32_t field : {0, 4, 0, 0, 0, 0, 0, 0, 0})
        AppendInt32(expected, field);
    // The second choice was never set but still takes its 36 zero bytes.
    for (int i = 0; i < 9; ++i)
        AppendInt32(expected, 0);
    EXPECT_EQ(image, expected);
}

TEST(MnuImage, StringOffsetsCountEachZeroByte)
{
    MenuTable table;
    StringPool pool;
    AddString(pool, "a");
    AddString(pool, "bc");
    Bytes expected;
    PutMnuHeader(expected, 45, 0, 2, 32, 40);
    AppendInt32(expected, 0);
    AppendInt32(expected, 2);
    const std::uint8_t data[] = {'a', 0, 'b', 'c', 0};
    expected.insert(expected.end(), data, data + sizeof data);
    EXPECT_EQ(BuildMnuImage(table, pool), expected);
}

TEST(MnuImage, NegativeCountsWriteNoRecords)
{
    MenuTable table;
    table.menuCount = -1;
    Bytes expected;
    // The header keeps the count of -1 as given, while the sizes treat it as no menus.
    PutMnuHeader(expected, 32, -1, 0, 32, 32);
    EXPECT_EQ(BuildMnuImage(table, StringPool{}), expected);

    table.menuCount = 1;
    table.menus[0].numchoices = -2;
    expected.clear();
    PutMnuHeader(expected, 56, 1, 0, 56, 56);
    // The same holds for choices: -2 is stored, yet no choice record follows.
    PutEmptyMenu(expected, -2);
    EXPECT_EQ(BuildMnuImage(table, StringPool{}), expected);
}

TEST(MnuWrite, WritesTheImage)
{
    TempDir dir;
    MenuTable table;
    table.menuCount = 1;
    StringPool pool;
    AddString(pool, "x");
    WriteMnuFile(table, pool, dir.Path("out.mnu"));
    EXPECT_EQ(ReadBytes(dir.Path("out.mnu")), BuildMnuImage(table, pool));
}

TEST(MnuWrite, UncreatableFileFails)
{
    TempDir dir;
    // The parent folders do not exist, so opening the file for writing must fail.
    std::string path = dir.Path("no/such/folder.mnu");
    try {
        WriteMnuFile(MenuTable{}, StringPool{}, path);
        ADD_FAILURE() << "no failure";
    } catch (const MenucFailure& failure) {
        EXPECT_EQ(failure.exitCode, 1);
        EXPECT_EQ(failure.message, "Unable to open output file '" + path + "'\n");
    }
}

} // namespace
