/*
 * Queues calls under a mutex and runs them in order on the main thread, which a queued Qt call to
 * the Waker wakes. A waiting caller goes through the same queue, with waits_ to release it on
 * close. Closing clears waker_, which both refuses new calls and stops a drain in progress.
 */
#include "MainThreadHandOff.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace karvo {

// Woken by name, so no functor of ours travels through Qt's queue.
class MainThreadHandOff::Waker : public QObject {
    Q_OBJECT
public:
    Waker(MainThreadHandOff& handOff, QObject* owner) : QObject(owner), handOff_(handOff) {}
    Q_INVOKABLE void drain() { handOff_.drain(); }

private:
    MainThreadHandOff& handOff_;
};

MainThreadHandOff::MainThreadHandOff(QObject* owner) : waker_(new Waker(*this, owner)) {}

void MainThreadHandOff::wake() {
    // One queued drain empties the whole queue, so further calls need no second wake-up.
    if (drainQueued_)
        return;
    drainQueued_ = true;
    QMetaObject::invokeMethod(waker_, "drain", Qt::QueuedConnection);
}

void MainThreadHandOff::post(std::function<void()> call) {
    std::lock_guard held(mutex_);
    if (!waker_)
        return;
    calls_.push_back(std::move(call));
    wake();
}

bool MainThreadHandOff::runAndWait(const std::function<void()>& call) {
    auto* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread())
        return false;
    const auto enqueue = [this](std::function<void()> job) {
        std::lock_guard held(mutex_);
        if (!waker_)
            return false;
        calls_.push_back(std::move(job));
        wake();
        return true;
    };
    // A call that has begun is waited for even if the hand-off closes meanwhile: it uses `call`.
    return callOnThread(enqueue, waits_, [&call] { call(); }, {std::nullopt, CallCaptures::borrowed})
        .has_value();
}

void MainThreadHandOff::close() {
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard held(mutex_);
        waker_ = nullptr; // deleted with its owner
        // Swapped out so that the dropped calls, and whatever they captured, are destroyed after
        // the mutex is released.
        dropped.swap(calls_);
    }
    waits_->close();
}

void MainThreadHandOff::drain() {
    std::unique_lock held(mutex_);
    drainQueued_ = false;
    while (!calls_.empty() && waker_) {
        std::function<void()> call = std::move(calls_.front());
        calls_.pop_front();
        // Run unlocked, since the call may itself post or close; the loop then looks at the queue
        // and waker_ again.
        held.unlock();
        call();
        held.lock();
    }
}

} // namespace karvo

#include "MainThreadHandOff.moc"
