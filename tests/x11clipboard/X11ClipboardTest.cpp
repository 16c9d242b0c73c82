// The teacher's X clipboard as difficult owners serve it: what is saved is whole or left out,
// never empty, and a slow owner holds up no GUI thread.
#include "XClipboard.h"
#include "XSelectionReader.h"

#include <QGuiApplication>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <future>
#include <string>

namespace karvo::linux_desktop {
namespace {

constexpr std::size_t limit = 64u << 20;
const std::string utf8Text = "text/plain;charset=utf-8";

// The owner tool, holding the CLIPBOARD until the test ends.
class Owner {
public:
    explicit Owner(const QStringList& arguments) {
        process_.start(QStringLiteral(KARVO_CLIPBOARD_OWNER), arguments);
        owned_ = process_.waitForReadyRead(5000) && process_.readLine().trimmed() == "owned";
    }
    ~Owner() {
        process_.kill();
        process_.waitForFinished(2000);
    }
    bool owned() const { return owned_; }

private:
    QProcess process_;
    bool owned_ = false;
};

const ClipboardFormat* find(const ClipboardContents& contents, const std::string& type) {
    if (contents.empty())
        return nullptr;
    const auto& formats = contents.front().formats;
    const auto it =
        std::find_if(formats.begin(), formats.end(), [&](const auto& f) { return f.type == type; });
    return it == formats.end() ? nullptr : &*it;
}

// No format saved empty, none of the selection protocol's own, the text whole.
void expectOnlyWholeData(const ClipboardContents& contents) {
    ASSERT_EQ(contents.size(), 1u);
    for (const ClipboardFormat& format : contents.front().formats) {
        EXPECT_FALSE(format.data.empty()) << format.type;
        for (const char* pseudo : {"TARGETS", "TIMESTAMP", "MULTIPLE", "SAVE_TARGETS", "UTF8_STRING"})
            EXPECT_NE(format.type, pseudo);
    }
    const ClipboardFormat* text = find(contents, utf8Text);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->data, "90\t85");
    EXPECT_EQ(find(contents, "application/x-karvo-refused"), nullptr) << "refused by its owner";
}

// Reads on a thread of its own, as a run does, while this (the GUI) thread serves events.
std::future<std::optional<ClipboardContents>> readElsewhere(XClipboard& clipboard,
                                                            std::size_t bytes = limit) {
    return std::async(std::launch::async, [&clipboard, bytes] { return clipboard.contents(bytes); });
}

TEST(X11Clipboard, APictureSentLateIsLeftOutAndTheGuiThreadStaysFree) {
    Owner owner({"late", "6"});
    ASSERT_TRUE(owner.owned());
    XClipboard clipboard;
    auto saved = readElsewhere(clipboard);
    // A queued event (as the Stop button's click is) is served while the owner keeps us waiting.
    bool served = false;
    QTimer::singleShot(0, [&] { served = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return served; }, 1000));
    EXPECT_EQ(saved.wait_for(std::chrono::seconds(0)), std::future_status::timeout)
        << "the picture is not in yet";

    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return saved.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 10000));
    const auto contents = saved.get();
    ASSERT_TRUE(contents.has_value());
    expectOnlyWholeData(*contents);
    EXPECT_EQ(find(*contents, "image/png"), nullptr) << "past the deadline: absent, not empty";
}

// Saved without its text, the teacher's copy would come back as a picture alone: the read
// fails instead, and the run keeps the text another way.
TEST(X11Clipboard, TextSentLateFailsTheRead) {
    Owner owner({"latetext", "5"});
    ASSERT_TRUE(owner.owned());
    XClipboard clipboard;
    auto saved = readElsewhere(clipboard);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return saved.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 10000));
    EXPECT_FALSE(saved.get().has_value());
}

TEST(X11Clipboard, APictureSentInTimeComesWhole) {
    Owner owner({"late", "1"});
    ASSERT_TRUE(owner.owned());
    XClipboard clipboard;
    const auto contents = clipboard.contents(limit);
    ASSERT_TRUE(contents.has_value());
    expectOnlyWholeData(*contents);
    const ClipboardFormat* png = find(*contents, "image/png");
    ASSERT_NE(png, nullptr);
    EXPECT_EQ(png->data.size(), 4096u);
    EXPECT_EQ(png->data.substr(0, 4), "\x89PNG");
}

TEST(X11Clipboard, AnOwnerThatDripsIsCutOffAtTheDeadline) {
    Owner owner({"drip"});
    ASSERT_TRUE(owner.owned());
    XClipboard clipboard;
    auto saved = readElsewhere(clipboard);
    bool served = false;
    QTimer::singleShot(0, [&] { served = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return served; }, 1000));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return saved.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 10000));
    const auto contents = saved.get();
    ASSERT_TRUE(contents.has_value());
    expectOnlyWholeData(*contents);
    EXPECT_EQ(find(*contents, "image/png"), nullptr) << "a part of a picture is no picture";
}

TEST(X11Clipboard, TheCapStopsAnIncrementalTransfer) {
    Owner owner({"large"});
    ASSERT_TRUE(owner.owned());
    XClipboard clipboard;
    EXPECT_FALSE(clipboard.contents(1u << 20).has_value()) << "4 MiB past a 1 MiB cap";
    const auto whole = clipboard.contents(limit);
    ASSERT_TRUE(whole.has_value());
    const ClipboardFormat* png = find(*whole, "image/png");
    ASSERT_NE(png, nullptr);
    EXPECT_EQ(png->data.size(), 4u << 20);
}

