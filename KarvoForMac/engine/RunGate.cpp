#include "RunGate.h"

#include <QCoreApplication>
#include <QThread>

#include <chrono>
#include <thread>

namespace karvo {

std::unique_lock<std::mutex> RunGate::lock() {
    while (mainThreadWaiting_.load() > 0)
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    return std::unique_lock(mutex_);
}

std::unique_lock<std::mutex> RunGate::lockServingEvents() {
    ++mainThreadWaiting_;
    std::unique_lock held(mutex_, std::try_to_lock);
    while (!held.owns_lock()) {
        if (QCoreApplication::instance() &&
            QThread::currentThread() == QCoreApplication::instance()->thread())
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        held.try_lock();
    }
    --mainThreadWaiting_;
    return held;
}

void RunGate::restoreClipboard() {
    if (!unrestored)
        return;
    platform.clearPasteboard();
    if (*unrestored)
        platform.writePasteboardString(**unrestored, PasteboardContent::userText);
    unrestored.reset();
}

} // namespace karvo
