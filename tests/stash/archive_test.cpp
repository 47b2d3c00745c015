// Packing a tree with the built program: the bytes of the pack, the
// progress lines and every option of the archive function.
#include "rle.h"
#include "stashtest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace {

const Bytes FORTY_55(40, 0x55);
// The 13 bytes expected for FORTY_55. Of 40 bytes that saves 67.5 percent, which the progress line
// shows as 68%.
const Bytes FORTY_55_BLOCK = {
    0x00, 0x01, 0x28, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1F, 0x55, 0x09, 0x55, 0x97};

// Each test has a temporary folder of its own. The program runs in its root and packs the folder
// game there, so the pack lands beside that folder as GAME.OPK.
class Archive : public ::testing::Test {
protected:
    TempDir dir;
    std::string Game(const std::string& name = "") const
    {
        return name.empty() ? dir.Path("game") : dir.Path("game/" + name);
    }
    std::string FullPathLine() const { return "Full path is: " + dir.Path("game") + "\n"; }
    ToolRun Pack(const std::vector<std::string>& options, const std::string& input = "")
    {
        std::vector<std::string> args = {"game", "-a"};
        args.insert(args.end(), options.begin(), options.end());
        return RunStash(dir.Root(), args, input);
    }
    Bytes PackBytes() const { return ReadBytes(dir.Path("GAME.OPK")); }
};

