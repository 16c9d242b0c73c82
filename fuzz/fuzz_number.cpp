#include "FuzzCheck.h"
#include "KarvoCore/ScoreValue.h"

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <locale.h>
#include <string>
#include <string_view>

namespace {

// The C library's reading in the "C" locale, as an independent account of the same grammar.
std::optional<double> cLibraryNumber(const std::string& text) {
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
    char* end = nullptr;
    const double value = strtod_l(text.c_str(), &end, cLocale);
    if (text.empty() || end != text.c_str() + text.size())
        return std::nullopt;
    return value;
}

bool comparable(std::string_view text) {
    // strtod skips leading white space and reads "nan(...)"; the value check takes neither.
    return !text.empty() && text.find('(') == std::string_view::npos &&
           std::string_view(" \t\n\v\f\r").find(text.front()) == std::string_view::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const auto ours = karvo::parseNumber(text);
    if (comparable(text)) {
        const auto theirs = cLibraryNumber(std::string(text));
        FUZZ_CHECK(ours.has_value() == theirs.has_value());
        if (ours && theirs) {
            FUZZ_CHECK(std::isnan(*ours) == std::isnan(*theirs));
            FUZZ_CHECK((*ours <= 3.0) == (*theirs <= 3.0));
            if (std::isnormal(*theirs))
                FUZZ_CHECK(*ours == *theirs);
        }
    }

    // Plain decimal notation is exactly the numbers written with digits, signs, the period
    // and e alone; nothing else (hexadecimal, inf, nan, spaces) gets through.
    const bool decimalCharactersOnly = text.find_first_not_of("0123456789+-.eE") == std::string_view::npos;
    FUZZ_CHECK(karvo::isPlainDecimal(text) == (ours.has_value() && decimalCharactersOnly));

    const std::string_view trimmed = karvo::trimSpaceSeparators(text);
    FUZZ_CHECK(trimmed.data() >= text.data() && trimmed.data() + trimmed.size() <= text.data() + text.size());
    FUZZ_CHECK(karvo::trimSpaceSeparators(trimmed) == trimmed);
    const auto value = karvo::parseNumber(trimmed);
    FUZZ_CHECK(karvo::isAcceptedScore(text) == (value && *value <= 3.0));
    return 0;
}
