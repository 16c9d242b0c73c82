#pragma once

#include <string_view>
#include <vector>

namespace karvo {

// Without CR, ASCII text has no character (grapheme cluster) longer than one byte.
bool isAscii(std::string_view text);
// Space, tab, LF, vertical tab, form feed, CR: the ASCII characters with the White_Space property.
bool isAsciiWhiteSpace(char c);

// Splits one line at its white-space characters and drops the empty pieces, which view the line. A
// character is an extended grapheme cluster; it is white space when its first scalar has the
// White_Space property, so a space carrying a combining mark still separates. The text must hold no
// CR, LF or tab.
std::vector<std::string_view> splitAtWhiteSpace(std::string_view line);

} // namespace karvo
