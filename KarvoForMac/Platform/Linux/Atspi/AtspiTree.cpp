/*
 * Walks and searches an application's accessibility tree, building on the single-object reads.
 * Top-level windows are the application's children, so finding the active frame or an open dialog
 * is a scan of childrenOf with role and state checks. Focus is looked up by a query that the
 * application runs itself, which saves a walk over the bus. References returned by libatspi are
 * adopted into Accessible, so dropping a result releases it.
 */
#include "AtspiTree.h"

#include "AtspiReads.h"

namespace karvo::linux_desktop {
namespace {

bool isCheckable(AtspiRole role) {
    return role == ATSPI_ROLE_CHECK_BOX || role == ATSPI_ROLE_TOGGLE_BUTTON ||
           role == ATSPI_ROLE_CHECK_MENU_ITEM || role == ATSPI_ROLE_RADIO_BUTTON;
}

// More elements than any alert box holds.
constexpr int maxDialogElements = 200;

std::optional<std::string> descriptionOf(AtspiAccessible* object) {
    forgetCached(object);
    GErrorSlot error;
    GText text(atspi_accessible_get_description(object, error.out()));
    if (error || !text)
        return std::nullopt;
    return std::string(text.get());
}

} // namespace

// The upper limit also bounds what childrenOf reserves and how many calls it makes.
std::optional<int> childCountOf(AtspiAccessible* object) {
    forgetCached(object);
    GErrorSlot error;
    const gint count = atspi_accessible_get_child_count(object, error.out());
    // The count is the other application's word: past any real page it is not believed.
    if (error || count < 0 || count > maxChildCount)
        return std::nullopt;
    return count;
}

// Costs one call for the count and one per child. Positions in the result are not child indices:
// if child 1 of 3 fails, the result holds children 0 and 2.
std::optional<std::vector<Accessible>> childrenOf(AtspiAccessible* object) {
    const auto count = childCountOf(object);
    if (!count)
        return std::nullopt;
    std::vector<Accessible> children;
    children.reserve(static_cast<std::size_t>(*count));
    for (gint i = 0; i < *count; ++i) {
        GErrorSlot error;
        if (Accessible child = Accessible::adopt(atspi_accessible_get_child_at_index(object, i, error.out())))
            children.push_back(std::move(child));
    }
    return children;
}

Accessible parentOf(AtspiAccessible* object) {
    forgetCached(object);
    GErrorSlot error;
    return Accessible::adopt(atspi_accessible_get_parent(object, error.out()));
}

std::vector<Accessible> applicationsOfProcess(std::int64_t pid) {
    std::vector<Accessible> found;
    Accessible desktop = Accessible::adopt(atspi_get_desktop(0));
    if (!desktop)
        return found;
    auto apps = childrenOf(desktop.get());
    // value_or returns a vector by value, which the loop keeps alive; an unreadable desktop gives
    // an empty one. A process id that cannot be read compares unequal to pid, so that application
    // is skipped.
    for (Accessible& app : apps.value_or(std::vector<Accessible>{}))
        if (processIdOf(app.get()) == pid)
            found.push_back(std::move(app));
    return found;
}

// Takes the first active child in order; a window whose states cannot be read is passed over.
Accessible activeFrameOf(AtspiAccessible* app) {
    auto frames = childrenOf(app);
    if (!frames)
        return {};
    for (Accessible& frame : *frames) {
        auto states = statesOf(frame.get());
        if (states && hasState(*states, ATSPI_STATE_ACTIVE))
            return std::move(frame);
    }
    return {};
}

Accessible searchFocusedIn(AtspiAccessible* app, bool innermost) {
    Accessible frame = activeFrameOf(app);
    return searchFocused(frame ? frame.get() : app, innermost);
}

// Null when root has no Collection interface, when the query fails and when nothing is focused, so
// callers cannot tell these apart.
Accessible searchFocused(AtspiAccessible* root, bool innermost) {
    auto collection = GRef<AtspiCollection>::adopt(atspi_accessible_get_collection_iface(root));
    if (!collection)
        return {};
    auto states = GRef<AtspiStateSet>::adopt(atspi_state_set_new(nullptr));
    atspi_state_set_add(states.get(), ATSPI_STATE_FOCUSED);
    // Only the state set restricts the match; the null attributes, roles and interfaces leave
    // those open, and FALSE means the rule is not inverted.
    auto rule = GRef<AtspiMatchRule>::adopt(atspi_match_rule_new(
        states.get(), ATSPI_Collection_MATCH_ALL, nullptr, ATSPI_Collection_MATCH_NONE, nullptr,
        ATSPI_Collection_MATCH_NONE, nullptr, ATSPI_Collection_MATCH_NONE, FALSE));
    GErrorSlot error;
    // One match is enough for the outermost element; for the innermost up to four are fetched, so
    // the last of those stands for the deepest.
    GArrayRef matches(atspi_collection_get_matches(collection.get(), rule.get(),
                                                   ATSPI_Collection_SORT_ORDER_CANONICAL, innermost ? 4 : 1,
                                                   TRUE, error.out()));
    std::vector<Accessible> found;
    if (matches) {
        // Every match is ours to drop.
        for (guint i = 0; i < matches->len; ++i)
            found.push_back(Accessible::adopt(g_array_index(matches.get(), AtspiAccessible*, i)));
    }
    if (found.empty())
        return {};
    // Descendants follow their ancestors in canonical order: below a focused document, the
    // last match is the element that holds the focus.
    if (found.size() > 1) {
        // A document followed by an entry yields the entry; a focused list followed by its item
        // yields the list, since only a document gives way to what is inside it.
        const auto role = roleOf(found.front().get());
        if (role && isDocumentRole(*role))
            return std::move(found.back());
    }
    return std::move(found.front());
}

// An unreadable or defunct element gives none and not 0, so a failure is not taken for an
// unchecked box.
std::optional<std::int64_t> checkedValueOf(AtspiAccessible* object) {
    auto role = roleOf(object);
    if (!role || !isCheckable(*role))
        return std::nullopt;
    auto states = statesOf(object);
    if (!states || hasState(*states, ATSPI_STATE_DEFUNCT))
        return std::nullopt;
    return hasState(*states, ATSPI_STATE_CHECKED) ? 1 : 0;
}

std::optional<ElementKind> kindOf(AtspiAccessible* object) {
    auto role = roleOf(object);
    auto states = statesOf(object);
    if (!role || !states || hasState(*states, ATSPI_STATE_DEFUNCT))
        return std::nullopt;
    // Tested before the editable state, so a document that is itself editable still counts as a
    // page.
    if (isDocumentRole(*role))
        return ElementKind::page;
    if (hasState(*states, ATSPI_STATE_EDITABLE))
        return ElementKind::editableText;
    return ElementKind::other;
}

Accessible openDialogWindow(AtspiAccessible* app) {
    for (Accessible& window : childrenOf(app).value_or(std::vector<Accessible>{})) {
        // The role is read first, so the states are asked only of windows that could be a box.
        const auto role = roleOf(window.get());
        if (!role || !isDialogRole(*role))
            continue;
        // Only the active one: a bubble the browser shows beside the page is not the page's box.
        const auto states = statesOf(window.get());
        if (states && hasState(*states, ATSPI_STATE_ACTIVE) && !hasState(*states, ATSPI_STATE_DEFUNCT))
            return std::move(window);
    }
    return {};
}

Accessible DialogWindowWatch::openDialogWindow(AtspiAccessible* app) {
    // Counted before the look: a window that opens in between makes the next count differ and
    // forces a new look.
    const auto windows = childCountOf(app);
    // If the last look found no box among 2 windows, a count of 2 ends here after one read, while
    // 3 leads to a full look. An unreadable count also leads to a full look.
    if (windows && app_.get() == app && *windows == windowsWithoutBox_)
        return {};
    Accessible box = linux_desktop::openDialogWindow(app);
    if (box || !windows) {
        // No count is negative, so -1 cannot match and the next call looks again.
        windowsWithoutBox_ = -1;
        return box;
    }
    // Holding a reference keeps this address from being reused for another object, which the
    // pointer comparison above relies on.
    app_ = Accessible::retain(app);
    windowsWithoutBox_ = *windows;
    return {};
}

std::string dialogText(AtspiAccessible* dialog) {
    if (auto description = descriptionOf(dialog); description && !description->empty())
        return *description;
    std::string labels;
    std::vector<Accessible> stack{Accessible::retain(dialog)};
    // Counts visited elements, which also ends the walk if the tree holds a cycle.
    for (int seen = 0; !stack.empty() && seen < maxDialogElements; ++seen) {
        Accessible node = std::move(stack.back());
        stack.pop_back();
        const auto role = roleOf(node.get());
        // An element whose role cannot be read adds no text, but its children are still visited.
        if (role == ATSPI_ROLE_LABEL || role == ATSPI_ROLE_STATIC || role == ATSPI_ROLE_PARAGRAPH) {
            if (auto name = nameOf(node.get()); name && !name->empty())
                labels += (labels.empty() ? "" : " ") + *name;
        }
        auto children = childrenOf(node.get()).value_or(std::vector<Accessible>{});
        // Pushed in reverse so that the first child is popped first: labels A and B come out as "A
        // B".
        for (auto child = children.rbegin(); child != children.rend(); ++child)
            stack.push_back(std::move(*child));
    }
    if (!labels.empty())
        return labels;
    return nameOf(dialog).value_or(std::string());
}

std::optional<std::string> textOf(AtspiAccessible* object) {
    auto text = GRef<AtspiText>::adopt(atspi_accessible_get_text_iface(object));
    if (!text)
        return std::nullopt;
    GErrorSlot countError;
    // The limit counts characters; the returned string is UTF-8 and may hold more bytes than that.
    const gint length = atspi_text_get_character_count(text.get(), countError.out());
    if (countError || length < 0 || length > maxTextLength)
        return std::nullopt;
    if (length == 0)
        return std::string();
    GErrorSlot error;
    GText content(atspi_text_get_text(text.get(), 0, length, error.out()));
    if (error || !content)
        return std::nullopt;
    return std::string(content.get());
}

} // namespace karvo::linux_desktop