// 1000 bytes whose block is 1011 - 29 * fullRuns - lastRun bytes long:
// alternating literals, then runs of 31 and a last run of 2 to 31 bytes.
std::string UpperName(std::string name)
{
    for (char& c : name)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

// A literal costs one byte and a run two, on top of 9 bytes of fixed cost. For 8 and 30 there are
// 1000 - 248 - 30 = 722 literals and 9 runs, so the block has 9 + 722 + 18 = 749 bytes. The runs
// together must not exceed 1000 bytes, or the unsigned subtraction wraps.
Bytes ShapedFile(size_t fullRuns, size_t lastRun)
{
    const size_t literals = 1000 - 31 * fullRuns - lastRun;
    Bytes data;
    for (size_t i = 0; i < literals; i++)
        data.push_back(i % 2 ? 'B' : 'A');
    // The letters alternate so that neighbouring runs cannot join into one. The last pass, where r
    // equals fullRuns, adds the run of lastRun bytes.
    for (size_t r = 0; r <= fullRuns; r++)
        data.insert(data.end(), r < fullRuns ? 31 : lastRun, r % 2 ? 'D' : 'C');
    return data;
}

// Compares the whole pack byte for byte. The files are written in reverse order to show that the
// packer sorts them, and the empty SFD file is stored, not compressed.
TEST_F(Archive, HeaderEntriesAndDataAreExact)
{
    WriteFile(Game("plain.bin"), ToBytes("hello"));
    WriteFile(Game("forty.sfd"), FORTY_55);
    WriteFile(Game("empty.sfd"), Bytes{});
    const ToolRun run = Pack({"-t", "Test", "Title"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, FullPathLine() + "Storing \"empty.sfd\"... \n"
                                           "Deflating \"forty.sfd\"... (68%)\n"
                                           "Storing \"plain.bin\"... \n"
                                           "No errors.\n");
    const Bytes expected = BuildPack({{"EMPTY.SFD", 0, {}},
                                      {"FORTY.SFD", 1, FORTY_55_BLOCK},
                                      {"PLAIN.BIN", 0, ToBytes("hello")}},
                                     1, "Test Title");
    EXPECT_EQ(PackBytes(), expected);
    // The directory follows the data: 48 bytes of header, 13 of forty.sfd and 5 of plain.bin put
    // it at 66. The empty file adds no data but still has its 64-byte entry.
    EXPECT_EQ(ReadInt32(expected, OPK_DIRECTORY_OFFSET_AT), 48 + 13 + 5);
    EXPECT_EQ(ReadInt32(expected, OPK_DIRECTORY_SIZE_AT), 3 * 64);
}

// A folder without files is no error; the pack is then just the header with the default title.
TEST_F(Archive, EmptyGameDirectoryGivesABareHeader)
{
    std::filesystem::create_directories(Game());
    const ToolRun run = Pack({});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, FullPathLine() + "No errors.\n");
    EXPECT_EQ(PackBytes(), BuildPack({}, 1, "Pack File"));
    EXPECT_EQ(PackBytes().size(), 48u);
}

// The block must be smaller than three quarters of the file: 749 of 1000 bytes is compressed, 750
// is not. Files other than SFD and TEX stay stored however well they would shrink.
TEST_F(Archive, CompressesOnlyWhenItSavesMoreThanAQuarter)
{
    struct Case {
        const char* name;
        size_t fullRuns, lastRun, block;
        uint8_t method;
    };
    // Kept in name order, because entry i of the pack is compared with case i.
    const Case cases[] = {
        {"a.sfd", 8, 30, 749, 1},  // saves 26
        {"b.sfd", 8, 29, 750, 0},  // saves 25
        {"c.tex", 10, 21, 700, 1}, // saves 30
        {"d.TEX", 8, 3, 776, 0},   // saves 23
    };
    for (const Case& c : cases) {
        const Bytes data = ShapedFile(c.fullRuns, c.lastRun);
        ASSERT_EQ(data.size(), 1000u);
        // Checks the length formula of ShapedFile against the real compressor first, so that a
        // wrong sample is not taken for a wrong threshold. With a null output the call serves just
        // for the size it returns.
        ASSERT_EQ(RleCompress(data.data(), nullptr, data.size(), false), c.block) << c.name;
        WriteFile(Game(c.name), data);
    }
    WriteFile(Game("e.bin"), ShapedFile(10, 21)); // compresses well, but is no SFD or TEX
    ASSERT_EQ(Pack({"-q"}).status, 0);
    const std::vector<OpkEntry> entries = ReadOpkFile(PackBytes()).entries;
    ASSERT_EQ(entries.size(), 5u);
    for (size_t i = 0; i < 4; i++) {
        EXPECT_EQ(entries[i].method, cases[i].method) << cases[i].name;
        EXPECT_EQ(entries[i].size, cases[i].method ? static_cast<int32_t>(cases[i].block) : 1000)
            << cases[i].name;
    }
    EXPECT_EQ(entries[4].method, 0);
    EXPECT_EQ(PackBytes()[OPK_COMPRESSED_AT], 1);
}

// With -n both files keep their 40 bytes, though each would fit in a 13-byte block.
TEST_F(Archive, NoCompressionStoresEverythingAndClearsTheFlag)
{
    WriteFile(Game("forty.sfd"), FORTY_55);
    WriteFile(Game("forty.tex"), FORTY_55);
    const ToolRun run = Pack({"-n"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, FullPathLine() +
                              "Storing \"forty.sfd\"... \nStoring \"forty.tex\"... \nNo errors.\n");
    Bytes expected =
        BuildPack({{"FORTY.SFD", 0, FORTY_55}, {"FORTY.TEX", 0, FORTY_55}}, 1, "Pack File");
    expected[OPK_COMPRESSED_AT] = 0;
    EXPECT_EQ(PackBytes(), expected);
}

TEST_F(Archive, WalkIsSortedWithFilesBeforeSubdirectories)
{
    for (const char* name :
         {"b.txt", "zzz", "a.txt", "C.txt", "aaa/x.txt", "B/y.txt", "B/a/deep.txt", "B/0.txt"})
        WriteFile(Game(name), ToBytes(name));
    const ToolRun run = Pack({});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(EntryNames(PackBytes()),
              (std::vector<std::string>{"C.TXT", "A.TXT", "B.TXT", "ZZZ", "B\\0.TXT", "B\\Y.TXT",
                                        "B\\A\\DEEP.TXT", "AAA\\X.TXT"}));
    EXPECT_NE(
        run.output.find(
            "Moving to subdirectory \"B\\\"... \nStoring \"0.txt\"... \nStoring \"y.txt\"... \n"
            "Moving to subdirectory \"B\\a\\\"... \nStoring \"deep.txt\"... \n"
            "Moving to subdirectory \"aaa\\\"... \n"),
        std::string::npos)
        << run.output;
    // Packing the same tree again must give identical bytes, so nothing that changes from run to
    // run may enter the pack.
    const Bytes first = PackBytes();
    ASSERT_EQ(Pack({"-q"}).status, 0);
    EXPECT_EQ(PackBytes(), first);
}

// The mask is applied to files and not to folders, so sub and deeper are entered though their
// names do not match. The mask *.* also takes readme, which has no dot, and -o without a mask does
// the same.
TEST_F(Archive, MaskSelectsFilesOfEveryDirectoryCaseInsensitively)
{
    for (const char* name :
         {"a.tex", "b.sfd", "readme", "sub/c.TEX", "sub/deeper/d.tex", "sub/deeper/e.txt"})
        WriteFile(Game(name), ToBytes(name));
    ASSERT_EQ(Pack({"-q", "-o", "*.TEX"}).status, 0);
    EXPECT_EQ(EntryNames(PackBytes()),
              (std::vector<std::string>{"A.TEX", "SUB\\C.TEX", "SUB\\DEEPER\\D.TEX"}));
    ASSERT_EQ(Pack({"-q", "-o", "*.*"}).status, 0);
    EXPECT_EQ(EntryNames(PackBytes()).size(), 6u);
    ASSERT_EQ(Pack({"-q", "-o"}).status, 0);
    EXPECT_EQ(EntryNames(PackBytes()).size(), 6u);
}

TEST_F(Archive, QuietPrintsNoFileLines)
{
    WriteFile(Game("forty.sfd"), FORTY_55);
    WriteFile(Game("sub/plain.bin"), ToBytes("x"));
    const ToolRun run = Pack({"-q"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, FullPathLine() + "No errors.\n");
}

// The title stands at the start of the pack and ends with a zero byte. Of the 40 digits, 33 are
// kept in bytes 0 to 32, and byte 33 is the zero.
TEST_F(Archive, TitleTakesEveryLaterArgumentAndKeeps33Characters)
{
    WriteFile(Game("a.bin"), ToBytes("a"));
    const ToolRun run = Pack({"-t", "My", "Pack", "-q"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, FullPathLine() + "No errors.\n"); // -q is both a title word and an option
    Bytes pack = PackBytes();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(pack.data())), "My Pack -q");

    const std::string forty = "0123456789012345678901234567890123456789";
    ASSERT_EQ(Pack({"-t", forty}).status, 0);
    pack = PackBytes();
    EXPECT_EQ(Bytes(pack.begin(), pack.begin() + 34),
              ToBytes(forty.substr(0, 33) + std::string(1, '\0')));
}

// A refusal must leave no trace: the old pack is unchanged and no temporary file remains.
// later.bin is added after the first pack so that a pack written in spite of the answer would
// differ from the old one.
TEST_F(Archive, VerifyShowsTheSizeAndNoLeavesEverythingUntouched)
{
    WriteFile(Game("forty.sfd"), FORTY_55);
    WriteFile(Game("plain.bin"), ToBytes("hello"));
    ASSERT_EQ(Pack({"-q"}).status, 0);
    const Bytes old = PackBytes();
    WriteFile(Game("later.bin"), ToBytes("more"));

    const ToolRun no = Pack({"-v"}, "n");
    EXPECT_EQ(no.status, 1);
    // Each scanning line ends in a carriage return, so on a terminal the next one overwrites it.
    // The 22 bytes are 13 for the forty.sfd block, 4 for later.bin and 5 for plain.bin; header and
    // directory are not counted.
    EXPECT_EQ(no.output,
              FullPathLine() +
                  "Compression scanning \"forty.sfd\"              \r"
                  "Scanning \"later.bin\"                          \r"
                  "Scanning \"plain.bin\"                          \r"
                  "Pack file \"GAME.OPK\" will contain 3 files and require 22 bytes of space.\n"
                  "Do you wish to continue? (Y/n): Archive operation aborted by user.\n");
    EXPECT_EQ(PackBytes(), old);
    EXPECT_EQ(ListFiles(dir.Root()), (std::vector<std::string>{"GAME.OPK", "game"}));

    const ToolRun upper = Pack({"-v", "-q"}, "N");
    EXPECT_EQ(upper.status, 1);
    EXPECT_EQ(PackBytes(), old);

    // Enter and the end of the input count as yes, the default shown by the capital Y.
    for (const char* answer : {"y", "\n", ""}) {
        const ToolRun yes = Pack({"-v", "-q"}, answer);
        EXPECT_EQ(yes.status, 0) << "answer '" << answer << "'";
        EXPECT_EQ(yes.output,
                  FullPathLine() +
                      "Pack file \"GAME.OPK\" will contain 3 files and require 22 bytes of space.\n"
                      "Do you wish to continue? (Y/n): No errors.\n");
        EXPECT_EQ(EntryNames(PackBytes()),
                  (std::vector<std::string>{"FORTY.SFD", "LATER.BIN", "PLAIN.BIN"}));
    }
}

// The units are powers of 1024: 2048 bytes are 2.0 KB, and 5000000 / 1048576 = 4.77 is shown as
// 4.8 MB. BIN files are stored, which makes the estimate equal to the file size.
TEST_F(Archive, VerifySizeLineScalesToKilobytesAndMegabytes)
{
    WriteFile(Game("a.bin"), RandomBytes(2048, 1));
    ToolRun run = Pack({"-v", "-q"}, "n");
    EXPECT_NE(
        run.output.find("will contain 1 files and require 2.0 KB of space.\n"), std::string::npos)
        << run.output;
    WriteFile(Game("a.bin"), RandomBytes(5000000, 1));
    run = Pack({"-v", "-q"}, "n");
    EXPECT_NE(
        run.output.find("will contain 1 files and require 4.8 MB of space.\n"), std::string::npos)
        << run.output;
    EXPECT_FALSE(FileExists(dir.Path("GAME.OPK")));
}

// Without the mask the estimate would also count the 5000 bytes of b.bin.
TEST_F(Archive, VerifyEstimateMatchesThePackMask)
{
    WriteFile(Game("a.tex"), FORTY_55);
    WriteFile(Game("b.bin"), RandomBytes(5000, 2));
    const ToolRun run = Pack({"-v", "-q", "-o", "*.tex"}, "y");
    EXPECT_NE(
        run.output.find("will contain 1 files and require 13 bytes of space.\n"), std::string::npos)
        << run.output;
}

// The limit covers the path within the pack: sub and its separator take 4 characters, the file
// name 50.
TEST_F(Archive, NamesUpTo54CharactersAreKept)
{
    const std::string name54 = "sub/" + std::string(50, 'n');
    WriteFile(Game(name54), ToBytes("x"));
    ASSERT_EQ(Pack({"-q"}).status, 0);
    EXPECT_EQ(EntryNames(PackBytes()), (std::vector<std::string>{"SUB\\" + std::string(50, 'N')}));
}

// One character more, 4 + 51 = 55, stops the run; the name is not cut. The old pack must stay in
// place with no temporary file beside it.
TEST_F(Archive, LongerNamesAreRefusedAndTheOldPackSurvives)
{
    WriteFile(Game("a.bin"), ToBytes("a"));
    ASSERT_EQ(Pack({"-q"}).status, 0);
    const Bytes old = PackBytes();
    WriteFile(Game("sub/" + std::string(51, 'n')), ToBytes("x"));
    const ToolRun run = Pack({"-q"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, FullPathLine() + ErrorText("Name \"sub\\" + std::string(51, 'n') +
                                                     "\" is longer than 54 characters"));
    EXPECT_EQ(PackBytes(), old);
    EXPECT_EQ(ListFiles(dir.Root()), (std::vector<std::string>{"GAME.OPK", "game"}));
}

// a.bin comes before the fault, so work has begun when the run stops; even then neither a pack nor
// a temporary file may remain.
TEST_F(Archive, FailedRunInTheMiddleLeavesNoPackBehind)
{
    WriteFile(Game("a.bin"), RandomBytes(3000, 3));
    // A link to nothing cannot be opened whatever rights the user has, unlike a file with its read
    // permission taken away.
    std::filesystem::create_symlink(dir.Path("nowhere"), Game("b.bin"));
    const ToolRun run = Pack({});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output,
              FullPathLine() + "Storing \"a.bin\"... \n" + ErrorText("Unable to scan \"b.bin\""));
    EXPECT_EQ(ListFiles(dir.Root()), (std::vector<std::string>{"game"}));
}

// The lines of a run's output.
std::vector<std::string> Lines(const std::string& output)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = output.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(output.substr(start, end - start));
    return lines;
}

// Checks that output, entries and data keep one order over many files, stored and compressed in
// turn, and that a fault at f100 comes after the lines of the 100 files before it and before any
// line of a later file.
TEST_F(Archive, ManyFilesKeepTheirOrderAndAFailureStopsAtItsPlace)
{
    constexpr int FILES = 150;
    std::vector<std::string> names;
    for (int i = 0; i < FILES; i++) {
        char name[16];
        std::snprintf(name, sizeof name, "f%03d.%s", i, i % 2 ? "sfd" : "bin");
        names.push_back(name);
        WriteFile(Game(name),
                  i % 2 ? Bytes(500 + i, static_cast<uint8_t>(0x40 + i)) : RandomBytes(300 + i, i));
    }
    const ToolRun good = Pack({});
    ASSERT_EQ(good.status, 0);
    const std::vector<std::string> lines = Lines(good.output);
    ASSERT_EQ(lines.size(), FILES + 2u);
    for (int i = 0; i < FILES; i++) {
        const std::string start =
            std::string(i % 2 ? "Deflating \"" : "Storing \"") + names[i] + "\"... ";
        EXPECT_EQ(lines[i + 1].substr(0, start.size()), start) << i;
    }
    const std::vector<OpkEntry> entries = ReadOpkFile(PackBytes()).entries;
    ASSERT_EQ(entries.size(), static_cast<size_t>(FILES));
    int32_t offset = 48;
    for (int i = 0; i < FILES; i++) {
        EXPECT_EQ(entries[i].name, UpperName(names[i])) << i;
        EXPECT_EQ(entries[i].offset, offset) << i;
        EXPECT_EQ(entries[i].method, i % 2) << i;
        // A run of n bytes: pairs of 31, then a pair for the rest, or a
        // literal when one byte is left; after the header and the empty starting pair.
        const int n = 500 + i;
        // For 501 bytes, 500 / 31 = 16 with a rest of 4, so 17 pairs take 34 bytes and the entry
        // has 6 + 2 + 34 + 1 = 43. For 559 bytes the rest is 0: 18 pairs and one literal take 37
        // bytes.
        const int runCodes = 2 * ((n - 1) / 31) + ((n - 1) % 31 == 0 ? 1 : 2);
        EXPECT_EQ(entries[i].size, i % 2 ? 6 + 2 + runCodes + 1 : 300 + i) << i;
        offset += entries[i].size;
    }
    EXPECT_EQ(ReadInt32(PackBytes(), OPK_DIRECTORY_OFFSET_AT), offset);

    std::filesystem::remove(Game("f100.bin"));
    std::filesystem::create_symlink(dir.Path("nowhere"), Game("f100.bin"));
    const ToolRun bad = Pack({});
    EXPECT_EQ(bad.status, 1);
    const std::vector<std::string> badLines = Lines(bad.output);
    ASSERT_EQ(badLines.size(), 1 + 100 + 2u);
    EXPECT_EQ(badLines[100].substr(0, 22), "Deflating \"f099.sfd\"..");
    EXPECT_EQ(
        bad.output.substr(bad.output.size() - ErrorText("Unable to scan \"f100.bin\"").size()),
        ErrorText("Unable to scan \"f100.bin\""));
    EXPECT_EQ(
        ReadOpkFile(PackBytes()).entries.size(), static_cast<size_t>(FILES)); // the old pack stays
}

// Files come before subfolders, so b.bin is stored before sub/loop, a link back to game, is
// entered and found to be a loop.
TEST_F(Archive, AWalkFaultComesAfterTheFilesBeforeIt)
{
    WriteFile(Game("a.bin"), ToBytes("a"));
    WriteFile(Game("sub/b.bin"), ToBytes("b"));
    std::filesystem::create_directory_symlink("..", Game("sub/loop"));
    const ToolRun run = Pack({});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, FullPathLine() +
                              "Storing \"a.bin\"... \n"
                              "Moving to subdirectory \"sub\\\"... \n"
                              "Storing \"b.bin\"... \n"
                              "Moving to subdirectory \"sub\\loop\\\"... \n" +
                              ErrorText("Directory loop at \"sub\\loop\\\""));
}

