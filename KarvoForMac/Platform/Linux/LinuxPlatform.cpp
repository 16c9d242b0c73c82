#include "LinuxPlatform.h"

#include "AccessibilitySwitch.h"
#include "AtspiElement.h"
#include "AtspiLoop.h"
#include "AtspiReads.h"
#include "FocusTracker.h"
#include "KeyMapping.h"
#include "X11Desktop.h"

#include <atspi/atspi.h>

#include <cerrno>
#include <ctime>

namespace karvo {
namespace linux_desktop {
namespace {

// After Ctrl+V the browser asks for the clipboard 20-70 ms later; never wait much longer.
constexpr std::chrono::milliseconds pasteTakenTimeout{500};

// A whole read (one or a few D-Bus calls of at most 1 s) plus the hop to the loop.
constexpr std::chrono::milliseconds readTimeout{2500};

// A Tab's focus event comes 10-15 ms later on an idle machine; past this, the event is
// taken as lost.
constexpr std::chrono::milliseconds tabAnswerTimeout{400};

// How long a browser read for the first time may take to build its page tree and place the
// focus in it (about 90 ms measured, with room for a busy machine).
constexpr std::chrono::milliseconds firstReadSettleTime{600};

bool isCheckable(AtspiRole role) {
    return role == ATSPI_ROLE_CHECK_BOX || role == ATSPI_ROLE_TOGGLE_BUTTON ||
           role == ATSPI_ROLE_CHECK_MENU_ITEM || role == ATSPI_ROLE_RADIO_BUTTON;
}

// A child list as new references; none when the count cannot be read.
std::optional<std::vector<AtspiAccessible*>> childObjects(AtspiAccessible* object) {
    atspi_accessible_clear_cache(object);
    GError* error = nullptr;
    const gint count = atspi_accessible_get_child_count(object, &error);
    if (error) {
        g_error_free(error);
        return std::nullopt;
    }
    std::vector<AtspiAccessible*> children;
    for (gint i = 0; i < count; ++i) {
        AtspiAccessible* child = atspi_accessible_get_child_at_index(object, i, &error);
        if (error) {
            g_error_free(error);
            error = nullptr;
        }
        if (child)
            children.push_back(child);
    }
    return children;
}

void unrefAll(std::vector<AtspiAccessible*>& objects) {
    for (AtspiAccessible* object : objects)
        g_object_unref(object);
    objects.clear();
}

// The application's top-level window that is active, as a new reference, or null.
AtspiAccessible* activeFrameOf(AtspiAccessible* app) {
    auto frames = childObjects(app);
    if (!frames)
        return nullptr;
    AtspiAccessible* active = nullptr;
    for (AtspiAccessible* frame : *frames) {
        auto states = statesOf(frame);
        if (!active && states && hasState(*states, ATSPI_STATE_ACTIVE))
            active = static_cast<AtspiAccessible*>(g_object_ref(frame));
    }
    unrefAll(*frames);
    return active;
}

// The focused element below root, searched by the application itself; a new reference or null.
AtspiAccessible* searchFocused(AtspiAccessible* root) {
    AtspiCollection* collection = atspi_accessible_get_collection_iface(root);
    if (!collection)
        return nullptr;
    AtspiStateSet* states = atspi_state_set_new(nullptr);
    atspi_state_set_add(states, ATSPI_STATE_FOCUSED);
    AtspiMatchRule* rule = atspi_match_rule_new(
        states, ATSPI_Collection_MATCH_ALL, nullptr, ATSPI_Collection_MATCH_NONE, nullptr,
        ATSPI_Collection_MATCH_NONE, nullptr, ATSPI_Collection_MATCH_NONE, FALSE);
    GError* error = nullptr;
    GArray* matches = atspi_collection_get_matches(collection, rule, ATSPI_Collection_SORT_ORDER_CANONICAL, 1,
                                                   TRUE, &error);
    if (error)
        g_error_free(error);
    AtspiAccessible* found = nullptr;
    if (matches) {
        for (guint i = 0; i < matches->len; ++i) {
            auto* match = g_array_index(matches, AtspiAccessible*, i);
            if (!found)
                found = match;
            else
                g_object_unref(match);
        }
        g_array_free(matches, TRUE);
    }
    g_object_unref(rule);
    g_object_unref(states);
    g_object_unref(collection);
    return found;
}

} // namespace

LinuxPlatform::LinuxPlatform() : loop_(AtspiLoop::start()), x11_(X11Desktop::open()) {
    loop_->post([this] {
        if (loop_->initialised())
            focus_ = std::make_unique<FocusTracker>([this] {
                int pending = unansweredTabs_.load();
                while (pending > 0 && !unansweredTabs_.compare_exchange_weak(pending, pending - 1)) {
                }
            });
    });
}

LinuxPlatform::~LinuxPlatform() {
    loop_->call<bool>([this] {
        focus_.reset();
        return true;
    });
    loop_->stop();
}

TrustAnswer LinuxPlatform::checkTrust(bool prompt) {
    if (!x11_ || !x11_->hasXTest())
        return {false, Refusal::noKeyEvents};
    const std::optional<bool> enabled = AccessibilitySwitch::isEnabled();
    if (!enabled || !AccessibilitySwitch::busAnswers())
        return {false, Refusal::noAccessibilityBus};
    if (!*enabled) {
        if (!prompt)
            return {false, Refusal::accessibilityOff};
        // A browser already running keeps its tree hidden until it restarts, so this run
        // is refused even when the switch now reads on.
        if (!AccessibilitySwitch::switchOn())
            return {false, Refusal::noAccessibilityBus};
        return {false, Refusal::accessibilityTurnedOn};
    }
    if (!loop_->initialised())
        return {false, Refusal::noAccessibilityBus};
    return {true, Refusal::none};
}

AXElement LinuxPlatform::applicationForProcess(std::int64_t pid) {
    AtspiAccessible* desktop = atspi_get_desktop(0);
    if (!desktop)
        return {};
    auto apps = childObjects(desktop);
    g_object_unref(desktop);
    if (!apps)
        return {};
    AtspiAccessible* chosen = nullptr;
    bool chosenActive = false;
    for (AtspiAccessible* app : *apps) {
        if (chosenActive || processIdOf(app) != pid)
            continue;
        AtspiAccessible* frame = activeFrameOf(app);
        // WORKAROUND: Chromium builds its page tree for AT-SPI only after one uncached
        // read of its window's attributes; before that the page reads as empty.
        if (frame)
            attributeOf(frame, "id");
        if (!chosen || frame) {
            chosen = app;
            chosenActive = frame != nullptr;
        }
        if (frame)
            g_object_unref(frame);
    }
    AXElement element = AtspiElement::wrap(loop_, chosen);
    unrefAll(*apps);
    return element;
}

std::optional<AXElement> LinuxPlatform::frontmostApplication() {
    if (!x11_)
        return std::nullopt;
    const auto front = x11_->frontWindow();
    if (!front)
        return std::nullopt;
    auto app =
        loop_->call<AXElement>([this, pid = front->pid] { return applicationForProcess(pid); }, readTimeout);
    // An application without a readable tree (its browser started before accessibility was
    // on) still counts as in front: its window title can tell a score-table page.
    auto element = app && *app ? std::move(*app) : AXElement(std::make_shared<AtspiElement>(loop_, nullptr));
    auto* impl = element.as<AtspiElement>();
    impl->pid = front->pid;
    impl->window = front->window;
    return element;
}

void LinuxPlatform::enableEnhancedAccessibility(const AXElement& app) {
    if (AccessibilitySwitch::isEnabled() == false)
        AccessibilitySwitch::switchOn();
    // WORKAROUND: Chromium builds a page's tree on our first read of its window, and for a
    // moment after that reports the document, not the input the teacher clicked, as
    // focused. The first time we meet a browser process, give its focus a short while to
    // reach an element with an id, so the focus wait that follows sees the clicked field.
    const auto* impl = app.as<AtspiElement>();
    if (!impl || !impl->object() || impl->pid <= 0)
        return;
    {
        std::lock_guard lock(settledMutex_);
        if (!settledProcesses_.insert(impl->pid).second)
            return;
    }
    const auto deadline = std::chrono::steady_clock::now() + firstReadSettleTime;
    while (std::chrono::steady_clock::now() < deadline) {
        const auto focused = focusedElement(app);
        if (focused && domIdentifier(*focused))
            return;
        sleepMicroseconds(50'000);
    }
}

AtspiAccessible* LinuxPlatform::focusedObjectIn(AtspiAccessible* app) {
    if (focus_) {
        if (AtspiAccessible* tracked = focus_->focusIn(busNameOf(app))) {
            auto states = statesOf(tracked);
            if (states && hasState(*states, ATSPI_STATE_FOCUSED) && !hasState(*states, ATSPI_STATE_DEFUNCT))
                return static_cast<AtspiAccessible*>(g_object_ref(tracked));
        }
    }
    // No event seen yet (the focus was set before we listened): ask the active window.
    AtspiAccessible* frame = activeFrameOf(app);
    AtspiAccessible* found = searchFocused(frame ? frame : app);
    if (frame)
        g_object_unref(frame);
    if (found && focus_)
        focus_->remember(found);
    return found;
}

void LinuxPlatform::awaitFocusAfterTabs() {
    if (unansweredTabs_.load() == 0 || loop_->onLoopThread())
        return;
    const auto deadline = std::chrono::steady_clock::now() + tabAnswerTimeout;
    while (unansweredTabs_.load() > 0 && std::chrono::steady_clock::now() < deadline)
        sleepMicroseconds(1000);
    unansweredTabs_.store(0);
}

std::optional<AXElement> LinuxPlatform::focusedElement(const AXElement& app) {
    AtspiAccessible* object = AtspiElement::objectOf(app);
    if (!object)
        return std::nullopt;
    awaitFocusAfterTabs();
    auto found = loop_->call<AXElement>(
        [this, app] {
            AtspiAccessible* focused = focusedObjectIn(AtspiElement::objectOf(app));
            AXElement element = AtspiElement::wrap(loop_, focused);
            if (focused)
                g_object_unref(focused);
            return element;
        },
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
            [app] {
                AtspiAccessible* frame = activeFrameOf(AtspiElement::objectOf(app));
                if (!frame)
                    return std::optional<std::string>();
                auto name = nameOf(frame);
                g_object_unref(frame);
                return name;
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
        [this, element] {
            AtspiAccessible* object = AtspiElement::objectOf(element);
            atspi_accessible_clear_cache(object);
            GError* error = nullptr;
            AtspiAccessible* up = atspi_accessible_get_parent(object, &error);
            if (error)
                g_error_free(error);
            AXElement result = AtspiElement::wrap(loop_, up);
            if (up)
                g_object_unref(up);
            return result;
        },
        readTimeout);
    if (!found || !*found)
        return std::nullopt;
    return found;
}

std::optional<std::vector<AXElement>> LinuxPlatform::children(const AXElement& element) {
    if (!AtspiElement::objectOf(element))
        return std::nullopt;
    auto list = loop_->call<std::optional<std::vector<AXElement>>>(
        [this, element] {
            auto objects = childObjects(AtspiElement::objectOf(element));
            if (!objects)
                return std::optional<std::vector<AXElement>>();
            std::vector<AXElement> children;
            children.reserve(objects->size());
            for (AtspiAccessible* child : *objects)
                children.push_back(AtspiElement::wrap(loop_, child));
            unrefAll(*objects);
            return std::optional(std::move(children));
        },
        readTimeout);
    return list ? std::move(*list) : std::nullopt;
}

std::optional<std::int64_t> LinuxPlatform::numberValue(const AXElement& element) {
    if (!AtspiElement::objectOf(element))
        return std::nullopt;
    auto value = loop_->call<std::optional<std::int64_t>>(
        [element]() -> std::optional<std::int64_t> {
            AtspiAccessible* object = AtspiElement::objectOf(element);
            auto role = roleOf(object);
            if (!role || !isCheckable(*role))
                return std::nullopt;
            auto states = statesOf(object);
            if (!states || hasState(*states, ATSPI_STATE_DEFUNCT))
                return std::nullopt;
            return hasState(*states, ATSPI_STATE_CHECKED) ? 1 : 0;
        },
        readTimeout);
    return value ? *value : std::nullopt;
}

void LinuxPlatform::postKey(Key key) {
    if (!x11_)
        return;
    const bool paste = key == Key::paste;
    if (paste)
        clipboard_.armPaste();
    if (key == Key::tab && loop_->initialised())
        unansweredTabs_.fetch_add(1);
    x11_->press(xKeyStrokeFor(key));
    // Replacing the clipboard (or pressing Tab) before the browser has read it puts the
    // wrong value into the field.
    if (paste)
        clipboard_.waitUntilTaken(pasteTakenTimeout);
}

std::optional<FrontWindow> LinuxPlatform::frontWindow() {
    if (!x11_)
        return std::nullopt;
    const auto front = x11_->frontWindow();
    if (!front)
        return std::nullopt;
    FrontWindow window;
    window.pid = front->pid;
    window.windowId = front->window;
    return window;
}

// The session's accessibility switch stays on: the teacher was told browsers need it.
void LinuxPlatform::restoreEnhancedAccessibility(const AXElement&) {}

// Not read yet on this desktop: every value counts as unreadable.
std::optional<std::string> LinuxPlatform::textValue(const AXElement&) { return std::nullopt; }

bool LinuxPlatform::modifiersHeld() { return false; }

void LinuxPlatform::watchStopKey(std::function<void()>) {}

void LinuxPlatform::unwatchStopKey() {}

std::optional<std::string> LinuxPlatform::pasteboardString() { return clipboard_.text(); }

void LinuxPlatform::clearPasteboard() { clipboard_.clear(); }

void LinuxPlatform::writePasteboardString(const std::string& text, PasteboardContent kind) {
    clipboard_.write(text, kind);
}

void LinuxPlatform::sleepMicroseconds(std::uint32_t microseconds) {
    timespec left{static_cast<time_t>(microseconds / 1000000),
                  static_cast<long>(microseconds % 1000000) * 1000};
    while (nanosleep(&left, &left) == -1 && errno == EINTR) {
    }
}

} // namespace linux_desktop

std::unique_ptr<Platform> makeNativePlatform() { return std::make_unique<linux_desktop::LinuxPlatform>(); }

} // namespace karvo
