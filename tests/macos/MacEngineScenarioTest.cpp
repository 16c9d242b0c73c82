// The fill engine's runs through the macOS backend on the stand-in desktop: what the backend
// asked of the accessibility tree, the keys it posted, what it put on the pasteboard, and that
// every reference it obtained was released.

#include "AutofillManager.h"
#include "FillMessages.h"
#include "MacPlatform.h"
#include "StandInDesktop.h"

#include <KarvoCore/FillPlan.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace karvo {
namespace {

using ::testing::Contains;
using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;

constexpr std::string_view plainText = "public.utf8-plain-text";
const std::string userText = "ข้อมูลของครู";
// What the teacher copied before the run: text, HTML and a picture, and a second item.
const std::vector<standin::PasteboardItem> teacherCopy = {
    {{std::string(plainText), userText},
     {"public.html", "<b>ข้อมูลของครู</b>"},
     {"public.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)}},
    {{"com.example.private", std::string("\0\xff", 2)}}};

// The backend's clock, but its pauses kept virtual, so that a run takes no time.
class VirtualPauses final : public Clock {
public:
    explicit VirtualPauses(Clock& mac) : mac_(mac) {}

    void sleepMicroseconds(std::uint32_t microseconds) override {
        std::function<void()> during;
        {
            std::lock_guard guard(mutex_);
            pauses_.push_back(microseconds);
            during = during_;
        }
        if (during) {
            during();
        }
    }
    // Something the user does while the run pauses, on the run's own thread.
    void whilePausing(std::function<void()> action) {
        std::lock_guard guard(mutex_);
        during_ = std::move(action);
    }

    std::vector<std::uint32_t> pauses() const {
        std::lock_guard guard(mutex_);
        return pauses_;
    }
    std::uint64_t monotonicMicroseconds() override { return mac_.monotonicMicroseconds(); }

private:
    Clock& mac_;
    mutable std::mutex mutex_;
    std::vector<std::uint32_t> pauses_;
    std::function<void()> during_;
};

// A page shaped like the grade-recording site's score table: heading checkboxes, then one row
// of inputs per student with a link between rows, all inside a web area of a browser window.
struct ScorePage {
    AXUIElementRef app = nullptr;
    std::map<std::pair<std::int64_t, std::int64_t>, AXUIElementRef> inputs;
    std::vector<AXUIElementRef> checkboxes;

    AXUIElementRef input(std::int64_t row, std::int64_t column) const { return inputs.at({row, column}); }
};

ScorePage buildScorePage(const ScoreTable& table, const std::vector<std::int64_t>& rows,
                         const std::set<std::int64_t>& ticked, const std::string& prefill = {}) {
    ScorePage page;
    page.app = standin::application(501, "browser");
    standin::setFrontmost(501);
    AXUIElementRef window = standin::element("window");
    standin::setAttribute(window, "AXTitle", standin::string("บันทึก" + table.title + " – Safari"));
    standin::setAttribute(page.app, "AXFocusedWindow", window);
    AXUIElementRef webArea = standin::element("web area");
    standin::setAttribute(webArea, "AXRole", standin::string("AXWebArea"));
    standin::setChildren(window, {webArea});

    std::vector<AXUIElementRef> tabOrder;
    std::vector<AXUIElementRef> sections;
    AXUIElementRef header = standin::element("heading row");
    for (std::int64_t column = 1; column <= table.columns; ++column) {
        AXUIElementRef box = standin::element("checkbox " + std::to_string(column));
        standin::setAttribute(box, "AXRole", standin::string("AXCheckBox"));
        standin::setAttribute(box, "AXDOMIdentifier", standin::string(table.checkboxID(column)));
        standin::setAttribute(box, "AXValue", standin::integer(ticked.count(column) != 0 ? 1 : 0));
        page.checkboxes.push_back(box);
        tabOrder.push_back(box);
    }
    standin::setChildren(header, page.checkboxes);
    sections.push_back(header);
    for (std::int64_t row : rows) {
        AXUIElementRef line = standin::element("row " + std::to_string(row));
        std::vector<AXUIElementRef> cells;
        for (std::int64_t column = 1; column <= table.columns; ++column) {
            const std::string id = table.fieldID({row, column});
            AXUIElementRef input = standin::element(id);
            standin::setAttribute(input, "AXRole", standin::string("AXTextField"));
            standin::setAttribute(input, "AXDOMIdentifier", standin::string(id));
            standin::makeTextField(input, prefill);
            page.inputs[{row, column}] = input;
            cells.push_back(input);
            tabOrder.push_back(input);
        }
        AXUIElementRef link = standin::element("student link " + std::to_string(row));
        standin::setAttribute(link, "AXRole", standin::string("AXLink"));
        cells.push_back(link);
        tabOrder.push_back(link);
        standin::setChildren(line, cells);
        sections.push_back(line);
    }
    standin::setChildren(webArea, sections);
    standin::setTabOrder(page.app, tabOrder);
    return page;
}

bool waitFor(const std::function<bool()>& done, int timeoutMs = 20000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(200);
    }
    return true;
}

class MacEngineScenarioTest : public ::testing::Test {
protected:
    void SetUp() override {
        standin::setTrusted(true);
        standin::setPasteboardItems(teacherCopy);
        engine = std::make_unique<AutofillManager>(desktop);
        engine->setStartDelaySeconds(0);
        QObject::connect(engine.get(), &AutofillManager::lastMessageChanged,
                         [this](const QString& text) { messages.push_back(text.toStdString()); });
        QObject::connect(engine.get(), &AutofillManager::runFinished, [this] { ++finished; });
    }

    void TearDown() override {
        engine.reset();
        mac.reset(); // the backend's own system-wide element goes with it
        EXPECT_TRUE(standin::settle()) << "the run still holds accessibility references";
        EXPECT_THAT(standin::finish(), IsEmpty()) << "every retained object must be released";
    }

    void run(const std::string& text, PageMode mode, bool clear = false) {
        const int before = finished;
        engine->startAutofill(QString::fromStdString(text), mode, clear);
        ASSERT_TRUE(engine->isRunning()) << engine->lastMessage().toStdString();
        ASSERT_TRUE(waitFor([&] { return finished == before + 1; }));
    }

    std::string message() const { return engine->lastMessage().toStdString(); }

    // Every key press is a down and an up event of the same key with the same flags, Command on
    // select-all and paste only, posted to the HID tap from a private source; the shortcuts are
    // named by what they type in the layout in use. Command itself goes down before a shortcut
    // and up after it, as a flags-changed event of its own.
    static std::vector<std::string> keysPressed() {
        auto events = standin::postedEvents();
        std::vector<std::string> keys;
        bool commandDown = false;
        std::vector<standin::KeyEvent> presses;
        for (const auto& event : events) {
            if (event.flagsChanged) {
                EXPECT_EQ(event.code, 55);
                EXPECT_NE(event.keyDown, commandDown) << "Command goes down, then up";
                EXPECT_EQ(event.flags, event.keyDown ? CGEventFlags(kCGEventFlagMaskCommand) : 0u);
                EXPECT_EQ(event.sourceState, kCGEventSourceStatePrivate);
                commandDown = event.keyDown;
                continue;
            }
            EXPECT_EQ(commandDown, (event.flags & kCGEventFlagMaskCommand) != 0)
                << "a shortcut's letter only while Command is down, a bare key only while it is up";
            presses.push_back(event);
        }
        EXPECT_FALSE(commandDown);
        EXPECT_EQ(presses.size() % 2, 0u);
        for (std::size_t i = 0; i + 1 < presses.size(); i += 2) {
            const auto& down = presses[i];
            const auto& up = presses[i + 1];
            EXPECT_TRUE(down.keyDown);
            EXPECT_FALSE(up.keyDown);
            EXPECT_EQ(down.code, up.code);
            EXPECT_EQ(down.flags, up.flags);
            EXPECT_EQ(down.tap, kCGHIDEventTap);
            EXPECT_EQ(down.sourceState, kCGEventSourceStatePrivate);
            EXPECT_EQ(down.arrivedFlags, down.flags) << "no key the user holds may ride along";
            static const std::map<std::pair<std::string, CGEventFlags>, std::string> shortcuts = {
                {{"a", 0x100000}, "⌘A"}, {{"v", 0x100000}, "⌘V"}};
            const auto shortcut = shortcuts.find({down.character, down.flags});
            if (shortcut != shortcuts.end()) {
                keys.push_back(shortcut->second);
            } else if (down.code == 48 && down.flags == 0) {
                keys.push_back("Tab");
            } else if (down.code == 51 && down.flags == 0) {
                keys.push_back("Delete");
            } else {
                keys.push_back("key " + std::to_string(down.code) + " flags " + std::to_string(down.flags));
            }
        }
        return keys;
    }

    // Each value the run pasted went in one write with both markers, and afterwards every item
    // and format the teacher had copied is back, marked transient, or untouched by a run that
    // wrote nothing.
    static void expectPasteboardWritesMarked(const std::set<std::string>& values) {
        const std::string valueWrite = "write [" + std::string(plainText) + "=";
        const std::string markers = ", org.nspasteboard.TransientType=, org.nspasteboard.ConcealedType=]";
        std::set<std::string> written;
        std::vector<std::string> others;
        for (const std::string& entry : standin::pasteboardLog()) {
            if (entry.rfind(valueWrite, 0) == 0 && entry.size() > valueWrite.size() + markers.size() &&
                entry.compare(entry.size() - markers.size(), markers.size(), markers) == 0) {
                written.insert(
                    entry.substr(valueWrite.size(), entry.size() - valueWrite.size() - markers.size()));
            } else if (entry.rfind("write", 0) == 0) {
                others.push_back(entry);
            }
        }
        EXPECT_EQ(written, values);
        auto restored = teacherCopy;
        if (!values.empty()) {
            EXPECT_EQ(others.size(), 1u) << "one restore";
            for (auto& item : restored) {
                item.emplace_back("org.nspasteboard.TransientType", "");
            }
        }
        EXPECT_EQ(standin::pasteboardItems(), restored);
    }

    static std::set<std::string> attributesRead() {
        std::set<std::string> names;
        for (const auto& read : standin::attributeReads()) {
            names.insert(read.attribute);
        }
        return names;
    }

    std::unique_ptr<Platform> mac = makeMacPlatform();
    VirtualPauses pauses{*mac};
    // The backend as it is, but for its pauses.
    Desktop desktop{*mac, *mac, *mac, pauses};
    std::unique_ptr<AutofillManager> engine;
    std::vector<std::string> messages;
    int finished = 0;
};

TEST_F(MacEngineScenarioTest, ScoreTableRunFillsTheTickedHeadingsOfEachRow) {
    const ScoreTable& table = ScoreTable::characteristics();
    ScorePage page = buildScorePage(table, {3, 4}, {1, 2, 5});
    standin::setFocus(page.app, page.input(3, 1));

    run("3\t2\t1\n0\t2\t3", PageMode::automatic);

    EXPECT_EQ(message(), "เสร็จสิ้น");
    EXPECT_THAT(messages, Contains("กำลังกรอกหัวข้อ 1, 2, 5..."));
    const std::map<std::pair<std::int64_t, std::int64_t>, std::string> expected = {
        {{3, 1}, "3"}, {{3, 2}, "2"}, {{3, 5}, "1"}, {{4, 1}, "0"}, {{4, 2}, "2"}, {{4, 5}, "3"}};
    for (const auto& [cell, input] : page.inputs) {
        const auto want = expected.find(cell);
        EXPECT_EQ(standin::text(input), want != expected.end() ? want->second : "")
            << "row " << cell.first << " column " << cell.second;
    }

    const auto keys = keysPressed();
    EXPECT_THAT(keys, Each(::testing::AnyOf("⌘A", "⌘V", "Tab")));
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "⌘V"), 6);
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "⌘A"), 6);
    expectPasteboardWritesMarked({"3", "2", "1", "0"});

    // Switched on for the run, and back off after it, as the browser had it.
    EXPECT_FALSE(standin::enhancedUserInterface(page.app));
    EXPECT_THAT(
        standin::attributeWrites(),
        ElementsAre(standin::AttributeWrite{"browser", "AXEnhancedUserInterface", "kCFBooleanTrue"},
                    standin::AttributeWrite{"browser", "AXEnhancedUserInterface", "kCFBooleanFalse"}));
    // With what the page did after each key: its box (a sheet or dialog window), the focus's
    // role, and whether the web area above it is loading.
    const std::set<std::string> listed = {
        "AXFocusedUIElement", "AXFocusedWindow", "AXTitle", "AXDOMIdentifier",         "AXRole",
        "AXParent",           "AXChildren",      "AXValue", "AXEnhancedUserInterface", "AXFocusedApplication",
        "AXSubrole",          "AXElementBusy",   "AXLoaded"};
    const auto read = attributesRead();
    EXPECT_TRUE(std::includes(listed.begin(), listed.end(), read.begin(), read.end()));
    for (const char* needed :
         {"AXFocusedUIElement", "AXDOMIdentifier", "AXRole", "AXParent", "AXChildren", "AXValue"}) {
        EXPECT_THAT(read, Contains(needed));
    }
    // The frontmost application is asked for on the main thread only.
    EXPECT_THAT(standin::frontmostQueryThreads(), Each(std::this_thread::get_id()));
    EXPECT_THAT(standin::frontmostQueryThreads(), Not(IsEmpty()));
}

