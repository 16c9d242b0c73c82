// The pasteboard of the macOS backend: the run's values and the teacher's copy.

#include "MacPlatformFixture.h"

#include <thread>

namespace karvo {
namespace {

// Drives the platform's clipboard calls against a simulated pasteboard whose contents, owner,
// clock and render delays the tests set. The usual path is to seed a copy, save it with
// clipboardContents, overwrite it with a value through writePasteboardString, put it back with
// restoreClipboardContents, then compare items, the log and ownership. The save must come before
// the value is written, since writing replaces what was there. Simulated state carries over within
// a test, so loops over cases seed afresh and measure from a starting point. The last two tests
// provoke the simulation's own problem reports and collect them with finish.
const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
// Two items, so that item boundaries are tested as well as formats. The private format holds a NUL
// and a byte that is not valid UTF-8; its explicit length of 2 keeps the NUL from ending the
// string early.
const std::vector<standin::PasteboardItem> spreadsheetCopy = {
    {{"public.utf8-plain-text", "8\t9"},
     {"public.html", "<table><tr><td>8</td><td>9</td></tr></table>"},
     {"public.png", png}},
    {{"public.utf8-plain-text", "second item"}, {"com.example.private", std::string("\0\xff", 2)}}};

TEST_F(MacPlatformTest, EveryItemAndFormatComesBackByteExactMarkedTransient) {
    standin::setPasteboardItems(spreadsheetCopy);
    const auto saved = platform->clipboardContents(1 << 20);
    ASSERT_TRUE(saved.has_value());

    // Overwrites the copy first; otherwise a restore that did nothing would still pass the
    // comparison below.
    platform->writePasteboardString("5", PasteboardContent::transientValue);
    platform->restoreClipboardContents(*saved);

    auto expected = spreadsheetCopy;
    for (auto& item : expected) {
        // The restored items differ from the saved ones by exactly this entry: last in each item,
        // with empty data.
        item.emplace_back("org.nspasteboard.TransientType", "");
    }
    EXPECT_EQ(standin::pasteboardItems(), expected);
    EXPECT_EQ(standin::pasteboardLog().size(), 4u) << "one clear and one write each";
    EXPECT_TRUE(platform->clipboardStillOurs());
}

TEST_F(MacPlatformTest, ClipboardPastTheLimitIsNotSavedAndAnEmptyOneComesBackEmpty) {
    standin::setPasteboardItems(spreadsheetCopy);
    // The limit is 16 bytes. The two texts take 3 + 11 = 14, and the 44 bytes of HTML then pass
    // it, so the PNG and the private type are never requested. The whole save is refused rather
    // than cut short.
    EXPECT_FALSE(platform->clipboardContents(png.size()).has_value());
    EXPECT_THAT(standin::pasteboardDataReads(),
                ElementsAre("public.utf8-plain-text", "public.utf8-plain-text", "public.html"))
        << "the texts first; nothing read once the limit is passed";

    standin::setPasteboardItems({});
    const auto empty = platform->clipboardContents(1 << 20);
    // An empty clipboard is a successful save with no items, distinct from the absent result that
    // means it could not be saved.
    ASSERT_TRUE(empty.has_value());
    EXPECT_THAT(*empty, IsEmpty());
    platform->writePasteboardString("5", PasteboardContent::transientValue);
    platform->restoreClipboardContents(*empty);
    EXPECT_THAT(standin::pasteboardItems(), IsEmpty());
    // Restoring nothing still counts as our own change, so ownership holds although no item was
    // written.
    EXPECT_TRUE(platform->clipboardStillOurs());
}

TEST_F(MacPlatformTest, ValueAndBothMarkersGoInOneWriteAndTheUsersTextCarriesNone) {
    platform->clearPasteboard();
    platform->writePasteboardString("๘.๕ คะแนน", PasteboardContent::transientValue);
    EXPECT_EQ(platform->pasteboardString(), "๘.๕ คะแนน");
    platform->writePasteboardString("the teacher's own text", PasteboardContent::userText);
    // The first clear comes from clearPasteboard; each write then brings a clear of its own. Value
    // and markers share one log entry, so there is no moment at which the value is readable
    // unmarked.
    EXPECT_THAT(standin::pasteboardLog(),
                ElementsAre("clear", "clear",
                            "write [public.utf8-plain-text=๘.๕ คะแนน, org.nspasteboard.TransientType=, "
                            "org.nspasteboard.ConcealedType=]",
                            "clear", "write [public.utf8-plain-text=the teacher's own text]"));

    // Invalid UTF-8 makes no string: nothing is written, and the pasteboard is left as it was.
    platform->writePasteboardString(std::string("\xff\xfe"), PasteboardContent::transientValue);
    // This holds only if the text is converted before the pasteboard is cleared; clearing first
    // would lose the user's text on a failed conversion.
    EXPECT_EQ(platform->pasteboardString(), "the teacher's own text");
}

// Numbers and Excel promise their types and render them when asked; a read waits on the main
// thread for as long as the owner takes. The save keeps within its 3 s on the stand-in's clock.
TEST_F(MacPlatformTest, PromisedTypesAreNotWaitedForButTheTextIs) {
    // The reads list is in the order requested, text first, while kept is in the order the owner
    // offered the types. In the first case text is read before HTML, yet HTML comes first in the
    // result.
    struct Case {
        const char* name;
        double textRender; // < 0: rendered already
        std::vector<std::string> reads;
        standin::PasteboardItem kept;
    };
    const std::string html = "<table><tr><td>8</td></tr></table>";
    const std::vector<Case> cases = {
        {"an image slower than the deadline",
         0.5,
         {"public.utf8-plain-text", "public.html"},
         {{"public.html", html}, {"public.utf8-plain-text", "8"}}},
        {"text rendered past the deadline: the rest left out",
         4.0,
         {"public.utf8-plain-text"},
         {{"public.utf8-plain-text", "8"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        standin::setPasteboardItems(
            {{{"public.html", html}, {"public.utf8-plain-text", "8"}, {"public.png", png}}});
        standin::promisePasteboardType(0, "public.png", 10.0);
        if (c.textRender >= 0)
            standin::promisePasteboardType(0, "public.utf8-plain-text", c.textRender);
        // The list of reads grows across cases, so only the entries after this count belong to the
        // current save.
        const auto readsBefore = standin::pasteboardDataReads().size();
        const double start = standin::systemUptimeNow();

        const auto saved = platform->clipboardContents(64u << 20);

        // Text may overrun the deadline, other types may not. With text at 0.5 s the bound is 3 s,
        // so the 10 s image cannot have been waited for; with text at 4 s the bound is 4 s,
        // leaving no time for anything after it.
        EXPECT_LE(standin::systemUptimeNow() - start, std::max(3.0, c.textRender));
        const auto reads = standin::pasteboardDataReads();
        EXPECT_EQ(std::vector<std::string>(reads.begin() + static_cast<long>(readsBefore), reads.end()),
                  c.reads);
        ASSERT_TRUE(saved.has_value());
        ClipboardContents kept(1);
        for (const auto& [type, data] : c.kept)
            kept[0].formats.push_back({type, data});
        EXPECT_EQ(*saved, kept) << "left out, never kept empty; in the order offered";

        platform->writePasteboardString("95", PasteboardContent::transientValue);
        platform->restoreClipboardContents(*saved);
        EXPECT_EQ(platform->pasteboardString(), "8");
    }
}

// The teacher copies again while Excel renders: the types read no longer belong together.
TEST_F(MacPlatformTest, ACopyDuringTheSaveGivesNoContents) {
    standin::setPasteboardItems({{{"public.utf8-plain-text", "8"}, {"public.html", "<b>8</b>"}}});
    standin::promisePasteboardType(0, "public.utf8-plain-text", 0.5);
    // The new copy lands while the promised text is being rendered, so the change happens in the
    // middle of the save and not before it.
    standin::copyDuringNextRender({{{"public.utf8-plain-text", "9"}}});
    EXPECT_FALSE(platform->clipboardContents(64u << 20).has_value());
    // The abandoned save leaves the newer copy in place.
    EXPECT_EQ(platform->pasteboardString(), "9");
}

// A restore AppKit refuses in part: what it cannot rebuild is dropped, never the run's value left.
TEST_F(MacPlatformTest, ARestoreThatCannotBeRebuiltWholeStillReplacesTheValue) {
    // Both lengths are explicit and count the invalid bytes: one string is bad as data, the other
    // as a type name, so the two kinds of refusal are exercised separately.
    const std::string notUtf8("8\xff\xfe", 3);
    const std::string badType("com.example.\xff", 13);
    struct Case {
        const char* name;
        std::vector<standin::PasteboardItem> saved;
        std::vector<standin::PasteboardItem> back; // less the transient marker
    };
    const std::vector<Case> cases = {
        {"text not UTF-8: the other types",
         {{{"public.utf8-plain-text", notUtf8}, {"public.html", "<b>8</b>"}}},
         {{{"public.html", "<b>8</b>"}}}},
        {"a type AppKit refuses: the text alone",
         {{{"public.utf8-plain-text", "8"}, {badType, "x"}}},
         {{{"public.utf8-plain-text", "8"}}}},
        {"nothing rebuilds: empty", {{{"public.utf8-plain-text", notUtf8}}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClipboardContents saved;
        for (const auto& item : c.saved) {
            // The reference is used only until the next item is added, which could move the
            // earlier ones.
            ClipboardItem& back = saved.emplace_back();
            for (const auto& [type, data] : item)
                back.formats.push_back({type, data});
        }
        platform->writePasteboardString("95", PasteboardContent::transientValue);
        platform->restoreClipboardContents(saved);

        auto expected = c.back;
        for (auto& item : expected)
            item.emplace_back("org.nspasteboard.TransientType", "");
        EXPECT_EQ(standin::pasteboardItems(), expected);
        EXPECT_NE(platform->pasteboardString(), "95");
        // Ownership is expected even when nothing could be rebuilt and the pasteboard ends up
        // empty.
        EXPECT_TRUE(platform->clipboardStillOurs());
    }
}

// What the clipboard monitor asks before it reads: the change count, and whether a password
// manager's copy is on show (a transient one alone is shown).
TEST_F(MacPlatformTest, ChangeCountAndConcealedCopiesAreToldWithoutReadingData) {
    standin::setPasteboardText("90");
    // Only equality of this count is relied on: the same while nothing changes, different after a
    // copy. No test depends on its size or step.
    const auto first = platform->clipboardGeneration();
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(platform->clipboardGeneration(), first) << "unchanged";
    EXPECT_FALSE(platform->clipboardConcealed());

    standin::setPasteboardItems({{{"public.utf8-plain-text", "s3cret"},
                                  {"org.nspasteboard.TransientType", ""},
                                  {"org.nspasteboard.ConcealedType", ""}}});
    EXPECT_NE(platform->clipboardGeneration(), first);
    EXPECT_TRUE(platform->clipboardConcealed());

    standin::setPasteboardItems({{{"public.utf8-plain-text", "85"}, {"org.nspasteboard.TransientType", ""}}});
    EXPECT_FALSE(platform->clipboardConcealed());
    EXPECT_FALSE(platform->clipboardReadableAnyThread()) << "AppKit's pasteboard is the main thread's";
}

TEST_F(MacPlatformTest, ClipboardIsNoLongerOursOnceAnotherApplicationWrites) {
    EXPECT_FALSE(platform->clipboardStillOurs()) << "nothing written yet";
    platform->writePasteboardString("5", PasteboardContent::transientValue);
    EXPECT_TRUE(platform->clipboardStillOurs());
    standin::setPasteboardText("the teacher copied this");
    EXPECT_FALSE(platform->clipboardStillOurs());
    // Restoring an empty list takes the pasteboard back from the other application, so the answer
    // turns true again without any text being written.
    platform->restoreClipboardContents({});
    EXPECT_TRUE(platform->clipboardStillOurs());
}

// The stand-in's own checks must be able to fail.
TEST(MacStandInTest, PasteboardCallOffTheMainThreadIsReported) {
    // Builds its own platform and calls finish itself, because here reported problems are the
    // expected result. The platform is destroyed before the problems are collected.
    auto platform = makeMacPlatform();
    std::thread([&] { platform->clipboardContents(1 << 20); }).join();
    platform.reset();
    const auto problems = standin::finish();
    EXPECT_THAT(problems, Contains(::testing::HasSubstr("pasteboardItems called off the main thread")));
    // Together with the check above: the expected call is named, and no problem of another kind
    // came with it.
    EXPECT_THAT(problems, Each(::testing::HasSubstr("called off the main thread")));
}

TEST(MacStandInTest, ValueOnShowBeforeItsMarkersIsReported) {
    // Three separate calls leave the value readable before its markers arrive. Adding both
    // afterwards does not undo that, and the sequence yields a single report.
    standin::setStringOnFirstItem("5", "public.utf8-plain-text");
    standin::setStringOnFirstItem("", "org.nspasteboard.TransientType");
    standin::setStringOnFirstItem("", "org.nspasteboard.ConcealedType");
    EXPECT_THAT(standin::finish(), ElementsAre(::testing::HasSubstr("without both of its markers")));

    // A restore marked transient only is the teacher's text, not a value.
    standin::setPasteboardItems({{{"public.utf8-plain-text", "8"}, {"org.nspasteboard.TransientType", ""}}});
    // Exactly one report is expected from these two copies: "8" with the transient marker passes,
    // "5" with only the concealed one does not. The report collected earlier does not appear
    // again.
    standin::setPasteboardItems({{{"public.utf8-plain-text", "5"}, {"org.nspasteboard.ConcealedType", ""}}});
    EXPECT_THAT(standin::finish(), ElementsAre(::testing::HasSubstr("without both of its markers")));
}

} // namespace
} // namespace karvo
