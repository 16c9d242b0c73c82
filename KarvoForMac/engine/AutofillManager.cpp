#include "AutofillManager.h"

#include "Delay.h"
#include "FillMessages.h"
#include "FillRun.h"
#include "RunGate.h"
#include "RunTicket.h"

#include <KarvoCore/FillPlan.h>

#include <system_error>
#include <thread>

namespace karvo {

AutofillManager::AutofillManager(Platform& platform, QObject* parent)
    : QObject(parent), platform_(platform), gate_(std::make_shared<RunGate>(platform, this)) {
    gate_->delayPerField = microsecondsFromSeconds(fieldDelaySeconds_);
    countdownTimer_.setInterval(1000);
    connect(&countdownTimer_, &QTimer::timeout, this, &AutofillManager::countdownTick);
}

AutofillManager::~AutofillManager() {
    shutdown();
    {
        const auto held = gate_->lockServingEvents();
        gate_->engine = nullptr;
    }
    queue_.close();
}

void AutofillManager::startAutofill(const QString& from, PageMode mode, bool clear) {
    if (isRunning_)
        return;
    const TrustAnswer trust = platform_.checkTrust(true);
    if (!trust.trusted) {
        setStatus(StatusKind::failed, messages::refusal(trust.refusal));
        return;
    }
    Rows rows = parseRows(from.toStdString());
    if (rows.empty()) {
        setStatus(StatusKind::failed, messages::noData());
        return;
    }

    std::uint64_t run = 0;
    {
        const auto held = gate_->lockServingEvents();
        // A stopped run that has not yet put the user's text back hands it on; the
        // pasteboard may hold one of its values by now.
        if (!gate_->unrestored)
            gate_->unrestored = platform_.pasteboardString();
        run = gate_->currentRun.load() + 1;
        gate_->currentRun = run;
        gate_->running = true;
    }
    setIsRunning(true);
    startCountdown();

    try {
        std::thread(FillRun(RunTicket(gate_, run), std::move(rows), mode, clear,
                            microsecondsFromSeconds(startDelaySeconds_)))
            .detach();
    } catch (const std::system_error&) {
        // No thread for the run: nothing was typed, so hand the clipboard back and say so.
        shutdown();
        setStatus(StatusKind::failed, messages::systemError());
    }
}

void AutofillManager::stop() {
    gate_->running = false;
    setIsRunning(false);
    setStatus(StatusKind::stopped, messages::stopped());
    setCountdown(0);
    setProgress(0, 0);
}

void AutofillManager::shutdown() {
    const bool wasRunning = isRunning_;
    {
        const auto held = gate_->lockServingEvents();
        gate_->running = false;
        if (gate_->unrestored) {
            gate_->currentRun = gate_->currentRun.load() + 1;
            gate_->restoreClipboard();
        }
    }
    if (wasRunning) {
        setIsRunning(false);
        setStatus(StatusKind::stopped, messages::stopped());
    }
    countdownTimer_.stop();
    setCountdown(0);
    setProgress(0, 0);
}

void AutofillManager::setStartDelaySeconds(double seconds) {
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
    gate_->delayPerField = microsecondsFromSeconds(seconds);
    emit fieldDelaySecondsChanged(seconds);
}

void AutofillManager::startCountdown() {
    setCountdown(static_cast<qint64>(startDelaySeconds_));
    countdownTimer_.start();
}

void AutofillManager::countdownTick() {
    if (countdown_ < 1) {
        countdownTimer_.stop();
        return;
    }
    setCountdown(countdown_ - 1);
    setStatus(StatusKind::countdown, messages::countdown(countdown_));
}

bool AutofillManager::isCurrentRun(std::uint64_t run) const { return gate_->currentRun.load() == run; }

void AutofillManager::applyStatus(const QString& text) {
    if (isRunning_)
        setStatus(StatusKind::progress, text);
}

void AutofillManager::applyProgress(int done, int total) {
    if (isRunning_)
        setProgress(done, total);
}

void AutofillManager::finishRun(const std::optional<QString>& failure, bool clear) {
    if (failure)
        setStatus(StatusKind::failed, *failure);
    else if (isRunning_)
        setStatus(StatusKind::finished, messages::finished(clear));
    gate_->running = false;
    setIsRunning(false);
    setCountdown(0);
    setProgress(0, 0);
    emit runFinished();
}

void AutofillManager::setIsRunning(bool value) {
    if (isRunning_ == value)
        return;
    isRunning_ = value;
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
    cellsDone_ = done;
    cellsTotal_ = total;
    emit progressChanged();
}

} // namespace karvo
