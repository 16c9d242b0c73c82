#include "ValueReadBack.h"

#include "Pause.h"

#include <algorithm>

namespace karvo {

std::optional<std::string> ValueReadBack::read(const std::optional<AXElement>& input) {
    if (!app_)
        return std::nullopt;
    if (input) {
        if (auto text = accessibility_.textValue(*input))
            return text;
    }
    const auto focused = accessibility_.focusedElement(*app_);
    return focused ? accessibility_.textValue(*focused) : std::nullopt;
}

bool ValueReadBack::holds(const std::string& written, const std::optional<AXElement>& input) {
    auto found = read(input);
    if (!found) {
        ++unreadable_;
        return true;
    }
    lastRead_ = std::move(*found);
    return lastRead_ == written;
}

std::optional<std::string> ValueReadBack::awaitValue(const std::string& written,
                                                     const std::optional<AXElement>& input) {
    std::string found = lastRead_;
    // Most values show at the first read; a late one is met within a few milliseconds. A
    // busy browser answers slowly: never read it more often than a read takes. The count
    // bounds the loop where sleeps return at once (a retired run's).
    Pause budget(clock_, rereadForMicroseconds);
    constexpr int mostRereads = rereadForMicroseconds / rereadMicroseconds;
    std::uint64_t readTook = 0;
    for (int again = 0; again < mostRereads && found != written; ++again) {
        const std::uint32_t left = budget.left();
        if (left == 0)
            break;
        clock_.sleepMicroseconds(static_cast<std::uint32_t>(
            std::min<std::uint64_t>(left, std::max<std::uint64_t>(rereadMicroseconds, readTook))));
        const std::uint64_t start = clock_.monotonicMicroseconds();
        if (auto next = read(input))
            found = std::move(*next);
        readTook = clock_.monotonicMicroseconds() - start;
    }
    if (found == written)
        return std::nullopt;
    return found;
}

} // namespace karvo
