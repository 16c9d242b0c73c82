/*
 * Runs the real ContentView over a simulated desktop, from copied text to the message in the
 * status box. Text enters through copy(), buttons are clicked, and the engine's run is followed
 * through the status box, the enabled controls and the recorded keys. A run goes on beside the
 * test, so tests that look at it midway name a pause with holdSleep() before the click, and wait
 * with waitUntilHeld() until the run sits in it. Page mode and pacing are kept in QSettings, which
 * SetUp clears so that every test begins with the defaults.
 */
#include "ContentView.h"
#include "AutofillManager.h"
#include "ClipboardMonitor.h"
#include "DataPreview.h"
#include "GridSlider.h"
#include "PreviewTableLoader.h"
#include "QRCodeView.h"
#include "RunControls.h"
#include "SimDesktop.h"
#include "StatusBox.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QFutureWatcher>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QThreadPool>

#include <algorithm>
#include <iostream>
#include <sstream>

namespace karvo {
namespace {

using test::SimDesktop;

// Both in microseconds and equal to the engine's initial delays, 5.0 and 0.12 seconds. holdSleep()
// is told which pause to hold by its length, so a changed default has to be changed here as well.
constexpr std::uint32_t startDelayPause = 5'000'000;
constexpr std::uint32_t fieldPause = 120'000;

// No shortVersion on purpose: the credits test relies on it to see the version shown for a build
// without one.
AppInfo testInfo() {
    AppInfo info;
    info.bundleName = QStringLiteral("vovaduroDuzorudeVor");
    info.developerName = QStringLiteral("ครูทดสอบ");
    info.developerEmail = QStringLiteral("test@example.org");
    info.developerWebsite = QStringLiteral("example.org/test");
    return info;
}

// Null when no button has exactly this text.
QAbstractButton* buttonNamed(QMessageBox& box, const QString& text) {
    for (QAbstractButton* button : box.buttons())
        if (button->text() == text)
            return button;
    return nullptr;
}

class ContentViewTest : public testing::Test {
protected:
    void SetUp() override {
        QSettings().remove(QStringLiteral("pageMode"));
        QSettings().remove(QStringLiteral("pacing"));
    }
    // The order matters. The view goes first, possibly while a run is still held; releasing the
    // sleep then lets that run return; and waiting until idle keeps it from using sim after the
    // fixture is gone.
    void TearDown() override {
        view.reset();
        sim.releaseHeld();
        sim.waitUntilIdle();
    }

    // Can be called repeatedly in one test; each new view reads the stored settings afresh. It has
    // to be shown, since isVisible() is false for every child of a hidden window.
    void build(AppInfo info = testInfo()) {
        view = std::make_unique<ContentView>(sim, std::move(info), [this] { ++updateChecks; });
        view->resize(700, 600);
        view->show();
    }
    // Asks the monitor to look right away, so small texts can be checked on the next line without
    // waiting.
    void copy(const std::string& text) {
        sim.setPasteboard(text);
        view->clipboardMonitor().checkClipboard();
    }
    // Writes the raw setting behind the view's back. The picker shows it only if it is stored
    // before build().
    void storePageMode(const char* raw) {
        QSettings().setValue(QStringLiteral("pageMode"), QString::fromUtf8(raw));
    }

    RunControls& controls() const { return *view->runControls(); }
    // Not the opposite of runningStates(): each wants all four controls in its own state, so a
    // half-switched window fails both.
    bool idleStates() const {
        return controls().startButton()->isEnabled() && controls().clearButton()->isEnabled() &&
               !controls().stopButton()->isEnabled() && view->pageModeSection()->isEnabled();
    }
    bool runningStates() const {
        return !controls().startButton()->isEnabled() && !controls().clearButton()->isEnabled() &&
               controls().stopButton()->isEnabled() && !view->pageModeSection()->isEnabled();
    }
    // Needs both parts, as a message alone could be seen while the run is still ending.
    bool finishedWith(const QString& message) const {
        return !view->autofill().isRunning() && view->statusBox()->message() == message;
    }

