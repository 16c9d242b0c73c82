#pragma once

#include "UpdateFeed.h"

#include <QMessageBox>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>
#include <utility>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;
class QWidget;

namespace karvo {

// How the user came to see an update.
struct UpdateUserState {
    bool userInitiated = false;
};

// The answers the application gives the updater's user interface.
class UpdaterUserDriverDelegate {
public:
    virtual ~UpdaterUserDriverDelegate() = default;
    virtual bool supportsGentleScheduledUpdateReminders() const = 0;
    // Before an update is shown; handleShowingUpdate is whether our own dialog shows it.
    virtual void standardUserDriverWillHandleShowingUpdate(bool handleShowingUpdate, const UpdateItem& update,
                                                           const UpdateUserState& state) = 0;
};

// Our small self-update layer: checks the feed, compares versions and tells the user.
// It never downloads or runs anything: a newer version is offered as a page to open in
// the browser. Started, it also checks on its own once a day and speaks up only when a
// newer version exists.
class UpdaterController : public QObject {
    Q_OBJECT
public:
    enum class Outcome { upToDate, updateAvailable, couldNotCheck };

    struct Result {
        Outcome outcome = Outcome::couldNotCheck;
        std::optional<UpdateItem> update;
        QString reason; // why a check failed, for the user
    };

    UpdaterController(std::optional<QString> feed, QString currentVersion, bool startUpdater,
                      UpdaterUserDriverDelegate* userDriverDelegate, QWidget* dialogParent,
                      QObject* parent = nullptr);
    ~UpdaterController() override;

    bool isStarted() const { return started_; }
    // A check the user asked for: its outcome is always shown.
    void checkForUpdates();

    // Opens a newer version's page; the browser by default.
    void setPageOpener(std::function<bool(const QUrl&)> opener) { openPage_ = std::move(opener); }
    // The dialog of the last outcome shown, while it is open.
    QMessageBox* resultDialog() const { return dialog_; }

    // While held (a fill run is going), an outcome to show waits, and with it the notice
    // that brings the window to the front: the run guard would stop the run. Released, the
    // newest waiting outcome is shown.
    void holdShowing(bool held);
    bool isShowingHeld() const { return showingHeld_; }

    // A check that has not ended this long after it began is cut off, however steadily the
    // server drips its answer.
    void setCheckDeadline(int milliseconds) { checkDeadline_ = milliseconds; }

    static constexpr int scheduledIntervalMs = 24 * 60 * 60 * 1000;
    static constexpr int firstScheduledCheckMs = 60 * 1000;
    static constexpr int defaultCheckDeadlineMs = 30'000;
    // A feed is a few hundred bytes; anything far larger is not ours.
    static constexpr qint64 maximumFeedBytes = 64 * 1024;

signals:
    void checkFinished(const karvo::UpdaterController::Result& result);

private:
    void startCheck(bool userInitiated);
    void onReplyFinished(QNetworkReply* reply, bool userInitiated);
    Result judge(QNetworkReply* reply) const;
    void present(const Result& result, bool userInitiated);
    void show(const Result& result, bool userInitiated);

    std::optional<QString> feed_;
    QString currentVersion_;
    bool started_;
    UpdaterUserDriverDelegate* userDriverDelegate_;
    QPointer<QWidget> dialogParent_;
    QNetworkAccessManager* network_;
    QTimer* schedule_ = nullptr;
    QPointer<QNetworkReply> inFlight_;
    bool inFlightUserInitiated_ = false;
    QString abortReason_; // why the check in flight was cut off
    int checkDeadline_ = defaultCheckDeadlineMs;
    bool showingHeld_ = false;
    std::optional<std::pair<Result, bool>> heldOutcome_; // and whether the user asked
    QPointer<QMessageBox> dialog_;
    std::function<bool(const QUrl&)> openPage_;
};

} // namespace karvo
