#pragma once

#include "AXElement.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace karvo {

// The keys a fill run presses, in the engine's own terms. Each backend owns the codes and
// the shortcut modifier (macOS: the codes that type "a" and "v" in the current layout with
// Command; X11: a, v with Control).
enum class Key { selectAll, paste, tab, deleteBackward };

// Why a desktop refuses to run; the engine turns each into the teacher's words.
enum class Refusal {
    none,
    notTrusted,            // no accessibility permission yet; the system may have asked
    trustNotRecognised,    // refused again: a permission granted to an older build no longer matches
    accessibilityTurnedOn, // we switched the session's accessibility on: browsers must restart
    accessibilityOff,      // the session's accessibility is off: not switched before the teacher is told
    noAccessibilityBus,    // the accessibility service does not answer
    noKeyEvents,           // this session cannot take synthetic keys (no XTest)
    noWaylandKeyRoute,     // a Wayland desktop offering no way in for keys (no virtual keyboard, no portal)
    portalMissing,         // keys must go through the desktop portal, and there is none
    portalConsentAsked,    // the desktop's consent dialog is up: allow, then start again
    portalConsentRefused,  // the teacher refused the dialog or left it unanswered
    noClipboardForText,    // values are typed here (no clipboard we may hold), and this one cannot be
    noPostEventAccess,     // trusted for accessibility, yet the system drops our synthetic keys (macOS)
};

struct TrustAnswer {
    bool trusted = false;
    Refusal refusal = Refusal::notTrusted; // none when trusted
};

// The window that has the keyboard: its application's process and the window itself. Two
// answers name the same window when sameWindow says so.
struct FrontWindow {
    std::int64_t pid = 0;
    std::uint64_t windowId = 0; // where windows have numbers (X11)
    AXElement window;           // where a window is an element (macOS "AXFocusedWindow")
    // False when this backend's keys cannot reach that window (a Wayland client seen from
    // an X11 session): typing there would report success while nothing arrives.
    bool keysReach = true;
};

// Keys into the window in front: whether this process may send them at all, which window
// they would reach, the key itself, the modifiers the user holds, the stop key the user
// presses, and which values can be typed.
class Keyboard {
public:
    virtual ~Keyboard() = default;

    // May this process read other applications and post key events? With prompt, the
    // platform may ask the user (macOS) or switch accessibility on (Linux). Asked here, with
    // the keys: it is the engine's one look before a run may send any, most of its refusals
    // name the way keys go in, and it answers in the typing rule's terms.
    // Failure: not trusted, with the refusal that says why.
    virtual TrustAnswer checkTrust(bool prompt) = 0;

    // The window keys would go to now. Any thread, cheap (the run guard asks before every
    // key). Failure: absent.
    virtual std::optional<FrontWindow> frontWindow() = 0;
    // Whether two answers of frontWindow name the same window of the same process.
    // Failure: false (a window that cannot be compared is another window).
    virtual bool sameWindow(const FrontWindow& a, const FrontWindow& b) {
        return a.pid == b.pid && a.windowId == b.windowId && !a.window && !b.window;
    }

    // One key press (down and up, no pause between) to the focused field of the
    // frontmost application. Failure: silent.
    virtual void postKey(Key key) = 0;
    // Whether the user physically holds Shift, Control, Alt or Super, which would combine
    // with our keys (Shift+Tab moves backwards). Failure: false, as where our keys ignore
    // held ones.
    virtual bool modifiersHeld() = 0;

    // Esc pressed anywhere calls onStopKey (from any thread) until unwatchStopKey. The key
    // stays the user's: it still reaches the application in front. Main thread. Gives whether
    // Esc can be heard now.
    // Failure: false (no permission, secure input, a Wayland desktop): the stop button remains.
    virtual bool watchStopKey(std::function<void()> onStopKey) = 0;
    // Main thread; twice is harmless. Failure: silent.
    virtual void unwatchStopKey() = 0;

    // Held while a run is active, so that the system does not slow this process down while its
    // window is covered (App Nap on macOS). Main thread; holding twice holds once.
    // Failure: silent (the run goes on, perhaps slower).
    virtual void holdRunActivity(bool held) { (void)held; }

    // Whether a value can be entered at all: none, or why not. A desktop that types values
    // instead of pasting them types only some; the engine asks for every value before a run
    // types anything. Any thread. Failure: a refusal, never none, for a value it cannot type.
    virtual Refusal textRefusal(const std::string& text) {
        (void)text;
        return Refusal::none;
    }
};

} // namespace karvo