    SimDesktop sim;
    std::unique_ptr<ContentView> view;
    int updateChecks = 0;
};

TEST_F(ContentViewTest, RowCountShowsWheneverThereIsText) {
    build();
    EXPECT_TRUE(view->rowCountLabel()->isHidden());
    EXPECT_TRUE(view->dataPreview()->isEmptyShown());

    // "\r\n" is one line break and a final break adds no row, so the third text has 2 rows. Empty
    // lines ahead of data do count: two of them and the 90 make 3.
    const struct {
        std::string text;
        QString count;
    } cases[] = {
        {"   ", QStringLiteral("0 แถว")}, // text, but no rows
        {"90", QStringLiteral("1 แถว")},
        {"90\t85\r\n70\t60\r\n", QStringLiteral("2 แถว")},
        {"\n\n90", QStringLiteral("3 แถว")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        copy(c.text);
        EXPECT_FALSE(view->rowCountLabel()->isHidden());
        EXPECT_EQ(view->rowCountLabel()->text(), c.count);
    }
}

TEST_F(ContentViewTest, VeryLargeTextIsParsedOffTheMainThreadAndOnlyTheLatestShows) {
    build();
    // Stops at the first size that reaches the limit, less than one 12-byte line above it, so this
    // tests near the smallest text that goes to the background.
    std::string large;
    while (large.size() < std::size_t(PreviewTableLoader::backgroundFromBytes))
        large += "90\t85\t70\t60\n";
    // Every line ends in a newline, so newlines and rows are equal in number.
    const auto largeRows = QString::number(std::count(large.begin(), large.end(), '\n'));

    copy(large);
    // Still loading when copy() returns, which shows the parse was not done inside the call.
    EXPECT_TRUE(view->previewLoader()->isLoading());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !view->previewLoader()->isLoading(); }, 10000));
    EXPECT_EQ(view->rowCountLabel()->text(), largeRows + QStringLiteral(" แถว"));
    EXPECT_EQ(view->dataPreview()->table().rowCount(), largeRows.toInt());

    // Overtaken while it is parsed: the newer, small text wins and stays.
    copy(large + "1\n");
    // Taken before the next copy, so the last watcher belongs to the parse about to be overtaken.
    // Its finished signal needs the event loop, which does not run before the spy is in place.
    const auto parses = view->previewLoader()->findChildren<QFutureWatcherBase*>();
    ASSERT_FALSE(parses.isEmpty());
    QSignalSpy overtakenDone(parses.last(), &QFutureWatcherBase::finished);
    copy("1\n2");
    // The small text is parsed within copy(), so its count is there with no wait.
    EXPECT_EQ(view->rowCountLabel()->text(), QStringLiteral("2 แถว"));
    // The overtaken parse comes back, and is dropped.
    EXPECT_TRUE(overtakenDone.wait(10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !view->previewLoader()->isLoading(); }, 10000));
    EXPECT_EQ(view->rowCountLabel()->text(), QStringLiteral("2 แถว"));
    EXPECT_EQ(view->dataPreview()->table().rowCount(), 2);
}

TEST_F(ContentViewTest, ClosingWhileALargeTextIsParsedLeavesTheWorkerHarmless) {
    build();
    std::string large;
    // Four times the limit makes it likely that the parse is still going when the view is
    // destroyed.
    while (large.size() < std::size_t(4 * PreviewTableLoader::backgroundFromBytes))
        large += "90\t85\n";
    copy(large);
    ASSERT_TRUE(view->previewLoader()->isLoading());
    view.reset();
    // The worker finishes on its own copy of the text; its result reaches nobody.
    EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(10000));
    // Turns the event loop a little longer, so that a result delivered late to the destroyed view
    // would show up inside this test.
    QTest::qWait(20);
}

