/*
 * Drives a real AppDelegate over a simulated desktop and checks what it shows and stores: window,
 * menus, about panel, update dialogs, launch warning and snapshot. A test calls launch(), which
 * builds the delegate and runs its start-up step, then reads the outcome through the delegate's
 * accessors. Exit requests land in exits instead of ending the test process. A test that launches
 * twice plays two starts of the app, with QSettings carrying state from one to the next. Update
 * tests put their own FeedServer address into the AppInfo before launching.
 */
#include "AppDelegate.h"
#include "AutofillManager.h"
#include "ContentView.h"
#include "FeedServer.h"
#include "MainWindow.h"
#include "SimDesktop.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

namespace karvo {
namespace {

// Leaves updateFeed unset, so a controller made from this info alone does not start. Tests that
// need a feed set it on a copy before launch().
AppInfo testInfo() {
    AppInfo info;
    info.bundleName = QStringLiteral("vovaduroDuzorudeVor");
    info.shortVersion = QStringLiteral("0.1.0");
    info.developerName = QStringLiteral("ครูทดสอบ");
    info.developerEmail = QStringLiteral("test@example.org");
    info.developerWebsite = QStringLiteral("example.org/test");
    return info;
}

class AppDelegateTest : public testing::Test {
protected:
    // A frame stored by an earlier test or run would otherwise decide where the window opens.
    void SetUp() override { QSettings().remove(MainWindow::frameAutosaveName); }

    // Callers may set any option but exit, which is overwritten here. On a second call the new
    // delegate is built before the assignment destroys the old one, so both exist for a moment.
    AppDelegate& launch(AppInfo info = testInfo(), LaunchOptions options = {}) {
        if (options.launchPath.isEmpty())
            options.launchPath = QStringLiteral("/usr/bin");
        options.exit = [this](int status) { exits.push_back(status); };
        delegate = std::make_unique<AppDelegate>(sim, std::move(info), std::move(options));
        delegate->applicationDidFinishLaunching();
        return *delegate;
    }

    QList<QAction*> items(const QString& menuTitle) const {
        for (QAction* top : delegate->window()->menuBar()->actions())
            if (top->menu() && top->text() == menuTitle)
                return top->menu()->actions();
        return {};
    }
    // Gives the first action with exactly this text, or null when the menu or the item is absent.
    QAction* item(const QString& menuTitle, const QString& text) const {
        for (QAction* action : items(menuTitle))
            if (action->text() == text)
                return action;
        return nullptr;
    }
    // Either 0 or 1, not a running total: it tells whether a result dialog exists at this moment.
    int checksAnswered() const {
        auto* dialog =
            delegate->hasUpdaterController() ? delegate->updaterController().resultDialog() : nullptr;
        return dialog ? 1 : 0;
    }