TEST_F(MacEngineScenarioTest, FocusThatBecomesReadableOnlyAfterSomeAttemptsIsWaitedFor) {
    const ScoreTable& table = ScoreTable::characteristics();
    ScorePage page = buildScorePage(table, {5}, {1});
    standin::setFocus(page.app, page.input(5, 1));
    standin::failAttribute(page.app, "AXFocusedUIElement", kAXErrorCannotComplete, 3);

    run("2", PageMode::automatic);

    EXPECT_EQ(message(), "เสร็จสิ้น");
    EXPECT_EQ(standin::text(page.input(5, 1)), "2");
    const auto paused = pauses.pauses();
    EXPECT_EQ(std::count(paused.begin(), paused.end(), 200000u), 3);
}

TEST_F(MacEngineScenarioTest, ScoreTableClearEmptiesOnlyTheTickedInputsWithDelete) {
    const ScoreTable& table = ScoreTable::reading();
    ScorePage page = buildScorePage(table, {2, 3}, {2, 4}, "9");
    standin::setFocus(page.app, page.input(2, 2));

    run("1\t1\n1\t1", PageMode::scoreTable, true);

    EXPECT_EQ(message(), "ล้างข้อมูลเสร็จสิ้น");
    EXPECT_THAT(messages, Contains("กำลังล้างหัวข้อ 2, 4..."));
    for (const auto& [cell, input] : page.inputs) {
        const bool cleared = cell.second == 2 || cell.second == 4;
        EXPECT_EQ(standin::text(input), cleared ? "" : "9")
            << "row " << cell.first << " column " << cell.second;
    }
    const auto keys = keysPressed();
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "Delete"), 4);
    EXPECT_THAT(keys, Not(Contains("⌘V")));
    expectPasteboardWritesMarked({});
}

