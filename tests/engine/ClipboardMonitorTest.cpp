// The clipboard monitor publishes a changed plain text, compared up to canonical equivalence.
#include "ClipboardMonitor.h"
#include "SimDesktop.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace karvo::test {
namespace {

TEST(ClipboardMonitor, PublishesOnlyAChangedText) {
    SimDesktop desktop;
    ClipboardMonitor monitor(desktop);
    // The spy's count is never reset, so the expected notifications below are running totals.
    QSignalSpy published(&monitor, &ClipboardMonitor::clipboardContentChanged);

    struct Poll {
        const char* name;
        std::optional<std::string> pasteboard;
        QString expected;
        int notifications;
    };
    // The rows build on one another, as they share one monitor. No text (nullopt) leaves the
    // published content alone, while an empty text replaces it: after the scores it raises the
    // total from 1 to 2, but at the start it equals the initial content and publishes nothing.
    const Poll polls[] = {
        {"empty text at start", std::string(), QString(), 0},
        {"no text at all", std::nullopt, QString(), 0},
        {"copied scores", std::string("90\t85\n70"), QStringLiteral("90\t85\n70"), 1},
        {"same text again", std::string("90\t85\n70"), QStringLiteral("90\t85\n70"), 1},
        {"an image: the text stays", std::nullopt, QStringLiteral("90\t85\n70"), 1},
        {"emptied", std::string(), QString(), 2},
    };
    for (const Poll& poll : polls) {
        desktop.setPasteboard(poll.pasteboard);
        // Polls by hand, so the table does not depend on the monitor's own timer.
        monitor.checkClipboard();
        EXPECT_EQ(monitor.clipboardContent(), poll.expected) << poll.name;
        EXPECT_EQ(published.count(), poll.notifications) << poll.name;
    }
}

TEST(ClipboardMonitor, ReadsOnlyAChangedClipboardAndNeverShowsAConcealedOne) {
    SimDesktop desktop;
    ClipboardMonitor monitor(desktop);
    QSignalSpy published(&monitor, &ClipboardMonitor::clipboardContentChanged);
    desktop.setPasteboard("90\t85");
    monitor.checkClipboard();
    // The baseline for the next check: one changed clipboard has cost exactly one read of its
    // text.
    ASSERT_EQ(desktop.pasteboardTextReads(), 1);
    for (int poll = 0; poll < 3; ++poll)
        monitor.checkClipboard();
    EXPECT_EQ(desktop.pasteboardTextReads(), 1) << "an unchanged clipboard is not read again";

    // A password manager's copy.
    desktop.setClipboardConcealed(true);
    // The text does change here, so without the concealed mark this poll would publish it.
    desktop.setPasteboard("s3cret-Pass");
    monitor.checkClipboard();
    EXPECT_EQ(monitor.clipboardContent(), QStringLiteral("90\t85"));
    EXPECT_EQ(published.count(), 1);

    // Concealment must not leave the monitor stuck: the next ordinary copy is published as the
    // second change.
    desktop.setClipboardConcealed(false);
    desktop.setPasteboard("70");
    monitor.checkClipboard();
    EXPECT_EQ(monitor.clipboardContent(), QStringLiteral("70"));
    EXPECT_EQ(published.count(), 2);
}

TEST(ClipboardMonitor, CanonicallyEquivalentTextsAreEqual) {
    struct Pair {
        const char* name;
        const char* first;
        const char* second;
    };
    // In canonical order sara u (combining class 103) comes before mai ek (class 107), so both
    // Thai spellings normalize to the same sequence. A plain QString comparison would see each
    // pair as different.
    const Pair pairs[] = {
        // do, sara u, mai ek against do, mai ek, sara u
        {"Thai marks in either order", "\u0E14\u0E38\u0E48", "\u0E14\u0E48\u0E38"},
        {"Latin precomposed and decomposed", "Caf\u00E9 3", "Cafe\u0301 3"},
    };
    for (const Pair& pair : pairs) {
        SimDesktop desktop;
        ClipboardMonitor monitor(desktop);
        QSignalSpy published(&monitor, &ClipboardMonitor::clipboardContentChanged);
        desktop.setPasteboard(pair.first);
        monitor.checkClipboard();
        desktop.setPasteboard(pair.second);
        monitor.checkClipboard();
        // First, second and first again count as one text, so only the first poll publishes, and
        // the content keeps the exact form that was read then.
        desktop.setPasteboard(pair.first);
        monitor.checkClipboard();
        EXPECT_EQ(published.count(), 1) << pair.name;
        EXPECT_EQ(monitor.clipboardContent(), QString::fromUtf8(pair.first)) << pair.name;

        // Back and forth through another text, the equivalent form is published as read.
        desktop.setPasteboard("90");
        monitor.checkClipboard();
        // The comparison is with the last content, now "90", and not with earlier ones. The total
        // is therefore 3: the first form, "90" and the second form, which is kept as it was read.
        desktop.setPasteboard(pair.second);
        monitor.checkClipboard();
        EXPECT_EQ(published.count(), 3) << pair.name;
        EXPECT_EQ(monitor.clipboardContent(), QString::fromUtf8(pair.second)) << pair.name;
    }
}

TEST(ClipboardMonitor, PollsOnItsOwnEveryHalfSecond) {
    SimDesktop desktop;
    ClipboardMonitor monitor(desktop);
    QSignalSpy published(&monitor, &ClipboardMonitor::clipboardContentChanged);
    desktop.setPasteboard("3");
    EXPECT_TRUE(monitor.clipboardContent().isEmpty()); // nothing is read at construction
    // wait() serves events, which lets the monitor's timer fire without a call to checkClipboard.
    // Two seconds leave room for several half-second polls on a slow machine.
    ASSERT_TRUE(published.wait(2000));
    EXPECT_EQ(monitor.clipboardContent(), QStringLiteral("3"));
}

} // namespace
} // namespace karvo::test
