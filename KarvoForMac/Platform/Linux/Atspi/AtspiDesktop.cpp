#include "AtspiDesktop.h"

#include "AccessibilitySwitch.h"
#include "ActiveWindowTracker.h"
#include "AtspiElement.h"
#include "AtspiLoop.h"
#include "AtspiReads.h"
#include "AtspiTree.h"
#include "FocusTracker.h"
#include "PageAncestry.h"

#include <utility>

namespace karvo::linux_desktop {
namespace {

// A whole read (one or a few D-Bus calls of at most 1 s) plus the hop to the loop.
constexpr std::chrono::milliseconds readTimeout{2500};

} // namespace

AtspiDesktop::AtspiDesktop(bool followActiveWindow, Sleep sleep)
    : loop_(AtspiLoop::start()), sleep_(std::move(sleep)), ancestry_(std::make_unique<PageAncestry>()),
      dialogWindows_(std::make_unique<DialogWindowWatch>()) {
    loop_->post([this, followActiveWindow] {
        if (!loop_->initialised())
            return;
        focus_ = std::make_unique<FocusTracker>([this] { unansweredTabs_.answered(); });
        if (followActiveWindow)
            activeWindow_ = std::make_unique<ActiveWindowTracker>();
    });
}

AtspiDesktop::~AtspiDesktop() {
    loop_->call<bool>([this] {
        activeWindow_.reset();
        focus_.reset();
        ancestry_.reset();
        dialogWindows_.reset();
        return true;
    });
    loop_->stop();
}

bool AtspiDesktop::connected() const { return loop_->initialised(); }

Refusal AtspiDesktop::refusal(bool prompt) {
    const std::optional<bool> enabled = AccessibilitySwitch::isEnabled();
    if (!enabled || !AccessibilitySwitch::busAnswers())
        return Refusal::noAccessibilityBus;
    if (!*enabled) {
        // The desktop saves the switch (toolkit-accessibility), so it stays on past logout:
        // the teacher is told so, and how to switch it off, and the next Start switches it.
        if (!prompt || !std::exchange(switchExplained_, true))
            return Refusal::accessibilityOff;
        // A browser already running keeps its tree hidden until it restarts, so this run
        // is refused even when the switch now reads on.
        if (!AccessibilitySwitch::switchOn())
            return Refusal::noAccessibilityBus;
        return Refusal::accessibilityTurnedOn;
    }
    if (!loop_->initialised())
        return Refusal::noAccessibilityBus;
    return Refusal::none;
}

template <typename Read>
typename AtspiDesktop::Optional<std::invoke_result_t<Read&, AtspiAccessible*>>::type
AtspiDesktop::onLoop(const AXElement& element, Read read) {
    using Value = typename Optional<std::invoke_result_t<Read&, AtspiAccessible*>>::type;
    if (!AtspiElement::objectOf(element))
        return std::nullopt;
    // The element travels by value: its reference is the loop's to release.
    auto value = loop_->call<Value>(
        [element, read]() -> Value { return read(AtspiElement::objectOf(element)); }, readTimeout);
    return value ? std::move(*value) : std::nullopt;
}

std::optional<AXElement> AtspiDesktop::elementOf(Accessible object) const {
    AXElement element = AtspiElement::wrap(loop_, std::move(object));
    if (!element)
        return std::nullopt;
    return element;
}

AXElement AtspiDesktop::applicationForProcess(std::int64_t pid) {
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

AXElement AtspiDesktop::applicationOfWindow(std::int64_t pid, std::uint64_t window) {
    auto app = loop_->call<AXElement>([this, pid] { return applicationForProcess(pid); }, readTimeout);
    // An application without a readable tree (its browser started before accessibility was
    // on) still counts as in front: its window title can tell a score-table page.
    auto element =
        app && *app ? std::move(*app) : AXElement(std::make_shared<AtspiElement>(loop_, Accessible()));
    auto* impl = element.as<AtspiElement>();
    impl->pid = pid;
    impl->window = window;
    return element;
}

std::optional<AXElement> AtspiDesktop::activeApplication() {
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

std::optional<AtspiDesktop::ActiveWindow> AtspiDesktop::activeWindow() {
    auto active = loop_->call<std::optional<ActiveWindow>>(
        [this]() -> std::optional<ActiveWindow> {
            if (!activeWindow_)
                return std::nullopt;
            const ActiveWindowTracker::Active active = activeWindow_->current();
            if (!active.frame)
                return std::nullopt;
            return ActiveWindow{active.windowId, active.pid};
        },
        readTimeout);
    return active ? *active : std::nullopt;
}

void AtspiDesktop::settleFirstReads(const AXElement& app) {
    const auto* impl = app.as<AtspiElement>();
    if (!impl || !impl->object() || impl->pid <= 0)
        return;
    // Searched afresh each time, not taken from the focus events: a browser building its
    // tree around an input already focused may name only the document, and never the input.
    // The input once found is the focus the run starts from.
    firstReads_.settle(
        impl->pid,
        [&] {
            return onLoop(app,
                          [this](AtspiAccessible* application) {
                              Accessible found = searchFocusedIn(application, true);
                              if (!found || !attributeOf(found.get(), "id"))
                                  return false;
                              if (focus_)
                                  focus_->remember(found.get());
                              return true;
                          })
                .value_or(false);
        },
        sleep_);
}

void AtspiDesktop::keySent(Key key) {
    keysSent_.fetch_add(1);
    if (key == Key::tab && loop_->initialised())
        unansweredTabs_.sent();
}

Accessible AtspiDesktop::focusedObjectIn(AtspiAccessible* app) {
    if (focus_) {
        if (AtspiAccessible* tracked = focus_->focusIn(busNameOf(app))) {
            auto states = statesOf(tracked);
            if (states && hasState(*states, ATSPI_STATE_FOCUSED) && !hasState(*states, ATSPI_STATE_DEFUNCT))
                return Accessible::retain(tracked);
        }
    }
    // No event seen yet (the focus was set before we listened), or the focus moved without
    // one: ask the active window.
    Accessible found = searchFocusedIn(app);
    if (found && focus_)
        focus_->remember(found.get());
    return found;
}

std::optional<AXElement> AtspiDesktop::focusedElement(const AXElement& app) {
    if (!AtspiElement::objectOf(app))
        return std::nullopt;
    if (!loop_->onLoopThread())
        unansweredTabs_.await(sleep_);
    std::optional<std::uint64_t> afterUnansweredTab; // the keys sent so far
    if (unansweredTabs_.gaveUp())
        afterUnansweredTab = keysSent_.load();
    return onLoop(app, [this, afterUnansweredTab](AtspiAccessible* object) {
        Accessible focused = focusedObjectIn(object);
        // Elsewhere than the browser last said, and the Tab still unanswered, while its window
        // is active: a browser that lost the keyboard to another window says nothing either,
        // and the run's guard names that.
        if (afterUnansweredTab && focused && focus_) {
            AtspiAccessible* announced = focus_->lastAnnounced(busNameOf(object));
            if (announced && announced != focused.get() && activeFrameOf(object))
                focus_->markUnannounced(focused.get(), *afterUnansweredTab);
        }
        return elementOf(std::move(focused));
    });
}

std::optional<std::string> AtspiDesktop::focusedWindowTitle(const AXElement& app) {
    return onLoop(app, [](AtspiAccessible* object) -> std::optional<std::string> {
        Accessible frame = activeFrameOf(object);
        return frame ? nameOf(frame.get()) : std::nullopt;
    });
}

std::optional<std::string> AtspiDesktop::domIdentifier(const AXElement& element) {
    return onLoop(element, [](AtspiAccessible* object) { return attributeOf(object, "id"); });
}

bool AtspiDesktop::isPageRoot(const AXElement& element) {
    return onLoop(element, [](AtspiAccessible* object) { return roleOf(object) == ATSPI_ROLE_DOCUMENT_WEB; })
        .value_or(false);
}

std::optional<AXElement> AtspiDesktop::parent(const AXElement& element) {
    return onLoop(element, [this](AtspiAccessible* object) { return elementOf(parentOf(object)); });
}

std::optional<std::vector<AXElement>> AtspiDesktop::children(const AXElement& element) {
    return onLoop(element, [this](AtspiAccessible* object) -> std::optional<std::vector<AXElement>> {
        auto objects = childrenOf(object);
        if (!objects)
            return std::nullopt;
        std::vector<AXElement> children;
        children.reserve(objects->size());
        for (Accessible& child : *objects)
            children.push_back(AtspiElement::wrap(loop_, std::move(child)));
        return children;
    });
}

std::optional<std::int64_t> AtspiDesktop::numberValue(const AXElement& element) {
    return onLoop(element, [](AtspiAccessible* object) { return checkedValueOf(object); });
}

std::optional<std::string> AtspiDesktop::textValue(const AXElement& element) {
    return onLoop(element, [](AtspiAccessible* object) { return textOf(object); });
}

std::optional<TextSelection> AtspiDesktop::textSelection(const AXElement& element) {
    return onLoop(element, [](AtspiAccessible* object) { return selectionOf(object); });
}

std::optional<bool> AtspiDesktop::sameElement(const AXElement& a, const AXElement& b) {
    AtspiAccessible* first = AtspiElement::objectOf(a);
    AtspiAccessible* second = AtspiElement::objectOf(b);
    if (!first || !second)
        return std::nullopt;
    return first == second;
}

std::optional<ElementKind> AtspiDesktop::elementKind(const AXElement& element) {
    return onLoop(element, [](AtspiAccessible* object) { return kindOf(object); });
}

bool AtspiDesktop::pageLoading(const AXElement& element) {
    return onLoop(element,
                  [this](AtspiAccessible* object) {
                      if (focus_ && focus_->unannounced(busNameOf(object), keysSent_.load()))
                          return true;
                      const Accessible document = ancestry_->placeOf(object).document;
                      if (!document)
                          return false;
                      const auto states = statesOf(document.get());
                      if (states && hasState(*states, ATSPI_STATE_DEFUNCT))
                          ancestry_->forget(document.get());
                      return states && hasState(*states, ATSPI_STATE_BUSY);
                  })
        .value_or(false);
}

std::optional<std::string> AtspiDesktop::pageDialog(const AXElement& app) {
    return onLoop(app, [this](AtspiAccessible* application) -> std::optional<std::string> {
        Accessible focused = focusedObjectIn(application);
        Accessible dialog = focused ? ancestry_->placeOf(focused.get()).dialog : Accessible();
        if (!dialog)
            dialog = dialogWindows_->openDialogWindow(application); // its focus not yet announced
        if (!dialog)
            return std::nullopt;
        return dialogText(dialog.get());
    });
}

} // namespace karvo::linux_desktop
