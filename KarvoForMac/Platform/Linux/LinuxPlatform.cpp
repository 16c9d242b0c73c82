#include "LinuxPlatform.h"

#include "AtspiElement.h"
#include "StopKeyWatcher.h"
#include "X11Desktop.h"

#include <sys/prctl.h>

#include <cerrno>
#include <ctime>
#include <utility>

namespace karvo {
namespace linux_desktop {

LinuxPlatform::LinuxPlatform()
    : atspi_(routes_.waylandSession(),
             [this](std::uint32_t microseconds) { sleepMicroseconds(microseconds); }),
      stopKey_(std::make_unique<StopKeyWatcher>()) {}

LinuxPlatform::~LinuxPlatform() {
    routes_.handOverClipboard();
    stopKey_->unwatch();
}

TrustAnswer LinuxPlatform::checkTrust(bool prompt) {
    if (const Refusal keys = routes_.keyRefusal(); keys != Refusal::none)
        return {false, keys};
    if (const Refusal reads = atspi_.refusal(prompt); reads != Refusal::none)
        return {false, reads};
    if (const Refusal consent = routes_.consent(prompt); consent != Refusal::none)
        return {false, consent};
    return {true, Refusal::none};
}

std::optional<AXElement> LinuxPlatform::frontmostApplication() {
    const SessionRoutes::Front front = routes_.readFront();
    if (!front.fromX)
        return atspi_.activeApplication();
    if (!front.window)
        return std::nullopt;
    return atspi_.applicationOfWindow(front.window->pid, front.window->window);
}

std::optional<FrontWindow> LinuxPlatform::frontWindow() {
    SessionRoutes::Front front = routes_.takeFront();
    if (!front.fromX) {
        std::optional<PidWindow> found;
        if (const auto active = atspi_.activeWindow())
            found = PidWindow{active->window, active->pid};
        front.window = routes_.confirmedByCompositor(found);
    }
    if (!front.window)
        return std::nullopt;
    FrontWindow window;
    window.pid = front.window->pid;
    window.windowId = front.window->window;
    window.keysReach = front.route != KeyRouteKind::none;
    return window;
}

bool LinuxPlatform::sameWindow(const FrontWindow& a, const FrontWindow& b) {
    return a.keysReach && b.keysReach && a.pid == b.pid && a.windowId == b.windowId;
}

// The session's switch is on (the run's start checked); it is never switched here, unannounced.
void LinuxPlatform::enableEnhancedAccessibility(const AXElement& app) { atspi_.settleFirstReads(app); }

// The session's accessibility switch stays on: the teacher was told browsers need it.
void LinuxPlatform::restoreEnhancedAccessibility(const AXElement&) {}

std::optional<std::string> LinuxPlatform::focusedWindowTitle(const AXElement& app) {
    const auto* impl = app.as<AtspiElement>();
    if (!impl)
        return std::nullopt;
    if (auto title = atspi_.focusedWindowTitle(app))
        return title;
    if (routes_.x11() && impl->window != 0)
        return routes_.x11()->windowName(impl->window);
    return std::nullopt;
}

void LinuxPlatform::postKey(Key key) {
    KeyRoute* keys = routes_.keys();
    if (!keys)
        return;
    // A value pasted is owed to the browser until it reads it. The pause after the paste
    // runs meanwhile; only the next key or clipboard change waits, and rarely still has to.
    ClipboardRoute& clipboard = routes_.clipboard();
    clipboard.settlePaste(ClipboardRoute::pasteTakenTimeout);
    if (key == Key::paste)
        clipboard.armPaste();
    atspi_.keySent(key);
    keys->press(key);
}

// Our own Control around a shortcut is released before postKey returns, so only the
// user's keys show here.
bool LinuxPlatform::modifiersHeld() {
    KeyRoute* keys = routes_.keys();
    return keys && keys->modifiersHeld();
}

// On a Wayland desktop the X watcher hears only keys meant for X windows (Xwayland), so Esc
// cannot be promised there; it still listens, for a browser that runs on Xwayland.
bool LinuxPlatform::watchStopKey(std::function<void()> onStopKey) {
    return stopKey_->watch(std::move(onStopKey)) && !routes_.waylandSession();
}

void LinuxPlatform::unwatchStopKey() { stopKey_->unwatch(); }

namespace {
// The default timer slack (50 us) ends every pause late, and a run takes thousands.
void preciseTimerSlack() {
    thread_local const bool precise = prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL) == 0;
    static_cast<void>(precise);
}
} // namespace

void LinuxPlatform::sleepMicrosecondsUntilWoken(std::uint32_t microseconds, std::stop_token wake) {
    preciseTimerSlack();
    steadySleepUntilWoken(microseconds, std::move(wake));
}

void LinuxPlatform::sleepMicroseconds(std::uint32_t microseconds) {
    preciseTimerSlack();
    timespec left{static_cast<time_t>(microseconds / 1000000),
                  static_cast<long>(microseconds % 1000000) * 1000};
    while (nanosleep(&left, &left) == -1 && errno == EINTR) {
    }
}

} // namespace linux_desktop

std::unique_ptr<Platform> makeNativePlatform() { return std::make_unique<linux_desktop::LinuxPlatform>(); }

} // namespace karvo
