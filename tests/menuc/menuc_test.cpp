// The built program end to end: scripts written to a temporary folder, the
// printed text, the exit code and the bytes of the .mnu file.
#include <gtest/gtest.h>

#include <string>

#include "menuc_support.h"

namespace {

// Compared with the whole output, so for usage and --help nothing else may be printed, not even
// the banner that precedes a compile.
const std::string kUsage = "\nMENUC (infile.mtx)\n"
                           "Generates a binary .mnu file from the menu script file given.\n"
                           "See menuc.txt for details.\n"
                           "MENUC Version 1.2 - Level content toolchain\n";

// The complete output of a good run. `script` is the path as given on the command line and
// `output` the name as written in the script, neither of them made absolute.
std::string Success(const std::string& script, const std::string& output)
{
    return MenucPreamble(script) + "No errors, Building \"" + output + "\".\n";
}

// GoogleTest makes a new object for each test, so each one starts with its own folder and cannot
// see another's out.mnu. Running from that folder makes the relative endfile names land there.
class MenucRun : public testing::Test {
protected:
    // Writes text as s.mtx and runs menuc on it from the temporary folder.
    ToolRun Compile(const std::string& text)
    {
        WriteFile(dir.Path("s.mtx"), text);
        return RunMenuc({"s.mtx"}, dir.Root());
    }
    Bytes Output(const std::string& name = "out.mnu") { return ReadBytes(dir.Path(name)); }

    TempDir dir;
};

TEST_F(MenucRun, WrongArgumentCountPrintsUsage)
{
    for (const auto& args :
         {std::vector<std::string>{}, std::vector<std::string>{"a.mtx", "b.mtx"}}) {
        ToolRun run = RunMenuc(args, dir.Root());
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.output, kUsage);
    }
}

TEST_F(MenucRun, HelpAndVersionAloneAnswerAndSucceed)
{
    ToolRun help = RunMenuc({"--help"}, dir.Root());
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.output, kUsage);
    ToolRun version = RunMenuc({"--version"}, dir.Root());
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.output, std::string("menuc ") + TOOLCHAIN_VERSION + " (MENUC Version 1.2)\n");
    // A script of that name is still compiled when named as a path.
    WriteFile(dir.Path("--help"), "nummenus 1;\nendfile \"out.mnu\";\n");
    // The leading "./" keeps the argument from matching the option, so it is taken as a file name.
    ToolRun script = RunMenuc({"./--help"}, dir.Root());
    EXPECT_EQ(script.status, 0) << script.output;
}

TEST_F(MenucRun, MissingScript)
{
    ToolRun run = RunMenuc({"absent.mtx"}, dir.Root());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, "MENUC Version 1.2\nLevel content toolchain menu compiler\nUnable to "
                          "open source file 'absent.mtx'\n");
}

