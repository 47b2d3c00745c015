/*
 * Checks how script text is cut into tokens, and how a script file is read into memory. Scan calls
 * ScanToken on one Scanner until EndOfScript and turns each token into a short string, which the
 * table of cases compares with the expected list. The keyword test skips that step and looks at
 * the token itself, while the load tests use real files in a temporary folder.
 */
#include "scanner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "menuc_support.h"

namespace {

// A token written as kind letter and text, so that a case reads in one line:
// b blanks, n newline, ; end, k keyword, M macro, d decimal, h hex,
// c character, s string, ! comment, o other.
std::string Describe(const Token& token)
{
    // Indexed by the numeric value of TokenKind, so the letters must stay in the order of that
    // enum. EndOfScript has no letter; Scan stops before describing it.
    static const char kLetters[] = "bn;kMdhcs!o";
    return std::string(1, kLetters[static_cast<int>(token.kind)]) + ":" + std::string(token.text);
}

std::vector<std::string> Scan(const std::string& text)
{
    Scanner scanner{text};
    std::vector<std::string> tokens;
    for (Token token = ScanToken(scanner); token.kind != TokenKind::EndOfScript;
         token = ScanToken(scanner))
        tokens.push_back(Describe(token));
    return tokens;
}

struct ScanCase {
    const char* name;
    std::string text;
    std::vector<std::string> tokens;
};

// GoogleTest finds this overload by argument type and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const ScanCase& c, std::ostream* os)
{
    *os << c.name;
}

class ScannerRules : public testing::TestWithParam<ScanCase> {};

TEST_P(ScannerRules, Tokens)
{
    EXPECT_EQ(Scan(GetParam().text), GetParam().tokens);
}

// Text that fits no longer rule falls back to single ignored characters: "$1f" gives the hex
// number $1 and then a lone f. A comment must begin a line and include its line break, so the next
// line can start with another comment. The case names become test names, so they must be unique
// and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScannerRules,
    testing::Values(
        ScanCase{"statement", "menu 3;\n", {"k:menu", "b: ", "d:3", ";:;", "n:\n"}},
        ScanCase{"blanks_and_tabs_are_one_token", " \t \tmenu", {"b: \t \t", "k:menu"}},
        ScanCase{"longest_keyword_wins",
                 "menutitle menuflag menu",
                 {"k:menutitle", "b: ", "k:menuflag", "b: ", "k:menu"}},
        ScanCase{"keyword_inside_a_word", "xmenu", {"o:x", "k:menu"}},
        ScanCase{"keyword_then_letters", "choices", {"k:choice", "o:s"}},
        ScanCase{"unknown_word_letter_by_letter", "foo", {"o:f", "o:o", "o:o"}},
        ScanCase{"upper_case_keyword_is_a_macro", "NUMMENUS 3", {"M:NUMMENUS", "b: ", "d:3"}},
        ScanCase{"macro_name_forms", "_a1 Ab_9z", {"M:_a1", "b: ", "M:Ab_9z"}},
        ScanCase{"macro_directly_after_keyword", "menuX", {"k:menu", "M:X"}},
        ScanCase{"negative_decimal", "-12", {"d:-12"}},
        ScanCase{"lone_minus_ignored", "- 1", {"o:-", "b: ", "d:1"}},
        ScanCase{"hex_upper_case_only", "$1F $1f", {"h:$1F", "b: ", "h:$1", "o:f"}},
        ScanCase{"lone_dollar_ignored", "$ $G", {"o:$", "b: ", "o:$", "M:G"}},
        ScanCase{"character", "#A#;", {"c:#A", "c:#;"}},
        ScanCase{"lone_hash_ignored", "# #\t#\n", {"o:#", "b: ", "o:#", "b:\t", "o:#", "n:\n"}},
        ScanCase{"hash_at_end", "#", {"o:#"}}, ScanCase{"string", "\"a b\"", {"s:\"a b\""}},
        ScanCase{"string_over_lines", "\"a\nb\";", {"s:\"a\nb\"", ";:;"}},
        ScanCase{"unterminated_string_is_ignored_text", "\"ab", {"o:\"", "o:a", "o:b"}},
        ScanCase{"comment_at_script_start", "! menu 1;\nmenu", {"!:! menu 1;\n", "k:menu"}},
        ScanCase{"comment_after_line_break", "a\n!x\n!y\n", {"o:a", "n:\n", "!:!x\n", "!:!y\n"}},
        ScanCase{"bang_after_line_start_ignored", " !menu\n", {"b: ", "o:!", "k:menu", "n:\n"}},
        ScanCase{"comment_needs_its_line_break", "x\n!menu", {"o:x", "n:\n", "o:!", "k:menu"}},
        ScanCase{"carriage_return_ignored_in_memory", "\r;", {"o:\r", ";:;"}}),
    [](const testing::TestParamInfo<ScanCase>& info) { return std::string(info.param.name); });

TEST(ScannerKeywords, EveryKeywordScansWhole)
{
    // The index in the keyword list must equal the keyword number in the token. The final scan
    // shows that nothing of the word was left over.
    for (int k = 0; k < KEYWORD_COUNT; ++k) {
        std::string text = KeywordName(k);
        Scanner scanner{text};
        Token token = ScanToken(scanner);
        EXPECT_EQ(token.kind, TokenKind::Keyword) << text;
        EXPECT_EQ(token.keyword, k) << text;
        EXPECT_EQ(token.text, text);
        EXPECT_EQ(ScanToken(scanner).kind, TokenKind::EndOfScript);
    }
}

TEST(ScannerLoad, CarriageReturnLineFeedReadsAsLineBreak)
{
    TempDir dir;
    WriteFile(dir.Path("s.mtx"), "menu 1;\r\n\"a\r\nb\"\rx\r");
    std::string text;
    ASSERT_TRUE(LoadScriptText(dir.Path("s.mtx"), text));
    // Only a carriage return directly before a line feed is dropped, inside strings too. The two
    // lone ones stay.
    EXPECT_EQ(text, "menu 1;\n\"a\nb\"\rx\r");
}

TEST(ScannerLoad, MissingFileOrFolderIsNotAScript)
{
    TempDir dir;
    std::string text;
    EXPECT_FALSE(LoadScriptText(dir.Path("absent.mtx"), text));
    EXPECT_FALSE(LoadScriptText(dir.Root(), text));
}

} // namespace
