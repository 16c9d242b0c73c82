// The virtual keyboard and the data-control clipboard against a real compositor and real
// clients (a Qt window, wl-copy, wl-paste): run inside tests/wayland/sway-session.sh.
#include "ChildProcess.h"
#include "DataControlClipboard.h"
#include "VirtualKeyboard.h"
#include "WaylandConnection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <future>
#include <iostream>
#include <random>
#include <thread>

namespace karvo::linux_desktop::wayland {
namespace {

using namespace std::chrono_literals;
using karvo::wayland_test::ChildProcess;

// The window the keys go to: a Qt application, not ours to check; a sanitized test run
// points KARVO_TYPING_TARGET at an uninstrumented build of it.
std::string typingTarget() {
    const char* chosen = std::getenv("KARVO_TYPING_TARGET");
    return chosen && *chosen ? chosen : KARVO_TYPING_TARGET;
}
using karvo::wayland_test::runProgram;

const std::string secretHint = "x-kde-passwordManagerHint";

class WaylandSession : public ::testing::Test {
protected:
    void SetUp() override {
        const char* display = std::getenv("WAYLAND_DISPLAY");
        ASSERT_TRUE(display && *display) << "run through tests/wayland/sway-session.sh";
    }

    static std::shared_ptr<WaylandConnection> connect() {
        auto connection = WaylandConnection::connect();
        EXPECT_TRUE(connection) << "no compositor answers at WAYLAND_DISPLAY";
        return connection;
    }
    static std::unique_ptr<DataControlClipboard> clipboard() {
        auto made = DataControlClipboard::create(connect());
        EXPECT_TRUE(made) << "the compositor offers no data-control";
        return made;
    }
};

std::string binaryImage(std::size_t size) {
    std::mt19937 random(7);
    std::string bytes = "\x89PNG\r\n\x1a\n";
    bytes.push_back('\0');
    while (bytes.size() < size)
        bytes.push_back(static_cast<char>(random() & 0xff));
    return bytes;
}

template <typename F>
std::chrono::milliseconds timed(F f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
}

// ---- the connection -----------------------------------------------------------------------

TEST_F(WaylandSession, ConnectionBindsTheSeatAndTheManagers) {
    auto connection = connect();
    ASSERT_TRUE(connection);
    EXPECT_TRUE(connection->globals().seat);
    EXPECT_TRUE(connection->globals().virtualKeyboardManager);
    // sway 1.7 has wlroots' data-control (version 2), not yet the ext one.
    EXPECT_TRUE(connection->globals().wlrDataControlManager || connection->globals().extDataControlManager);
    EXPECT_TRUE(connection->working());
}

TEST_F(WaylandSession, NoConnectionWithoutWaylandDisplay) {
    const std::string display = std::getenv("WAYLAND_DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    EXPECT_FALSE(WaylandConnection::connect());
    setenv("WAYLAND_DISPLAY", "", 1);
    EXPECT_FALSE(WaylandConnection::connect());
    setenv("WAYLAND_DISPLAY", display.c_str(), 1);
}

// ---- the virtual keyboard -----------------------------------------------------------------

TEST_F(WaylandSession, KeysAndPastesReachAWaylandWindow) {
    auto connection = connect();
    ASSERT_TRUE(connection);
    auto keyboard = VirtualKeyboard::create(connection);
    ASSERT_TRUE(keyboard);
    auto clipboard = DataControlClipboard::create(connection);
    ASSERT_TRUE(clipboard);
    EXPECT_FALSE(keyboard->modifiersHeld());

    ChildProcess window({typingTarget(), "hello", "world"});
    ASSERT_TRUE(window.awaitLine("focus 0", 20s)) << "the window never took the keyboard";

    keyboard->press(Key::deleteBackward);
    EXPECT_TRUE(window.awaitLine("text 0 hell", 5s));
    keyboard->press(Key::selectAll);
    keyboard->press(Key::deleteBackward);
    EXPECT_TRUE(window.awaitLine("text 0 ", 5s));

    const std::string value = "87.5 ทดสอบ";
    clipboard->write(value, PasteboardContent::transientValue);
    clipboard->armPaste();
    keyboard->press(Key::paste);
    clipboard->settlePaste(DataControlClipboard::pasteTakenTimeout);
    EXPECT_TRUE(window.awaitLine("text 0 " + value, 5s));

    // Tab moves on and selects the next field's text; the paste replaces it.
    keyboard->press(Key::tab);
    EXPECT_TRUE(window.awaitLine("focus 1", 5s));
    clipboard->write("42", PasteboardContent::transientValue);
    keyboard->press(Key::paste);
    EXPECT_TRUE(window.awaitLine("text 1 42", 5s));
}

// ---- the clipboard --------------------------------------------------------------------------

TEST_F(WaylandSession, EveryFormatRoundTripsByteExact) {
    auto ours = clipboard();
    auto reader = clipboard(); // another connection: reads go through the compositor
    ASSERT_TRUE(ours && reader);
    const ClipboardItem item{{
        {"text/plain;charset=utf-8", "ทดสอบ 87.5\n"},
        {"text/html", "<b>ทด</b>\r\n<i>x</i>"},
        {"image/png", binaryImage(300 * 1024)}, // larger than a pipe holds at once
    }};
    ours->restore({item});

    // Another program sees every format, and no hint that would keep clipboard managers from
    // keeping the teacher's own copy.
    const auto types = runProgram({"wl-paste", "--list-types"});
    ASSERT_TRUE(types);
    for (const auto& format : item.formats)
        EXPECT_NE(types->find(format.type + "\n"), std::string::npos) << format.type;
    EXPECT_EQ(types->find(secretHint + "\n"), std::string::npos);
    for (const auto& format : item.formats)
        EXPECT_EQ(runProgram({"wl-paste", "--no-newline", "--type", format.type}), format.data)
            << format.type;

    EXPECT_EQ(reader->contents(1 << 30), ClipboardContents{item});
    EXPECT_EQ(ours->contents(1 << 30), ClipboardContents{item});

    // Saved from the other side and put back, it reads the same again.
    auto saved = reader->contents(1 << 30);
    ASSERT_TRUE(saved);
    ours->clear();
    EXPECT_EQ(reader->contents(1 << 30), ClipboardContents{});
    EXPECT_EQ(reader->text(), std::nullopt);
    ours->restore(*saved);
    EXPECT_EQ(reader->contents(1 << 30), saved);
    EXPECT_EQ(reader->text(), "ทดสอบ 87.5\n");
}

TEST_F(WaylandSession, ContentsPastTheLimitAreAbsent) {
    auto ours = clipboard();
    auto reader = clipboard();
    ASSERT_TRUE(ours && reader);
    ours->restore(
        {ClipboardItem{{{"text/plain", std::string(5000, 'x')}, {"image/png", binaryImage(100000)}}}});
    const std::size_t total = 5000 + 100000;
    EXPECT_TRUE(reader->contents(total));
    EXPECT_FALSE(reader->contents(total - 1));
    EXPECT_FALSE(ours->contents(total - 1));
}

// An owner listing two pictures before its text: pictures sent late are left out and the
// text kept; text sent late fails the save, so that the caller keeps the text another way instead
// of giving back a copy without it.
TEST_F(WaylandSession, TheTextIsReadBeforeASlowPictureAndNeverLeftOut) {
    auto reader = clipboard();
    ASSERT_TRUE(reader);
    {
        ChildProcess owner({KARVO_SLOW_SOURCE, "picture", "6"});
        ASSERT_TRUE(owner.awaitLine("owned", 5s));
        const auto saved = reader->contents(1 << 30);
        ASSERT_TRUE(saved);
        const ClipboardContents textOnly{ClipboardItem{{{"text/plain;charset=utf-8", "90\t85"}}}};
        EXPECT_EQ(*saved, textOnly);
    }
    {
        ChildProcess owner({KARVO_SLOW_SOURCE, "text", "6"});
        ASSERT_TRUE(owner.awaitLine("owned", 5s));
        EXPECT_FALSE(reader->contents(1 << 30));
    }
}

TEST_F(WaylandSession, PasteWaitsForTheReaderOnly) {
    auto ours = clipboard();
    ASSERT_TRUE(ours);
    ours->write("42", PasteboardContent::transientValue);

    // A reader: the wait ends with its read, long before the bound.
    ours->armPaste();
    ChildProcess paste({"wl-paste", "--no-newline"});
    const auto waited = timed([&] { ours->settlePaste(30s); });
    EXPECT_LT(waited, 30s);
    EXPECT_EQ(paste.output(10s), "42");

    // Nobody reads: the wait runs its whole length.
    ours->armPaste();
    EXPECT_GE(timed([&] { ours->settlePaste(300ms); }), 300ms);

    // A clipboard manager reading only the hint is not a paste.
    ours->armPaste();
    EXPECT_EQ(runProgram({"wl-paste", "--no-newline", "--type", secretHint}), "secret");
    EXPECT_GE(timed([&] { ours->settlePaste(300ms); }), 300ms);

    // Nothing armed: no wait.
    EXPECT_LT(timed([&] { ours->settlePaste(30s); }), 30s);
}

TEST_F(WaylandSession, ASecondReadRightAfterAPasteGetsTheSameValue) {
    auto ours = clipboard();
    auto browser = clipboard();
    ASSERT_TRUE(ours && browser);
    ours->write("first", PasteboardContent::transientValue);
    ours->armPaste();
    EXPECT_EQ(browser->text(), "first");
    // The next value waits until the reads have gone quiet; a browser's second read
    // meanwhile (Chromium's come 10-50 ms after the first) still gets the value it pasted.
    std::promise<void> writing;
    auto next = std::async(std::launch::async, [&] {
        writing.set_value();
        ours->write("second", PasteboardContent::transientValue);
    });
    writing.get_future().wait();
    // Reads right after the write began get the pasted value, and keep the write waiting (up
    // to its limit); once the new value is out, reads get it, never the old one again.
    int firstReads = 0;
    for (;;) {
        const auto text = browser->text();
        if (text != "first") {
            EXPECT_EQ(text, "second");
            break;
        }
        ++firstReads;
        if (next.wait_for(0s) == std::future_status::ready)
            break;
    }
    EXPECT_GT(firstReads, 0) << "the write did not wait for the reads";
    next.get();
    EXPECT_EQ(browser->text(), "second");
}

TEST_F(WaylandSession, StillOursUntilAnotherClientCopies) {
    auto ours = clipboard();
    auto reader = clipboard();
    ASSERT_TRUE(ours && reader);
    EXPECT_FALSE(ours->stillOurs()); // nothing written yet
    ours->write("mine", PasteboardContent::userText);
    EXPECT_TRUE(ours->stillOurs());
    EXPECT_EQ(reader->text(), "mine");
    EXPECT_TRUE(ours->stillOurs()); // being read does not change it

    ASSERT_TRUE(runProgram({"sh", "-c", "wl-copy theirs </dev/null >/dev/null 2>&1"}));
    bool ours_ = true;
    for (int i = 0; i < 100 && ours_; ++i) {
        ours_ = ours->stillOurs();
        if (ours_)
            std::this_thread::sleep_for(50ms);
    }
    EXPECT_FALSE(ours_);
    EXPECT_EQ(ours->text(), "theirs");
    EXPECT_EQ(ours->contents(1 << 20).value_or(ClipboardContents{}).size(), 1u);

    ours->write("again", PasteboardContent::userText); // and the copier's server exits
    EXPECT_TRUE(ours->stillOurs());
    EXPECT_EQ(reader->text(), "again");
}

TEST_F(WaylandSession, AnyThreadMayCall) {
    auto connection = connect();
    ASSERT_TRUE(connection);
    auto ours = DataControlClipboard::create(connection);
    auto keyboard = VirtualKeyboard::create(connection);
    auto reader = clipboard();
    ASSERT_TRUE(ours && keyboard && reader);
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    std::mutex wrongMutex;
    std::vector<std::string> wrongReads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 15; ++i) {
                ours->write("value " + std::to_string(t) + " " + std::to_string(i),
                            PasteboardContent::transientValue);
                keyboard->press(Key::tab);
                const auto read = reader->text();
                if (!read || read->rfind("value ", 0) != 0) {
                    ++wrong;
                    std::lock_guard lock(wrongMutex);
                    wrongReads.push_back(read ? "\"" + *read + "\"" : "none");
                }
                ours->stillOurs();
                ours->contents(1 << 20);
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong, 0) << ::testing::PrintToString(wrongReads);
    EXPECT_TRUE(ours->stillOurs());
}

// ---- figures ----------------------------------------------------------------------------------

// Prints the median time of a key press and of a write followed by another client's read.
TEST_F(WaylandSession, Figures) {
    auto connection = connect();
    ASSERT_TRUE(connection);
    auto keyboard = VirtualKeyboard::create(connection);
    auto ours = DataControlClipboard::create(connection);
    auto browser = clipboard();
    ASSERT_TRUE(keyboard && ours && browser);
    auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    auto microseconds = [](auto f) {
        const auto start = std::chrono::steady_clock::now();
        f();
        return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    };
    // Keys to a window that has the keyboard: Tab moves between its two fields.
    ChildProcess window({typingTarget(), "", ""});
    ASSERT_TRUE(window.awaitLine("focus 0", 20s));
    std::vector<double> presses;
    for (int i = 0; i < 100; ++i)
        presses.push_back(microseconds([&] { keyboard->press(Key::tab); }));
    EXPECT_TRUE(window.awaitLine("focus 1", 5s));
    std::vector<double> handshakes;
    for (int i = 0; i < 30; ++i) {
        const std::string value = "score " + std::to_string(i);
        std::optional<std::string> read;
        // Outside the figure: the wait for the previous value's reads to go quiet.
        std::this_thread::sleep_for(120ms);
        handshakes.push_back(microseconds([&] {
            ours->write(value, PasteboardContent::transientValue);
            ours->armPaste();
            auto reading = std::async(std::launch::async, [&] { return browser->text(); });
            ours->settlePaste(DataControlClipboard::pasteTakenTimeout);
            read = reading.get();
        }));
        ASSERT_EQ(read, value);
    }
    std::cout << "Wayland figures: VirtualKeyboard::press median " << median(presses) / 1000.0
              << " ms (100 Tab presses to a focused window); write + armPaste + another client's read + "
              << "settlePaste median " << median(handshakes) / 1000.0
              << " ms (30 values; the 100 ms quiet period after the previous value's reads left out)\n";
}

} // namespace
} // namespace karvo::linux_desktop::wayland