TEST_F(MenucRun, SingleMenuFile)
{
    ToolRun run = Compile("nummenus 1;\nendfile \"out.mnu\";\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, Success("s.mtx", "out.mnu"));
    Bytes expected;
    // After the size come the number of menus, the number of strings, and the offsets of the
    // string table and the string data. One menu without choices takes 32 + 24 = 56 bytes, and
    // with no strings both offsets point at the end of the file.
    PutMnuHeader(expected, 56, 1, 0, 56, 56);
    for (int i = 0; i < 6; ++i)
        AppendInt32(expected, 0);
    EXPECT_EQ(Output(), expected);
}

// `name` becomes part of the test's name, so it must be unique and made of letters, digits and
// underscores.
struct ErrorRunCase {
    const char* name;
    std::string script;
    int exitCode;
    std::string message;
};

// GoogleTest calls this to show the parameter in its output; without it the case would be printed
// as raw bytes.
void PrintTo(const ErrorRunCase& c, std::ostream* os)
{
    *os << c.name;
}

// Would write out.mnu if the compile got that far.
const std::string kEndfile = "\nendfile \"out.mnu\";\n";

class MenucErrors : public MenucRun, public testing::WithParamInterface<ErrorRunCase> {};

TEST_P(MenucErrors, MessageExitCodeAndNoOutput)
{
    const ErrorRunCase& c = GetParam();
    ToolRun run = Compile(c.script);
    EXPECT_EQ(run.status, c.exitCode);
    EXPECT_EQ(run.output, MenucPreamble("s.mtx") + c.message);
    // The scripts end in an endfile statement for out.mnu, so its absence shows that the compile
    // stopped at the error.
    EXPECT_FALSE(FileExists(dir.Path("out.mnu")));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MenucErrors,
    testing::Values(
        ErrorRunCase{"e1", "menu menu 1;" + kEndfile, 1, "s.mtx(1) : error 1: Invalid parameter\n"},
        ErrorRunCase{"e2", "A 1;\nA 2;" + kEndfile, 2,
                     "s.mtx(2) : error 2: Unexpected macro, possibly already defined\n"},
        ErrorRunCase{"e3", "nummenus 1;\nmenu X;" + kEndfile, 3,
                     "s.mtx(2) : error 3: Unrecognized symbol : 'X'\n"},
        ErrorRunCase{
            "e4", "nummenus 64;" + kEndfile, 4, "s.mtx(1) : error 4: Excessive menu count\n"},
        ErrorRunCase{
            "e5", "\nnumchoices 25;" + kEndfile, 5, "s.mtx(2) : error 5: Excessive choice count\n"},
        ErrorRunCase{"e6", "menu 0;" + kEndfile, 6, "s.mtx(1) : error 6: Excessive menu value\n"},
        ErrorRunCase{"e7", "numchoices 1;\n\nchoice 1;" + kEndfile, 7,
                     "s.mtx(3) : error 7: Excessive choice value\n"},
        ErrorRunCase{"e8", ";" + kEndfile, 8, "s.mtx(1) : error 8: Erroneous statement syntax\n"},
        ErrorRunCase{
            "e9", "curtext 5;" + kEndfile, 9, "s.mtx(1) : error 9: Unexpected parameter type\n"},
        ErrorRunCase{"e10", "! other menus\ninclude \"more.mtx\";" + kEndfile, 10,
                     "s.mtx(2) : error 10: Reserved command currently unsupported\n"},
        ErrorRunCase{"e11", "nummenus 1;\nendfile \"out.mnu\"\n", 11,
                     "s.mtx(3) : error 11: Unexpected end of file\n"},
        ErrorRunCase{"line_after_two_line_string", "curtext \"a\nb\";\nmenu 0;" + kEndfile, 6,
                     "s.mtx(2) : error 6: Excessive menu value\n"},
        ErrorRunCase{"long_macro_name", std::string(128, 'M') + " 1;" + kEndfile, 1,
                     "FATAL ERROR - Attempt to write to invalid macro address\n"}),
    [](const testing::TestParamInfo<ErrorRunCase>& info) { return std::string(info.param.name); });

TEST_F(MenucRun, EmptyScript)
{
    ToolRun run = Compile("");
    EXPECT_EQ(run.status, 11);
    EXPECT_EQ(run.output, MenucPreamble("s.mtx") + "s.mtx(1) : error 11: Unexpected end of file\n");
}

TEST_F(MenucRun, ErrorNamesTheScriptAsGiven)
{
    WriteFile(dir.Path("s.mtx"), ";");
    ToolRun run = RunMenuc({dir.Path("s.mtx")}, dir.Root());
    EXPECT_EQ(run.status, 8);
    EXPECT_EQ(run.output, MenucPreamble(dir.Path("s.mtx")) + dir.Path("s.mtx") +
                              "(1) : error 8: Erroneous statement syntax\n");
}

// Covers the number forms and the string sharing in one file. "$10" is hexadecimal 16 and "#A" the
// character code 65. Repeated flags are combined: 1 and $4 give 5, 2 and 8 give 10. "menu 5;"
// names a menu beyond the two declared, yet the run succeeds, because nothing after endfile is
// compiled.
TEST_F(MenucRun, FullFileBytes)
{
    ToolRun run = Compile("! two menus, the first with two choices of which one is filled\n"
                          "COUNT 2;\n"
                          "nummenus COUNT;\n"
                          "menutitle 7; numchoices 2; curchoice 1; menuflag 1; menuflag $4;\n"
                          "initaction \"a\"; renderfunc -2;\n"
                          "choice 0; choicetitle 3; type 4; choiceflag 2; choiceflag 8;\n"
                          "rangevalue 5; rangemax 9; rangemin #A;\n"
                          "curtext \"bc\"; action \"a\"; submenu 1;\n"
                          "menu 1; menutitle $10;\n"
                          "endfile \"out.mnu\"; menu 5;\n");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output, Success("s.mtx", "out.mnu"));
    Bytes expected;
    // The menus end at 32 + 24 + 2 * 36 + 24 = 152, where the string table starts. Its two offsets
    // of 4 bytes put the data at 160, and 5 bytes of text make 165 in all.
    PutMnuHeader(expected, 32 + 24 + 2 * 36 + 24 + 8 + 5, 2, 2, 152, 160);
    for (std::int32_t field : {7, 2, 1, 5, 0, -2})
        AppendInt32(expected, field);
    // The last three fields are curtext, action and submenu. "bc" is string 1, while action "a"
    // gets 0, the same string as initaction, so equal texts are stored once.
    for (std::int32_t field : {3, 4, 10, 5, 9, 65, 1, 0, 1})
        AppendInt32(expected, field);
    // The second choice is declared but not filled, and is still written as nine zeros.
    for (int i = 0; i < 9; ++i)
        AppendInt32(expected, 0);
    for (std::int32_t field : {16, 0, 0, 0, 0, 0})
        AppendInt32(expected, field);
    // Offsets count from the start of the string data: "a" with its zero byte takes 2 bytes, so
    // "bc" begins at 2. The endfile name is not among the strings.
    AppendInt32(expected, 0);
    AppendInt32(expected, 2);
    const std::uint8_t data[] = {'a', 0, 'b', 'c', 0};
    expected.insert(expected.end(), data, data + sizeof data);
    EXPECT_EQ(Output(), expected);
}

