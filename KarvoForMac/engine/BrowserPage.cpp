#include "BrowserPage.h"

#include <map>
#include <unordered_map>

namespace karvo {

std::optional<BrowserPage> BrowserPage::frontmost(Platform& platform, const MainThreadCall& onMainThread,
                                                  const std::function<bool()>& stillRunning) {
    std::optional<AXElement> app;
    if (!onMainThread([&] { app = platform.frontmostApplication(); }) || !app || !*app)
        return std::nullopt;
    platform.enableEnhancedAccessibility(*app);
    // Browsers build their page tree only after that switch; wait until the focus reads.
    for (int attempt = 0; attempt < focusAttempts; ++attempt) {
        if (stillRunning && !stillRunning())
            break;
        if (platform.focusedElement(*app))
            break;
        platform.sleepMicroseconds(focusRetryMicroseconds);
    }
    return BrowserPage(platform, *app);
}

std::optional<AXElement> BrowserPage::focusedElement() const {
    return platform_->focusedElement(appElement_);
}

std::optional<BrowserPage::FocusedCell> BrowserPage::focusedScoreCell() const {
    auto element = focusedElement();
    if (!element)
        return std::nullopt;
    const auto id = platform_->domIdentifier(*element);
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
    const auto title = platform_->focusedWindowTitle(appElement_);
    if (!title)
        return std::nullopt;
    return ScoreTable::find(WindowTitle{*title});
}

AXElement BrowserPage::pageRoot(AXElement node) const {
    while (!platform_->isPageRoot(node)) {
        auto up = platform_->parent(node);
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
        if (ticked.size() >= headingOf.size() || budget == 0)
            break;
        --budget;
        if (const auto id = platform_->domIdentifier(element)) {
            if (const auto heading = headingOf.find(*id); heading != headingOf.end()) {
                const auto value = platform_->numberValue(element);
                if (!value)
                    return std::nullopt;
                ticked[heading->second] = *value == 1;
            }
        }
        if (auto children = platform_->children(element)) {
            stack.insert(stack.end(), std::make_move_iterator(children->rbegin()),
                         std::make_move_iterator(children->rend()));
            // No more than the budget can still be visited, and those are the top of the stack.
            if (stack.size() > static_cast<std::size_t>(budget))
                stack.erase(stack.begin(), stack.end() - budget);
        }
    }

    std::vector<std::int64_t> columns;
    for (const auto& [column, isTicked] : ticked) {
        if (isTicked)
            columns.push_back(column);
    }
    return columns;
}

} // namespace karvo