// Needs a file system that tells upper from lower case. A.TXT sorts first, so a.txt is the one
// refused.
TEST_F(Archive, NamesEqualInUpperCaseAreRefused)
{
    WriteFile(Game("a.txt"), ToBytes("lower"));
    WriteFile(Game("A.TXT"), ToBytes("upper"));
    const ToolRun run = Pack({"-q"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(
        run.output, FullPathLine() + ErrorText("Name \"a.txt\" is already in the pack as A.TXT"));
    EXPECT_FALSE(FileExists(dir.Path("GAME.OPK")));
}

// This is a single file whose name contains backslashes. In a pack the backslash separates
// folders, so the same name would there contain a step up.
TEST_F(Archive, NamesThatCouldNotBeExtractedSafelyAreRefused)
{
    WriteFile(Game("x\\..\\y"), ToBytes("backslashes in a name"));
    const ToolRun run = Pack({"-q"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(
        run.output, FullPathLine() + ErrorText("Name \"x\\..\\y\" cannot be extracted safely"));
}

// Running inside the game folder puts the pack into the tree being packed. The first run must skip
// the pack it is writing, the second also the one left by the first.
TEST_F(Archive, APackInsideTheTreeNeverPacksItselfOrItsPredecessor)
{
    WriteFile(Game("a.bin"), ToBytes("a"));
    WriteFile(Game("z.bin"), ToBytes("z"));
    for (int run = 0; run < 2; run++) {
        const ToolRun result = RunStash(Game(), {"../game", "-a", "-q"});
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(
            EntryNames(ReadBytes(Game("GAME.OPK"))), (std::vector<std::string>{"A.BIN", "Z.BIN"}));
    }
    EXPECT_EQ(ListFiles(Game()), (std::vector<std::string>{"GAME.OPK", "a.bin", "z.bin"}));
}

// The link leads from sub back to game, so following it would never end. A quiet run still reports
// the loop and leaves no pack.
TEST_F(Archive, DirectoryLoopsStopTheWalk)
{
    WriteFile(Game("sub/a.bin"), ToBytes("a"));
    std::filesystem::create_directory_symlink("..", Game("sub/loop"));
    const ToolRun run = Pack({"-q"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, FullPathLine() + ErrorText("Directory loop at \"sub\\loop\\\""));
    EXPECT_EQ(ListFiles(dir.Root()), (std::vector<std::string>{"game"}));
}

TEST_F(Archive, MissingGameDirectoryIsReported)
{
    const ToolRun run = Pack({});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, FullPathLine() + ErrorText("Cannot locate path " + Game() + " from " +
                                                     dir.Root() + "\n"));
    EXPECT_EQ(ListFiles(dir.Root()), std::vector<std::string>{});
}

} // namespace
