#pragma once

#include "CrossThreadCall.h"

#include <QObject>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace karvo {

// The one way from a fill run's worker to the main thread: queued calls (published state)
// and calls waited for (the frontmost application, the pasteboard). Shared by the engine and
// its workers, so a worker that outlives the engine finds it closed. The calls and their
// data pass through a mutex of ours, not through Qt's event queue, so a thread checker sees
// the hand-off; Qt only wakes the main thread to run them.
class MainThreadHandOff {
public:
    // `owner` lives on the main thread; the hand-off wakes that thread through a child of it.
    explicit MainThreadHandOff(QObject* owner);
    MainThreadHandOff(const MainThreadHandOff&) = delete;
    MainThreadHandOff& operator=(const MainThreadHandOff&) = delete;

    // Any thread: run `call` on the main thread soon, unless closed by then.
    void post(std::function<void()> call);
    // Another thread: run `call` on the main thread and wait until it has run. False when
    // closed first, and on the main thread itself (it would wait on itself).
    bool runAndWait(const std::function<void()>& call);
    // Main thread, before `owner` goes: drops pending calls, releases waiting callers; no
    // call runs afterwards.
    void close();

private:
    class Waker;
    void drain();
    void wake(); // holds mutex_

    std::mutex mutex_;
    std::deque<std::function<void()>> calls_;
    Waker* waker_; // null once closed
    bool drainQueued_ = false;
    std::shared_ptr<CallGate> waits_ = std::make_shared<CallGate>(); // closed with the hand-off
};

} // namespace karvo
