// Listing and extracting packs with the built program: packs it made and
// hand-made packs that are damaged or hostile.
#include "rle.h"
#include "stashtest.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// A valid 13-byte block that expands to 40 bytes of 0x55. Two of the damaged blocks further down
// are made from it by dropping or changing one byte.
const Bytes FORTY_55_BLOCK = {
    0x00, 0x01, 0x28, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1F, 0x55, 0x09, 0x55, 0x97};

// The game path GAME stands for both sides of an extraction: the pack GAME.OPK and the folder
// GAME, each in the temporary root where the program runs.
class Extract : public ::testing::Test {
protected:
    TempDir dir;
    std::string PackPath() const { return dir.Path("GAME.OPK"); }
    std::string FullPathLine() const { return "Full path is: " + dir.Path("GAME") + "\n"; }
    std::string ExtractingLine() const { return "Extracting " + PackPath() + " to GAME\n"; }
    ToolRun Run(const std::vector<std::string>& options, const std::string& input = "")
    {
        std::vector<std::string> args = {"GAME"};
        args.insert(args.end(), options.begin(), options.end());
        return RunStash(dir.Root(), args, input);
    }
    void WritePack(const Bytes& pack) { WriteFile(PackPath(), pack); }
};

// A block declaring `length` that holds garbage after its header.
Bytes BlockHeader(int32_t length, size_t total)
{
    // The length goes into bytes 2 to 5, so total must be at least 6. The filler is no valid data,
    // which suits tests that read the header alone or expect the expansion to fail.
    Bytes block(total, 0x41);
    block[0] = 0;
    block[1] = 1;
    PutInt32(block, 2, length);
    return block;
}

