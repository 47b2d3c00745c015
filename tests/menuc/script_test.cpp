/*
 * Checks the script compiler by running short scripts in-process and looking at what they leave
 * behind. CompileFailure gives the error that stopped a script, and CompileScript gives the final
 * ScriptState with its menu table, macros and strings. A statement is a command or macro name, its
 * values and a semicolon; the values are gathered first and take effect at the semicolon. The last
 * group calls the token conversions directly, without a script.
 */
#include "script.h"

#include <gtest/gtest.h>

#include <string>

#include "menuc_support.h"

namespace {

// ---------------------------------------------------------------------------
// Errors: every number with its line and, for error 3, the token text.

struct ErrorCase {
    // Also the name of the generated test, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    std::string script;
    std::string message; // what follows "test.mtx"
};

void PrintTo(const ErrorCase& c, std::ostream* os)
{
    *os << c.name;
}

class ScriptErrors : public testing::TestWithParam<ErrorCase> {};

TEST_P(ScriptErrors, StopsWithNumberedMessage)
{
    const ErrorCase& c = GetParam();
    MenucFailure failure = CompileFailure(c.script);
    EXPECT_EQ(failure.message, "test.mtx" + c.message);
    // The expected exit code is read from the message, so a case cannot state two different
    // numbers. In "(2) : error 11: ..." the search finds "error ", skips its 6 characters, and
    // stoi stops at the colon with 11.
    int number = std::stoi(c.message.substr(c.message.find("error ") + 6));
    EXPECT_EQ(failure.exitCode, number);
}

// A script must reach a complete endfile statement, or it stops with error 11. Scripts that are
// meant to compile therefore end with this.
const std::string kEnd = "endfile \"x.mnu\";";

// Many cases first run the largest accepted value and put the rejected one on the next line, so
// the line number shows which statement failed. Menu and choice indexes are checked against the
// counts set so far, which is why menu 0 fails before nummenus. A wrong value type is reported at
// the line of the value, but a value out of range at the line of the semicolon, as that is where
// it is applied.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScriptErrors,
    testing::Values(
        ErrorCase{"e1_keyword_twice", "menu menu 1;", "(1) : error 1: Invalid parameter\n"},
        ErrorCase{
            "e1_keyword_in_macro_definition", "\nA menu;", "(2) : error 1: Invalid parameter\n"},
        ErrorCase{"e2_macro_defined_twice", "A 1;\nA 2;",
                  "(2) : error 2: Unexpected macro, possibly already defined\n"},
        ErrorCase{
            "e3_value_without_command", "\n\n5;", "(3) : error 3: Unrecognized symbol : '5'\n"},
        ErrorCase{"e3_hex_without_command", "$1F;", "(1) : error 3: Unrecognized symbol : '$1F'\n"},
        ErrorCase{"e3_string_without_command", "\"a\nb\";",
                  "(1) : error 3: Unrecognized symbol : '\"a\nb\"'\n"},
        ErrorCase{"e3_undefined_macro", "nummenus 2;\nmenu X;",
                  "(2) : error 3: Unrecognized symbol : 'X'\n"},
        ErrorCase{
            "e4_menu_count", "nummenus 63;\nnummenus 64;", "(2) : error 4: Excessive menu count\n"},
        ErrorCase{"e5_choice_count", "numchoices 24;\nnumchoices 25;",
                  "(2) : error 5: Excessive choice count\n"},
        ErrorCase{"e6_menu_before_nummenus", "menu 0;", "(1) : error 6: Excessive menu value\n"},
        ErrorCase{"e6_menu_at_count", "nummenus 2; menu 1;\nmenu 2;",
                  "(2) : error 6: Excessive menu value\n"},
        ErrorCase{
            "e6_negative_menu", "nummenus 2; menu -1;", "(1) : error 6: Excessive menu value\n"},
        ErrorCase{"e6_submenu_at_count", "nummenus 2; numchoices 1;\nsubmenu 2;",
                  "(2) : error 6: Excessive menu value\n"},
        ErrorCase{"e7_choice_at_count", "numchoices 2; choice 1;\nchoice 2;",
                  "(2) : error 7: Excessive choice value\n"},
        ErrorCase{"e7_negative_choice", "numchoices 2; choice -1;",
                  "(1) : error 7: Excessive choice value\n"},
        ErrorCase{"e7_curchoice_at_count", "numchoices 2; curchoice 1;\ncurchoice 2;",
                  "(2) : error 7: Excessive choice value\n"},
        ErrorCase{"e8_lone_semicolon", "\n;", "(2) : error 8: Erroneous statement syntax\n"},
        ErrorCase{"e9_string_for_number", "nummenus \"3\";",
                  "(1) : error 9: Unexpected parameter type\n"},
        ErrorCase{
            "e9_number_for_string", "curtext 5;", "(1) : error 9: Unexpected parameter type\n"},
        ErrorCase{"e9_string_for_macro", "A \"x\";", "(1) : error 9: Unexpected parameter type\n"},
        ErrorCase{
            "e9_character_for_string", "endfile #A;", "(1) : error 9: Unexpected parameter type\n"},
        ErrorCase{"e10_include", "include \"other.mtx\";",
                  "(1) : error 10: Reserved command currently unsupported\n"},
        ErrorCase{"e11_empty_script", "", "(1) : error 11: Unexpected end of file\n"},
        ErrorCase{"e11_no_endfile", "nummenus 1;\n\n", "(3) : error 11: Unexpected end of file\n"},
        ErrorCase{"e11_endfile_without_semicolon", "endfile \"x.mnu\"",
                  "(1) : error 11: Unexpected end of file\n"},
        // Line counting: comments count, breaks inside strings do not.
        ErrorCase{"line_after_comments", "! one\n! two\n;",
                  "(3) : error 8: Erroneous statement syntax\n"},
        ErrorCase{"line_after_two_line_string", "curtext \"a\nb\";\n;",
                  "(2) : error 8: Erroneous statement syntax\n"},
        ErrorCase{"error_at_the_value_line", "nummenus\n\n\"3\";",
                  "(3) : error 9: Unexpected parameter type\n"},
        ErrorCase{"error_at_the_semicolon_line", "nummenus 64\n\n;",
                  "(3) : error 4: Excessive menu count\n"},
        ErrorCase{"comment_at_end_without_break_is_text", "nummenus 1;\n!menu 5;",
                  "(2) : error 6: Excessive menu value\n"}),
    [](const testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.name); });

