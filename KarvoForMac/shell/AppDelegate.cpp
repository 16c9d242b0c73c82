/*
 * Assembles the application at launch and serves its menu actions. applicationDidFinishLaunching
 * sets the theme, builds the window, menu and view, then either warns about the launch location or
 * creates the updater. The updater is built lazily through one accessor, which also ties it to the
 * engine's running state, so the view has to exist before the first call. Dialogs and the view are
 * held by guarded pointers because Qt may delete them first.
 */
#include "AppDelegate.h"

#include "AboutPanel.h"
#include "AutofillManager.h"
#include "ContentView.h"
#include "MainMenu.h"
#include "MainWindow.h"
#include "Snapshot.h"
#include "Theme.h"

#include <KarvoCore/LaunchLocation.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace karvo {

AppDelegate::AppDelegate(Platform& platform, AppInfo info, LaunchOptions options, QObject* parent)
    : QObject(parent), platform_(platform), info_(std::move(info)), options_(std::move(options)) {
    // Filled in once here, so scheduleSnapshot can call it without testing for an empty function.
    if (!options_.exit)
        options_.exit = [](int status) { QCoreApplication::exit(status); };
    // Quitting during a run still puts the user's clipboard back.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
        // The view belongs to the window and may already be gone when the quit signal arrives.
        if (contentView_)
            contentView_->shutdown();
    });
}

// Defined here, where MainWindow is complete, as its unique_ptr requires. Members go in reverse
// order, so the updater is destroyed before the window it was given.
AppDelegate::~AppDelegate() = default;

void AppDelegate::applicationDidFinishLaunching() {
    // A snapshot is always taken in the light palette; the widgets pick their colours as
    // they are built, so the palette comes first.
    applyTheme(*qApp, options_.snapshotPath ? Appearance::light : desktopAppearance());
    QApplication::setQuitOnLastWindowClosed(applicationShouldTerminateAfterLastWindowClosed());

    // The view keeps this action, so it holds a guarded pointer and does nothing once the delegate
    // is gone.
    QPointer<AppDelegate> weak(this);
    auto action = [weak] {
        if (weak)
            weak->checkForUpdates();
    };
    window_ = std::make_unique<MainWindow>();
    buildMainMenu(*window_, *this, info_.bundleName);
    contentView_ = new ContentView(platform_, info_, action);
    window_->setWindowTitle(QStringLiteral("Autofill Karvo for Mac"));
    window_->setCentralWidget(contentView_);
    // Comes after buildMainMenu because the window's height includes the menu bar's, which depends
    // on its items.
    window_->placeWithContentSize(700, 600);
    window_->show();
    activate();

    if (options_.snapshotPath)
        scheduleSnapshot(*options_.snapshotPath);

    // From a temporary location no updater is created at launch, though choosing the menu item
    // still creates one.
    if (isTemporaryLaunchLocation(options_.launchPath.toStdString()))
        warnTemporaryLocation();
    else
        updaterController();
}

void AppDelegate::scheduleSnapshot(const QString& path) {
    QPointer<AppDelegate> weak(this);
    // Copied out of the options so the timer can end the process even after the delegate is
    // destroyed; the status is then 1.
    const auto exit = options_.exit;
    QTimer::singleShot(options_.snapshotDelayMs, qApp,
                       [weak, path, exit] { exit(weak ? saveWindowSnapshot(weak->window(), path) : 1); });
}

void AppDelegate::activate() {
    if (!window_)
        return;
    window_->raise();
    window_->activateWindow();
}

void AppDelegate::warnTemporaryLocation() {
    activate();
    auto* alert = new QMessageBox(window_.get());
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::ApplicationModal);
    alert->setWindowTitle(info_.bundleName);
    alert->setText(QStringLiteral("กรุณาย้ายแอปไปไว้ในโฟลเดอร์ Applications"));
    alert->setInformativeText(
        QStringLiteral("ตอนนี้แอปถูกเปิดจาก DMG หรือตำแหน่งชั่วคราว สิทธิ์ Accessibility ที่ให้ไว้จะหายเมื่อปิดแอป") +
        QStringLiteral("\n\n") + QStringLiteral("ให้ปิดแอป ลาก ") + info_.bundleName +
        QStringLiteral(" ไปไว้ใน Applications แล้วเปิดจากที่นั่น"));
    QPushButton* ok = alert->addButton(QStringLiteral("ตกลง"), QMessageBox::AcceptRole);
    ok->setAccessibleName(ok->text());
    warning_ = alert;
    // open returns at once, so launch carries on and a scheduled snapshot can still fire while the
    // warning is up.
    alert->open();
}

void AppDelegate::showAbout() {
    activate();
    // A panel still open is reused; closing deletes it, which empties the guarded pointer, and the
    // next request builds a new one.
    if (!about_)
        about_ = makeAboutPanel(info_, window_.get());
    about_->show();
    about_->raise();
    about_->activateWindow();
}

void AppDelegate::checkForUpdates() {
    activate();
    updaterController().checkForUpdates();
}

UpdaterController& AppDelegate::updaterController() {
    if (!updaterController_) {
        // Only the key's presence starts the updater; what it holds is read at a check.
        const bool start = info_.updateFeed.has_value();
        updaterController_ = std::make_unique<UpdaterController>(info_.updateFeed, info_.versionText(), start,
                                                                 this, window_.get());
        // An update found during a fill run waits for its end: bringing our window to the
        // front would make the run guard stop the teacher's run.
        if (contentView_) {
            AutofillManager& engine = contentView_->autofill();
            // The signal reports only later changes, so a run already under way when the updater
            // is created has to be passed on here.
            updaterController_->holdShowing(engine.isRunning());
            // With the updater as the receiver, the connection ends when it is destroyed.
            connect(&engine, &AutofillManager::isRunningChanged, updaterController_.get(),
                    &UpdaterController::holdShowing);
        }
    }
    return *updaterController_;
}

void AppDelegate::standardUserDriverWillHandleShowingUpdate(bool, const UpdateItem&, const UpdateUserState&) {
    activate();
}

} // namespace karvo