TEST_F(MacEngineScenarioTest, HeadingValueOfTheWrongTypeIsUnreadableAndNothingIsTyped) {
    const ScoreTable& table = ScoreTable::characteristics();
    ScorePage page = buildScorePage(table, {3}, {1, 2});
    // A checkbox whose value reads as text, not as a number: absent, so the headings cannot be read.
    standin::setAttribute(page.checkboxes[1], "AXValue", standin::string("1"));
    standin::setFocus(page.app, page.input(3, 1));

    run("1\t2", PageMode::automatic);

    EXPECT_EQ(message(), "อ่านหัวข้อที่ติ๊กบนหน้าเว็บไม่ได้ จึงไม่กรอก กดเริ่มใหม่อีกครั้ง");
    EXPECT_THAT(standin::postedEvents(), IsEmpty());
    const auto paused = pauses.pauses();
    EXPECT_EQ(std::count(paused.begin(), paused.end(), 200000u), 20);
    expectPasteboardWritesMarked({});
}

TEST_F(MacEngineScenarioTest, SequentialRunTypesThaiValuesAlongTheTabOrderReadingOnlyTheWindowAndValues) {
    AXUIElementRef app = standin::application(501, "browser");
    standin::setFrontmost(501);
    standin::setAttribute(app, "AXFocusedWindow", standin::element("window"));
    std::vector<AXUIElementRef> fields;
    for (int i = 1; i <= 4; ++i) {
        fields.push_back(standin::element("field " + std::to_string(i)));
        standin::makeTextField(fields.back(), "old");
    }
    standin::setTabOrder(app, fields);
    standin::setFocus(app, fields[0]);

    run("ดีมาก\t5\nพอใช้\t", PageMode::sequential);

    EXPECT_EQ(message(), "เสร็จสิ้น");
    EXPECT_EQ(standin::text(fields[0]), "ดีมาก");
    EXPECT_EQ(standin::text(fields[1]), "5");
    EXPECT_EQ(standin::text(fields[2]), "พอใช้");
    EXPECT_EQ(standin::text(fields[3]), "old") << "an empty cell leaves its field as it was";
    EXPECT_THAT(keysPressed(), ElementsAre("⌘A", "⌘V", "Tab", "⌘A", "⌘V", "Tab", "⌘A", "⌘V", "Tab", "Tab"));
    expectPasteboardWritesMarked({"ดีมาก", "5", "พอใช้"});
    // The page's content is never read: only the window in front (the run guard), each value,
    // and what the page did (a box on its window, the focus's role, a page loading above it).
    EXPECT_THAT(
        attributesRead(),
        Each(::testing::AnyOf("AXFocusedApplication", "AXFocusedWindow", "AXFocusedUIElement", "AXValue",
                              "AXRole", "AXSubrole", "AXChildren", "AXParent", "AXElementBusy", "AXLoaded")));
}

