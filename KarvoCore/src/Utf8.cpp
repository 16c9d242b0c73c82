#include "Utf8.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>

namespace karvo {
namespace {

// A scalar takes at most four bytes, so a window of four keeps ICU's 32-bit offsets small on any text.
constexpr std::size_t window = 4;

const std::uint8_t* bytes(std::string_view text) {
    return reinterpret_cast<const std::uint8_t*>(text.data());
}

} // namespace

Utf8Scalar firstScalar(std::string_view text) {
    if (text.empty())
        return {};
    const auto length = static_cast<std::int32_t>(std::min(text.size(), window));
    std::int32_t i = 0;
    UChar32 c = 0;
    U8_NEXT(bytes(text), i, length, c);
    return {c, static_cast<std::size_t>(std::max<std::int32_t>(i, 1))};
}

Utf8Scalar lastScalar(std::string_view text) {
    if (text.empty())
        return {};
    const auto length = static_cast<std::int32_t>(std::min(text.size(), window));
    const std::string_view tail = text.substr(text.size() - static_cast<std::size_t>(length));
    std::int32_t i = length;
    UChar32 c = 0;
    U8_PREV(bytes(tail), 0, i, c);
    return {c, static_cast<std::size_t>(std::max<std::int32_t>(length - i, 1))};
}

} // namespace karvo
