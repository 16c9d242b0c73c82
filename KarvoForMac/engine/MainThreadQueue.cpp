/*
 * Runs workers' calls in order on the thread this object lives on, woken by one queued drain at a
 * time. A waiting worker sleeps on ran_, sharing mutex_ with the drain, until its own call has run
 * or the queue closes.
 */
#include "MainThreadQueue.h"

#include <QMetaObject>
#include <QThread>

#include <memory>

namespace karvo {

void MainThreadQueue::wake() {
    if (drainQueued_)
        return;
    drainQueued_ = true;
    QMetaObject::invokeMethod(this, "drain", Qt::QueuedConnection);
}

void MainThreadQueue::post(std::function<void()> call) {
    std::lock_guard held(mutex_);
    if (closed_)
        return;
    calls_.push_back(std::move(call));
    wake();
}

bool MainThreadQueue::runAndWait(const std::function<void()>& call) {
    if (QThread::currentThread() == thread())
        return false;
    auto ran = std::make_shared<bool>(false);
    std::unique_lock held(mutex_);
    if (closed_)
        return false;
    calls_.push_back([this, ran, &call] {
        call();
        // Taken so the flag cannot change between a waiter's test and its sleep, which would lose
        // the wake-up.
        std::lock_guard done(mutex_);
        *ran = true;
        // All waiters share ran_, so each is woken to test its own flag.
        ran_.notify_all();
    });
    wake();
    ran_.wait(held, [&] { return *ran || closed_; });
    return *ran;
}

void MainThreadQueue::close() {
    std::lock_guard held(mutex_);
    closed_ = true;
    calls_.clear();
    ran_.notify_all();
}

void MainThreadQueue::drain() {
    std::unique_lock held(mutex_);
    drainQueued_ = false;
    while (!calls_.empty() && !closed_) {
        std::function<void()> call = std::move(calls_.front());
        calls_.pop_front();
        held.unlock();
        call();
        held.lock();
    }
}

} // namespace karvo
