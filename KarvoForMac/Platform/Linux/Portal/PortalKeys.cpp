#include "PortalKeys.h"

namespace karvo::linux_desktop::portal {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Skips digits from `at`; returns how many there were.
std::size_t skipDigits(std::string_view text, std::size_t& at) {
    const std::size_t from = at;
    while (at < text.size() && isDigit(text[at]))
        ++at;
    return at - from;
}

bool isSign(std::string_view text, std::size_t at) {
    return at < text.size() && (text[at] == '+' || text[at] == '-');
}

} // namespace

bool canTypeInsteadOfPaste(std::string_view value) {
    if (value.empty())
        return true;
    std::size_t at = 0;
    if (isSign(value, at))
        ++at;
    std::size_t digits = skipDigits(value, at);
    if (at < value.size() && value[at] == '.') {
        ++at;
        digits += skipDigits(value, at);
    }
    if (digits == 0)
        return false;
    if (at < value.size() && (value[at] == 'e' || value[at] == 'E')) {
        ++at;
        if (isSign(value, at))
            ++at;
        if (skipDigits(value, at) == 0)
            return false;
    }
    return at == value.size();
}

std::optional<std::vector<std::uint32_t>> keysymsToType(std::string_view value) {
    if (!canTypeInsteadOfPaste(value))
        return std::nullopt;
    // Every character the rule lets through is ASCII, whose keysym is its own code.
    std::vector<std::uint32_t> keysyms;
    keysyms.reserve(value.size());
    for (char c : value)
        keysyms.push_back(static_cast<unsigned char>(c));
    return keysyms;
}

} // namespace karvo::linux_desktop::portal
