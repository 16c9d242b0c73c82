#include "SessionRoutes.h"

#include "DataControlClipboard.h"
#include "PortalKeyboard.h"
#include "PortalKeys.h"
#include "RemoteDesktopPortal.h"
#include "SessionKind.h"
#include "ToplevelFocus.h"
#include "TypedValueRoute.h"
#include "VirtualKeyboard.h"
#include "WaylandConnection.h"
#include "X11Desktop.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <cstdlib>

namespace karvo::linux_desktop {

SessionRoutes::SessionRoutes()
    : waylandSession_(isWaylandSession(std::getenv("WAYLAND_DISPLAY"), std::getenv("XDG_SESSION_TYPE"))),
      x11_(X11Desktop::open()), wayland_(waylandSession_ ? wayland::WaylandConnection::connect() : nullptr),
      // One keyboard for the whole application (see VirtualKeyboard).
      waylandKeys_(wayland_ ? wayland::VirtualKeyboard::create(wayland_) : nullptr),
      toplevels_(wayland::ToplevelFocus::create(wayland_)),
      waylandClipboard_(wayland_ ? wayland::DataControlClipboard::create(wayland_) : nullptr) {
    if (waylandClipboard_)
        clipboard_ = waylandClipboard_.get();
    // After the compositor's own routes: the portal stands in only for what they lack.
    startPortal();
    // Until a run looks at the window in front: the session's own route.
    keys_ = waylandKeys_ ? waylandKeys_.get() : x11_.get();
}

SessionRoutes::~SessionRoutes() = default;

void SessionRoutes::startPortal() {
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

void SessionRoutes::handOverClipboard() {
    // The engine has put the teacher's copy back by now; we own it, and it must outlive us.
    if (clipboard_ == &xClipboard_ && QCoreApplication::instance())
        xClipboard_.handOverAtQuit(
            (QCoreApplication::applicationDirPath() + QStringLiteral("/karvo-clipboard-keeper"))
                .toStdString());
}

RouteFacts SessionRoutes::sessionFacts() const {
    RouteFacts facts;
    facts.waylandSession = waylandSession_;
    facts.xTest = x11_ && x11_->hasXTest();
    facts.virtualKeyboard = waylandKeys_ != nullptr;
    facts.portal = portalPresent_;
    facts.clipboard = clipboardHeld_;
    return facts;
}

KeyRoute* SessionRoutes::keysFor(KeyRouteKind route) const {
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

Refusal SessionRoutes::keyRefusal() const {
    const RouteFacts facts = sessionFacts();
    if (!facts.xTest && !(facts.waylandSession && (facts.virtualKeyboard || facts.portal)))
        return facts.waylandSession ? Refusal::noWaylandKeyRoute : Refusal::noKeyEvents;
    return Refusal::none;
}

Refusal SessionRoutes::consent(bool prompt) {
    const RouteFacts facts = sessionFacts();
    if (portal_ && facts.waylandSession && !facts.virtualKeyboard && facts.portal)
        return portal_->consent(prompt);
    return Refusal::none;
}

SessionRoutes::Front SessionRoutes::readFront() const {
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

SessionRoutes::Front SessionRoutes::takeFront() {
    Front front = readFront();
    keys_ = keysFor(front.route);
    return front;
}

std::optional<PidWindow> SessionRoutes::confirmedByCompositor(std::optional<PidWindow> found) {
    // Asked last, nearest the key.
    if (!found || !toplevels_)
        return found;
    const auto toplevel = toplevels_->activeWindow();
    if (!toplevel || *toplevel == 0)
        return std::nullopt;
    found->window = *toplevel;
    return found;
}

Refusal SessionRoutes::textRefusal(const std::string& text) const {
    // keys_ is the route the run took at its look at the window in front.
    const KeyRoute* keys = keys_;
    if (typedValues_ && keys == typedValues_.get() && !portal::canTypeInsteadOfPaste(text))
        return Refusal::noClipboardForText;
    return Refusal::none;
}

} // namespace karvo::linux_desktop
