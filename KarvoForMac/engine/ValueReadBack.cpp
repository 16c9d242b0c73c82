#include "ValueReadBack.h"

namespace karvo {

std::optional<std::string> ValueReadBack::read() {
    if (!app_)
        return std::nullopt;
    const auto focused = desktop_.focusedElement(*app_);
    return focused ? desktop_.textValue(*focused) : std::nullopt;
}

std::optional<std::string> ValueReadBack::differs(const std::string& written) {
    auto found = read();
    if (!found) {
        ++unreadable_;
        return std::nullopt;
    }
    for (int again = 0; again < rereads && *found != written; ++again) {
        desktop_.sleepMicroseconds(rereadMicroseconds);
        if (auto next = read())
            found = std::move(next);
    }
    if (*found == written)
        return std::nullopt;
    return found;
}

} // namespace karvo