TEST_F(ContentViewTest, ControlsFollowTheEngineWhileIdleAndRunning) {
    storePageMode("sequential");
    build();
    EXPECT_TRUE(idleStates());
    copy("90\t85\n70\t60");
    // Must come before the click, or the countdown could begin its sleep unheld.
    sim.holdSleep(startDelayPause);

    controls().startButton()->click();
    EXPECT_TRUE(view->autofill().isRunning());
    // Checked directly after the click: the controls switch at once, not when the worker gets
    // going.
    EXPECT_TRUE(runningStates());
    // The delays stay adjustable during a run.
    EXPECT_TRUE(view->startDelaySlider()->isEnabled());
    EXPECT_TRUE(view->fieldDelaySlider()->isEnabled());
    ASSERT_TRUE(sim.waitUntilHeld());
    // The countdown already counts as a run: Esc stops it.
    EXPECT_TRUE(view->statusBox()->stopKeyHint()->isVisible());
    EXPECT_EQ(view->statusBox()->stopKeyHint()->text(), QStringLiteral("กด Esc เพื่อหยุด"));

    controls().stopButton()->click();
    // Idle again although the worker still sits in its held sleep; TearDown releases it.
    EXPECT_TRUE(idleStates());
    EXPECT_EQ(view->statusBox()->message(), QStringLiteral("หยุดแล้ว"));
    EXPECT_EQ(view->statusBox()->kind(), StatusKind::stopped);
    EXPECT_FALSE(view->statusBox()->stopKeyHint()->isVisible());
}

// Where Esc cannot be heard (Wayland, a Mac without the permission to listen), the hint
// points at the stop button instead, and offers Esc again once a run can hear it.
TEST_F(ContentViewTest, StopHintSaysWhetherEscCanBeHeard) {
    storePageMode("sequential");
    build();
    copy("90");
    // The order is deliberate: the second pass shows that the Esc hint returns after a run that
    // could not hear the key.
    for (const bool heard : {false, true}) {
        SCOPED_TRACE(heard ? "heard" : "not heard");
        sim.setStopKeyHeard(heard);
        sim.holdSleep(startDelayPause);
        controls().startButton()->click();
        ASSERT_TRUE(sim.waitUntilHeld());
        EXPECT_TRUE(view->statusBox()->stopKeyHint()->isVisible());
        EXPECT_EQ(view->statusBox()->stopKeyHint()->text(),
                  heard ? QStringLiteral("กด Esc เพื่อหยุด") : QStringLiteral("ตอนนี้กด Esc หยุดไม่ได้ ใช้ปุ่มหยุดแทน"));
        controls().stopButton()->click();
        // Stopping does not end the held sleep. The worker has to be gone before the next pass
        // changes the stop key and holds a new sleep.
        sim.releaseHeld();
        sim.waitUntilIdle();
    }
}

TEST_F(ContentViewTest, AFillRunShowsProgressThenFinishesGreen) {
    storePageMode("sequential");
    build();
    // Two rows of two values are four cells, the number the final message reports.
    copy("90\t85\n70\t60");
    // Held inside the driver, past its first cell.
    sim.holdSleep(fieldPause, 4);
    controls().startButton()->click();
    ASSERT_TRUE(sim.waitUntilHeld());

    QProgressBar* bar = view->statusBox()->progressBar();
    // Progress reaches the bar through the event loop, so it may lag behind the held worker and is
    // awaited.
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar->isVisible() && bar->value() >= 1; }));
    EXPECT_GT(view->autofill().cellsTotal(), 1);
    EXPECT_EQ(bar->maximum(), view->autofill().cellsTotal());

    sim.releaseHeld();
    // The simulated browser shows no inputs to read values back from: still a finish, green.
    EXPECT_TRUE(QTest::qWaitFor([&] { return finishedWith(QStringLiteral("เสร็จสิ้น (ตรวจค่าไม่ได้ 4 ช่อง)")); }));
    EXPECT_EQ(view->statusBox()->kind(), StatusKind::finished);
    EXPECT_FALSE(bar->isVisible());
    EXPECT_TRUE(idleStates());
}

TEST_F(ContentViewTest, StartHandsTheRawTextAndTheStoredModeToTheEngine) {
    build();
    // Start works without data: the engine answers.
    controls().startButton()->click();
    // An empty clipboard is answered within the click, so no wait is needed.
    EXPECT_EQ(view->statusBox()->message(), QStringLiteral("ไม่พบข้อมูลสำหรับกรอก"));
    EXPECT_EQ(view->statusBox()->kind(), StatusKind::failed);

    // Stored after the window was built: read again at the click. With the score-table
    // mode and no score field at the cursor, the engine refuses with its cursor message.
    copy("1\t2");
    storePageMode("characteristics");
    controls().startButton()->click();
    // This refusal needs a look at the cursor's field, so the run may have begun; wait for its end
    // before reading the message.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !view->autofill().isRunning(); }));
    EXPECT_TRUE(view->statusBox()->message().startsWith(QStringLiteral("ไม่พบช่องคะแนนที่เคอร์เซอร์")));
    EXPECT_EQ(view->statusBox()->kind(), StatusKind::failed); // though it says "เริ่มใน"
    // The refusal comes before anything is typed.
    EXPECT_TRUE(sim.keys().empty());
}

