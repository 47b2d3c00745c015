// The quote-aware tokeniser and the lenient number reading behind every
// getter.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "tablelib.h"
#include "testcommon.h"

namespace {

// Checks how a line is cut into tokens and how a token is turned into a number. The parameterised
// cases call TR_GetToken directly, and the fault cases expect a child process to exit with the
// whole line in its message. The number tests go through TR_GetTokenInt and TR_GetTokenFloat,
// where a token that is no number still counts as found and reads as zero, while an absent token
// returns 0 and also sets zero.
struct TokenCase {
    const char* text;
    int n;
    const char* expected; // null: absent
};

class TokenTest : public ::testing::TestWithParam<TokenCase> {};

TEST_P(TokenTest, YieldsTheToken)
{
    const TokenCase& c = GetParam();
    char* out = reinterpret_cast<char*>(&out); // must be overwritten
    int found = TR_GetToken(c.text, c.n, &out);
    if (c.expected == nullptr) {
        EXPECT_EQ(found, 0);
        EXPECT_EQ(out, nullptr);
    } else {
        EXPECT_EQ(found, 1);
        ASSERT_NE(out, nullptr);
        EXPECT_STREQ(out, c.expected);
        // A found token belongs to the caller, even when it is the empty text from a pair of
        // quotes.
        free(out);
    }
}

// A closing quote ends a token without a blank, so "a"b holds two tokens, but a quote inside a
// word is an ordinary character, as in a"b. An unclosed quote before the wanted index makes that
// token absent instead of ending the program.
INSTANTIATE_TEST_SUITE_P(
    Cases, TokenTest,
    ::testing::Values(TokenCase{"a b c", 0, "a"}, TokenCase{"a b c", 2, "c"},
                      TokenCase{"a b c", 3, nullptr}, TokenCase{"  a \t\r\n  b  ", 1, "b"},
                      TokenCase{"", 0, nullptr}, TokenCase{" \t ", 0, nullptr},
                      TokenCase{"\"a\"b", 0, "a"}, TokenCase{"\"a\"b", 1, "b"},
                      TokenCase{"\"\"", 0, ""}, TokenCase{"\"\" x", 1, "x"},
                      TokenCase{"\"x y\" z", 0, "x y"}, TokenCase{"\"x y\" z", 1, "z"},
                      TokenCase{"a\"b c", 0, "a\"b"}, TokenCase{"a\"b c", 1, "c"},
                      TokenCase{"\"open a b", 1, nullptr}, TokenCase{"a \"open b", 2, nullptr},
                      TokenCase{"a \"", 2, nullptr}, TokenCase{"\" lead\"", 0, " lead"},
                      TokenCase{"\"tab\there\"", 0, "tab\there"}));

TEST(TokenFaultTest, NegativeIndexLeavesTheOutputAlone)
{
    char marker = 'm';
    char* out = &marker;
    EXPECT_EQ(TR_GetToken("a b", -1, &out), 0);
    // Unlike an index past the last token, which sets the output to null, a negative one does not
    // write to it.
    EXPECT_EQ(out, &marker);
}

TEST(TokenFaultTest, QuoteAtTheEndOfTheText)
{
    char* out = nullptr;
    // A quote with nothing after it has its own message, different from that for a quote followed
    // by text but never closed.
    EXPECT_STDOUT_EXIT(TR_GetToken("\"", 0, &out), 1, "*** error reading line: \"\n");
    EXPECT_STDOUT_EXIT(TR_GetToken("a \"", 1, &out), 1, "*** error reading line: a \"\n");
}

TEST(TokenFaultTest, QuoteNotClosed)
{
    char* out = nullptr;
    EXPECT_STDOUT_EXIT(
        TR_GetToken("a \"bc d", 1, &out), 1, "*** error finding second quote: a \"bc d\n");
}

TEST(TokenNumberTest, IntegersAreReadLeniently)
{
    struct Case {
        const char* text;
        int value;
    };
    // Reading stops at the first character that does not fit, so 3.9 gives 3. Values beyond 32
    // bits wrap: 4294967297 is 2^32 + 1 and gives 1.
    for (Case c : {Case{"12", 12}, Case{"-3", -3}, Case{"+7", 7}, Case{"12abc", 12}, Case{"abc", 0},
                   Case{"3.9", 3}, Case{"-", 0}, Case{"2147483647", 2147483647},
                   Case{"-2147483648", -2147483647 - 1}, Case{"4294967297", 1}}) {
        int value = -99;
        EXPECT_EQ(TR_GetTokenInt(c.text, 0, &value), 1) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
    int value = -99;
    EXPECT_EQ(TR_GetTokenInt("1 2", 2, &value), 0);
    EXPECT_EQ(value, 0);
    // The quotes are removed before the number is read.
    EXPECT_EQ(TR_GetTokenInt("\"42\"", 0, &value), 1);
    EXPECT_EQ(value, 42);
}

TEST(TokenNumberTest, RealsAreReadInDoublePrecision)
{
    struct Case {
        const char* text;
        float value;
    };
    // An exponent without digits is dropped, so 1e reads as 1. 16777217 is 2^24 + 1, which a float
    // cannot hold, and rounds to 16777216.
    for (Case c :
         {Case{"4.5", 4.5f}, Case{"-0.25", -0.25f}, Case{"+2", 2.0f}, Case{".5", 0.5f},
          Case{"5.", 5.0f}, Case{"1E+06", 1e6f}, Case{"1e-05", 1e-5f}, Case{"1e3x", 1000.0f},
          Case{"1e", 1.0f}, Case{"x", 0.0f}, Case{"-", 0.0f}, Case{"+-1", 0.0f}, Case{"0.1", 0.1f},
          Case{"16777217", 16777216.0f}, Case{"1e-999", 0.0f}}) {
        float value = -99.0f;
        EXPECT_EQ(TR_GetTokenFloat(c.text, 0, &value), 1) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
        // Parity with the C library's reader for the decimal forms.
        EXPECT_EQ(value, static_cast<float>(strtod(c.text, nullptr))) << c.text;
    }
    float value = 0.0f;
    TR_GetTokenFloat("1e999", 0, &value);
    EXPECT_TRUE(std::isinf(value));
    // The token is the whole quoted text, and the number ends at its blank.
    TR_GetTokenFloat("\"7.5 8\"", 0, &value);
    EXPECT_EQ(value, 7.5f);
    EXPECT_EQ(TR_GetTokenFloat("1", 1, &value), 0);
    EXPECT_EQ(value, 0.0f);
}

TEST(TokenNumberTest, RealsMatchTheCLibraryOnManyForms)
{
    // A spread of written forms: digits, fractions, exponents of every size.
    unsigned seed = 12345;
    // The seed is fixed, so each run tests the same 20000 texts.
    for (int i = 0; i < 20000; ++i) {
        seed = seed * 1103515245u + 12345u;
        char text[64];
        // The cast comes before the subtraction because unsigned arithmetic would wrap below zero;
        // the powers run from -20 to 19.
        double magnitude = std::pow(10.0, static_cast<int>(seed % 40) - 20);
        // The top 24 bits divided by 2^24 give a fraction from 0 up to but not including 1, and
        // taking off a half yields both signs.
        double v = (static_cast<double>(seed >> 8) / 16777216.0 - 0.5) * magnitude;
        snprintf(text, sizeof text, (i % 3 == 0) ? "%.9G" : (i % 3 == 1) ? "%.17g" : "%f", v);
        float value = 0.0f;
        TR_GetTokenFloat(text, 0, &value);
        EXPECT_EQ(value, static_cast<float>(strtod(text, nullptr))) << text;
    }
}

} // namespace