// What comes back is the teacher's, offered as it was: no password hint, no made-up format.
TEST(X11Clipboard, ARestoredCopyIsOfferedAsItWas) {
    ClipboardContents copy;
    {
        Owner owner({"late", "0"});
        ASSERT_TRUE(owner.owned());
        XClipboard reader;
        copy = reader.contents(limit).value();
    }
    XClipboard clipboard;
    clipboard.write("95", PasteboardContent::transientValue);
    clipboard.restore(copy);
    ASSERT_TRUE(clipboard.stillOurs());
    // Read as a pasting application would, through the X server, while this thread serves it.
    auto again = std::async(std::launch::async, [] {
        return readClipboardSelection({std::chrono::milliseconds(3000), limit, 64});
    });
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return again.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 10000));
    const auto back = again.get();
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(find(*back, "x-kde-passwordManagerHint"), nullptr);
    std::string types;
    for (const auto& item : *back)
        for (const auto& format : item.formats)
            types += format.type + "(" + std::to_string(format.data.size()) + ") ";
    std::string copied;
    for (const auto& format : copy.front().formats)
        copied += format.type + "(" + std::to_string(format.data.size()) + ") ";
    ASSERT_NE(find(*back, "image/png"), nullptr) << types << " copied: " << copied;
    EXPECT_EQ(find(*back, "image/png")->data, find(copy, "image/png")->data);
    EXPECT_EQ(find(*back, utf8Text)->data, "90\t85");
}

// Whether the process ended, within `wait` (it is our child: reaped here).
bool endsWithin(long pid, std::chrono::milliseconds wait, int& status) {
    const auto until = std::chrono::steady_clock::now() + wait;
    do {
        if (waitpid(static_cast<pid_t>(pid), &status, WNOHANG) == pid)
            return true;
        QTest::qWait(20);
    } while (std::chrono::steady_clock::now() < until);
    return false;
}

// At quit the teacher's copy goes to the keeper, which serves every format as it was (the
// picture large enough to go in increments) and steps aside for the next copy.
TEST(X11Clipboard, TheKeeperServesTheTeachersCopyAfterUsUntilTheNextCopy) {
    std::string picture("\x89PNG\r\n\x1a\n", 8);
    for (std::size_t i = picture.size(); i < (1u << 20); ++i)
        picture += static_cast<char>(i % 251);
    const ClipboardContents copy{
        ClipboardItem{{{utf8Text, "90\t85"}, {"text/html", "<b>90</b>"}, {"image/png", picture}}}};
    // The teacher copied in another application, which has since closed.
    {
        Owner teachersApplication({"late", "0"});
        ASSERT_TRUE(teachersApplication.owned());
    }
    XClipboard clipboard;
    clipboard.write("95", PasteboardContent::transientValue);
    clipboard.restore(copy);
    ASSERT_TRUE(clipboard.stillOurs());

    const auto keeper = clipboard.handOverAtQuit(KARVO_CLIPBOARD_KEEPER);
    ASSERT_TRUE(keeper.has_value());
    EXPECT_FALSE(clipboard.stillOurs()) << "the keeper holds it before we let go";
    // Served by the keeper alone: this thread answers nothing meanwhile.
    const auto back = readClipboardSelection({std::chrono::milliseconds(3000), limit, 64});
    ASSERT_TRUE(back.has_value());
    ASSERT_EQ(back->size(), 1u);
    EXPECT_EQ(back->front().formats.size(), copy.front().formats.size());
    for (const ClipboardFormat& format : copy.front().formats) {
        const ClipboardFormat* served = find(*back, format.type);
        ASSERT_NE(served, nullptr) << format.type;
        EXPECT_TRUE(served->data == format.data) << format.type << ": " << served->data.size()
                                                 << " bytes served, " << format.data.size() << " copied";
    }

    int status = 0;
    EXPECT_FALSE(endsWithin(*keeper, std::chrono::milliseconds(300), status))
        << "keeps it while nobody copies";
    Owner next({"late", "0"});
    ASSERT_TRUE(next.owned());
    ASSERT_TRUE(endsWithin(*keeper, std::chrono::seconds(5), status)) << "the next copy ends the keeper";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// No keeper for a value we typed, nor where a clipboard manager takes the copy over.
TEST(X11Clipboard, NoKeeperForAValueOrBesideAClipboardManager) {
    {
        Owner teachersApplication({"late", "0"});
        ASSERT_TRUE(teachersApplication.owned());
    }
    XClipboard clipboard;
    clipboard.write("95", PasteboardContent::transientValue);
    EXPECT_FALSE(clipboard.handOverAtQuit(KARVO_CLIPBOARD_KEEPER).has_value()) << "a student's value";
    EXPECT_TRUE(clipboard.stillOurs());

    Owner manager({"manager"});
    ASSERT_TRUE(manager.owned());
    clipboard.restore({ClipboardItem{{{utf8Text, "90\t85"}}}});
    EXPECT_FALSE(clipboard.handOverAtQuit(KARVO_CLIPBOARD_KEEPER).has_value()) << "the manager takes it";
    EXPECT_TRUE(clipboard.stillOurs());
}

} // namespace
} // namespace karvo::linux_desktop

// ctest lists the tests outside any X session: listing needs no display.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    QGuiApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
