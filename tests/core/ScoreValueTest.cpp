/*
 * Checks the rules for score texts by running tables of inputs through isAcceptedScore,
 * parseNumber and trimSpaceSeparators. Acceptance tolerates surrounding space separators and wants
 * a number of at most three, while parsing by itself reads larger numbers, infinities and NaN too.
 * The cases share no state, so each row stands alone.
 */
#include "KarvoCore/ScoreValue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace karvo {
namespace {

// The limit is on the upper side only: "-1e999" overflows to minus infinity and passes, "1e999"
// does not. In hexadecimal an e is a digit and p starts the exponent, so "0x1e1" is 481 and
// refused, while "0x1.8p1" is 1.5 * 2 = 3 and accepted.
TEST(IsAcceptedScore, NumbersOfAtMostThree) {
    const struct {
        // Has to be std::string for the embedded NUL case: as a C string "1\0" would end after the
        // "1" and be accepted.
        std::string text;
        bool accepted;
    } cases[] = {
        {"3", true},
        {"3.0", true},
        {"2.5", true},
        {"0", true},
        {"1e0", true},
        {" 2 ", true},
        {"-1", true},
        {"+3", true},
        {".5", true},
        {"5.", false},
        {"2.", true},
        {"3e0", true},
        {"0.3E1", true},
        {"30e-1", true},
        {"3E+0", true},
        {"1e-999", true},
        {"-1e999", true},
        {"4", false},
        {"3.01", false},
        {"1e999", false},
        {"31e-1", false},
        // Hexadecimal.
        {"0x3", true},
        {"0X3P0", true},
        {"0x1.8p1", true},
        {"0x.8", true},
        {"-0xff", true},
        {"0x1p-2000", true},
        {"0x3.01", false},
        {"0x1e1", false},
        {"0x1p2", false},
        {"0x1p99999", false},
        {"0x", false},
        {"0x.", false},
        {"0xp1", false},
        {"0x1p", false},
        {"0x1e", false},
        {"0xg", false},
        // Words.
        {"-inf", true},
        {"-INFINITY", true},
        {"-Inf", true},
        {"inf", false},
        {"+Infinity", false},
        {"nan", false},
        {"NaN", false},
        {"-nan", false},
        {"infinit", false},
        {"nan(1)", false},
        {"infinity1", false},
        // Not numbers.
        {"a", false},
        {"2,5", false},
        {"1 2", false},
        {"", false},
        {" ", false},
        {".", false},
        {"+", false},
        {"-", false},
        {"+-1", false},
        {"e5", false},
        {"1e", false},
        {"1e+", false},
        {"1.2.3", false},
        {"1_0", false},
        {"\uff11", false},  // fullwidth digit
        {"\u0663", false},  // Arabic-Indic digit
        {"1\n", false},     // line breaks are not trimmed
        {"\u200b1", false}, // zero-width space is no space separator
        {"1\xff", false},   // ill-formed UTF-8
        {"\xc2 1", false},  // truncated no-break space
        {std::string("1\0", 2), false},
        // Trimming: space, tab and the Unicode space separators.
        {"\t1\t", true},
        {"\u00a02\u3000", true},
        {"\u2000\u200a\u202f\u205f1\u1680", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(isAcceptedScore(c.text), c.accepted);
    }
}

TEST(ParseNumber, Values) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    const struct {
        const char* text;
        // Compared exactly. Overflow and underflow still give a value, an infinity or zero, and
        // not an empty result.
        double value;
    } cases[] = {
        {"2.5", 2.5},
        {"-1", -1},
        {"1e2", 100},
        {"0x1.8p1", 3},
        {"0X10", 16},
        {"0x.8p1", 1},
        {"1e999", inf},
        {"-1e999", -inf},
        {"-InF", -inf},
        {"infinity", inf},
        {"1e-999", 0},
        {"0x1p-99999", 0},
        {"0.000e99999", 0},
        {"123456789012345678901234567890e-400", 0}, // the estimate sees 1e-371
        {"0.0000000000000000000000000000001e340", inf},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto value = parseNumber(c.text);
        ASSERT_TRUE(value.has_value());
        EXPECT_EQ(*value, c.value);
    }
    // NaN is unequal even to itself and -0 equals 0, so neither could be checked by the table's
    // EXPECT_EQ.
    ASSERT_TRUE(parseNumber("nAn").has_value());
    EXPECT_TRUE(std::isnan(*parseNumber("nAn")));
    EXPECT_TRUE(std::signbit(*parseNumber("-0")));
    // parseNumber does not trim, although isAcceptedScore takes " 2 ".
    EXPECT_FALSE(parseNumber(" 1").has_value());
}

// Only whole separators at the ends go. U+3000 is the bytes e3 80 80, so the complete one in front
// is removed and the two-byte remainder stays.
TEST(TrimSpaceSeparators, KeepsLineBreaksAndInnerText) {
    const struct {
        std::string text, trimmed;
    } cases[] = {
        {" \t\u2000x y\u00a0 ", "x y"}, {"\n1 ", "\n1"}, {"   ", ""}, {"", ""}, {"\xff ", "\xff"},
        {"\u3000\xe3\x80", "\xe3\x80"}, // a truncated ideographic space is not trimmed
        {" \u0301", "\u0301"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(trimSpaceSeparators(c.text), c.trimmed);
    }
}

} // namespace
} // namespace karvo
