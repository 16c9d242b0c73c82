#pragma once

#include <cstddef>
#include <string_view>

namespace karvo {

// One scalar read from UTF-8. An ill-formed sequence reads as a negative value; its length is still at
// least one byte, so a walk over any bytes moves on.
struct Utf8Scalar {
    int value = -1; // a code point, or negative for ill-formed bytes
    std::size_t length = 0;
};

// The scalar at the start of the text (length 0 for empty text).
Utf8Scalar firstScalar(std::string_view text);
// The scalar at the end of the text (length 0 for empty text).
Utf8Scalar lastScalar(std::string_view text);

} // namespace karvo
