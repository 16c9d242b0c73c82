#pragma once

#include "BrowserTiming.h"
#include "ClipboardRoute.h"
#include "DesktopRoute.h"
#include "GRef.h"
#include "KeyRoute.h"
#include "Platform.h"
#include "WindowWalk.h"
#include "XClipboard.h"

#include <atomic>
#include <cstdint>
#include <memory>

typedef struct _AtspiAccessible AtspiAccessible;

namespace karvo::linux_desktop {

namespace portal {
class PortalKeyboard;
class RemoteDesktopPortal;
class TypedValueRoute;
} // namespace portal

class ActiveWindowTracker;
class AtspiLoop;
class FocusTracker;
class StopKeyWatcher;
class ToplevelFocus;
class X11Desktop;
namespace wayland {
class WaylandConnection;
}

// The desktop of a Linux session: AT-SPI2 for reading other applications (whatever the
// display server), and per run a route for keys, chosen by the window in front: XTest for
// X windows (an X11 session, or Xwayland), the compositor's virtual keyboard or the desktop
// portal for native Wayland windows. The clipboard route is the session's: the X clipboard
// through Qt, or the compositor's data-control on Wayland.
//
// On Wayland the window in front is read from the accessibility tree (the active frame,
// for its process), and where the compositor lists its windows (wlroots) from that list too.
// Esc is heard only on X: Wayland lets no client listen to keys meant for others.
class LinuxPlatform final : public Platform {
public:
    LinuxPlatform();
    ~LinuxPlatform() override;

    TrustAnswer checkTrust(bool prompt) override;
    std::optional<AXElement> frontmostApplication() override;
    std::optional<FrontWindow> frontWindow() override;
    // A window our keys cannot reach is never the same as any other.
    bool sameWindow(const FrontWindow& a, const FrontWindow& b) override;
    void enableEnhancedAccessibility(const AXElement& app) override;
    void restoreEnhancedAccessibility(const AXElement& app) override;
    std::optional<AXElement> focusedElement(const AXElement& app) override;
    std::optional<std::string> focusedWindowTitle(const AXElement& app) override;
    std::optional<std::string> domIdentifier(const AXElement& element) override;
    bool isPageRoot(const AXElement& element) override;
    std::optional<AXElement> parent(const AXElement& element) override;
    std::optional<std::vector<AXElement>> children(const AXElement& element) override;
    std::optional<std::int64_t> numberValue(const AXElement& element) override;
    std::optional<std::string> textValue(const AXElement& element) override;
    std::optional<ElementKind> elementKind(const AXElement& element) override;
    bool pageLoading(const AXElement& element) override;
    std::optional<std::string> pageDialog(const AXElement& app) override;
    void postKey(Key key) override;
    bool modifiersHeld() override;
    bool watchStopKey(std::function<void()> onStopKey) override;
    void unwatchStopKey() override;
    std::optional<std::string> pasteboardString() override;
    void clearPasteboard() override;
    void writePasteboardString(const std::string& text, PasteboardContent kind) override;
    std::optional<ClipboardContents> clipboardContents(std::size_t limitBytes) override;
    void restoreClipboardContents(const ClipboardContents& contents) override;
    bool clipboardStillOurs() override;
    // Every route reads from any thread, bounded in time.
    bool clipboardReadableAnyThread() override { return true; }
    std::optional<std::uint64_t> clipboardGeneration() override { return clipboard_->generation(); }
    bool clipboardConcealed() override { return clipboard_->concealed(); }
    // Where values are typed instead of pasted, only those the typing rule lets through.
    Refusal textRefusal(const std::string& text) override;
    void sleepMicroseconds(std::uint32_t microseconds) override;
    void sleepMicrosecondsUntilWoken(std::uint32_t microseconds, std::stop_token wake) override;

    // The thread all AT-SPI work of this process must run on (tools and tests use it too).
    const std::shared_ptr<AtspiLoop>& atspiLoop() const { return loop_; }

private:
    // The window in front and the key route that reaches it.
    // Reads X only: a window from the accessibility tree is read on the loop thread.
    struct Front {
        KeyRouteKind route = KeyRouteKind::none;
        bool fromX = true;               // else from the accessibility tree's active frame
        std::optional<PidWindow> window; // the X window in front
    };
    Front readFront();
    RouteFacts sessionFacts() const;
    void startPortal();
    KeyRoute* keysFor(KeyRouteKind route) const;
    AXElement applicationForProcess(std::int64_t pid);
    GRef<AtspiAccessible> focusedObjectIn(AtspiAccessible* app);

    std::shared_ptr<AtspiLoop> loop_;
    std::unique_ptr<FocusTracker> focus_;               // loop thread only
    std::unique_ptr<ActiveWindowTracker> activeWindow_; // loop thread only; Wayland sessions
    const bool waylandSession_;
    std::unique_ptr<X11Desktop> x11_;
    // Our own connection to the compositor, for its virtual keyboard and data-control.
    std::shared_ptr<wayland::WaylandConnection> wayland_;
    std::unique_ptr<KeyRoute> waylandKeys_;
    std::unique_ptr<ToplevelFocus> toplevels_; // which window has the keyboard, as the compositor says
    std::unique_ptr<StopKeyWatcher> stopKey_;
    XClipboard xClipboard_;
    std::unique_ptr<ClipboardRoute> waylandClipboard_;
    // The desktop portal (GNOME, KDE): its session lives on the main thread; its keys go
    // from any thread. typedValues_ exists where no clipboard of ours can carry a value.
    std::unique_ptr<portal::RemoteDesktopPortal> portal_;
    std::unique_ptr<portal::PortalKeyboard> portalKeys_;
    std::unique_ptr<portal::TypedValueRoute> typedValues_;
    bool portalPresent_ = false;
    bool clipboardHeld_ = true;
    // The teacher has been told what switching the session's accessibility on means.
    bool switchExplained_ = false;
    // Where keys go: the route of the window in front at the last look (the run guard looks
    // before every key). Null: none of ours reaches it.
    std::atomic<KeyRoute*> keys_{nullptr};
    ClipboardRoute* clipboard_ = &xClipboard_;
    UnansweredTabs unansweredTabs_;
    FirstReadSettle firstReads_;
};

} // namespace karvo::linux_desktop
