/*
 * Compares what parseRows makes of a text with the rows written out beside it. A TAB, LF or CR
 * anywhere makes the text tabular: breaks end rows, tabs part cells, and spaces are content.
 * Without one, the text is a single line split at white space, with no empty cells.
 */
#include "KarvoCore/Rows.h"

#include <gtest/gtest.h>

namespace karvo {
namespace {

// The text is a std::string, not a C string, so that a case can hold a NUL byte.
struct Case {
    const char* name;
    std::string text;
    Rows expected;
};

void expectParsed(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parseRows(c.text), c.expected);
    }
}

// Rows are dropped only from the end, and only while all their cells are empty: "90\n\t\n" leaves
// one row, yet "90\t" keeps its empty second cell. Leading and inner empty lines stay as a row of
// one empty cell, so later rows keep their positions. In "a\r\r\nb" the first CR is one break and
// CR LF the second, which gives three rows.
TEST(ParseRows, TabularText) {
    expectParsed({
        {"empty text", "", {}},
        {"lone LF", "\n", {}},
        {"lone TAB", "\t", {}},
        {"row with trailing line break", "90\t85\n", {{"90", "85"}}},
        {"CR LF rows", "90\t85\r\n70\t60\r\n", {{"90", "85"}, {"70", "60"}}},
        {"CR CR is two breaks", "a\r\rb", {{"a"}, {""}, {"b"}}},
        {"lone CR", "a\rb", {{"a"}, {"b"}}},
        {"CR before CR LF", "a\r\r\nb", {{"a"}, {""}, {"b"}}},
        {"empty cell between tabs", "90\t\t70", {{"90", "", "70"}}},
        {"trailing tab", "90\t", {{"90", ""}}},
        {"spaces kept in cells", " 90 \t 85", {{" 90 ", " 85"}}},
        {"spaces do not split once a break is present", "90 85\n", {{"90 85"}}},
        {"leading empty rows stay", "\n\n90", {{""}, {""}, {"90"}}},
        {"inner empty row stays", "1\n\n2", {{"1"}, {""}, {"2"}}},
        {"trailing rows of empty cells dropped", "90\n\t\n", {{"90"}}},
        {"row of one space kept", "90\n \n", {{"90"}, {" "}}},
        {"ragged rows", "1\t2\n3", {{"1", "2"}, {"3"}}},
        {"no-break space stays in a cell", "90\u00a0\t85", {{"90\u00a0", "85"}}},
        {"vertical tab and form feed stay in a cell", "1\v2\f3\t4", {{"1\v2\f3", "4"}}},
    });
}

// White space is judged by whole grapheme clusters: a space followed by U+0301 separates together
// with its mark, so the mark does not turn up as a cell of its own.
TEST(ParseRows, SingleLineSplitsAtWhiteSpaceCharacters) {
    expectParsed({
        {"only spaces", "   ", {}},
        {"single value", "90", {{"90"}}},
        {"spaces between values", "90 85  70", {{"90", "85", "70"}}},
        {"leading and trailing spaces", "  90 85 ", {{"90", "85"}}},
        {"no-break space", "90\u00a085", {{"90", "85"}}},
        {"ideographic and narrow no-break space", "1\u30002\u202f3", {{"1", "2", "3"}}},
        {"ogham and en quad", "1\u16802\u20003", {{"1", "2", "3"}}},
        {"vertical tab, form feed", "1\v2\f3", {{"1", "2", "3"}}},
        {"next line, line and paragraph separators", "1\u00852\u20283\u20294", {{"1", "2", "3", "4"}}},
        {"zero-width space is no white space", "1\u200b2", {{"1\u200b2"}}},
        {"space carrying a combining mark separates", "90 \u0301 85", {{"90", "85"}}},
        {"combining mark after a letter stays with it", "e\u0301 x", {{"e\u0301", "x"}}},
        {"Thai with tone marks", "ก่า ข้", {{"ก่า", "ข้"}}},
        {"no-break space carrying a mark separates", "1\u00a0\u03012", {{"1", "2"}}},
    });
}

// Ill-formed UTF-8 is kept byte for byte and never counts as white space.
TEST(ParseRows, IllFormedUtf8KeepsItsBytes) {
    // A cut-off sequence must not swallow what follows: in "1\xc2 2" the lead byte stays with the
    // 1 and the space still separates. The length 5 carries the text past its NUL.
    expectParsed({
        {"stray continuation byte", "\x80 90", {{"\x80", "90"}}},
        {"truncated two-byte sequence before a space", "a\xc3 b", {{"a\xc3", "b"}}},
        {"truncated no-break space", "1\xc2 2", {{"1\xc2", "2"}}},
        {"truncated en quad", "1\xe2\x80", {{"1\xe2\x80"}}},
        {"invalid byte beside a combining mark", "\xff\u0301 x", {{"\xff\u0301", "x"}}},
        {"tabular", "\xff\t\x80\n\xc3", {{"\xff", "\x80"}, {"\xc3"}}},
        {"NUL bytes are ordinary characters", std::string("a\0b c", 5), {{std::string("a\0b", 3), "c"}}},
    });
}

} // namespace
} // namespace karvo