    // Declared before delegate so that it is destroyed after it: the delegate is constructed with
    // this object.
    test::SimDesktop sim;
    std::unique_ptr<AppDelegate> delegate;
    std::vector<int> exits;
};

TEST_F(AppDelegateTest, OpensTheTitledWindowWithItsContent) {
    launch();
    MainWindow* window = delegate->window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Autofill Karvo for Mac"));
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->centralWidget(), delegate->contentView());
    // This is the size of the content alone; the menu bar and the window frame add to it.
    EXPECT_EQ(window->centralWidget()->size(), QSize(700, 600));
    EXPECT_TRUE(AppDelegate::applicationShouldTerminateAfterLastWindowClosed());
}

TEST_F(AppDelegateTest, MenuHasExactlyItsItemsAndShortcuts) {
    launch();
    QStringList menus;
    for (QAction* top : delegate->window()->menuBar()->actions())
        menus << top->text();
    // Comparing whole lists makes an extra menu or a changed order fail too.
    EXPECT_EQ(menus, (QStringList{QStringLiteral("vovaduroDuzorudeVor"), QStringLiteral("หน้าต่าง")}));

    const struct {
        const char *menu, *text, *shortcut;
    } expected[] = {
        {"vovaduroDuzorudeVor", "เกี่ยวกับ vovaduroDuzorudeVor", ""},
        {"vovaduroDuzorudeVor", "ตรวจหาอัปเดต…", ""},
        {"vovaduroDuzorudeVor", "ซ่อน vovaduroDuzorudeVor", "Ctrl+H"},
        {"vovaduroDuzorudeVor", "ออกจาก vovaduroDuzorudeVor", "Ctrl+Q"},
        {"หน้าต่าง", "ย่อ", "Ctrl+M"},
        {"หน้าต่าง", "ปิด", "Ctrl+W"},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.text);
        QAction* action = item(QString::fromUtf8(e.menu), QString::fromUtf8(e.text));
        ASSERT_NE(action, nullptr);
        // An empty text makes an empty QKeySequence, so the first two rows assert that there is no
        // shortcut. Qt maps Ctrl to the Command key on macOS.
        EXPECT_EQ(action->shortcut(), QKeySequence(QString::fromUtf8(e.shortcut)));
        // With a role, Qt on macOS would move the item into its own menu under an English title.
        EXPECT_EQ(action->menuRole(), QAction::NoRole);
    }
    const auto appItems = items(QStringLiteral("vovaduroDuzorudeVor"));
    // The four items looked up above plus one separator. The lookup by text cannot notice an
    // additional item; this count can.
    ASSERT_EQ(appItems.size(), 5);
    EXPECT_TRUE(appItems[2]->isSeparator());
    // The title must end in the single ellipsis character, not in three full stops.
    EXPECT_EQ(appItems[1]->text().back(), QChar(0x2026));
}

TEST_F(AppDelegateTest, AboutShowsTheThreeCreditLines) {
    launch();
    item(QStringLiteral("vovaduroDuzorudeVor"), QStringLiteral("เกี่ยวกับ vovaduroDuzorudeVor"))->trigger();
    QMessageBox* about = delegate->aboutPanel();
    ASSERT_NE(about, nullptr);
    EXPECT_TRUE(about->isVisible());
    // One line each for name, email and website from testInfo(), with no newline after the last.
    EXPECT_EQ(about->informativeText(),
              QStringLiteral("พัฒนาโดย ครูทดสอบ\ntest@example.org\nexample.org/test"));
    EXPECT_TRUE(about->text().contains(QStringLiteral("0.1.0")));
}

TEST_F(AppDelegateTest, UpdateChecksShareOneStartedController) {
    test::FeedServer server;
    // The same version as in testInfo(), so the checks get an answer without a newer version in
    // it.
    server.setFeed(R"({"version": "0.1.0", "page": "https://example.org/karvo/0.1.0"})");
    AppInfo info = testInfo();
    info.updateFeed = server.url().toString();
    launch(info);
    ASSERT_TRUE(delegate->hasUpdaterController()); // created at launch
    // The address is kept to prove at the end that the menu item and the window's button both used
    // this one object.
    UpdaterController* controller = &delegate->updaterController();
    EXPECT_TRUE(controller->isStarted());

    QAction* check = item(QStringLiteral("vovaduroDuzorudeVor"), QStringLiteral("ตรวจหาอัปเดต…"));
    check->trigger();
    // The request count can be reached before the reply is on screen, so the dialog is awaited as
    // well. qWaitFor keeps the event loop turning for the network traffic.
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.requests() == 1 && checksAnswered(); }, 10000));
    // Left open, this dialog would satisfy checksAnswered() in the second wait before the second
    // answer had come.
    delegate->updaterController().resultDialog()->close();
    // The window's own button asks the same controller.
    delegate->contentView()->updateButton()->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.requests() == 2 && checksAnswered(); }, 10000));
    EXPECT_EQ(&delegate->updaterController(), controller);
}

