/*
 * Drives one fill run at a time from the main thread. A start passes the trust and empty-input
 * checks, saves the user's clipboard, takes a run number from the gate and launches a worker on
 * its own thread; the worker's news comes back through applyStatus, applyProgress and finishRun.
 * stop ends the run but leaves the clipboard to the finish step, while shutdown puts it back at
 * once. Destruction needs both shutdown and endWorkers, in that order.
 */
#include "AutofillManager.h"

#include "Delay.h"
#include "FillMessages.h"
#include "FillRun.h"
#include "MainThreadHandOff.h"
#include "RunGate.h"
#include "RunTicket.h"
#include "UserClipboard.h"

#include <KarvoCore/FillPlan.h>

#include <QDeadlineTimer>
#include <QThread>

#include <atomic>

namespace karvo {

AutofillManager::AutofillManager(Desktop desktop, QObject* parent)
    : QObject(parent), desktop_(desktop), handOff_(std::make_shared<MainThreadHandOff>(this)),
      gate_(std::make_shared<RunGate>()), userClipboard_(std::make_shared<UserClipboard>()) {
    // The gate needs the default handed over here, since setFieldDelaySeconds returns early when
    // the value is unchanged.
    gate_->setDelayPerField(microsecondsFromSeconds(fieldDelaySeconds_));
    countdownTimer_.setInterval(1000);
    connect(&countdownTimer_, &QTimer::timeout, this, &AutofillManager::countdownTick);
}

namespace {
// Shared by every engine in the process and lowered on the ending worker threads, hence atomic.
std::atomic<int> liveWorkers{0};
} // namespace

AutofillManager::~AutofillManager() {
    // The clipboard goes back first, because waiting for the workers can take up to
    // joinDeadlineMs.
    shutdown();
    endWorkers();
    // At quit, from here on: the run is stopped, the clipboard back, and no worker is left
    // inside the platform.
}

// The join comes last: joined earlier, this thread could wait for a worker that is itself waiting
// for this thread or sleeping out a long pause.
void AutofillManager::endWorkers() {
    gate_->retire();
    wakeWorkers_.request_stop();
    handOff_->close(); // a worker waiting for this thread is let go
    joinWorkers();
}

int AutofillManager::workersAlive() { return liveWorkers.load(); }

void AutofillManager::joinWorkers() {
    // One deadline for all threads together: if the first takes 7 of the 10 seconds, the others
    // share the remaining 3.
    const QDeadlineTimer deadline(joinDeadlineMs);
    for (QThread* thread : findChildren<QThread*>(Qt::FindDirectChildrenOnly)) {
        if (!thread->wait(deadline)) {
            // Deleting a running thread aborts; it ends on its own and deletes itself then.
            qWarning("A fill run's worker did not end within %d ms of quitting", joinDeadlineMs);
            thread->setParent(nullptr);
        }
    }
}

void AutofillManager::startAutofill(const QString& from, PageMode mode, bool clear, Pacing pacing) {
    // The overload checks this too; checking here spares parsing the text for a start that is
    // ignored.
    if (isRunning_)
        return;
    startAutofill(parseRows(from.toStdString()), mode, clear, pacing);
}

void AutofillManager::startAutofill(Rows rows, PageMode mode, bool clear, Pacing pacing) {
    if (isRunning_)
        return;
    const TrustAnswer trust = desktop_.keyboard.checkTrust(true);
    if (!trust.trusted) {
        setStatus(StatusKind::failed, messages::refusal(trust.refusal));
        return;
    }
    if (rows.empty()) {
        setStatus(StatusKind::failed, messages::noData());
        return;
    }

    // Saved before the worker exists, since the run puts its own values on the pasteboard. The
    // refusals above come earlier still, so they have nothing to undo.
    userClipboard_->save(desktop_.clipboard);
    emit clipboardHeldChanged(true);
    const std::uint64_t run = gate_->begin();
    setIsRunning(true);
    // This and the stop key watch are undone in setIsRunning(false), whichever way the run ends.
    desktop_.keyboard.holdRunActivity(true);
    watchStopKey(run);
    startCountdown();
    launch(
        new FillRun(RunTicket(desktop_, gate_, userClipboard_, handOff_, this, run, wakeWorkers_.get_token()),
                    std::move(rows), mode, clear, pacing, microsecondsFromSeconds(startDelaySeconds_)));
}

void AutofillManager::launch(FillRun* worker) {
    auto* thread = new QThread(this);
    worker->moveToThread(thread);
    connect(thread, &QThread::started, worker, &FillRun::work);
    // Direct, because the QThread object belongs to the main thread: a queued quit would wait for
    // the event loop that joinWorkers blocks.
    connect(worker, &FillRun::ended, thread, &QThread::quit, Qt::DirectConnection);
    connect(thread, &QThread::finished, worker, &QObject::deleteLater);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    connect(thread, &QThread::finished, this, &AutofillManager::workerEnded, Qt::QueuedConnection);
    // Runs on the ending thread, so the count falls even when the main event loop no longer turns.
    connect(
        thread, &QThread::finished, thread, [] { liveWorkers.fetch_sub(1); }, Qt::DirectConnection);
    // Counted before the start, or a very short run could subtract itself first.
    liveWorkers.fetch_add(1);
    thread->start();
    if (!thread->isRunning() && !thread->isFinished()) {
        // No thread for the run: nothing was typed, so hand the clipboard back and say so.
        liveWorkers.fetch_sub(1);
        delete worker;
        delete thread;
        shutdown();
        // Set after shutdown, which would otherwise replace this text with the stopped message.
        setStatus(StatusKind::failed, messages::systemError());
    }
}

// The callback holds the hand-off weakly, so a key heard after the engine has gone does nothing.
// The run number is checked again on the main thread: an Esc posted for run 3 does not stop run 4.
void AutofillManager::watchStopKey(std::uint64_t run) {
    // From any thread; the stop itself happens on the main thread, as the stop button's.
    const bool heard =
        desktop_.keyboard.watchStopKey([handOff = std::weak_ptr(handOff_), gate = gate_, engine = this, run] {
            if (const auto hop = handOff.lock()) {
                hop->post([gate, engine, run] {
                    if (gate->isRunning(run))
                        engine->stop();
                });
            }
        });
    if (heard != stopKeyHeard_) {
        stopKeyHeard_ = heard;
        emit stopKeyHeardChanged(heard);
    }
}

void AutofillManager::stop() {
    gate_->stop();
    setIsRunning(false);
    setStatus(StatusKind::stopped, messages::stopped());
    // The timer is left running; its next tick finds 0 and stops it without touching the status.
    setCountdown(0);
    setProgress(0, 0);
}

void AutofillManager::shutdown() {
    const bool wasRunning = isRunning_;
    gate_->stop();
    // Asked apart from isRunning_, because a run ended by stop may still owe the clipboard.
    // Retiring comes before the restore so that the run's own finish step is not applied
    // afterwards.
    if (userClipboard_->owed()) {
        gate_->retire();
        userClipboard_->restore(desktop_.clipboard);
        emit clipboardHeldChanged(false);
    }
    if (wasRunning) {
        setIsRunning(false);
        setStatus(StatusKind::stopped, messages::stopped());
    }
    countdownTimer_.stop();
    setCountdown(0);
    setProgress(0, 0);
    // The retired run no longer puts the browser's accessibility back: it is done here.
    desktop_.accessibility.restoreAllEnhancedAccessibility();
}

void AutofillManager::setStartDelaySeconds(double seconds) {
    // Clamped before the comparison, so -1 with the delay already at 0 announces nothing. A run
    // already launched keeps the start delay it was given.
    seconds = clampDelaySeconds(seconds);
    if (seconds == startDelaySeconds_)
        return;
    startDelaySeconds_ = seconds;
    emit startDelaySecondsChanged(seconds);
}

void AutofillManager::setFieldDelaySeconds(double seconds) {
    seconds = clampDelaySeconds(seconds);
    if (seconds == fieldDelaySeconds_)
        return;
    fieldDelaySeconds_ = seconds;
    gate_->setDelayPerField(microsecondsFromSeconds(seconds));
    emit fieldDelaySecondsChanged(seconds);
}

void AutofillManager::startCountdown() {
    // The cast drops the fraction: 2.7 counts from 2, and 0.5 gives 0, so the first tick only
    // stops the timer.
    setCountdown(static_cast<qint64>(startDelaySeconds_));
    countdownTimer_.start();
}

// From 5, five ticks announce 4, 3, 2, 1 and 0, and the sixth stops the timer.
void AutofillManager::countdownTick() {
    if (countdown_ < 1) {
        countdownTimer_.stop();
        return;
    }
    setCountdown(countdown_ - 1);
    setStatus(StatusKind::countdown, messages::countdown(countdown_));
}

void AutofillManager::applyStatus(const QString& text) {
    // News that arrives after a stop is dropped, so the stopped message stays.
    if (isRunning_)
        setStatus(StatusKind::progress, text);
}

void AutofillManager::applyProgress(int done, int total) {
    if (isRunning_)
        setProgress(done, total);
}

void AutofillManager::finishRun(const std::optional<QString>& failure, bool clear, int unreadableValues) {
    userClipboard_->restore(desktop_.clipboard);
    emit clipboardHeldChanged(false);
    // A failure is reported even after a stop, but success only while still running. The status is
    // therefore chosen before setIsRunning(false) below.
    if (failure)
        setStatus(StatusKind::failed, *failure);
    else if (isRunning_)
        setStatus(StatusKind::finished, messages::finished(clear, unreadableValues));
    gate_->stop();
    setIsRunning(false);
    setCountdown(0);
    setProgress(0, 0);
    emit runFinished();
}

void AutofillManager::setIsRunning(bool value) {
    // An unchanged value returns here, so the stop key and the activity hold are released once per
    // run, and before observers hear of the end.
    if (isRunning_ == value)
        return;
    isRunning_ = value;
    if (!value) {
        desktop_.keyboard.unwatchStopKey();
        desktop_.keyboard.holdRunActivity(false);
    }
    emit isRunningChanged(value);
}

void AutofillManager::setStatus(StatusKind kind, const QString& text) {
    const bool kindChanged = statusKind_ != kind;
    const bool textChanged = lastMessage_ != text;
    statusKind_ = kind;
    lastMessage_ = text;
    // Both are set before either is announced, so an observer of one reads both new.
    if (kindChanged)
        emit statusKindChanged(kind);
    if (textChanged)
        emit lastMessageChanged(text);
}

void AutofillManager::setCountdown(qint64 value) {
    if (countdown_ == value)
        return;
    countdown_ = value;
    emit countdownChanged(value);
}

void AutofillManager::setProgress(int done, int total) {
    if (cellsDone_ == done && cellsTotal_ == total)
        return;
    // One signal serves both counts, so both are stored before it is sent.
    cellsDone_ = done;
    cellsTotal_ = total;
    emit progressChanged();
}

} // namespace karvo
