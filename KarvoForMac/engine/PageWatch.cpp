/*
 * Looks at the focused element to tell whether the page moved on or put up a box; both looks give
 * `none` without an application and ask for a box first, so a box wins over any change of focus.
 */
#include "PageWatch.h"

namespace karvo {

std::optional<PageChange> PageWatch::dialog() {
    if (auto text = accessibility_.pageDialog(*app_))
        return PageChange{PageChange::Kind::spoke, std::move(*text)};
    return std::nullopt;
}

PageChange PageWatch::afterKey() {
    if (!app_)
        return {};
    if (auto spoke = dialog())
        return *spoke;
    const auto focused = accessibility_.focusedElement(*app_);
    if (!focused)
        return {};
    // A kind that cannot be read equals nothing, so then only a loading page counts as moved.
    if (accessibility_.elementKind(*focused) == ElementKind::page || accessibility_.pageLoading(*focused))
        return {PageChange::Kind::moved, {}};
    return {};
}

PageChange PageWatch::afterMismatch(const std::optional<AXElement>& input) {
    if (!app_)
        return {};
    if (auto spoke = dialog())
        return *spoke;
    if (input) {
        // Here an unreadable kind is unequal to `editableText`, so it counts as moved.
        if (accessibility_.elementKind(*input) != ElementKind::editableText)
            return {PageChange::Kind::moved, {}};
        return {};
    }
    // The value was read from the focused element: it may be the page's own text.
    const auto focused = accessibility_.focusedElement(*app_);
    const auto kind = focused ? accessibility_.elementKind(*focused) : std::nullopt;
    if (!kind || *kind == ElementKind::page)
        return {PageChange::Kind::moved, {}};
    if (*kind == ElementKind::other)
        return {PageChange::Kind::notTextField, {}};
    return {};
}

} // namespace karvo