// The header keeps the -1, but no menu follows, so both offsets stay at 32, right behind the
// header.
TEST_F(MenucRun, NegativeMenuCountWritesNoMenus)
{
    ToolRun run = Compile("nummenus -1; endfile \"out.mnu\";");
    ASSERT_EQ(run.status, 0) << run.output;
    Bytes expected;
    PutMnuHeader(expected, 32, -1, 0, 32, 32);
    EXPECT_EQ(Output(), expected);
}

TEST_F(MenucRun, EndfileWithoutStringWritesToTheLastString)
{
    ToolRun run = Compile("numchoices 1; action \"last.mnu\";\nendfile;");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output, Success("s.mtx", "last.mnu"));
    Bytes expected;
    // No menu is declared, so only the string is left: 32 for the header, 4 for its offset and 9
    // for "last.mnu" with its zero byte, 45 in all.
    PutMnuHeader(expected, 32 + 4 + 9, 0, 1, 32, 36);
    AppendInt32(expected, 0);
    AppendText(expected, "last.mnu");
    EXPECT_EQ(Output("last.mnu"), expected);
}

// The script has a line break within a string, so the carriage return must be dropped there as
// well as between statements. The first result is read before the second compile overwrites it.
TEST_F(MenucRun, CarriageReturnLineFeedScriptGivesTheSameFile)
{
    const std::string lf =
        "! menu\nnummenus 1; numchoices 1;\ncurtext \"two\nlines\";\nendfile \"out.mnu\";\n";
    const std::string crlf = CrLfText(lf);
    ASSERT_EQ(Compile(lf).status, 0);
    Bytes fromLf = Output();
    ASSERT_EQ(Compile(crlf).status, 0);
    EXPECT_EQ(Output(), fromLf);
}