TEST_F(AppDelegateTest, AnUpdateFoundDuringARunShowsOnlyAfterTheRunEnds) {
    test::FeedServer server;
    server.setFeed(R"({"version": "0.3.1", "page": "https://example.org/karvo/0.3.1"})");
    AppInfo info = testInfo();
    info.updateFeed = server.url().toString();
    launch(info);
    AutofillManager& engine = delegate->contentView()->autofill();
    // 100 seconds are the 100000000 microseconds given to holdSleep() below; the two numbers must
    // change together or the countdown is not held.
    engine.setStartDelaySeconds(100);
    sim.holdSleep(100000000); // the run stays in its countdown
    engine.startAutofill(QStringLiteral("1\t2"), PageMode::sequential, false);
    ASSERT_TRUE(engine.isRunning());
    ASSERT_TRUE(sim.waitUntilHeld());

    // The scheduled check finds a newer version while the teacher's browser is in front.
    UpdaterController& updater = delegate->updaterController();
    // No dialog may appear yet, so the signal is the only sign that the answer has arrived.
    bool checked = false;
    QObject::connect(&updater, &UpdaterController::checkFinished, [&] { checked = true; });
    updater.checkForUpdates();
    ASSERT_TRUE(QTest::qWaitFor([&] { return checked; }, 10000));
    EXPECT_EQ(updater.resultDialog(), nullptr);

    engine.stop();
    // Checked with no wait after stop(), while the countdown's sleep is still held: the postponed
    // result must be shown as part of stopping.
    ASSERT_NE(updater.resultDialog(), nullptr);
    EXPECT_EQ(updater.resultDialog()->text(), QStringLiteral("มีเวอร์ชันใหม่ 0.3.1"));
    sim.releaseHeld();
}

TEST_F(AppDelegateTest, WithoutAFeedTheControllerIsNotStartedButStillAsked) {
    launch();
    ASSERT_TRUE(delegate->hasUpdaterController());
    EXPECT_FALSE(delegate->updaterController().isStarted());
    // An explicit request gets its dialog at once, without a server: the text says that checking
    // is not possible.
    delegate->checkForUpdates();
    ASSERT_NE(delegate->updaterController().resultDialog(), nullptr);
    EXPECT_EQ(delegate->updaterController().resultDialog()->text(), QStringLiteral("ตรวจหาอัปเดตไม่ได้"));
}

TEST_F(AppDelegateTest, TemporaryLocationIsWarnedAboutAndDefersTheUpdater) {
    LaunchOptions options;
    // A path on a mounted volume, as when the app is opened straight from its disk image.
    options.launchPath = QStringLiteral("/Volumes/Autofill Karvo/vovaduroDuzorudeVor.app/Contents/MacOS");
    launch(testInfo(), options);
    QMessageBox* warning = delegate->launchWarning();
    ASSERT_NE(warning, nullptr);
    EXPECT_TRUE(warning->isVisible());
    EXPECT_TRUE(delegate->window()->isVisible());
    EXPECT_EQ(warning->text(), QStringLiteral("กรุณาย้ายแอปไปไว้ในโฟลเดอร์ Applications"));
    EXPECT_EQ(warning->informativeText(),
              QStringLiteral("ตอนนี้แอปถูกเปิดจาก DMG หรือตำแหน่งชั่วคราว สิทธิ์ Accessibility ที่ให้ไว้จะหายเมื่อปิดแอป\n\n"
                             "ให้ปิดแอป ลาก vovaduroDuzorudeVor ไปไว้ใน Applications แล้วเปิดจากที่นั่น"));
    ASSERT_EQ(warning->buttons().size(), 1);
    EXPECT_EQ(warning->buttons()[0]->text(), QStringLiteral("ตกลง"));
    // The warning does not block the window, but no controller is made at launch.
    EXPECT_FALSE(delegate->hasUpdaterController());

    delegate->checkForUpdates();
    EXPECT_TRUE(delegate->hasUpdaterController());
    // The request created the controller; it stays unstarted because testInfo() has no feed.
    EXPECT_FALSE(delegate->updaterController().isStarted());
}

TEST_F(AppDelegateTest, SnapshotEndsTheProcessWithItsStatus) {
    QTemporaryDir dir;
    // Failing to write a picture still ends with 0. Only a delegate destroyed beforehand gives 1.
    const struct {
        const char* name;
        QString path;
        bool delegateGone; // destroyed before the snapshot is taken
        int status;
        bool picture;
    } cases[] = {
        {"written", dir.filePath(QStringLiteral("window.png")), false, 0, true},
        {"no path", QString(), false, 0, false},
        {"unwritable path", QStringLiteral("/nonexistent-dir/karvo/window.png"), false, 0, false},
        {"delegate gone", dir.filePath(QStringLiteral("unused.png")), true, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture is shared by all cases; a status left from the previous one would end the
        // wait below immediately.
        exits.clear();
        LaunchOptions options;
        options.snapshotPath = c.path;
        options.snapshotDelayMs = 0;
        launch(testInfo(), options);
        // Works because even a delay of 0 ms leaves the snapshot to the event loop, which has not
        // run since launch().
        if (c.delegateGone)
            delegate.reset();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !exits.empty(); }));
        // Comparing the whole vector also catches a second exit request.
        EXPECT_EQ(exits, std::vector<int>{c.status});
        if (c.picture) {
            const QImage picture(c.path);
            ASSERT_FALSE(picture.isNull());
            // A lower bound, because the picture can exceed the 700 by 600 content, for instance
            // on a display scaled above 1.
            EXPECT_GE(picture.width(), 700);
            EXPECT_GE(picture.height(), 600);
        } else {
            EXPECT_FALSE(QFile::exists(c.path));
        }
    }
}

