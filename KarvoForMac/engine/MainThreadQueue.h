#pragma once

#include <QObject>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace karvo {

// Calls handed from workers to the thread this object lives on (the main thread). The
// calls and their data pass through a mutex of ours, not through Qt's event queue, so a
// thread checker sees the hand-off; Qt only wakes the main thread to drain the queue.
class MainThreadQueue : public QObject {
    Q_OBJECT

public:
    explicit MainThreadQueue(QObject* parent = nullptr) : QObject(parent) {}
    ~MainThreadQueue() override { close(); }

    // Any thread: run `call` on this object's thread soon.
    void post(std::function<void()> call);
    // Another thread: run `call` there and wait until it has run. False on this object's
    // own thread (it would wait on itself) and once the queue is closed.
    bool runAndWait(const std::function<void()>& call);
    // Own thread: drop pending calls and release every waiting caller.
    void close();

private:
    Q_INVOKABLE void drain();
    void wake(); // holds mutex_

    std::mutex mutex_;
    std::condition_variable ran_;
    std::deque<std::function<void()>> calls_;
    bool drainQueued_ = false;
    bool closed_ = false;
};

} // namespace karvo
