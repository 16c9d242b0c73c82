#include "LinuxPlatform.h"

#include "AccessibilitySwitch.h"
#include "ActiveWindowTracker.h"
#include "AtspiElement.h"
#include "AtspiLoop.h"
#include "AtspiReads.h"
#include "AtspiTree.h"
#include "FocusTracker.h"
#include "PortalKeyboard.h"
#include "PortalKeys.h"
#include "RemoteDesktopPortal.h"
#include "SessionKind.h"
#include "StopKeyWatcher.h"
#include "ToplevelFocus.h"
#include "TypedValueRoute.h"
#include "Wayland/DataControlClipboard.h"
#include "Wayland/VirtualKeyboard.h"
#include "Wayland/WaylandConnection.h"
#include "X11Desktop.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <sys/prctl.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <utility>

namespace karvo {
namespace linux_desktop {
namespace {

// A whole read (one or a few D-Bus calls of at most 1 s) plus the hop to the loop.
constexpr std::chrono::milliseconds readTimeout{2500};

} // namespace

LinuxPlatform::LinuxPlatform()
    : loop_(AtspiLoop::start()),
      waylandSession_(isWaylandSession(std::getenv("WAYLAND_DISPLAY"), std::getenv("XDG_SESSION_TYPE"))),
      x11_(X11Desktop::open()), wayland_(waylandSession_ ? wayland::WaylandConnection::connect() : nullptr),
      // One keyboard for the whole application (see VirtualKeyboard).
      waylandKeys_(wayland_ ? wayland::VirtualKeyboard::create(wayland_) : nullptr),
      toplevels_(ToplevelFocus::create(wayland_)), stopKey_(std::make_unique<StopKeyWatcher>()),
      waylandClipboard_(wayland_ ? wayland::DataControlClipboard::create(wayland_) : nullptr) {
    if (waylandClipboard_)
        clipboard_ = waylandClipboard_.get();
    // After the compositor's own routes: the portal stands in only for what they lack.
    startPortal();
    // Until a run looks at the window in front: the session's own route.
    keys_ = waylandKeys_ ? waylandKeys_.get() : x11_.get();
    loop_->post([this] {
        if (!loop_->initialised())
            return;
        focus_ = std::make_unique<FocusTracker>([this] { unansweredTabs_.answered(); });
        if (waylandSession_)
            activeWindow_ = std::make_unique<ActiveWindowTracker>();
    });
}

void LinuxPlatform::startPortal() {
    // The portal's answers arrive through the main thread's event loop. Where the compositor
    // has a virtual keyboard, the portal is never used: it is not even started.
    if (!waylandSession_ || waylandKeys_ || !QCoreApplication::instance())
        return;
    portal_ = std::make_unique<portal::RemoteDesktopPortal>();
    portalPresent_ = portal_->version().has_value();
    portalKeys_ = std::make_unique<portal::PortalKeyboard>(*portal_);
    // Qt on X (Xwayland) holds the X selection, which the compositor hands to Wayland
    // clients; Qt on Wayland cannot offer a selection while another window has the keyboard.
    clipboardHeld_ = waylandClipboard_ || QGuiApplication::platformName() == QStringLiteral("xcb");
    if (!clipboardHeld_ && portalPresent_) {
        typedValues_ = std::make_unique<portal::TypedValueRoute>(*portalKeys_, &xClipboard_);
        clipboard_ = typedValues_.get();
    }
}

LinuxPlatform::~LinuxPlatform() {
    // The engine has put the teacher's copy back by now; we own it, and it must outlive us.
    if (clipboard_ == &xClipboard_ && QCoreApplication::instance())
        xClipboard_.handOverAtQuit(
            (QCoreApplication::applicationDirPath() + QStringLiteral("/karvo-clipboard-keeper"))
                .toStdString());
    stopKey_->unwatch();
    loop_->call<bool>([this] {
        activeWindow_.reset();
        focus_.reset();
        return true;
    });
    loop_->stop();
}

RouteFacts LinuxPlatform::sessionFacts() const {
    RouteFacts facts;
    facts.waylandSession = waylandSession_;
    facts.xTest = x11_ && x11_->hasXTest();
    facts.virtualKeyboard = waylandKeys_ != nullptr;
    facts.portal = portalPresent_;
    facts.clipboard = clipboardHeld_;
    return facts;
}

KeyRoute* LinuxPlatform::keysFor(KeyRouteKind route) const {
    switch (route) {
    case KeyRouteKind::x11:
        return x11_.get();
    case KeyRouteKind::virtualKeyboard:
        return waylandKeys_.get();
    case KeyRouteKind::portal:
        return typedValues_ ? static_cast<KeyRoute*>(typedValues_.get()) : portalKeys_.get();
    case KeyRouteKind::none:
        break;
    }
    return nullptr;
}

TrustAnswer LinuxPlatform::checkTrust(bool prompt) {
    const RouteFacts facts = sessionFacts();
    if (!facts.xTest && !(facts.waylandSession && (facts.virtualKeyboard || facts.portal)))
        return {false, facts.waylandSession ? Refusal::noWaylandKeyRoute : Refusal::noKeyEvents};
    const std::optional<bool> enabled = AccessibilitySwitch::isEnabled();
    if (!enabled || !AccessibilitySwitch::busAnswers())
        return {false, Refusal::noAccessibilityBus};
    if (!*enabled) {
        // The desktop saves the switch (toolkit-accessibility), so it stays on past logout:
        // the teacher is told so, and how to switch it off, and the next Start switches it.
        if (!prompt || !std::exchange(switchExplained_, true))
            return {false, Refusal::accessibilityOff};
        // A browser already running keeps its tree hidden until it restarts, so this run
        // is refused even when the switch now reads on.
        if (!AccessibilitySwitch::switchOn())
            return {false, Refusal::noAccessibilityBus};
        return {false, Refusal::accessibilityTurnedOn};
    }
    if (!loop_->initialised())
        return {false, Refusal::noAccessibilityBus};
    // Where the portal carries the keys, the desktop asks the teacher first (once a session,
    // or once for good where the portal keeps consent). The dialog never blocks this call.
    if (portal_ && facts.waylandSession && !facts.virtualKeyboard && facts.portal) {
        if (const Refusal consent = portal_->consent(prompt); consent != Refusal::none)
            return {false, consent};
    }
    return {true, Refusal::none};
}

LinuxPlatform::Front LinuxPlatform::readFront() {
    RouteFacts facts = sessionFacts();
    Front front;
    if (x11_) {
        // In a Wayland session X names none of its windows while a native one has the keyboard.
        front.window = x11_->front().window;
        facts.xWindowInFront = front.window.has_value();
    }
    front.route = chooseKeyRoute(facts);
    front.fromX = frontWindowFromX(facts);
    if (!front.fromX)
        front.window.reset();
    return front;
}

AXElement LinuxPlatform::applicationForProcess(std::int64_t pid) {
    // A process may hold several applications on the bus; the one with an active window wins.
    Accessible chosen;
    for (Accessible& app : applicationsOfProcess(pid)) {
        Accessible frame = activeFrameOf(app.get());
        wakePageTree(frame.get());
        if (frame)
            return AtspiElement::wrap(loop_, std::move(app));
        if (!chosen)
            chosen = std::move(app);
    }
    return AtspiElement::wrap(loop_, std::move(chosen));
}

std::optional<AXElement> LinuxPlatform::frontmostApplication() {
    const Front front = readFront();
    if (!front.fromX) {
        auto app = loop_->call<AXElement>(
            [this] {
                if (!activeWindow_)
                    return AXElement();
                ActiveWindowTracker::Active active = activeWindow_->current();
                if (!active.frame)
                    return AXElement();
                wakePageTree(active.frame.get());
                AXElement element = AtspiElement::wrap(loop_, parentOf(active.frame.get()));
                if (auto* impl = element.as<AtspiElement>())
                    impl->pid = active.pid;
                return element;
            },
            readTimeout);
        if (!app || !*app)
            return std::nullopt;
        return app;
    }
    if (!front.window)
        return std::nullopt;
    auto app = loop_->call<AXElement>([this, pid = front.window->pid] { return applicationForProcess(pid); },
                                      readTimeout);
    // An application without a readable tree (its browser started before accessibility was
    // on) still counts as in front: its window title can tell a score-table page.
    auto element =
        app && *app ? std::move(*app) : AXElement(std::make_shared<AtspiElement>(loop_, Accessible()));
    auto* impl = element.as<AtspiElement>();
    impl->pid = front.window->pid;
    impl->window = front.window->window;
    return element;
}

void LinuxPlatform::enableEnhancedAccessibility(const AXElement& app) {
    // The session's switch is on (the run's start checked); it is never switched here,
    // unannounced.
    const auto* impl = app.as<AtspiElement>();
    if (!impl || !impl->object() || impl->pid <= 0)
        return;
    firstReads_.settle(
        impl->pid,
        [&] {
            const auto focused = focusedElement(app);
            return focused && domIdentifier(*focused).has_value();
        },
        [this](std::uint32_t microseconds) { sleepMicroseconds(microseconds); });
}

Accessible LinuxPlatform::focusedObjectIn(AtspiAccessible* app) {
    if (focus_) {
        if (AtspiAccessible* tracked = focus_->focusIn(busNameOf(app))) {
            auto states = statesOf(tracked);
            if (states && hasState(*states, ATSPI_STATE_FOCUSED) && !hasState(*states, ATSPI_STATE_DEFUNCT))
                return Accessible::retain(tracked);
        }
    }
    // No event seen yet (the focus was set before we listened): ask the active window.
    Accessible frame = activeFrameOf(app);
    Accessible found = searchFocused(frame ? frame.get() : app);
    if (found && focus_)
        focus_->remember(found.get());
    return found;
}

std::optional<AXElement> LinuxPlatform::focusedElement(const AXElement& app) {
    if (!AtspiElement::objectOf(app))
        return std::nullopt;
    if (!loop_->onLoopThread())
        unansweredTabs_.await([this](std::uint32_t microseconds) { sleepMicroseconds(microseconds); });
    auto found = loop_->call<AXElement>(
        [this, app] { return AtspiElement::wrap(loop_, focusedObjectIn(AtspiElement::objectOf(app))); },
        readTimeout);
    if (!found || !*found)
        return std::nullopt;
    return found;
}

std::optional<std::string> LinuxPlatform::focusedWindowTitle(const AXElement& app) {
    auto* impl = app.as<AtspiElement>();
    if (!impl)
        return std::nullopt;
    if (impl->object()) {
        auto title = loop_->call<std::optional<std::string>>(
            [app]() -> std::optional<std::string> {
                Accessible frame = activeFrameOf(AtspiElement::objectOf(app));
                return frame ? nameOf(frame.get()) : std::nullopt;
            },
            readTimeout);
        if (title && *title)
            return *title;
    }
    if (x11_ && impl->window != 0)
        return x11_->windowName(impl->window);
    return std::nullopt;
}

std::optional<std::string> LinuxPlatform::domIdentifier(const AXElement& element) {
    if (!AtspiElement::objectOf(element))
        return std::nullopt;
    auto id = loop_->call<std::optional<std::string>>(
        [element] { return attributeOf(AtspiElement::objectOf(element), "id"); }, readTimeout);
    return id ? *id : std::nullopt;
}

bool LinuxPlatform::isPageRoot(const AXElement& element) {
    if (!AtspiElement::objectOf(element))
        return false;
    auto root = loop_->call<bool>(
        [element] { return roleOf(AtspiElement::objectOf(element)) == ATSPI_ROLE_DOCUMENT_WEB; },
        readTimeout);
    return root.value_or(false);
}

std::optional<AXElement> LinuxPlatform::parent(const AXElement& element) {
    if (!AtspiElement::objectOf(element))
        return std::nullopt;
    auto found = loop_->call<AXElement>(
        [this, element] { return AtspiElement::wrap(loop_, parentOf(AtspiElement::objectOf(element))); },
        readTimeout);
    if (!found || !*found)
        return std::nullopt;
    return found;
}

std::optional<std::vector<AXElement>> LinuxPlatform::children(const AXElement& element) {
    if (!AtspiElement::objectOf(element))
        return std::nullopt;
    auto list = loop_->call<std::optional<std::vector<AXElement>>>(
        [this, element]() -> std::optional<std::vector<AXElement>> {
            auto objects = childrenOf(AtspiElement::objectOf(element));
            if (!objects)
                return std::nullopt;
            std::vector<AXElement> children;
            children.reserve(objects->size());
            for (Accessible& child : *objects)
                children.push_back(AtspiElement::wrap(loop_, std::move(child)));
            return children;
        },
        readTimeout);
    return list ? std::move(*list) : std::nullopt;
}

std::optional<std::int64_t> LinuxPlatform::numberValue(const AXElement& element) {
    if (!AtspiElement::objectOf(element))
        return std::nullopt;
    auto value = loop_->call<std::optional<std::int64_t>>(
        [element] { return checkedValueOf(AtspiElement::objectOf(element)); }, readTimeout);
    return value ? *value : std::nullopt;
}

std::optional<ElementKind> LinuxPlatform::elementKind(const AXElement& element) {
    if (!AtspiElement::objectOf(element))
        return std::nullopt;
    auto kind = loop_->call<std::optional<ElementKind>>(
        [element] { return kindOf(AtspiElement::objectOf(element)); }, readTimeout);
    return kind ? *kind : std::nullopt;
}

bool LinuxPlatform::pageLoading(const AXElement& element) {
    if (!AtspiElement::objectOf(element))
        return false;
    auto busy =
        loop_->call<bool>([element] { return pageBusyAbove(AtspiElement::objectOf(element)); }, readTimeout);
    return busy.value_or(false);
}

std::optional<std::string> LinuxPlatform::pageDialog(const AXElement& app) {
    if (!AtspiElement::objectOf(app))
        return std::nullopt;
    auto text = loop_->call<std::optional<std::string>>(
        [this, app]() -> std::optional<std::string> {
            AtspiAccessible* application = AtspiElement::objectOf(app);
            Accessible focused = focusedObjectIn(application);
            Accessible dialog = openDialog(application, focused.get());
            if (!dialog)
                return std::nullopt;
            return dialogText(dialog.get());
        },
        readTimeout);
    return text ? *text : std::nullopt;
}

void LinuxPlatform::postKey(Key key) {
    KeyRoute* keys = keys_;
    if (!keys)
        return;
    // A value pasted is owed to the browser until it reads it. The pause after the paste
    // runs meanwhile; only the next key or clipboard change waits, and rarely still has to.
    clipboard_->settlePaste(ClipboardRoute::pasteTakenTimeout);
    if (key == Key::paste)
        clipboard_->armPaste();
    if (key == Key::tab && loop_->initialised())
        unansweredTabs_.sent();
    keys->press(key);
}

std::optional<FrontWindow> LinuxPlatform::frontWindow() {
    Front front = readFront();
    keys_ = keysFor(front.route);
    if (!front.fromX) {
        auto active = loop_->call<std::optional<PidWindow>>(
            [this]() -> std::optional<PidWindow> {
                if (!activeWindow_)
                    return std::nullopt;
                const ActiveWindowTracker::Active active = activeWindow_->current();
                if (!active.frame)
                    return std::nullopt;
                return PidWindow{active.windowId, active.pid};
            },
            readTimeout);
        std::optional<PidWindow> found = active ? *active : std::nullopt;
        // The frame's state follows the keyboard only once the browser has handled losing
        // it; the compositor knows at once. Asked last, nearest the key.
        if (found && toplevels_) {
            const auto toplevel = toplevels_->activeWindow();
            if (toplevel && *toplevel != 0)
                found->window = *toplevel;
            else
                found.reset();
        }
        front.window = found;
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

// The session's accessibility switch stays on: the teacher was told browsers need it.
void LinuxPlatform::restoreEnhancedAccessibility(const AXElement&) {}

std::optional<std::string> LinuxPlatform::textValue(const AXElement& element) {
    if (!AtspiElement::objectOf(element))
        return std::nullopt;
    auto text = loop_->call<std::optional<std::string>>(
        [element] { return textOf(AtspiElement::objectOf(element)); }, readTimeout);
    return text ? *text : std::nullopt;
}

// Our own Control around a shortcut is released before postKey returns, so only the
// user's keys show here.
bool LinuxPlatform::modifiersHeld() {
    KeyRoute* keys = keys_;
    return keys && keys->modifiersHeld();
}

// On a Wayland desktop the X watcher hears only keys meant for X windows (Xwayland), so Esc
// cannot be promised there; it still listens, for a browser that runs on Xwayland.
bool LinuxPlatform::watchStopKey(std::function<void()> onStopKey) {
    return stopKey_->watch(std::move(onStopKey)) && !waylandSession_;
}

void LinuxPlatform::unwatchStopKey() { stopKey_->unwatch(); }

std::optional<std::string> LinuxPlatform::pasteboardString() { return clipboard_->text(); }

void LinuxPlatform::clearPasteboard() { clipboard_->clear(); }

std::optional<ClipboardContents> LinuxPlatform::clipboardContents(std::size_t limitBytes) {
    return clipboard_->contents(limitBytes);
}

void LinuxPlatform::restoreClipboardContents(const ClipboardContents& contents) {
    clipboard_->restore(contents);
}

bool LinuxPlatform::clipboardStillOurs() { return clipboard_->stillOurs(); }

Refusal LinuxPlatform::textRefusal(const std::string& text) {
    // keys_ is the route the run took at its look at the window in front.
    const KeyRoute* keys = keys_;
    if (typedValues_ && keys == typedValues_.get() && !portal::canTypeInsteadOfPaste(text))
        return Refusal::noClipboardForText;
    return Refusal::none;
}

void LinuxPlatform::writePasteboardString(const std::string& text, PasteboardContent kind) {
    clipboard_->write(text, kind);
}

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
