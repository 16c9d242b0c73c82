#pragma once

#include "Pacing.h"
#include "PageMode.h"
#include "Platform.h"
#include "StatusKind.h"

#include <KarvoCore/Rows.h>

#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>

namespace karvo {

class FillRun;
class MainThreadHandOff;
class RunGate;
class UserClipboard;

// The fill engine: runs at most one fill run at a time and publishes its state for the
// window. Each run is a worker on a thread the engine owns. Published state changes on the
// main thread only; a worker reaches it through calls handed to that thread, which are
// dropped once its run is no longer the current one.
class AutofillManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY isRunningChanged)
    Q_PROPERTY(QString lastMessage READ lastMessage NOTIFY lastMessageChanged)
    // Set together with lastMessage: what kind of text it is.
    Q_PROPERTY(karvo::StatusKind statusKind READ statusKind NOTIFY statusKindChanged)
    Q_PROPERTY(qint64 countdown READ countdown NOTIFY countdownChanged)
    Q_PROPERTY(double startDelaySeconds READ startDelaySeconds WRITE setStartDelaySeconds NOTIFY
                   startDelaySecondsChanged)
    Q_PROPERTY(double fieldDelaySeconds READ fieldDelaySeconds WRITE setFieldDelaySeconds NOTIFY
                   fieldDelaySecondsChanged)
    // Progress of the running driver: cells done of all (0/0 when no driver runs).
    Q_PROPERTY(int cellsDone READ cellsDone NOTIFY progressChanged)
    Q_PROPERTY(int cellsTotal READ cellsTotal NOTIFY progressChanged)
    // Whether Esc pressed anywhere stops the run; set when a run is accepted. False: only the
    // stop button can (no permission to listen, secure input, a Wayland desktop).
    Q_PROPERTY(bool stopKeyHeard READ stopKeyHeard NOTIFY stopKeyHeardChanged)

public:
    explicit AutofillManager(Desktop desktop, QObject* parent = nullptr);
    // Stops a run, restores the clipboard (see shutdown), then wakes every worker from its
    // pause and waits for it to end, so none is left inside the platform once the engine is
    // gone. A worker that outlasts joinDeadline (a platform call stuck past its own
    // timeout) is left running; workersAlive then says so.
    ~AutofillManager() override;

    // Longer than any one platform call may take: the worker ends after the call in flight.
    static constexpr int joinDeadlineMs = 10000;
    // Workers of every engine in the process whose thread has not ended. Whoever owns the
    // platform keeps it while this is not 0.
    static int workersAlive();

    Q_INVOKABLE void startAutofill(const QString& from, karvo::PageMode mode, bool clear,
                                   karvo::Pacing pacing = karvo::Pacing::fixedPauses);
    // The same, with the rows already parsed from the copied text (the window's preview
    // parsed them), so a large clipboard is not parsed twice on the main thread.
    void startAutofill(Rows rows, karvo::PageMode mode, bool clear,
                       karvo::Pacing pacing = karvo::Pacing::fixedPauses);
    Q_INVOKABLE void stop();
    // Quit/close during a run: stop it and put the user's clipboard back now, without
    // waiting out a long start delay. Safe to call when idle. Main thread.
    void shutdown();

    bool isRunning() const { return isRunning_; }
    QString lastMessage() const { return lastMessage_; }
    StatusKind statusKind() const { return statusKind_; }
    qint64 countdown() const { return countdown_; }
    double startDelaySeconds() const { return startDelaySeconds_; }
    double fieldDelaySeconds() const { return fieldDelaySeconds_; }
    int cellsDone() const { return cellsDone_; }
    int cellsTotal() const { return cellsTotal_; }
    bool stopKeyHeard() const { return stopKeyHeard_; }

    // Both delays are kept within what a pause can sleep: [0, 4294.967295] s.
    void setStartDelaySeconds(double seconds);
    void setFieldDelaySeconds(double seconds);

    // One second of the countdown; the countdown timer calls it.
    void countdownTick();

signals:
    void isRunningChanged(bool isRunning);
    void lastMessageChanged(const QString& lastMessage);
    void statusKindChanged(karvo::StatusKind kind);
    void countdownChanged(qint64 countdown);
    void startDelaySecondsChanged(double seconds);
    void fieldDelaySecondsChanged(double seconds);
    void progressChanged();
    void stopKeyHeardChanged(bool heard);
    // The finish step of a run has been applied (not sent for a run retired by shutdown).
    void runFinished();
    // From a run's start until the user's clipboard is back: the pasteboard may hold the
    // run's own values meanwhile, which are not the teacher's copy.
    void clipboardHeldChanged(bool held);
    // A run's worker has ended and its thread is done, whether or not its run was current:
    // nothing of that run can reach the desktop or the engine any more.
    void workerEnded();

private:
    friend class RunTicket;

    void launch(FillRun* worker);
    void applyStatus(const QString& text);
    void applyProgress(int done, int total);
    void finishRun(const std::optional<QString>& failure, bool clear, int unreadableValues);
    void watchStopKey(std::uint64_t run);
    // Retires every run, wakes its worker and waits for it (see the destructor).
    void endWorkers();
    void joinWorkers();

    void startCountdown();
    void setIsRunning(bool value);
    void setStatus(StatusKind kind, const QString& text);
    void setCountdown(qint64 value);
    void setProgress(int done, int total);

    Desktop desktop_;
    std::shared_ptr<MainThreadHandOff> handOff_;
    std::shared_ptr<RunGate> gate_;
    std::shared_ptr<UserClipboard> userClipboard_;
    std::stop_source wakeWorkers_;
    QTimer countdownTimer_;

    bool isRunning_ = false;
    QString lastMessage_;
    StatusKind statusKind_ = StatusKind::idle;
    qint64 countdown_ = 0;
    double startDelaySeconds_ = 5.0;
    double fieldDelaySeconds_ = 0.12;
    int cellsDone_ = 0;
    int cellsTotal_ = 0;
    bool stopKeyHeard_ = true;
};

} // namespace karvo