// Needs a file system that tells case apart, since it packs game and extracts to GAME beside it.
// Contents are compared with the bytes in the table, and the file count shows that nothing extra
// was written.
TEST_F(Extract, TreeRoundTripsByteForByte)
{
    const std::vector<std::pair<std::string, Bytes>> files = {
        {"readme", ToBytes("no extension")},
        {"empty.bin", {}},
        {"empty.tex", {}},
        {"random.bin", RandomBytes(70000, 11)},
        {"random.tex", RandomBytes(5000, 12)},   // does not compress enough
        {"level.sfd", RunHeavyBytes(90000, 13)}, // compresses
        {"maps/e1/a.obm", RandomBytes(333, 14)}, // maps holds no file of its own
        {"maps/e1/b.TEX", Bytes(4000, 0x20)},
        {"sound/fx/deep/er/x.sfd", RunHeavyBytes(1234, 15)},
    };
    for (const auto& [name, data] : files)
        WriteFile(dir.Path("game/" + name), data);
    const ToolRun pack = RunStash(dir.Root(), {"game", "-a", "-q"});
    ASSERT_EQ(pack.status, 0) << pack.output;
    const std::vector<OpkEntry> entries = ReadOpkFile(ReadBytes(PackPath())).entries;
    ASSERT_EQ(entries.size(), files.size());
    int compressed = 0;
    for (const OpkEntry& entry : entries)
        compressed += entry.method;
    // The method is 0 or 1, so the sum counts the compressed entries: level.sfd, b.TEX and x.sfd.
    // The empty and the random TEX files are stored.
    EXPECT_EQ(compressed, 3);

    const ToolRun run = Run({"-x", "-q"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, FullPathLine() + ExtractingLine() + "No errors.\n");
    size_t extracted = 0;
    for (const auto& entry : fs::recursive_directory_iterator(dir.Path("GAME")))
        extracted += entry.is_regular_file();
    EXPECT_EQ(extracted, files.size());
    for (const auto& [name, data] : files) {
        std::string upper = name;
        for (char& c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(ReadBytes(dir.Path("GAME/" + upper)), data) << name;
    }
}

// Length is the stored size and Size the size after expansion, taken from the block's header, so
// BIG.SFD can be listed although its data is garbage. Ratio is the saving: 300 of 1000 gives 70%,
// 13 of 40 gives 68% for 67.5, and an empty file shows 0%, where a division would have no result.
TEST_F(Extract, ListingShowsStoredAndUncompressedSizes)
{
    WritePack(BuildPack({{"PLAIN.BIN", 0, RandomBytes(100, 1)},
                         {"FORTY.SFD", 1, FORTY_55_BLOCK},
                         {"EMPTY.TEX", 0, {}},
                         {"MAPS\\BIG.SFD", 1, BlockHeader(1000, 300)}},
                        1, "Listed Pack"));
    const ToolRun run = Run({"-l"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, FullPathLine() + "Packfile - Listed Pack\t4 files\n\n"
                                           " Length  Method   Size   Ratio  Name\n"
                                           " ------  ------   -----  -----  ----\n"
                                           "    100  Stored     100    0%  PLAIN.BIN\n"
                                           "     13  Deflate     40   68%  FORTY.SFD\n"
                                           "      0  Stored       0    0%  EMPTY.TEX\n"
                                           "    300  Deflate   1000   70%  MAPS\\BIG.SFD\n"
                                           "No errors.\n");
    EXPECT_EQ(Run({"/l"}).output, run.output);
}

// A folder is announced once, when it is first needed: E1 is not created again for B.OBM, nor MAPS
// for C.OBM. Files are written in the order of the pack's entries. The target is new, so no
// question is asked.
TEST_F(Extract, ExtractionPrintsEveryStep)
{
    WritePack(BuildPack({{"FORTY.SFD", 1, FORTY_55_BLOCK},
                         {"MAPS\\E1\\A.OBM", 0, ToBytes("map")},
                         {"MAPS\\E1\\B.OBM", 0, ToBytes("map b")},
                         {"MAPS\\C.OBM", 0, ToBytes("c")}}));
    const ToolRun run = Run({"-x"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, FullPathLine() + ExtractingLine() +
                              "Inflating ... writing FORTY.SFD\n"
                              "creating MAPS\n"
                              "creating MAPS\\E1\n"
                              "writing MAPS\\E1\\A.OBM\n"
                              "writing MAPS\\E1\\B.OBM\n"
                              "writing MAPS\\C.OBM\n"
                              "No errors.\n");
    EXPECT_EQ(ReadBytes(dir.Path("GAME/FORTY.SFD")), Bytes(40, 0x55));
    EXPECT_EQ(ReadBytes(dir.Path("GAME/MAPS/E1/A.OBM")), ToBytes("map"));
    EXPECT_EQ(ReadBytes(dir.Path("GAME/MAPS/C.OBM")), ToBytes("c"));
}

// The -l is ignored even though it comes first.
TEST_F(Extract, ExtractWinsOverList)
{
    WritePack(BuildPack({{"A.BIN", 0, ToBytes("a")}}));
    const ToolRun run = Run({"-l", "-x", "-q"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, FullPathLine() + ExtractingLine() + "No errors.\n");
    EXPECT_EQ(ReadBytes(dir.Path("GAME/A.BIN")), ToBytes("a"));
}

// The question is asked even with -q, because files in an existing folder may be overwritten. A no
// leaves the changed file as it is.
TEST_F(Extract, ExistingTargetAsksBeforeOverwriting)
{
    WritePack(BuildPack({{"A.BIN", 0, ToBytes("packed")}}));
    ASSERT_EQ(Run({"-x", "-q"}).status, 0);
    WriteFile(dir.Path("GAME/A.BIN"), ToBytes("changed"));
    const std::string question = "Directory exists - Do you wish to continue? (Y/n): ";

    for (const char* no : {"n", "N\n"}) {
        const ToolRun run = Run({"-x", "-q"}, no);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.output, FullPathLine() + ExtractingLine() + question + "Aborted by user.\n");
        EXPECT_EQ(ReadBytes(dir.Path("GAME/A.BIN")), ToBytes("changed"));
    }
    // An empty line and the end of the input both count as yes.
    for (const char* yes : {"\n", "y", ""}) {
        const ToolRun run = Run({"-x"}, yes);
        EXPECT_EQ(run.status, 0) << "answer '" << yes << "'";
        EXPECT_EQ(run.output,
                  FullPathLine() + ExtractingLine() + question + "writing A.BIN\nNo errors.\n");
        EXPECT_EQ(ReadBytes(dir.Path("GAME/A.BIN")), ToBytes("packed"));
        // Puts the changed content back, so that the next answer has to overwrite it again.
        WriteFile(dir.Path("GAME/A.BIN"), ToBytes("changed"));
    }
}

// A plain file of that name counts as existing, so the question comes first; after the yes the run
// fails on entering the target.
TEST_F(Extract, TargetThatIsAFileIsRefused)
{
    WritePack(BuildPack({{"A.BIN", 0, ToBytes("a")}}));
    WriteFile(dir.Path("GAME"), ToBytes("in the way"));
    const ToolRun run = Run({"-x", "-q"}, "y");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, FullPathLine() + ExtractingLine() +
                              "Directory exists - Do you wish to continue? (Y/n): " +
                              ErrorText("Cannot change to path GAME\n"));
}

// The version byte is shown as a signed number: 0x81 is 129, which prints as 129 - 256 = -127.
// Both functions refuse the pack, and since the version is checked before the target is made, no
// folder GAME appears.
TEST_F(Extract, VersionIsCheckedAsASignedByte)
{
    for (const auto& [version, shown] :
         {std::pair<uint8_t, const char*>{2, "2"}, {0x81, "-127"}, {0, "0"}}) {
        WritePack(BuildPack({{"A.BIN", 0, ToBytes("a")}}, version));
        for (const char* function : {"-l", "-x"}) {
            const ToolRun run = Run({function, "-q"});
            EXPECT_EQ(run.status, 1);
            const std::string prefix = std::string(function) == "-x" ? ExtractingLine() : "";
            EXPECT_EQ(
                run.output, FullPathLine() + prefix +
                                ErrorText(std::string("Expected version 1, but got ") + shown));
        }
    }
    EXPECT_FALSE(FileExists(dir.Path("GAME")));
}

TEST_F(Extract, MissingPackIsReported)
{
    const ToolRun run = Run({"-l"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(
        run.output, FullPathLine() + ErrorText("Unable to open packfile \"" + PackPath() + "\""));
}

// Archiving writes the pack name in upper case, GAME.OPK, while reading starts from game as typed,
// so the reader must also try the other spelling.
TEST_F(Extract, PackArchivedFromALowerCasePathIsFoundUnderItsUpperCaseName)
{
    WriteFile(dir.Path("game/a.bin"), ToBytes("a"));
    WriteFile(dir.Path("game/sub/b.tex"), Bytes(400, 0x20));
    ASSERT_EQ(RunStash(dir.Root(), {"game", "-a", "-q", "-t", "Upper"}).status, 0);
    ASSERT_EQ(ListFiles(dir.Root()), (std::vector<std::string>{"GAME.OPK", "game"}));
    // Moved away so that game does not exist and extraction has nothing to ask.
    fs::rename(dir.Path("game"), dir.Path("source"));
    const std::string fullPath = "Full path is: " + dir.Path("game") + "\n";

    // The 400 equal bytes of b.tex make 12 two-byte pairs of 31 and one for the other 28, so 26
    // bytes and 9 of fixed cost give 35. That saves 91.25 percent, shown as 92%.
    const ToolRun list = RunStash(dir.Root(), {"game", "-l"});
    EXPECT_EQ(list.status, 0);
    EXPECT_EQ(list.output, fullPath + "Packfile - Upper\t2 files\n\n"
                                      " Length  Method   Size   Ratio  Name\n"
                                      " ------  ------   -----  -----  ----\n"
                                      "      1  Stored       1    0%  A.BIN\n"
                                      "     35  Deflate    400   92%  SUB\\B.TEX\n"
                                      "No errors.\n");

    // The target directory keeps the pack name as typed.
    const ToolRun extract = RunStash(dir.Root(), {"game", "-x", "-q"});
    EXPECT_EQ(extract.status, 0);
    EXPECT_EQ(extract.output, fullPath + "Extracting " + PackPath() + " to game\nNo errors.\n");
    EXPECT_EQ(ReadBytes(dir.Path("game/A.BIN")), ToBytes("a"));
    EXPECT_EQ(ReadBytes(dir.Path("game/SUB/B.TEX")), Bytes(400, 0x20));
}

// The candidates are game.OPK, GAME.OPK and game.opk, in that order. The files are added from the
// last choice to the first, so each new one must take over from the one before. Needs a file
// system that tells case apart.
TEST_F(Extract, PackNameAsTypedWinsThenUpperCaseThenLowerCaseExtension)
{
    const std::string fullPath = "Full path is: " + dir.Path("game") + "\n";
    // Cuts the output down to the title, which ends at the tab. If the listing failed, the whole
    // output comes back, so the comparison shows the error.
    auto listedTitle = [&]() {
        const ToolRun run = RunStash(dir.Root(), {"game", "-l"});
        const size_t start = run.output.find("Packfile - ");
        return start == std::string::npos ? run.output
                                          : run.output.substr(start, run.output.find('\t') - start);
    };
    WriteFile(dir.Path("game.opk"), BuildPack({}, 1, "lower extension"));
    EXPECT_EQ(listedTitle(), "Packfile - lower extension");
    WriteFile(dir.Path("GAME.OPK"), BuildPack({}, 1, "upper case"));
    EXPECT_EQ(listedTitle(), "Packfile - upper case");
    fs::create_directory(dir.Path("game.OPK")); // a directory is no pack
    EXPECT_EQ(listedTitle(), "Packfile - upper case");
    fs::remove(dir.Path("game.OPK"));
    WriteFile(dir.Path("game.OPK"), BuildPack({}, 1, "as typed"));
    EXPECT_EQ(listedTitle(), "Packfile - as typed");
}

// The error names the first choice, game.OPK, whatever other spellings were tried. A file with the
// extension twice must not be taken for a match.
TEST_F(Extract, MissingPackIsReportedUnderTheNameAsTyped)
{
    WriteFile(dir.Path("GAME.OPK.OPK"), BuildPack({})); // no variant of "game"
    for (const char* function : {"-l", "-x"}) {
        const ToolRun run = RunStash(dir.Root(), {"game", function});
        EXPECT_EQ(run.status, 1);
        const std::string extracting = std::string(function) == "-x"
                                           ? "Extracting " + dir.Path("game.OPK") + " to game\n"
                                           : "";
        EXPECT_EQ(
            run.output, "Full path is: " + dir.Path("game") + "\n" + extracting +
                            ErrorText("Unable to open packfile \"" + dir.Path("game.OPK") + "\""));
    }
}

struct DamagedBlock {
    const char* what;
    Bytes block;
    const char* message;
};

// Uses WithParamInterface because Extract already derives from ::testing::Test, and TestWithParam
// would bring that base in a second time.
class ExtractDamagedBlock : public Extract, public ::testing::WithParamInterface<DamagedBlock> {};

// The intact entry comes first to show that what was extracted before the fault stays, while the
// damaged entry leaves no file, not even a partial one.
TEST_P(ExtractDamagedBlock, StopsWithAnError)
{
    WritePack(BuildPack({{"GOOD.BIN", 0, ToBytes("good")}, {"X.SFD", 1, GetParam().block}}));
    const ToolRun run = Run({"-x"});
    EXPECT_EQ(run.status, 1) << GetParam().what;
    EXPECT_EQ(run.output, FullPathLine() + ExtractingLine() + "writing GOOD.BIN\nInflating ... " +
                              ErrorText(GetParam().message))
        << GetParam().what;
    EXPECT_EQ(ReadBytes(dir.Path("GAME/GOOD.BIN")), ToBytes("good"));
    EXPECT_FALSE(FileExists(dir.Path("GAME/X.SFD")));
}

Bytes WithoutTerminator()
{
    Bytes block = FORTY_55_BLOCK;
    // The last byte ends the data; without it the expansion runs out of input.
    block.pop_back();
    return block;
}

Bytes WithFormat(uint8_t format)
{
    Bytes block = FORTY_55_BLOCK;
    block[1] = format;
    return block;
}

// The block of 12 bytes that declares a length of 5 has 6 bytes after its header. A declared
// length of 0 is refused too, as the packer stores empty files without a block.
INSTANTIATE_TEST_SUITE_P(
    Blocks, ExtractDamagedBlock,
    ::testing::Values(
        DamagedBlock{"no terminator", WithoutTerminator(), "Decompress Failed on X.SFD"},
        DamagedBlock{"runs past its length", BlockHeader(5, 12), "Decompress Failed on X.SFD"},
        DamagedBlock{"bad format byte", WithFormat(2), "Cannot read uncompressed size of X.SFD"},
        DamagedBlock{"empty block", BlockHeader(0, 9), "Cannot read uncompressed size of X.SFD"}));

struct UnsafeName {
    const char* name;
};

class ExtractUnsafeName : public Extract, public ::testing::WithParamInterface<UnsafeName> {};

// The program runs one level down, in inside, so names with one or two steps up would land in
// inside or in the root, both within the temporary folder. The three listings cover those places
// and the target, and FIRST.BIN shows that entries before the refused one are kept.
TEST_P(ExtractUnsafeName, IsRefusedAndNothingLandsOutsideTheTarget)
{
    std::string name = GetParam().name;
    // ABSOLUTE is a marker, since the parameters are made before the temporary folder has a path.
    if (name == "ABSOLUTE")
        name = dir.Path("ESCAPED");
    WritePack(BuildPack({{"FIRST.BIN", 0, ToBytes("first")}, {name, 0, ToBytes("evil")}}));
    fs::create_directories(dir.Path("inside"));
    const ToolRun run = RunStash(dir.Path("inside"), {"../GAME", "-x", "-q"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, FullPathLine() + "Extracting " + PackPath() + " to GAME\n" +
                              ErrorText("Unsafe entry name " + name));
    EXPECT_EQ(ListFiles(dir.Root()), (std::vector<std::string>{"GAME.OPK", "inside"}));
    EXPECT_EQ(ListFiles(dir.Path("inside")), (std::vector<std::string>{"GAME"}));
    EXPECT_EQ(ListFiles(dir.Path("inside/GAME")), (std::vector<std::string>{"FIRST.BIN"}));
}

// Besides steps up, the names cover absolute paths with either separator, drive letters with and
// without a backslash, empty parts from a doubled or trailing separator, and the empty name.
INSTANTIATE_TEST_SUITE_P(Names, ExtractUnsafeName,
                         ::testing::Values(UnsafeName{"..\\ESCAPED"}, UnsafeName{"..\\..\\ESCAPED"},
                                           UnsafeName{"SUB\\..\\..\\ESCAPED"},
                                           UnsafeName{"../ESCAPED"}, UnsafeName{"\\ESCAPED"},
                                           UnsafeName{"ABSOLUTE"}, UnsafeName{"C:\\ESCAPED"},
                                           UnsafeName{"C:ESCAPED"}, UnsafeName{"SUB\\\\ESCAPED"},
                                           UnsafeName{"SUB\\"}, UnsafeName{""}, UnsafeName{".."}));

// Links already in the target, each to the same path under the folder
// "outside" beside it (a directory, a file, or nothing): extraction writes
// nothing through them.
struct LinkInTarget {
    const char* what;
    const char* link;  // made inside GAME, to ../outside/<its name>
    const char* entry; // the entry that meets it
    const char* shown; // the part of the entry's path that is the link
};

class ExtractLinkInTarget : public Extract, public ::testing::WithParamInterface<LinkInTarget> {};

// The folder outside mirrors the paths in the target, so a write that followed the link would land
// there and show up in the checks at the end.
TEST_P(ExtractLinkInTarget, IsRefusedAndNothingIsWrittenThroughIt)
{
    const LinkInTarget& c = GetParam();
    const fs::path link = dir.Path("GAME/") + c.link;
    // A link such as MAPS/E1 needs a real folder MAPS inside the target first.
    fs::create_directories(link.parent_path());
    fs::create_directories(dir.Path("outside/MAPS/E1"));
    WriteFile(dir.Path("outside/A.BIN"), ToBytes("victim"));
    fs::create_symlink(dir.Path("outside/") + c.link, link);
    WritePack(BuildPack({{"FIRST.BIN", 0, ToBytes("first")}, {c.entry, 0, ToBytes("evil")}}));

    const ToolRun run = Run({"-x", "-q"}, "y");
    EXPECT_EQ(run.status, 1) << c.what;
    EXPECT_EQ(run.output, FullPathLine() + ExtractingLine() +
                              "Directory exists - Do you wish to continue? (Y/n): " +
                              ErrorText("Unsafe entry name " + std::string(c.entry) + " (" +
                                        c.shown + " is a symbolic link)"))
        << c.what;
    EXPECT_EQ(ReadBytes(dir.Path("GAME/FIRST.BIN")), ToBytes("first")) << c.what;
    EXPECT_EQ(ReadBytes(dir.Path("outside/A.BIN")), ToBytes("victim")) << c.what;
    EXPECT_EQ(ListFiles(dir.Path("outside")), (std::vector<std::string>{"A.BIN", "MAPS"}))
        << c.what;
    // For the link to nothing, a folder NONE would appear here if extraction had made it through
    // the link.
    EXPECT_EQ(ListFiles(dir.Path("outside/MAPS")), std::vector<std::string>{"E1"}) << c.what;
    EXPECT_EQ(ListFiles(dir.Path("outside/MAPS/E1")), std::vector<std::string>()) << c.what;
}

// The error shows the path up to and including the link, so for MAPS\E1\A.OBM with the link at E1
// it shows MAPS\E1.
INSTANTIATE_TEST_SUITE_P(
    Links, ExtractLinkInTarget,
    ::testing::Values(LinkInTarget{"a directory level", "MAPS", "MAPS\\E1.OBM", "MAPS"},
                      LinkInTarget{"a deeper level", "MAPS/E1", "MAPS\\E1\\A.OBM", "MAPS\\E1"},
                      LinkInTarget{"the file itself", "A.BIN", "A.BIN", "A.BIN"},
                      LinkInTarget{
                          "a link to nothing", "MAPS/NONE", "MAPS\\NONE\\A.OBM", "MAPS\\NONE"}));

// A target that is itself a link would send the entries elsewhere, so it is refused without
// asking, and the y in the input makes no difference.
TEST_F(Extract, TargetThatIsALinkIsRefusedBeforeAnyQuestion)
{
    fs::create_directories(dir.Path("outside"));
    fs::create_directory_symlink("outside", dir.Path("GAME"));
    WritePack(BuildPack({{"A.BIN", 0, ToBytes("a")}, {"MAPS\\E1.OBM", 0, ToBytes("map")}}));
    const ToolRun run = Run({"-x", "-q"}, "y");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, FullPathLine() + ExtractingLine() +
                              ErrorText("Unsafe extract dir GAME (a symbolic link)"));
    EXPECT_EQ(ListFiles(dir.Path("outside")), std::vector<std::string>());

    fs::remove(dir.Path("GAME"));
    // A check that follows links would take the target as absent here, so the link itself has to
    // be examined.
    fs::create_directory_symlink("nowhere", dir.Path("GAME")); // dangling
    EXPECT_EQ(
        Run({"-x", "-q"}, "y").output,
        FullPathLine() + ExtractingLine() + ErrorText("Unsafe extract dir GAME (a symbolic link)"));
    EXPECT_FALSE(FileExists(dir.Path("nowhere")));
}

// A pack of two files to cut and edit.
Bytes TwoFilePack()
{
    // Laid out as 48 bytes of header, 200 of A.BIN, 13 of B.SFD and two entries of 64, which is
    // 389 bytes.
    return BuildPack({{"A.BIN", 0, RandomBytes(200, 3)}, {"B.SFD", 1, FORTY_55_BLOCK}});
}

// Each fault is found before anything is written: listing and extracting give the same message,
// and GAME does not exist afterwards, although the first entry, A.BIN, is intact in the cases that
// change only B.SFD.
TEST_F(Extract, TruncatedOrInconsistentPacksAreRefused)
{
    const Bytes good = TwoFilePack();
    const size_t second = OPK_HEADER_SIZE + 200 + 13 + OPK_ENTRY_SIZE; // the second entry's record
    struct Case {
        const char* what;
        Bytes pack;
        std::string message;
    };
    std::vector<Case> cases;
    cases.push_back(
        {"shorter than a header", Bytes(good.begin(), good.begin() + 47), "SafeRead error"});
    // One byte of the last entry is cut off, so the directory would end at 389 in a file of 388
    // bytes.
    cases.push_back({"directory cut short", Bytes(good.begin(), good.end() - 1),
                     "Directory of \"" + PackPath() + "\" lies beyond the end of the file"});
    Bytes negative = good;
    PutInt32(negative, OPK_DIRECTORY_OFFSET_AT, -64);
    cases.push_back({"negative directory offset", negative,
                     "Directory of \"" + PackPath() + "\" lies beyond the end of the file"});
    Bytes longEntry = good;
    // The data of B.SFD starts at 248, and 248 + 1000 lies beyond the 389 bytes of the pack.
    PutInt32(longEntry, second + OPK_STORED_SIZE_AT, 1000);
    cases.push_back(
        {"entry beyond the end", longEntry, "Entry B.SFD lies beyond the end of the pack"});
    Bytes farEntry = good;
    PutInt32(farEntry, second + OPK_DATA_OFFSET_AT, 0x7FFFFFF0);
    cases.push_back(
        {"entry offset beyond the end", farEntry, "Entry B.SFD lies beyond the end of the pack"});
    Bytes tiny = good;
    // The length field ends with byte 5, so a block needs at least 6 bytes before its size can be
    // read.
    PutInt32(tiny, second + OPK_STORED_SIZE_AT, 5);
    cases.push_back({"compressed entry shorter than its header", tiny,
                     "Cannot read uncompressed size of B.SFD"});
    Bytes method = good;
    method[second + OPK_METHOD_AT] = 2;
    cases.push_back({"unknown method", method, "Unknown method 2 for B.SFD"});

    for (const Case& c : cases) {
        WritePack(c.pack);
        const ToolRun list = Run({"-l"});
        EXPECT_EQ(list.status, 1) << c.what;
        EXPECT_EQ(list.output, FullPathLine() + ErrorText(c.message)) << c.what;
        const ToolRun extract = Run({"-x", "-q"});
        EXPECT_EQ(extract.status, 1) << c.what;
        EXPECT_EQ(extract.output, FullPathLine() + ExtractingLine() + ErrorText(c.message))
            << c.what;
        EXPECT_FALSE(FileExists(dir.Path("GAME"))) << c.what;
    }
}

} // namespace