TEST_F(MacEngineScenarioTest, CopyTheTeacherMadeAfterTheLastValueIsKept) {
    AXUIElementRef app = standin::application(501, "browser");
    standin::setFrontmost(501);
    standin::setAttribute(app, "AXFocusedWindow", standin::element("window"));
    std::vector<AXUIElementRef> fields = {standin::element("field 1"), standin::element("field 2")};
    for (AXUIElementRef field : fields) {
        standin::makeTextField(field, "");
    }
    standin::setTabOrder(app, fields);
    standin::setFocus(app, fields[0]);
    bool copied = false;
    pauses.whilePausing([&] {
        const auto taken = standin::shortcutsTaken();
        if (!copied && std::count(taken.begin(), taken.end(), "⌘V") == 2) {
            standin::setPasteboardItems(
                {{{std::string(plainText), "copied mid-run"}, {"public.rtf", "{\\rtf1}"}}});
            copied = true;
        }
    });

    run("1\t2", PageMode::sequential);

    EXPECT_EQ(message(), "เสร็จสิ้น");
    ASSERT_TRUE(copied);
    EXPECT_EQ(standin::pasteboardItems(),
              (std::vector<standin::PasteboardItem>{
                  {{std::string(plainText), "copied mid-run"}, {"public.rtf", "{\\rtf1}"}}}));
}

