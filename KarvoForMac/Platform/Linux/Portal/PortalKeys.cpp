#include "PortalKeys.h"

#include <KarvoCore/ScoreValue.h>

namespace karvo::linux_desktop::portal {

bool canTypeInsteadOfPaste(std::string_view value) { return value.empty() || isPlainDecimal(value); }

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
