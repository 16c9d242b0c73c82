/*
 * Runs one table of values through both canTypeInsteadOfPaste and keysymsToType, then compares the
 * exact keysyms made from one number.
 */
#include "PortalKeys.h"

#include <gtest/gtest.h>

#include <string>

namespace karvo::linux_desktop::portal {
namespace {

TEST(PortalTypingRule, OnlyNumbersAsAScoreCellHoldsThemAreTyped) {
    struct Case {
        // A std::string can hold the zero byte of the last row, whose length of 3 is given
        // explicitly; a char pointer would end after "8". That literal is split so that "\0" and
        // "7" are not read as one octal escape.
        std::string value;
        bool typed;
    };
    const Case cases[] = {
        {"87.5", true},
        {"10", true},
        {"0", true},
        {"-3", true},
        {"+2", true},
        {".5", true},
        {"5.", true},
        {"1e3", true},
        {"1E-2", true},
        {"-2.5e+10", true},
        {"", true}, // emptied with BackSpace, nothing typed
        {"-", false},
        {"+", false},
        {".", false},
        {"-.", false},
        {"e3", false},
        {"1e", false},
        {"1e+", false},
        {"1.2.3", false},
        {"--3", false},
        {"1e3e4", false},
        {"1-2", false},
        {" 87.5", false},
        {"87.5 ", false},
        {"8 7", false},
        {"87\t", false},
        {"87,5", false},
        {"87%", false},
        {"\xe0\xb9\x98\xe0\xb9\x97", false},             // Thai digits ๘๗
        {"\xe0\xb8\x82\xe0\xb8\xb2\xe0\xb8\x94", false}, // ขาด (absent)
        {"0x1A", false},
        {"inf", false},
        {std::string("8\0"
                     "7",
                     3),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("value \"" + c.value + "\"");
        EXPECT_EQ(canTypeInsteadOfPaste(c.value), c.typed);
        // Both functions must agree on every row, or a value judged typable would have no keysyms.
        EXPECT_EQ(keysymsToType(c.value).has_value(), c.typed);
    }
}

TEST(PortalTypingRule, EachCharacterGoesAsItsLatinKeysym) {
    // XKB keysyms of printable ASCII are the characters' own codes.
    const auto keysyms = keysymsToType("-1.5E+9");
    ASSERT_TRUE(keysyms);
    const std::vector<std::uint32_t> expected = {0x2d, 0x31, 0x2e, 0x35, 0x45, 0x2b, 0x39};
    EXPECT_EQ(*keysyms, expected);
    // An empty value gives a present but empty list, unlike the missing list of a refused one.
    EXPECT_TRUE(keysymsToType("")->empty());
}

} // namespace
} // namespace karvo::linux_desktop::portal
