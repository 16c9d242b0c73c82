// Values quoted in status messages: short ones whole, long ones cut at a whole character.
#include "FillMessages.h"

#include <gtest/gtest.h>

namespace karvo::messages {
namespace {

std::string repeat(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

TEST(QuotedValue, LongValuesAreCutAtAWholeCharacter) {
    const std::string thaiSyllable = "กี่"; // three code points, one character on screen
    // The limit counts characters as seen on screen: maxQuotedCharacters syllables pass whole
    // although they hold three times as many code points. In the last case each piece is a
    // syllable and a space, two characters, so half the limit in pieces fills it.
    const struct {
        const char* name;
        std::string value;
        std::string quoted;
    } cases[] = {
        {"short", "87.5", "87.5"},
        {"empty", "", ""},
        {"exactly the limit", repeat("9", maxQuotedCharacters), repeat("9", maxQuotedCharacters)},
        {"one past the limit", repeat("9", maxQuotedCharacters + 1), repeat("9", maxQuotedCharacters) + "…"},
        {"Thai marks stay with their letter", repeat(thaiSyllable, maxQuotedCharacters + 5),
         repeat(thaiSyllable, maxQuotedCharacters) + "…"},
        {"Thai within the limit", repeat(thaiSyllable, maxQuotedCharacters),
         repeat(thaiSyllable, maxQuotedCharacters)},
        {"a whole page pasted into one cell", repeat("กี่ ", 4'000'000),
         repeat("กี่ ", maxQuotedCharacters / 2) + "…"},
    };
    // The ellipsis comes on top of the limit and appears only when something was cut.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(quotedValue(c.value).toStdString(), c.quoted);
    }
}

TEST(QuotedValue, MessagesQuoteTheCutValue) {
    // 16 MiB of digits: the message must stay under 200 UTF-16 units in total, so the value has to
    // be cut before it is built in.
    const std::string huge(16u << 20, '7');
    const QString shown = cellValueDiffers(3, 2, huge, "1");
    EXPECT_LT(shown.size(), 200);
    EXPECT_TRUE(
        shown.contains(QString::fromStdString(repeat("7", maxQuotedCharacters)) + QStringLiteral("…")));
}

} // namespace
} // namespace karvo::messages