// Sequential fills on other layouts: the shortcuts are the keys that type "a" and "v" there,
// so select-all never becomes Command-Q (AZERTY) and paste never another letter (Dvorak).
TEST_F(MacEngineScenarioTest, EveryLayoutSelectsAllAndPastesWithTheRightKeys) {
    using standin::Layout;
    const std::pair<const char*, std::pair<Layout, Layout>> layouts[] = {
        {"French AZERTY", {Layout::azerty, Layout::azerty}},
        {"Dvorak", {Layout::dvorak, Layout::dvorak}},
        {"Thai", {Layout::thai, Layout::us}},
    };
    AXUIElementRef app = standin::application(501, "browser");
    standin::setFrontmost(501);
    standin::setAttribute(app, "AXFocusedWindow", standin::element("window"));
    std::vector<AXUIElementRef> fields;
    for (int i = 1; i <= 2; ++i) {
        fields.push_back(standin::element("field " + std::to_string(i)));
    }
    standin::setTabOrder(app, fields);
    for (const auto& [name, layout] : layouts) {
        SCOPED_TRACE(name);
        standin::setKeyboardLayout(layout.first, layout.second);
        for (AXUIElementRef field : fields) {
            standin::makeTextField(field, "old");
        }
        standin::setFocus(app, fields[0]);

        run("๓	4", PageMode::sequential);

        EXPECT_EQ(message(), "เสร็จสิ้น");
        EXPECT_EQ(standin::text(fields[0]), "๓");
        EXPECT_EQ(standin::text(fields[1]), "4");
    }
    EXPECT_THAT(standin::shortcutsTaken(), Each(::testing::AnyOf("⌘A", "⌘V")));
    EXPECT_THAT(keysPressed(), Not(Contains(::testing::StartsWith("key "))));
}

