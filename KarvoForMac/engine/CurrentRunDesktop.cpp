#include "CurrentRunDesktop.h"

#include <QCoreApplication>
#include <QThread>

namespace karvo {

template <typename Result, typename Call>
Result CurrentRunDesktop::whileCurrent(Call call) {
    if (!isCurrent())
        return Result{}; // every result's empty value means absent
    return call(inner());
}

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

std::optional<AXElement> CurrentRunDesktop::frontmostApplication() {
    return whileCurrent<std::optional<AXElement>>([](Platform& p) { return p.frontmostApplication(); });
}

std::optional<FrontWindow> CurrentRunDesktop::frontWindow() {
    return whileCurrent<std::optional<FrontWindow>>([](Platform& p) { return p.frontWindow(); });
}

void CurrentRunDesktop::enableEnhancedAccessibility(const AXElement& app) {
    if (isCurrent())
        inner().enableEnhancedAccessibility(app);
}

void CurrentRunDesktop::restoreEnhancedAccessibility(const AXElement& app) {
    if (isCurrent())
        inner().restoreEnhancedAccessibility(app);
}

std::optional<AXElement> CurrentRunDesktop::focusedElement(const AXElement& app) {
    return whileCurrent<std::optional<AXElement>>([&](Platform& p) { return p.focusedElement(app); });
}

std::optional<std::string> CurrentRunDesktop::focusedWindowTitle(const AXElement& app) {
    return whileCurrent<std::optional<std::string>>([&](Platform& p) { return p.focusedWindowTitle(app); });
}

std::optional<std::string> CurrentRunDesktop::domIdentifier(const AXElement& element) {
    return whileCurrent<std::optional<std::string>>([&](Platform& p) { return p.domIdentifier(element); });
}

bool CurrentRunDesktop::isPageRoot(const AXElement& element) {
    return whileCurrent<bool>([&](Platform& p) { return p.isPageRoot(element); });
}

std::optional<AXElement> CurrentRunDesktop::parent(const AXElement& element) {
    return whileCurrent<std::optional<AXElement>>([&](Platform& p) { return p.parent(element); });
}

std::optional<std::vector<AXElement>> CurrentRunDesktop::children(const AXElement& element) {
    return whileCurrent<std::optional<std::vector<AXElement>>>(
        [&](Platform& p) { return p.children(element); });
}

std::optional<std::int64_t> CurrentRunDesktop::numberValue(const AXElement& element) {
    return whileCurrent<std::optional<std::int64_t>>([&](Platform& p) { return p.numberValue(element); });
}

std::optional<std::string> CurrentRunDesktop::textValue(const AXElement& element) {
    return whileCurrent<std::optional<std::string>>([&](Platform& p) { return p.textValue(element); });
}

std::optional<ElementKind> CurrentRunDesktop::elementKind(const AXElement& element) {
    return whileCurrent<std::optional<ElementKind>>([&](Platform& p) { return p.elementKind(element); });
}

bool CurrentRunDesktop::pageLoading(const AXElement& element) {
    return whileCurrent<bool>([&](Platform& p) { return p.pageLoading(element); });
}

std::optional<std::string> CurrentRunDesktop::pageDialog(const AXElement& app) {
    return whileCurrent<std::optional<std::string>>([&](Platform& p) { return p.pageDialog(app); });
}

void CurrentRunDesktop::postKey(Key key) {
    gate_->pressWhileCurrent(run_, [&] { inner().postKey(key); });
}

bool CurrentRunDesktop::modifiersHeld() {
    return whileCurrent<bool>([](Platform& p) { return p.modifiersHeld(); });
}

std::optional<std::string> CurrentRunDesktop::pasteboardString() {
    std::optional<std::string> text;
    onMainThread([&] { text = inner().pasteboardString(); });
    return text;
}

void CurrentRunDesktop::clearPasteboard() {
    onMainThread([&] {
        userClipboard_->beforeChange(inner());
        inner().clearPasteboard();
    });
}

// One hop: the check for a copy the teacher made and the write cannot be split by a stop.
// The teacher's clipboard is read before it, on this thread where the desktop allows: an
// owner slow to give its data then holds up this run, never the window or its stop button.
void CurrentRunDesktop::writePasteboardString(const std::string& text, PasteboardContent kind) {
    std::optional<UserClipboard::Snapshot> early;
    if (isCurrent() && inner().clipboardReadableAnyThread() && (!wroteOnce_ || !inner().clipboardStillOurs()))
        early = UserClipboard::read(inner());
    wroteOnce_ = true;
    onMainThread([&] {
        userClipboard_->beforeChange(inner(), std::move(early));
        inner().writePasteboardString(text, kind);
        userClipboard_->noteWritten();
    });
}

// A run keeps to its own values; the teacher's clipboard is the engine's to save and put back.
std::optional<ClipboardContents> CurrentRunDesktop::clipboardContents(std::size_t) { return std::nullopt; }

void CurrentRunDesktop::restoreClipboardContents(const ClipboardContents&) {}

bool CurrentRunDesktop::clipboardStillOurs() { return false; }

void CurrentRunDesktop::sleepMicroseconds(std::uint32_t microseconds) {
    if (isCurrent())
        inner().sleepMicrosecondsUntilWoken(microseconds, wake_);
}

} // namespace karvo