TEST(ScriptMacroName, LongNameCannotBeAssigned)
{
    // One character more than is kept of a macro name.
    std::string name(MACRO_NAME_KEPT + 1, 'A');
    MenucFailure failure = CompileFailure(name + " 5;");
    EXPECT_EQ(failure.exitCode, 1);
    // This failure carries no script path or line, unlike the numbered errors, and its exit code
    // is the same as that of error 1.
    EXPECT_EQ(failure.message, "FATAL ERROR - Attempt to write to invalid macro address\n");
}

TEST(ScriptMacroName, NameOfExactlyTheKeptLengthWorks)
{
    std::string name(MACRO_NAME_KEPT, 'A');
    // The name is used twice, so both the assignment and the later lookup must work at this
    // length.
    auto state = CompileScript(name + " 5; nummenus " + name + "; " + kEnd);
    EXPECT_EQ(state->menuTable.menuCount, 5);
}

TEST(ScriptMacroName, CutNameLeavesTheOlderMacroAlone)
{
    // The first 127 characters of the long name are the older macro's name.
    std::string older(MACRO_NAME_KEPT, 'B');
    // Once cut, the second name equals the first. The statement has to fail rather than give the
    // older macro the value 9.
    MenucFailure failure = CompileFailure(older + " 5;\n" + older + "C 9;");
    EXPECT_EQ(failure.exitCode, 1);
    EXPECT_EQ(failure.message, "FATAL ERROR - Attempt to write to invalid macro address\n");
}

// ---------------------------------------------------------------------------
// Effects of statements.

TEST(ScriptStatements, MacrosStandForNumbers)
{
    // B receives the number that A holds at that point, so the chain gives 5 for B and for the
    // menu count.
    auto state = CompileScript("A 5; B A; nummenus B; " + kEnd);
    EXPECT_EQ(state->menuTable.menuCount, 5);
    EXPECT_EQ(state->macros.macros[FindMacro(state->macros, "B")].value, 5);
}

TEST(ScriptStatements, UpperCaseKeywordIsAMacro)
{
    auto state = CompileScript("NUMMENUS 3; " + kEnd);
    EXPECT_EQ(state->menuTable.menuCount, 0);
    // FindMacro gives -1 for an unknown name, so this must stop the test before the result is used
    // as an index.
    ASSERT_GE(FindMacro(state->macros, "NUMMENUS"), 0);
    EXPECT_EQ(state->macros.macros[FindMacro(state->macros, "NUMMENUS")].value, 3);
}