TEST_F(MacEngineScenarioTest, AHeldCommandDoesNotTurnTabIntoCommandTab) {
    AXUIElementRef app = standin::application(501, "browser");
    standin::setFrontmost(501);
    standin::setAttribute(app, "AXFocusedWindow", standin::element("window"));
    std::vector<AXUIElementRef> fields;
    for (int i = 1; i <= 3; ++i) {
        fields.push_back(standin::element("field " + std::to_string(i)));
        standin::makeTextField(fields.back());
    }
    standin::setTabOrder(app, fields);
    standin::setFocus(app, fields[0]);
    standin::holdModifiers(kCGEventFlagMaskCommand);

    run("1	2	3", PageMode::sequential);

    EXPECT_EQ(standin::text(fields[0]), "1");
    EXPECT_EQ(standin::text(fields[1]), "2");
    EXPECT_EQ(standin::text(fields[2]), "3");
    EXPECT_THAT(standin::shortcutsTaken(), Each(::testing::AnyOf("⌘A", "⌘V")));
}

// A browser that does not answer costs each accessibility call one second, not six: Stop is
// noticed after the call in flight, and the teacher's clipboard comes back.
TEST_F(MacEngineScenarioTest, StopWhileTheBrowserHangsTakesEffectWithinAboutASecond) {
    const ScoreTable& table = ScoreTable::characteristics();
    ScorePage page = buildScorePage(table, {3}, {1});
    standin::setFocus(page.app, page.input(3, 1));
    standin::hangApplications(true);

    engine->startAutofill("1", PageMode::automatic, false);
    ASSERT_TRUE(waitFor([] { return !standin::blockedCalls().empty(); }));
    engine->stop();
    const auto blockedAtStop = standin::blockedCalls().size();
    ASSERT_TRUE(waitFor([&] { return finished == 1; }));

    const auto blocked = standin::blockedCalls();
    EXPECT_THAT(blocked, Each(1.0F)) << "every call waits the run's timeout, not the default";
    // The call in flight, and at most one more to put the browser's state back.
    EXPECT_LE(blocked.size() - blockedAtStop, 2u);
    // Hung from the start, the run may already have given up on the window in front before
    // the stop arrived (each call gives up after its second); either way it ends unfinished.
    EXPECT_THAT(message(),
                ::testing::AnyOf(std::string("หยุดแล้ว"), messages::noWindowInFront().toStdString()));
    EXPECT_NE(engine->statusKind(), StatusKind::finished);
    EXPECT_THAT(standin::postedEvents(), IsEmpty());
    EXPECT_EQ(standin::pasteboardValue(plainText), userText);
}

