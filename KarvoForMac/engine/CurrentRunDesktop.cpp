#include "CurrentRunDesktop.h"

#include <QCoreApplication>
#include <QThread>

namespace karvo {

void CurrentRunDesktop::onMainThread(const std::function<void()>& call) {
    const auto whileCurrentThere = [&] {
        if (isCurrent())
            call();
    };
    auto* app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread())
        whileCurrentThere();
    else
        handOff_->runAndWait(whileCurrentThere);
}

void CurrentRunDesktop::enableEnhancedAccessibility(const AXElement& app) {
    if (isCurrent())
        inner_.accessibility.enableEnhancedAccessibility(app);
}

void CurrentRunDesktop::restoreEnhancedAccessibility(const AXElement& app) {
    if (isCurrent())
        inner_.accessibility.restoreEnhancedAccessibility(app);
}

void CurrentRunDesktop::postKey(Key key) {
    gate_->pressWhileCurrent(run_, [&] { inner_.keyboard.postKey(key); });
}

std::optional<std::string> CurrentRunDesktop::pasteboardString() {
    std::optional<std::string> text;
    onMainThread([&] { text = inner_.clipboard.pasteboardString(); });
    return text;
}

void CurrentRunDesktop::clearPasteboard() {
    onMainThread([&] {
        userClipboard_->beforeChange(inner_.clipboard);
        inner_.clipboard.clearPasteboard();
    });
}

// One hop: the check for a copy the teacher made and the write cannot be split by a stop.
// The teacher's clipboard is read before it, on this thread where the desktop allows: an
// owner slow to give its data then holds up this run, never the window or its stop button.
void CurrentRunDesktop::writePasteboardString(const std::string& text, PasteboardContent kind) {
    Clipboard& clipboard = inner_.clipboard;
    std::optional<UserClipboard::Snapshot> early;
    if (isCurrent() && clipboard.clipboardReadableAnyThread() &&
        (!wroteOnce_ || !clipboard.clipboardStillOurs()))
        early = UserClipboard::read(clipboard);
    wroteOnce_ = true;
    onMainThread([&] {
        userClipboard_->beforeChange(clipboard, std::move(early));
        clipboard.writePasteboardString(text, kind);
        userClipboard_->noteWritten();
    });
}

void CurrentRunDesktop::sleepMicroseconds(std::uint32_t microseconds) {
    if (isCurrent())
        inner_.clock.sleepMicrosecondsUntilWoken(microseconds, wake_);
}

} // namespace karvo