TEST(ScriptStatements, MacroIsUnsetUntilItsStatementEnds)
{
    // The second A is read as a value while the macro already exists but is still unset. It yields
    // -1, and the semicolon then stores that -1 back.
    auto state = CompileScript("A A; " + kEnd);
    EXPECT_EQ(state->macros.macros[0].value, -1);
}

TEST(ScriptStatements, MacroValueServesAStringCommand)
{
    // A literal number after curtext is error 9, but a macro is let through. Its 7 goes to the
    // number value and leaves the string buffer alone, so the last curtext stores "s" again, at
    // pool index 0.
    auto state = CompileScript("A 7; curtext \"s\"; curtext A; " + kEnd);
    EXPECT_EQ(state->value, 7);
    EXPECT_EQ(state->menuTable.menus[0].choices[0].curtext, 0);
}

TEST(ScriptStatements, StatementWithoutValueUsesTheLastOne)
{
    // The last value outlives its statement: menutitle takes the 3 from nummenus. With two values
    // in one statement the later one wins, so numchoices is 2 and renderfunc takes that 2.
    auto state = CompileScript("nummenus 3; menutitle; numchoices 4 2; renderfunc; " + kEnd);
    const Menu& menu = state->menuTable.menus[0];
    EXPECT_EQ(state->menuTable.menuCount, 3);
    EXPECT_EQ(menu.menutitle, 3);
    EXPECT_EQ(menu.numchoices, 2);
    EXPECT_EQ(menu.renderfunc, 2);
}

TEST(ScriptStatements, FlagsAreOred)
{
    // Repeated flag statements add bits to the same field: 1 | 4 is 5, and $10 | 3 | 1 is $13.
    // Repeating a bit that is already set changes nothing.
    auto state = CompileScript(
        "menuflag 1; menuflag $4; numchoices 1; choiceflag $10; choiceflag 3; choiceflag 1; " +
        kEnd);
    EXPECT_EQ(state->menuTable.menus[0].menuflag, 5);
    EXPECT_EQ(state->menuTable.menus[0].choices[0].choiceflag, 0x13);
}

TEST(ScriptStatements, MenuAndChoiceSelectTheTarget)
{
    // Statements act on the current menu and choice, so their order matters. The first group fills
    // choice 2 of menu 2; the final type statement follows menu 1 without a new choice statement.
    auto state =
        CompileScript("nummenus 3; menu 2; menutitle 9; numchoices 3; choice 2; "
                      "choicetitle 1; type 2; rangevalue 3; rangemin #A; rangemax $FF; submenu -4; "
                      "menu 1; numchoices 3; type 8; " +
                      kEnd);
    const Choice& choice = state->menuTable.menus[2].choices[2];
    EXPECT_EQ(state->menuTable.menus[2].menutitle, 9);
    EXPECT_EQ(choice.choicetitle, 1);
    EXPECT_EQ(choice.type, 2);
    EXPECT_EQ(choice.rangevalue, 3);
    EXPECT_EQ(choice.rangemin, 65);
    EXPECT_EQ(choice.rangemax, 255);
    // A negative submenu is accepted, although a negative menu is error 6.
    EXPECT_EQ(choice.submenu, -4);
    // menu does not reset the current choice.
    EXPECT_EQ(state->currentChoice, 2);
    // The 8 lands in choice 2 of menu 1, because the choice index was carried over.
    EXPECT_EQ(state->menuTable.menus[1].choices[2].type, 8);
}

TEST(ScriptStatements, StringsArePooledAndBackquotesBecomeQuotes)
{
    // Equal strings share one pool entry across different fields and choices. In order of first
    // use "start" is 0, the quoted hi is 1 and "go" is 2.
    auto state =
        CompileScript("numchoices 2; initaction \"start\"; curtext \"`hi`\"; action \"start\"; "
                      "choice 1; curtext \"`hi`\"; action \"go\"; " +
                      kEnd);
    const Menu& menu = state->menuTable.menus[0];
    // The endfile path is not pooled.
    EXPECT_EQ(state->strings.strings, (std::vector<std::string>{"start", "\"hi\"", "go"}));
    EXPECT_EQ(menu.initaction, 0);
    EXPECT_EQ(menu.choices[0].curtext, 1);
    EXPECT_EQ(menu.choices[0].action, 0);
    EXPECT_EQ(menu.choices[1].curtext, 1);
    EXPECT_EQ(menu.choices[1].action, 2);
}

