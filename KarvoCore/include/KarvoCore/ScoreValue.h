#pragma once

#include <optional>
#include <string_view>

namespace karvo {

// The value check of the score tables, reachable on its own for tests and fuzzing.

// Drops the space, the tab and the other Unicode space separators (general category Zs) from both
// ends. Line breaks stay. An ill-formed UTF-8 sequence is not white space and stops the trim.
std::string_view trimSpaceSeparators(std::string_view text);

// The value of the whole text read as a number: an optional sign, then decimal digits with an optional
// period and fraction (at least one digit) and an optional exponent, or 0x/0X with hexadecimal digits,
// an optional fraction and an optional p exponent, or inf, infinity, nan in any letter case. The
// period is the only separator, whatever the locale. Nothing else (no spaces) is a number.
std::optional<double> parseNumber(std::string_view text);

// Whether the whole text is a number in plain decimal notation, the part of parseNumber's
// grammar made of digits, signs, the period and e: an optional sign, decimal digits with an
// optional period (at least one digit) and an optional exponent (e or E, its own optional
// sign, digits). "87.5", "-3", ".5", "5.", "1E-2"; not "0x1A", "inf", "" or " 87.5".
bool isPlainDecimal(std::string_view text);

// True when the trimmed cell is a number that compares <= 3.0 (so never nan, +inf; always -inf).
bool isAcceptedScore(std::string_view cell);

} // namespace karvo
