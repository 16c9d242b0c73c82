// Reading the frontmost page: the main-thread hop, the wait for a readable focus, the
// focused cell, the window's table and the ticked headings.
#include "BrowserPage.h"
#include "EngineFixture.h"
#include "MainThreadHandOff.h"

#include <QCoreApplication>

#include <future>

namespace karvo::test {
namespace {

using pages::characteristicsCheckbox;
using pages::characteristicsInput;

// The engine's hand-off to this thread, on an owner of its own.
struct MainThread {
    // Declared before handOff, which is given its address, so it is also destroyed after handOff.
    QObject owner;
    MainThreadHandOff handOff{&owner};
    // Runs before either member is destroyed, so the hand-off is closed while its owner still
    // exists.
    ~MainThread() { handOff.close(); }
};

// The returned function holds a reference, so the MainThread must outlive each call made through
// it. It passes on runAndWait's result, which tells the caller whether the call was run.
BrowserPage::MainThreadCall hopVia(MainThread& mainThread) {
    return [&mainThread](const std::function<void()>& call) { return mainThread.handOff.runAndWait(call); };
}

// frontmost as a fill run calls it: from a worker, while the main thread serves events.
std::optional<BrowserPage> frontmostFromWorker(SimDesktop& desktop) {
    MainThread mainThread;
    // The async policy forces a real second thread. A deferred call would run inside get() on this
    // very thread, and wait_for would never report it as ready.
    auto page = std::async(std::launch::async,
                           [&] { return BrowserPage::frontmost(desktop, desktop, hopVia(mainThread)); });
    // Polls with a zero timeout while events are served. Blocking in get() straight away would
    // leave the worker waiting for a hop that this thread could no longer run.
    EXPECT_TRUE(waitFor([&] { return page.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    return page.get();
}

// Builds the page directly, without the hop or the focus wait of frontmost. The desktop must have
// a frontmost application, since the optional is dereferenced unchecked.
BrowserPage pageOn(SimDesktop& desktop) { return BrowserPage(desktop, *desktop.frontmostApplication()); }

TEST(BrowserPageFrontmost, NoFrontmostApplicationTouchesNothing) {
    SimDesktop desktop(pages::form(1));
    desktop.setFrontmost(false);
    EXPECT_FALSE(frontmostFromWorker(desktop));
    // Both are counts, so a sum of zero means that neither a read nor a switch took place.
    EXPECT_EQ(desktop.accessibilityReads() + desktop.enhancedSwitches(), 0);
    EXPECT_TRUE(desktop.log().empty());
}

TEST(BrowserPageFrontmost, WaitsUntilTheFocusReadsAtMostTwentyTimes) {
    struct Case {
        int failures;
        int pauses;
    };
    // Each failed focus read costs one pause: 3 failures give 3 pauses. With 25 failures the wait
    // gives up after 20, that is 20 times 200000 microseconds or 4 seconds, and the page is still
    // returned.
    for (const Case c : {Case{0, 0}, Case{3, 3}, Case{19, 19}, Case{25, 20}}) {
        SimDesktop desktop(pages::form(1));
        desktop.withPage([](SimPage& page) { page.setFocus("field1"); });
        desktop.failFocusReads(c.failures);
        const auto page = frontmostFromWorker(desktop);
        ASSERT_TRUE(page) << c.failures;
        EXPECT_EQ(desktop.log(), Log(static_cast<std::size_t>(c.pauses), "pause 200000")) << c.failures;
        EXPECT_EQ(desktop.enhancedSwitches(), 1);
        // The worker must reach the frontmost application through the hop, so no such read may be
        // counted away from the main thread.
        EXPECT_EQ(desktop.frontmostReadsOffMainThread(), 0);
    }
}

TEST(BrowserPageFrontmost, RefusesOnTheMainThreadInsteadOfWaitingOnItself) {
    SimDesktop desktop(pages::form(1));
    MainThread mainThread;
    // Called on the thread that the hand-off itself serves. Waiting there would never end, so the
    // hop is refused and the result is empty, before the enhanced switch is made.
    EXPECT_FALSE(BrowserPage::frontmost(desktop, desktop, hopVia(mainThread)));
    EXPECT_EQ(desktop.enhancedSwitches(), 0);
}

TEST(BrowserPageReads, FocusedCellAndWindowTable) {
    SimDesktop desktop(pages::reading({.rows = 2, .ticked = {1}}));
    const BrowserPage page = pageOn(desktop);
    EXPECT_FALSE(page.focusedCell()); // nothing focused

    // The same page object is kept throughout: the focus is read anew at each call, not stored
    // when the page is built.
    desktop.withPage([](SimPage& p) { p.setFocus(pages::readingInput(3, 4)); });
    const auto cell = page.focusedCell();
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->first, ScoreTable::reading());
    EXPECT_EQ(cell->second, (SheetCell{3, 4}));
    EXPECT_EQ(page.windowTable(), ScoreTable::reading());

    // A readable focus that is no score cell gives an empty result, just as a missing focus does.
    desktop.withPage([](SimPage& p) { p.setFocus(p.addressBar()); });
    EXPECT_FALSE(page.focusedCell());

    SimDesktop form(pages::form(1));
    EXPECT_EQ(pageOn(form).windowTable(), std::nullopt);
}

// A characteristics page with checkbox values given in document order.
SimDesktop pageWithCheckboxes(const std::vector<std::pair<int, std::optional<std::int64_t>>>& boxes) {
    SimPage page("คุณลักษณะอันพึงประสงค์");
    const auto header = page.add(page.webArea(), SimPage::Role::group);
    // Boxes are added in the order given, which need not be column order; the cases rely on this
    // to test sorting and duplicates.
    for (const auto& [column, value] : boxes)
        page.addCheckbox(header, characteristicsCheckbox(column), value);
    page.addInput(page.webArea(), characteristicsInput(2, 1));
    // Reading the ticked headings needs a readable focus, so a cell is focused even when the page
    // has no checkbox.
    page.setFocus(characteristicsInput(2, 1));
    return SimDesktop(std::move(page));
}

TEST(BrowserPageReads, TickedHeadingsAreThoseReadingOne) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, std::optional<std::int64_t>>> boxes;
        std::optional<std::vector<std::int64_t>> expected;
    };
    // An empty list and nullopt differ: the first means that nothing is ticked, the second that
    // the read failed. Columns 3, 1, 2 with values 1, 1, 0 come back sorted as {1, 3}, while one
    // value that is not a number spoils the whole read, even though column 1 is ticked.
    const Case cases[] = {
        {"found out of order", {{3, 1}, {1, 1}, {2, 0}}, std::vector<std::int64_t>{1, 3}},
        {"other numbers are not ticked", {{1, 2}, {2, -1}, {4, 1}}, std::vector<std::int64_t>{4}},
        {"none on the page", {}, std::vector<std::int64_t>{}},
        {"a later duplicate overwrites", {{1, 1}, {1, 0}}, std::vector<std::int64_t>{}},
        {"one value not a number", {{1, 1}, {2, std::nullopt}}, std::nullopt},
    };
    for (const Case& c : cases) {
        SimDesktop desktop = pageWithCheckboxes(c.boxes);
        EXPECT_EQ(pageOn(desktop).readTickedHeadings(ScoreTable::characteristics()), c.expected) << c.name;
    }
}

TEST(BrowserPageReads, TickedHeadingsFromTheAddressBarWalkFromTheTopmostElement) {
    SimDesktop desktop(pages::characteristics({.rows = 1, .ticked = {2, 7}}));
    // The focus is not on a score cell here, yet both ticks are still found.
    desktop.withPage([](SimPage& p) { p.setFocus(p.addressBar()); });
    EXPECT_EQ(pageOn(desktop).readTickedHeadings(ScoreTable::characteristics()),
              (std::vector<std::int64_t>{2, 7}));
}

TEST(BrowserPageReads, TickedHeadingsNeedAReadableFocus) {
    SimDesktop desktop(pages::characteristics({.rows = 1, .ticked = {2}}));
    // Without a focus the walk has no starting point, so the answer is nullopt and not an empty
    // list.
    EXPECT_EQ(pageOn(desktop).readTickedHeadings(ScoreTable::characteristics()), std::nullopt);
}

TEST(BrowserPageReads, WalkStopsAfterOneHundredThousandElements) {
    SimPage page("คุณลักษณะอันพึงประสงค์");
    const auto filler = page.add(page.webArea(), SimPage::Role::group);
    for (int i = 0; i < 100000; ++i)
        page.add(filler, SimPage::Role::group);
    // Added after the filler, so a walk that goes through a group's children before its next
    // sibling reaches the checkbox last.
    page.addCheckbox(page.webArea(), characteristicsCheckbox(1), 1);
    page.setFocus(page.webArea());
    SimDesktop desktop(std::move(page));
    // The root, the filler and its children use the budget before the checkbox is reached.
    EXPECT_EQ(pageOn(desktop).readTickedHeadings(ScoreTable::characteristics()), std::vector<std::int64_t>{});

    SimPage smaller("คุณลักษณะอันพึงประสงค์");
    const auto group = smaller.add(smaller.webArea(), SimPage::Role::group);
    // Root, group, 99997 children and the checkbox make exactly 100000 elements, so the checkbox
    // is the last one that the budget still covers.
    for (int i = 0; i < 99997; ++i)
        smaller.add(group, SimPage::Role::group);
    smaller.addCheckbox(smaller.webArea(), characteristicsCheckbox(1), 1);
    smaller.setFocus(smaller.webArea());
    SimDesktop within(std::move(smaller));
    EXPECT_EQ(pageOn(within).readTickedHeadings(ScoreTable::characteristics()), std::vector<std::int64_t>{1});
}

} // namespace
} // namespace karvo::test