TEST_F(ContentViewTest, ClearConfirmationCountsRowsAndOnlyClearStarts) {
    storePageMode("sequential");
    build();
    controls().clearButton()->click();
    QMessageBox* confirm = controls().clearConfirmation();
    ASSERT_NE(confirm, nullptr);
    // With nothing copied, the dialog still opens and counts zero rows.
    EXPECT_EQ(confirm->text(), QStringLiteral("ล้างข้อมูล 0 แถว?"));
    EXPECT_EQ(confirm->informativeText(),
              QStringLiteral("จะล้างเฉพาะช่องที่ปุ่มเริ่มกรอกจะกรอก ตามข้อมูลที่คัดลอกไว้และหัวข้อที่ติ๊กบนหน้าเว็บ"));
    // The title follows the clipboard while the dialog is open.
    copy("90\n85\n70");
    EXPECT_EQ(confirm->text(), QStringLiteral("ล้างข้อมูล 3 แถว?"));
    ASSERT_EQ(confirm->buttons().size(), 2);
    QAbstractButton* clear = buttonNamed(*confirm, QStringLiteral("ล้าง"));
    QAbstractButton* cancel = buttonNamed(*confirm, QStringLiteral("ยกเลิก"));
    // Both pointers are dereferenced below, and buttonNamed() gives null for a missing button.
    ASSERT_TRUE(clear && cancel);
    EXPECT_EQ(confirm->buttonRole(clear), QMessageBox::DestructiveRole);
    EXPECT_EQ(confirm->buttonRole(cancel), QMessageBox::RejectRole);

    cancel->click();
    // The dialog goes away through the event loop, not within the click.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !controls().clearConfirmation(); }));
    EXPECT_FALSE(view->autofill().isRunning());
    EXPECT_EQ(view->statusBox()->message(), QString());

    controls().clearButton()->click();
    // Fetched anew, since the pointer to the first dialog is no longer valid.
    confirm = controls().clearConfirmation();
    ASSERT_NE(confirm, nullptr);
    // What is on the clipboard when "ล้าง" is pressed is what gets cleared.
    copy("90\t85");
    buttonNamed(*confirm, QStringLiteral("ล้าง"))->click();
    EXPECT_TRUE(view->autofill().isRunning());
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return finishedWith(QStringLiteral("ล้างข้อมูลเสร็จสิ้น (ตรวจค่าไม่ได้ 2 ช่อง)")); }));
    EXPECT_EQ(view->statusBox()->kind(), StatusKind::finished);
    // The two cells copied at confirmation are erased; nothing is pasted.
    const auto keys = sim.keys();
    // One Delete for each of the two cells in "90\t85". Three would mean that the older text, with
    // its three rows, had been used.
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "Delete"), 2);
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "⌘V"), 0);
}