TEST_F(MenucRun, UncreatableOutput)
{
    ToolRun run = Compile("endfile \"no/such/out.mnu\";");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(
        run.output, MenucPreamble("s.mtx") + "Unable to open output file 'no/such/out.mnu'\n");
}

TEST_F(MenucRun, FailedWriteLeavesNoFile)
{
    // A file size limit of 0 makes the first write fail (the signal it
    // would raise is ignored).
    WriteFile(dir.Path("s.mtx"), "nummenus 1; endfile \"out.mnu\";");
    ToolRun run =
        RunTool("menuc", {"s.mtx"}, {.cwd = dir.Root(), .shell = "trap '' XFSZ; ulimit -f 0"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, MenucPreamble("s.mtx") + "Unable to write to output file\n");
    // The message is the one for writing, not for opening, so the file had already been created
    // and has to be removed again.
    EXPECT_FALSE(FileExists(dir.Path("out.mnu")));
}

// ---------------------------------------------------------------------------
// The example menu script of the project.

std::string StringAt(const Bytes& bytes, std::size_t at)
{
    std::string text;
    // at() throws when the data ends before a zero byte, so a string without an end fails the test
    // instead of reading on.
    while (bytes.at(at) != 0)
        text += static_cast<char>(bytes[at++]);
    return text;
}

TEST_F(MenucRun, ExampleMenuCompiles)
{
    const std::string script = PROJECT_ROOT_DIR "/examples/menus/game.mtx";
    ToolRun run = RunMenuc({script}, dir.Root());
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output, Success(script, "game.mnu"));
    Bytes file = Output("game.mnu");
    ASSERT_GE(file.size(), 32u);
    EXPECT_EQ(ReadInt32(file, 8), static_cast<std::int32_t>(file.size()));
    // This has to be an ASSERT, since the loop and the array below rely on exactly five menus.
    ASSERT_EQ(ReadInt32(file, 12), 5);
    // Walk the menus to the options menu (2) and read its first choice.
    std::size_t at = 32;
    std::int32_t choiceCounts[5];
    std::size_t optionsMenu = 0;
    for (int menu = 0; menu < 5; ++menu) {
        if (menu == 2)
            optionsMenu = at;
        choiceCounts[menu] = ReadInt32(file, at + 4);
        // Menus vary in size, 24 bytes plus 36 per choice, so a menu can be found only by passing
        // those before it. With 4 choices in each of the first two, the options menu starts at 32
        // + 2 * 168 = 368.
        at += 24 + 36 * choiceCounts[menu];
    }
    // The walk must end exactly where the string table begins; a wrong choice count or record size
    // would show here.
    EXPECT_EQ(static_cast<std::int32_t>(at), ReadInt32(file, 24));
    EXPECT_EQ(std::vector<std::int32_t>(choiceCounts, choiceCounts + 5),
              (std::vector<std::int32_t>{4, 4, 6, 4, 2}));
    std::size_t sound = optionsMenu + 24;
    EXPECT_EQ(ReadInt32(file, sound + 12), 80);  // rangevalue
    EXPECT_EQ(ReadInt32(file, sound + 16), 100); // rangemax
    std::int32_t action = ReadInt32(file, sound + 28);
    std::size_t table = ReadInt32(file, 24), data = ReadInt32(file, 28);
    // Reading a string takes two steps: the action field is an index into the table, and the entry
    // there is an offset from the start of the data.
    EXPECT_EQ(StringAt(file, data + ReadInt32(file, table + 4 * action)), "sound volume");
    EXPECT_EQ(StringAt(file, data), "");
}

} // namespace
