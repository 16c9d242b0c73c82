#pragma once

namespace karvo {

// Only 0 to 9: numbers in identifiers and scores are never written in other scripts' digits.
constexpr bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

} // namespace karvo