// The browser's "AXEnhancedUserInterface" is on for the run only, whatever its end: finished,
// stopped, or failed (here: headings that cannot be read).
TEST_F(MacEngineScenarioTest, EnhancedUserInterfaceIsPutBackAfterSuccessStopAndFailure) {
    enum class End { success, stop, failure };
    const std::pair<const char*, End> ends[] = {
        {"success", End::success}, {"stop", End::stop}, {"failure", End::failure}};
    const ScoreTable& table = ScoreTable::characteristics();
    ScorePage page = buildScorePage(table, {3}, {1});
    for (const auto& [name, end] : ends) {
        for (const std::optional<bool> before : {std::optional<bool>(), std::optional<bool>(true)}) {
            SCOPED_TRACE(std::string(name) + (before ? " with it on before" : " with it absent before"));
            standin::setEnhancedUserInterface(page.app, before);
            standin::setFocus(page.app, page.input(3, 1));
            standin::setAttribute(page.checkboxes[0], "AXValue",
                                  end == End::failure ? CFTypeRef(standin::string("?"))
                                                      : standin::integer(1));
            const int done = finished;
            // The run waits in its pauses until the stop is in: on a virtual clock it could
            // otherwise end, and put the setting back, before the stop comes.
            std::atomic<bool> stopSent{false};
            if (end == End::stop)
                pauses.whilePausing([&] {
                    for (int i = 0; i < 10000 && !stopSent.load(); ++i)
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                });
            engine->startAutofill("1", PageMode::automatic, false);
            if (end == End::stop) {
                const bool turnedOn = waitFor([&] { return standin::enhancedUserInterface(page.app); });
                engine->stop();
                stopSent = true;
                ASSERT_TRUE(turnedOn);
            }
            ASSERT_TRUE(waitFor([&] { return finished == done + 1; }));
            pauses.whilePausing({});
            EXPECT_EQ(standin::enhancedUserInterface(page.app), before.value_or(false)) << message();
        }
    }
}

