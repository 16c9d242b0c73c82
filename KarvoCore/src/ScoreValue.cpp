#include "KarvoCore/ScoreValue.h"

#include "AsciiDigit.h"
#include "Utf8.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>

namespace karvo {
namespace {

// An ill-formed sequence decodes to a negative value, which is no space separator.
bool isSpaceSeparator(int c) { return c == '\t' || (c >= 0 && u_charType(c) == U_SPACE_SEPARATOR); }

std::size_t leadingSpaceBytes(std::string_view text) {
    const Utf8Scalar first = firstScalar(text);
    return isSpaceSeparator(first.value) ? first.length : 0;
}

std::size_t trailingSpaceBytes(std::string_view text) {
    const Utf8Scalar last = lastScalar(text);
    return isSpaceSeparator(last.value) ? last.length : 0;
}

bool isHexDigit(char c) { return isAsciiDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

template <class Predicate>
std::size_t countWhile(std::string_view text, Predicate p) {
    return static_cast<std::size_t>(std::find_if_not(text.begin(), text.end(), p) - text.begin());
}

bool equalsIgnoringCase(std::string_view text, std::string_view lowerWord) {
    return text.size() == lowerWord.size() &&
           std::equal(text.begin(), text.end(), lowerWord.begin(), [](char a, char b) {
               return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
           });
}

// Far beyond any double's range; keeps the estimate below free of overflow on any length of text.
constexpr std::int64_t magnitudeLimit = std::int64_t{1} << 40;

std::int64_t clampMagnitude(std::size_t n) {
    return static_cast<std::int64_t>(std::min<std::size_t>(n, magnitudeLimit));
}

// The syntax of one number without its sign, split into what from_chars and the range estimate need.
struct NumberParts {
    std::string_view integer, fraction;
    bool negativeExponent = false;
    std::int64_t exponent = 0; // clamped to +-magnitudeLimit
};

std::optional<NumberParts> splitNumber(std::string_view number, bool hex) {
    const auto mantissaDigit = hex ? isHexDigit : isAsciiDigit;
    NumberParts parts;
    std::size_t pos = countWhile(number, mantissaDigit);
    parts.integer = number.substr(0, pos);
    if (pos < number.size() && number[pos] == '.') {
        parts.fraction = number.substr(pos + 1, countWhile(number.substr(pos + 1), mantissaDigit));
        pos += 1 + parts.fraction.size();
    }
    if (parts.integer.empty() && parts.fraction.empty())
        return std::nullopt;
    if (pos < number.size() &&
        (hex ? number[pos] == 'p' || number[pos] == 'P' : number[pos] == 'e' || number[pos] == 'E')) {
        ++pos;
        if (pos < number.size() && (number[pos] == '+' || number[pos] == '-'))
            parts.negativeExponent = number[pos++] == '-';
        const std::string_view digits = number.substr(pos, countWhile(number.substr(pos), isAsciiDigit));
        if (digits.empty())
            return std::nullopt;
        for (char d : digits)
            parts.exponent = std::min(parts.exponent * 10 + (d - '0'), magnitudeLimit);
        pos += digits.size();
    }
    if (pos != number.size())
        return std::nullopt;
    return parts;
}

// from_chars leaves the value untouched when it is out of range; the position of the first significant
// digit and the exponent tell overflow (to infinity) from underflow (to zero). Both limits lie hundreds
// of powers away from this estimate's zero, so the rough estimate decides soundly.
bool overflows(const NumberParts& parts, bool hex) {
    const auto nonZero = [](char c) { return c != '0'; };
    std::int64_t magnitude = 0;
    if (auto it = std::find_if(parts.integer.begin(), parts.integer.end(), nonZero);
        it != parts.integer.end())
        magnitude = clampMagnitude(static_cast<std::size_t>(parts.integer.end() - it));
    else if (auto jt = std::find_if(parts.fraction.begin(), parts.fraction.end(), nonZero);
             jt != parts.fraction.end())
        magnitude = -clampMagnitude(static_cast<std::size_t>(jt - parts.fraction.begin()));
    else
        return false; // zero
    const std::int64_t exponent = parts.negativeExponent ? -parts.exponent : parts.exponent;
    return (hex ? 4 * magnitude : magnitude) + exponent > 0;
}

// Drops a leading + or -; true when it was a minus.
bool takeSign(std::string_view& text) {
    if (text.empty() || (text.front() != '+' && text.front() != '-'))
        return false;
    const bool negative = text.front() == '-';
    text.remove_prefix(1);
    return negative;
}

} // namespace

std::string_view trimSpaceSeparators(std::string_view text) {
    while (!text.empty())
        if (const std::size_t n = leadingSpaceBytes(text); n > 0)
            text.remove_prefix(n);
        else
            break;
    while (!text.empty())
        if (const std::size_t n = trailingSpaceBytes(text); n > 0)
            text.remove_suffix(n);
        else
            break;
    return text;
}

std::optional<double> parseNumber(std::string_view text) {
    constexpr double infinity = std::numeric_limits<double>::infinity();
    const bool negative = takeSign(text);
    if (equalsIgnoringCase(text, "inf") || equalsIgnoringCase(text, "infinity"))
        return negative ? -infinity : infinity;
    if (equalsIgnoringCase(text, "nan"))
        return std::numeric_limits<double>::quiet_NaN();

    const bool hex = text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string_view number = hex ? text.substr(2) : text;
    const auto parts = splitNumber(number, hex);
    if (!parts)
        return std::nullopt;

    double value = 0;
    const char* end = number.data() + number.size();
    const auto [ptr, ec] =
        std::from_chars(number.data(), end, value, hex ? std::chars_format::hex : std::chars_format::general);
    if (ec == std::errc::result_out_of_range)
        value = overflows(*parts, hex) ? infinity : 0.0;
    else if (ec != std::errc() || ptr != end)
        return std::nullopt; // the grammar above and from_chars agree; kept so no text is misread
    return negative ? -value : value;
}

bool isPlainDecimal(std::string_view text) {
    takeSign(text);
    return splitNumber(text, /*hex=*/false).has_value();
}

bool isAcceptedScore(std::string_view cell) {
    const auto value = parseNumber(trimSpaceSeparators(cell));
    return value && *value <= 3.0;
}

} // namespace karvo