// KARVO_SNAPSHOT names any path: what is already there is never replaced or followed.
TEST_F(AppDelegateTest, SnapshotNeverReplacesWhatIsThere) {
    QTemporaryDir dir;
    const QString kept = dir.filePath(QStringLiteral("teacher.txt"));
    const QString link = dir.filePath(QStringLiteral("link.png"));
    const QString dangling = dir.filePath(QStringLiteral("dangling.png"));
    const QString danglingTarget = dir.filePath(QStringLiteral("made-through-the-link.png"));
    {
        // The inner scope closes the file, which flushes its text to disk before the first launch.
        QFile file(kept);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("the teacher's own file");
    }
    ASSERT_TRUE(QFile::link(kept, link));
    // A link may be made to a target that does not exist; writing through it would create that
    // target.
    ASSERT_TRUE(QFile::link(danglingTarget, dangling));
    for (const QString& path : {kept, link, dangling}) {
        SCOPED_TRACE(path.toStdString());
        exits.clear();
        LaunchOptions options;
        options.snapshotPath = path;
        options.snapshotDelayMs = 0;
        launch(testInfo(), options);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !exits.empty(); }));
        // Declining to write counts like the unwritable path above: the status is still 0.
        EXPECT_EQ(exits, std::vector<int>{0});
    }
    // One read after the loop covers both ways to this file, by its own path and through the link.
    QFile file(kept);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("the teacher's own file"));
    EXPECT_FALSE(QFile::exists(danglingTarget));
}

TEST_F(AppDelegateTest, WindowFrameIsKeptUnderMainWindow) {
    launch();
    delegate->window()->move(37, 41);
    // Read back instead of assuming 37, 41: move() places the frame, while geometry() leaves the
    // frame out.
    const QRect moved = delegate->window()->geometry();
    delegate->window()->close();
    // The key is spelled out, so renaming it in the code, which would lose frames already stored,
    // fails here.
    EXPECT_FALSE(QSettings().value(QStringLiteral("Main Window")).toByteArray().isEmpty());

    launch();
    EXPECT_EQ(delegate->window()->geometry(), moved);
}

} // namespace
} // namespace karvo
