#pragma once

#include "AppInfo.h"
#include "ContentView.h"
#include "UpdaterController.h"

#include <QMessageBox>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

namespace karvo {

class MainWindow;
class Platform;

// What a launch is given from outside: where the program runs from, the KARVO_SNAPSHOT
// request, and how to end the process.
struct LaunchOptions {
    QString launchPath;
    std::optional<QString> snapshotPath;
    int snapshotDelayMs = 2000;
    std::function<void(int)> exit;
};

// The application's launch work and its menu actions: the main window with its view,
// the menu, the About panel, the updater, the launch-location warning and the snapshot.
class AppDelegate : public QObject, public UpdaterUserDriverDelegate {
    Q_OBJECT
public:
    AppDelegate(Platform& platform, AppInfo info, LaunchOptions options, QObject* parent = nullptr);
    ~AppDelegate() override;

    void applicationDidFinishLaunching();
    static bool applicationShouldTerminateAfterLastWindowClosed() { return true; }

    void showAbout();
    void checkForUpdates();

    // Created on first use, at most once, started only when the build has a feed.
    UpdaterController& updaterController();
    bool hasUpdaterController() const { return updaterController_ != nullptr; }

    bool supportsGentleScheduledUpdateReminders() const override { return true; }
    void standardUserDriverWillHandleShowingUpdate(bool handleShowingUpdate, const UpdateItem& update,
                                                   const UpdateUserState& state) override;

    MainWindow* window() const { return window_.get(); }
    ContentView* contentView() const { return contentView_; }
    QMessageBox* launchWarning() const { return warning_; }
    QMessageBox* aboutPanel() const { return about_; }

private:
    void activate();
    void warnTemporaryLocation();
    void scheduleSnapshot(const QString& path);

    Platform& platform_;
    AppInfo info_;
    LaunchOptions options_;
    std::unique_ptr<MainWindow> window_;
    QPointer<ContentView> contentView_;
    std::unique_ptr<UpdaterController> updaterController_;
    QPointer<QMessageBox> warning_;
    QPointer<QMessageBox> about_;
};

} // namespace karvo
