/*
 * Finds the browser page in front and reads it through accessibility: the score cell in focus, the
 * table the window title names, and the ticked headings. frontmost builds the object after
 * switching on enhanced accessibility; the other reads start from the application element it
 * stored. No focus or page element is cached, so each call asks the desktop again and can answer
 * differently when the user moves.
 */
#include "BrowserPage.h"

#include <map>
#include <unordered_map>

namespace karvo {

std::optional<BrowserPage> BrowserPage::frontmost(AccessibilityReads& accessibility, Clock& clock,
                                                  const MainThreadCall& onMainThread,
                                                  const std::function<bool()>& stillRunning) {
    std::optional<AXElement> app;
    // The lambda fills app by reference, which works because onMainThread waits. A refused call,
    // no application and an empty element all end here.
    if (!onMainThread([&] { app = accessibility.frontmostApplication(); }) || !app || !*app)
        return std::nullopt;
    accessibility.enableEnhancedAccessibility(*app);
    // Browsers build their page tree only after that switch; wait until the focus reads.
    for (int attempt = 0; attempt < focusAttempts; ++attempt) {
        if (stillRunning && !stillRunning())
            break;
        if (accessibility.focusedElement(*app))
            break;
        // With 20 attempts of 200000 microseconds, the pauses add up to 4 s at most.
        clock.sleepMicroseconds(focusRetryMicroseconds);
    }
    // The page is returned even when the focus never became readable or the run was stopped; the
    // caller learns that from the later reads giving nullopt.
    return BrowserPage(accessibility, *app);
}

std::optional<AXElement> BrowserPage::focusedElement() const {
    return accessibility_->focusedElement(appElement_);
}

std::optional<BrowserPage::FocusedCell> BrowserPage::focusedScoreCell() const {
    auto element = focusedElement();
    if (!element)
        return std::nullopt;
    const auto id = accessibility_->domIdentifier(*element);
    if (!id)
        return std::nullopt;
    const auto found = ScoreTable::find(FieldID{*id});
    if (!found)
        return std::nullopt;
    return FocusedCell{std::move(*element), found->first, found->second};
}

std::optional<std::pair<ScoreTable, SheetCell>> BrowserPage::focusedCell() const {
    const auto focused = focusedScoreCell();
    if (!focused)
        return std::nullopt;
    return std::pair(focused->table, focused->cell);
}

std::optional<ScoreTable> BrowserPage::windowTable() const {
    const auto title = accessibility_->focusedWindowTitle(appElement_);
    if (!title)
        return std::nullopt;
    return ScoreTable::find(WindowTitle{*title});
}

// Climbs from node to the nearest page root, or to the topmost ancestor that can be read when no
// root is met.
AXElement BrowserPage::pageRoot(AXElement node) const {
    while (!accessibility_->isPageRoot(node)) {
        auto up = accessibility_->parent(node);
        if (!up || !*up)
            break;
        node = std::move(*up);
    }
    return node;
}

std::optional<std::vector<std::int64_t>> BrowserPage::readTickedHeadings(const ScoreTable& table) const {
    const auto start = focusedElement();
    if (!start)
        return std::nullopt;

    std::unordered_map<std::string, std::int64_t> headingOf;
    for (std::int64_t column = 1; column <= table.columns; ++column)
        headingOf.emplace(table.checkboxID(column), column);
    std::map<std::int64_t, bool> ticked;

    std::vector<AXElement> stack{pageRoot(*start)};
    int budget = walkBudget;
    while (!stack.empty()) {
        AXElement element = std::move(stack.back());
        stack.pop_back();
        // Once each heading has a value the rest of the page is not walked, so a big page rarely
        // uses up the budget.
        if (ticked.size() >= headingOf.size() || budget == 0)
            break;
        --budget;
        if (const auto id = accessibility_->domIdentifier(element)) {
            if (const auto heading = headingOf.find(*id); heading != headingOf.end()) {
                const auto value = accessibility_->numberValue(element);
                // One unreadable checkbox voids the whole answer: leaving its column out would
                // match the copied values to the wrong headings.
                if (!value)
                    return std::nullopt;
                ticked[heading->second] = *value == 1;
            }
        }
        if (auto children = accessibility_->children(element)) {
            // Pushed in reverse so that the first child is popped first: children A, B, C go on as
            // C, B, A, and the walk follows page order.
            stack.insert(stack.end(), std::make_move_iterator(children->rbegin()),
                         std::make_move_iterator(children->rend()));
            // No more than the budget can still be visited, and those are the top of the stack.
            if (stack.size() > static_cast<std::size_t>(budget))
                stack.erase(stack.begin(), stack.end() - budget);
        }
    }

    std::vector<std::int64_t> columns;
    // The map is ordered by column, so the result ascends whatever order the page shows the
    // checkboxes in.
    for (const auto& [column, isTicked] : ticked) {
        if (isTicked)
            columns.push_back(column);
    }
    return columns;
}

} // namespace karvo