// Beside the delays, which stay for the fixed pauses; kept while a run goes on.
TEST_F(ContentViewTest, PacingPickerShowsAndStoresThePacing) {
    // Only "page" selects the second entry and shows the help. An unset or unknown value, such as
    // "pageConfirmed", falls back to the first.
    const struct {
        const char* stored;
        int index;
        bool help;
    } cases[] = {{"", 0, false}, {"fixed", 0, false}, {"page", 1, true}, {"pageConfirmed", 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        QSettings().setValue(QStringLiteral("pacing"), QString::fromUtf8(c.stored));
        build();
        EXPECT_EQ(view->pacingPicker()->currentIndex(), c.index);
        EXPECT_EQ(view->pacingHelp()->isVisible(), c.help);
    }
    EXPECT_EQ(view->pacingPicker()->itemText(0), QStringLiteral("ตามเวลาที่ตั้ง"));
    EXPECT_EQ(view->pacingPicker()->itemText(1), QStringLiteral("ตามที่หน้าเว็บยืนยัน"));
    EXPECT_EQ(view->pacingPicker()->accessibleName(), QStringLiteral("จังหวะการกรอก"));
    // The last case stored an unknown value, so this checks the fallback in the value handed out,
    // not just in the picker.
    EXPECT_EQ(view->pacing(), Pacing::fixedPauses);

    view->pacingPicker()->setCurrentIndex(1);
    // Stored as soon as the entry changes, with no run or closing of the window needed.
    EXPECT_EQ(QSettings().value(QStringLiteral("pacing")).toString(), QStringLiteral("page"));
    EXPECT_TRUE(view->pacingHelp()->isVisible());
    EXPECT_TRUE(view->fieldDelaySlider()->isEnabled());

    storePageMode("sequential");
    copy("1\t2");
    sim.holdSleep(startDelayPause);
    controls().startButton()->click();
    ASSERT_TRUE(view->autofill().isRunning());
    // The pacing is locked for the length of the run while the field delay stays adjustable.
    EXPECT_FALSE(view->pacingPicker()->isEnabled());
    EXPECT_TRUE(view->fieldDelaySlider()->isEnabled());
    ASSERT_TRUE(sim.waitUntilHeld());
    controls().stopButton()->click();
    EXPECT_TRUE(view->pacingPicker()->isEnabled());
    view->pacingPicker()->setCurrentIndex(0);
    EXPECT_EQ(QSettings().value(QStringLiteral("pacing")).toString(), QStringLiteral("fixed"));
    EXPECT_FALSE(view->pacingHelp()->isVisible());
}

TEST_F(ContentViewTest, PickerShowsAndStoresThePageMode) {
    // The help belongs to the first and third entries. "scoreTable" is not a stored name the view
    // knows, so it selects the first like an empty setting.
    const struct {
        const char* stored;
        int index;
        bool help;
    } cases[] = {
        {"", 0, true}, {"sequential", 1, false}, {"characteristics", 2, true}, {"scoreTable", 0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        storePageMode(c.stored);
        build();
        EXPECT_EQ(view->pageModePicker()->currentIndex(), c.index);
        EXPECT_EQ(view->pageModeHelp()->isVisible(), c.help);
    }
    const QStringList labels{QStringLiteral("อัตโนมัติ"), QStringLiteral("ทั่วไป (กรอกต่อเนื่อง)"),
                             QStringLiteral("คุณลักษณะ / อ่าน คิดวิเคราะห์ และเขียน")};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(view->pageModePicker()->itemText(i), labels[i]);

    view->pageModePicker()->setCurrentIndex(1);
    // The picker writes back the same words it reads, so a choice survives the next build().
    EXPECT_EQ(QSettings().value(QStringLiteral("pageMode")).toString(), QStringLiteral("sequential"));
    EXPECT_FALSE(view->pageModeHelp()->isVisible());
    view->pageModePicker()->setCurrentIndex(2);
    EXPECT_EQ(QSettings().value(QStringLiteral("pageMode")).toString(), QStringLiteral("characteristics"));
    EXPECT_TRUE(view->pageModeHelp()->isVisible());
}

TEST_F(ContentViewTest, SlidersStartAtTheEngineValuesAndWriteGridValues) {
    build();
    EXPECT_EQ(view->startDelayValue()->text(), QStringLiteral("5.0 วินาที"));
    EXPECT_EQ(view->fieldDelayValue()->text(), QStringLiteral("0.12 วินาที"));

    // triggerAction() moves the slider as a key press would. One step leads from 0.12 to 0.15, and
    // the engine must receive that value, not only the label.
    view->fieldDelaySlider()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    // 0.15 has no exact binary form, so a last-digit difference is allowed; 15.0 below is exact
    // and compared with plain equality.
    EXPECT_DOUBLE_EQ(view->autofill().fieldDelaySeconds(), 0.15);
    EXPECT_EQ(view->fieldDelayValue()->text(), QStringLiteral("0.15 วินาที"));

    view->startDelaySlider()->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_EQ(view->autofill().startDelaySeconds(), 15.0);
    EXPECT_EQ(view->startDelayValue()->text(), QStringLiteral("15.0 วินาที"));
}

TEST_F(ContentViewTest, CreditsShowTheBuildInformation) {
    build();
    // A build without a version shows "dev" in its place.
    EXPECT_EQ(view->versionLabel()->text(), QStringLiteral("เวอร์ชัน dev"));
    // The credit lines are looked for among all labels of the view, so their position may change
    // freely.
    QStringList texts;
    for (QLabel* label : view->findChildren<QLabel*>())
        texts << label->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("พัฒนาโดย ครูทดสอบ")));
    EXPECT_TRUE(texts.contains(QStringLiteral("test@example.org")));
    EXPECT_TRUE(texts.contains(QStringLiteral("example.org/test")));

    AppInfo versioned = testInfo();
    versioned.shortVersion = QStringLiteral("2.3.0");
    build(versioned);
    EXPECT_EQ(view->versionLabel()->text(), QStringLiteral("เวอร์ชัน 2.3.0"));
}