// Quitting mid-run retires the run, which then no longer puts the browser back: the engine's
// shutdown does, for every application changed. False is written only where the setting was
// off before, never while VoiceOver is on (the browser would switch its accessibility off
// under it), and never when the old value could not be read.
TEST_F(MacEngineScenarioTest, QuitMidRunPutsTheBrowsersEnhancedUserInterfaceBack) {
    enum class Before { absent, on, unreadable };
    const std::pair<const char*, Before> befores[] = {
        {"absent", Before::absent}, {"on", Before::on}, {"unreadable", Before::unreadable}};
    const ScoreTable& table = ScoreTable::characteristics();
    ScorePage page = buildScorePage(table, {3}, {1});
    for (const auto& [name, before] : befores) {
        for (const bool voiceOver : {false, true}) {
            SCOPED_TRACE(std::string(name) + (voiceOver ? ", VoiceOver on" : ", VoiceOver off"));
            standin::setVoiceOver(voiceOver);
            standin::setEnhancedUserInterface(page.app, before == Before::on ? std::optional<bool>(true)
                                                                             : std::nullopt);
            if (before == Before::unreadable)
                standin::failAttribute(page.app, "AXEnhancedUserInterface", kAXErrorCannotComplete, 1);
            standin::setFocus(page.app, page.input(3, 1));
            // The run waits in its pauses, once the setting is on, until the application quits
            // (which stops it first, then waits for its worker).
            std::atomic<bool> quit{false};
            pauses.whilePausing([&] {
                for (int i = 0; i < 10000 && !quit.load() && standin::enhancedUserInterface(page.app); ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            });
            QObject::connect(engine.get(), &AutofillManager::isRunningChanged, [&](bool running) {
                if (!running)
                    quit = true;
            });
            engine->startAutofill("1", PageMode::automatic, false);
            ASSERT_TRUE(waitFor([&] { return standin::enhancedUserInterface(page.app); }));
            const auto writesBefore = standin::attributeWrites().size();

            engine.reset(); // the window closes: the application quits
            const std::optional<bool> expected = before == Before::absent && !voiceOver
                                                     ? std::optional<bool>(false)
                                                     : std::optional<bool>(true);
            EXPECT_EQ(standin::enhancedUserInterfaceValue(page.app), expected);
            const auto writes = standin::attributeWrites();
            EXPECT_EQ(writes.size() - writesBefore, expected == false ? 1u : 0u);

            pauses.whilePausing({});
            EXPECT_EQ(standin::enhancedUserInterfaceValue(page.app), expected)
                << "the retired run wrote nothing";
            engine = std::make_unique<AutofillManager>(desktop);
            engine->setStartDelaySeconds(0);
        }
    }
}

// While a run drives the browser our window is covered: a user-initiated activity keeps App Nap
// from coalescing its timers, from the start until the run ends, is stopped or the application
// quits.
TEST_F(MacEngineScenarioTest, NoAppNapWhileARunIsActive) {
    enum class End { finish, stop, quit };
    const std::pair<const char*, End> ends[] = {
        {"finish", End::finish}, {"stop", End::stop}, {"quit", End::quit}};
    AXUIElementRef app = standin::application(501, "browser");
    standin::setFrontmost(501);
    standin::setAttribute(app, "AXFocusedWindow", standin::element("window"));
    AXUIElementRef field = standin::element("field");
    standin::makeTextField(field);
    standin::setTabOrder(app, {field});
    standin::setApplicationHidden(true);
    ASSERT_TRUE(standin::timersCoalesced());
    for (const auto& [name, end] : ends) {
        SCOPED_TRACE(name);
        standin::setFocus(app, field);
        std::atomic<bool> go{false};
        std::atomic<bool> napping{true};
        pauses.whilePausing([&] {
            napping = standin::timersCoalesced();
            for (int i = 0; i < 10000 && !go.load(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
        // Quitting waits for the run's worker: its pause ends as the run stops.
        QObject::connect(engine.get(), &AutofillManager::isRunningChanged,
                         [&go, quitting = end == End::quit](bool running) {
                             if (!running && quitting)
                                 go = true;
                         });
        const int done = finished;
        engine->startAutofill("1", PageMode::sequential, false);
        EXPECT_THAT(standin::activitiesHeld(), ElementsAre("กำลังกรอกคะแนน"));
        if (end == End::stop)
            engine->stop();
        if (end == End::quit)
            engine.reset();
        EXPECT_EQ(standin::timersCoalesced(), end != End::finish);
        go = true;
        if (end == End::quit) {
            engine = std::make_unique<AutofillManager>(desktop);
            engine->setStartDelaySeconds(0);
            QObject::connect(engine.get(), &AutofillManager::runFinished, [this] { ++finished; });
        } else {
            ASSERT_TRUE(waitFor([&] { return finished == done + 1; }));
        }
        pauses.whilePausing({});
        if (end == End::finish) {
            EXPECT_FALSE(napping) << "the run's pauses ran under App Nap";
        }
        EXPECT_THAT(standin::activitiesHeld(), IsEmpty());
        EXPECT_TRUE(standin::timersCoalesced());
    }
}

// The engine publishes whether Esc can stop the run; where it cannot, the stop button must.
TEST_F(MacEngineScenarioTest, WhetherEscIsHeardIsPublishedAtStart) {
    AXUIElementRef app = standin::application(501, "browser");
    standin::setFrontmost(501);
    standin::setAttribute(app, "AXFocusedWindow", standin::element("window"));
    std::vector<bool> published;
    QObject::connect(engine.get(), &AutofillManager::stopKeyHeardChanged,
                     [&](bool heard) { published.push_back(heard); });
    for (const bool listen : {false, true}) {
        standin::setListenEventAccess(listen);
        const int done = finished;
        std::atomic<bool> go{false};
        pauses.whilePausing([&] {
            for (int i = 0; i < 10000 && !go.load(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
        engine->startAutofill("1", PageMode::sequential, false);
        EXPECT_EQ(engine->stopKeyHeard(), listen);
        EXPECT_EQ(standin::tapsListening(), listen ? 1 : 0);
        engine->stop();
        go = true;
        ASSERT_TRUE(waitFor([&] { return finished == done + 1; }));
        pauses.whilePausing({});
    }
    EXPECT_THAT(published, ElementsAre(false, true));
}

TEST_F(MacEngineScenarioTest, UntrustedProcessIsRefusedAfterAskingWithThePrompt) {
    standin::setTrusted(false);
    engine->startAutofill("1\t2", PageMode::automatic, false);

    EXPECT_FALSE(engine->isRunning());
    ASSERT_EQ(standin::trustQueries().size(), 1u);
    EXPECT_EQ(standin::trustQueries()[0].prompt, true);
    EXPECT_THAT(standin::postedEvents(), IsEmpty());
    EXPECT_EQ(standin::pasteboardValue(plainText), userText);
}

} // namespace
} // namespace karvo

// The engine hops to the main thread, so the tests run inside a Qt application.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