TEST(ScriptStatements, EndfileWithoutStringUsesTheLastString)
{
    // The endfile statement has no string of its own, so the output path is what curtext left in
    // the string buffer.
    auto state = CompileScript("curtext \"menus.mnu\"; endfile;");
    EXPECT_TRUE(state->finished);
    EXPECT_EQ(state->stringBuffer, "menus.mnu");
}

TEST(ScriptStatements, TextAfterEndfileIsNeverRead)
{
    // If it were read, the doubled menu keyword would stop the compile with error 1.
    auto state = CompileScript(kEnd + " menu menu ; \"");
    EXPECT_TRUE(state->finished);
    EXPECT_EQ(state->pending, PENDING_NONE);
}

TEST(ScriptStatements, LimitsAreAccepted)
{
    // The highest index is one below the count: 62 of 63 menus and 23 of 24 choices. The counts
    // must come first, since the indexes are checked against them.
    auto state = CompileScript(
        "nummenus 63; menu 62; numchoices 24; choice 23; curchoice 23; submenu 62; " + kEnd);
    EXPECT_EQ(state->menuTable.menuCount, 63);
    EXPECT_EQ(state->menuTable.menus[62].numchoices, 24);
    EXPECT_EQ(state->menuTable.menus[62].choices[23].submenu, 62);
}

// ---------------------------------------------------------------------------
// Values of tokens.

TEST(ScriptValues, StringBufferText)
{
    // The argument is the token text with its quotes, which are removed.
    EXPECT_EQ(StringBufferText("\"abc\""), "abc");
    EXPECT_EQ(StringBufferText("\"\""), "");
    EXPECT_EQ(StringBufferText("\"a``b\""), "a\"\"b");
    EXPECT_EQ(StringBufferText("\"a\nb\""), "a\nb");
    // The length of 5 is given because a string built from the literal alone would end at the zero
    // byte. The result does end there, so the b is lost.
    EXPECT_EQ(StringBufferText(std::string("\"a\0b\"", 5)), "a");
    // At most 1022 characters are kept. The 1024 of the last check lose their final "yz" without
    // an error.
    std::string fits(1022, 'x');
    EXPECT_EQ(StringBufferText("\"" + fits + "\""), fits);
    EXPECT_EQ(StringBufferText("\"" + fits + "yz\""), fits);
}

// Builds a token without the scanner. A number is no keyword, hence the index -1. If Token holds a
// view, the text must outlive it, as the literals below do.
Token NumberToken(TokenKind kind, std::string_view text)
{
    return Token{kind, text, -1};
}

TEST(ScriptValues, Numbers)
{
    // Decimal numbers beyond 32 bits stop at the nearest limit, while hex numbers keep their low
    // 32 bits: $123456789 loses its leading 1, and $FFFFFFFF reads as -1. A character gives its
    // code, not its digit value, so #0 is 48. Codes from 128 up are negative: 0xE9 is 233, and 233
    // - 256 is -23.
    struct {
        TokenKind kind;
        const char* text;
        std::int32_t value;
    } cases[] = {
        {TokenKind::DecimalNumber, "0", 0},
        {TokenKind::DecimalNumber, "0042", 42},
        {TokenKind::DecimalNumber, "-17", -17},
        {TokenKind::DecimalNumber, "2147483647", 2147483647},
        {TokenKind::DecimalNumber, "-2147483648", INT32_MIN},
        {TokenKind::DecimalNumber, "99999999999999999999", 2147483647},
        {TokenKind::DecimalNumber, "-99999999999999999999", INT32_MIN},
        {TokenKind::HexNumber, "$0", 0},
        {TokenKind::HexNumber, "$1F", 31},
        {TokenKind::HexNumber, "$ABCDEF", 0xABCDEF},
        {TokenKind::HexNumber, "$FFFFFFFF", -1},
        {TokenKind::HexNumber, "$123456789", 0x23456789},
        {TokenKind::Character, "#A", 65},
        {TokenKind::Character, "#0", 48},
        {TokenKind::Character, "#\xE9", -23},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NumberValue(NumberToken(c.kind, c.text)), c.value) << c.text;
}

} // namespace