TEST_F(ContentViewTest, UpdateAndCoffeeButtons) {
    build();
    view->updateButton()->click();
    view->updateButton()->click();
    // Each click calls the function given to the constructor once; the view does not merge or hold
    // back requests.
    EXPECT_EQ(updateChecks, 2);

    std::ostringstream captured;
    // Output of the click goes into captured. The old buffer must be put back before captured is
    // destroyed, or std::cout would keep a dangling pointer.
    std::streambuf* old = std::cout.rdbuf(captured.rdbuf());
    view->coffeeButton()->click();
    std::cout.rdbuf(old);
    ASSERT_NE(view->qrSheet(), nullptr);
    EXPECT_TRUE(view->qrSheet()->isVisible());
    EXPECT_TRUE(view->qrSheet()->showsPicture());
    view->qrSheet()->accept();
    // accept() closes the sheet, but the view's pointer to it clears only after the event loop has
    // run.
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->qrSheet() == nullptr; }));
}

TEST_F(ContentViewTest, EveryControlIsNamedByItsText) {
    build();
    int controlsSeen = 0;
    for (QAbstractButton* button : view->findChildren<QAbstractButton*>()) {
        SCOPED_TRACE(button->text().toStdString());
        // Covers each button found, so a new one with a differing accessible name fails without
        // being listed here.
        EXPECT_EQ(button->accessibleName(), button->text());
        ++controlsSeen;
    }
    EXPECT_EQ(view->startDelaySlider()->accessibleName(), QStringLiteral("หน่วงก่อนเริ่ม:"));
    EXPECT_EQ(view->fieldDelaySlider()->accessibleName(), QStringLiteral("หน่วงระหว่างช่อง:"));
    EXPECT_EQ(view->pageModePicker()->accessibleName(), QStringLiteral("รูปแบบหน้า"));
    // Without this lower bound the loop would also pass if it found no buttons.
    EXPECT_GE(controlsSeen, 5); // start, stop, clear-all, update, coffee
}

TEST_F(ContentViewTest, ColumnIs300WideAndScrollsOnlyPastTheLimit) {
    build();
    view->resize(700, 1000);
    // Lets the pending layout work run, so the sizes read below belong to the new window height.
    QTest::qWait(0);
    QWidget* column = view->scrollArea()->widget();
    EXPECT_EQ(column->width(), 300);
    // A column shorter than the limit gets an area of its own height and nothing to scroll; a
    // taller one is cut to the limit.
    EXPECT_EQ(view->scrollArea()->height(), std::min(column->height(), view->heightLimit()));

    // Eleven rows with one 200-character cell push at both directions: the long cell must not
    // widen the column, nor the rows take the area past its limit.
    copy(std::string(200, 'x') + "\n1\n2\n3\n4\n5\n6\n7\n8\n9\n10");
    QTest::qWait(0);
    // Many rows: the preview stops at 84 and the column at its own height.
    EXPECT_LE(view->scrollArea()->height(), view->heightLimit());
    EXPECT_EQ(column->width(), 300);
}

} // namespace
} // namespace karvo
