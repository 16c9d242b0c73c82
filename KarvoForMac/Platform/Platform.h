#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace karvo {

// A handle on one accessibility element of another application. Copies share the
// underlying element; each backend keeps its own reference (retain/release,
// ref/unref) inside an Impl that it derives.
class AXElement {
public:
    struct Impl {
        virtual ~Impl() = default;
    };

    AXElement() = default;
    explicit AXElement(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

    explicit operator bool() const { return impl_ != nullptr; }
    Impl* impl() const { return impl_.get(); }
    template <typename T>
    T* as() const {
        return dynamic_cast<T*>(impl_.get());
    }

private:
    std::shared_ptr<Impl> impl_;
};

// The keys a fill run presses, in the engine's own terms. Each backend owns the codes and
// the shortcut modifier (macOS: the codes that type "a" and "v" in the current layout with
// Command; X11: a, v with Control).
enum class Key { selectAll, paste, tab, deleteBackward };

// What a pasteboard write carries. Values the engine types are plain text too, but
// clipboard managers are told not to keep them (students' scores stay out of the
// teacher's clipboard history).
enum class PasteboardContent { userText, transientValue };

// What the clipboard holds, kept to be put back after a run: every item, and each item's
// formats as a type (a MIME type on Linux, a type identifier on macOS) and its bytes.
struct ClipboardFormat {
    std::string type;
    std::string data;
    friend bool operator==(const ClipboardFormat&, const ClipboardFormat&) = default;
};
struct ClipboardItem {
    std::vector<ClipboardFormat> formats;
    friend bool operator==(const ClipboardItem&, const ClipboardItem&) = default;
};
using ClipboardContents = std::vector<ClipboardItem>;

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

// An element as a run must know it before its next key: whether a value may go there.
enum class ElementKind {
    editableText, // an input or text area that takes a value
    page,  // the page itself (its document or body): where a reload or a re-rendered form leaves the focus
    other, // anything else: a button, a checkbox, a link, the address bar
};

// The engine's whole view of the desktop. Every read gives an optional: a failed call, a
// missing value and a value of the wrong type are alike absent.
class Platform {
public:
    virtual ~Platform() = default;

    // May this process read other applications and post key events? With prompt,
    // the platform may ask the user (macOS) or switch accessibility on (Linux).
    virtual TrustAnswer checkTrust(bool prompt) = 0;

    // Main thread only.
    virtual std::optional<AXElement> frontmostApplication() = 0;

    // The window keys would go to now. Any thread, cheap (the run guard asks before every
    // key); absent when it cannot be told.
    virtual std::optional<FrontWindow> frontWindow() = 0;
    // Whether two answers of frontWindow name the same window of the same process.
    virtual bool sameWindow(const FrontWindow& a, const FrontWindow& b) {
        return a.pid == b.pid && a.windowId == b.windowId && !a.window && !b.window;
    }

    // Makes the application expose its page content; restoreEnhancedAccessibility puts back
    // what was there before, once the run no longer needs it.
    virtual void enableEnhancedAccessibility(const AXElement& app) = 0;
    virtual void restoreEnhancedAccessibility(const AXElement& app) = 0;
    // At quit, whatever run was current: puts back every application this process changed.
    // Main thread.
    virtual void restoreAllEnhancedAccessibility() {}

    virtual std::optional<AXElement> focusedElement(const AXElement& app) = 0;
    virtual std::optional<std::string> focusedWindowTitle(const AXElement& app) = 0;
    virtual std::optional<std::string> domIdentifier(const AXElement& element) = 0;
    // True only when the role reads and names the page root (AXWebArea /
    // document-web); a failed read is false.
    virtual bool isPageRoot(const AXElement& element) = 0;
    virtual std::optional<AXElement> parent(const AXElement& element) = 0;
    // Absent when the read fails or yields no list.
    virtual std::optional<std::vector<AXElement>> children(const AXElement& element) = 0;
    // A checkbox's value as an integer (macOS: the AXValue number's integer value;
    // Linux: checked state as 1 or 0).
    virtual std::optional<std::int64_t> numberValue(const AXElement& element) = 0;
    // An input's text as the page holds it now (an emptied input reads as empty).
    virtual std::optional<std::string> textValue(const AXElement& element) = 0;
    // Absent when the element's role or states cannot be read (an element gone with its page
    // reads so too).
    virtual std::optional<ElementKind> elementKind(const AXElement& element) = 0;
    // Whether the page holding `element` is loading (busy, or not yet loaded). False when it
    // cannot be told.
    virtual bool pageLoading(const AXElement& element) = 0;
    // The text of an alert, confirm or prompt box that the page has open in the application
    // (the browser's own box, not an element of the page); "" for a box without text. Absent
    // when none is open, or none can be read.
    virtual std::optional<std::string> pageDialog(const AXElement& app) = 0;

    // One key press (down and up, no pause between) to the focused field of the
    // frontmost application. Failures are silent.
    virtual void postKey(Key key) = 0;
    // Whether the user physically holds Shift, Control, Alt or Super, which would combine
    // with our keys (Shift+Tab moves backwards). False where our keys ignore held ones.
    virtual bool modifiersHeld() = 0;

    // Esc pressed anywhere calls onStopKey (from any thread) until unwatchStopKey. The key
    // stays the user's: it still reaches the application in front. Main thread. Gives whether
    // Esc can be heard now; false (no permission, secure input, a Wayland desktop) leaves the
    // run to the stop button.
    virtual bool watchStopKey(std::function<void()> onStopKey) = 0;
    virtual void unwatchStopKey() = 0;

    // Held while a run is active, so that the system does not slow this process down while its
    // window is covered (App Nap on macOS). Main thread; holding twice holds once.
    virtual void holdRunActivity(bool held) { (void)held; }

    virtual std::optional<std::string> pasteboardString() = 0;
    virtual void clearPasteboard() = 0;
    // Replaces whatever the pasteboard held with text alone; no clear is needed first.
    virtual void writePasteboardString(const std::string& text, PasteboardContent kind) = 0;

    // Everything on the pasteboard; absent when it cannot be read whole or holds more than
    // limitBytes. A backend that knows only plain text gives that text as one item.
    virtual std::optional<ClipboardContents> clipboardContents(std::size_t limitBytes) {
        auto text = pasteboardString();
        if (!text)
            return ClipboardContents{};
        if (text->size() > limitBytes)
            return std::nullopt;
        return ClipboardContents{ClipboardItem{{ClipboardFormat{textOnlyClipboardType, std::move(*text)}}}};
    }
    // Empties the pasteboard and puts contents back, every item and format as it was.
    virtual void restoreClipboardContents(const ClipboardContents& contents) {
        clearPasteboard();
        for (const ClipboardItem& item : contents)
            for (const ClipboardFormat& format : item.formats)
                if (format.type == textOnlyClipboardType)
                    return writePasteboardString(format.data, PasteboardContent::userText);
    }
    // Whether the pasteboard still holds what this process wrote last: false once someone
    // else (the teacher) has copied since. A backend that cannot tell says true.
    virtual bool clipboardStillOurs() { return true; }
    // Whether pasteboardString, clipboardContents, clipboardStillOurs and clipboardGeneration
    // may be called from any thread, each bounded in time by the backend. The engine then reads the teacher's
    // clipboard on a run's own thread, and an owner slow to give its data holds up no window.
    virtual bool clipboardReadableAnyThread() { return false; }
    // A number that changes whenever what the clipboard holds changes (our own writes
    // included); none when this backend cannot tell. Cheap: no data is read.
    virtual std::optional<std::uint64_t> clipboardGeneration() { return std::nullopt; }
    // Whether what the clipboard holds is marked as not to be shown (a password manager's
    // copy); false when it cannot be told.
    virtual bool clipboardConcealed() { return false; }

    // Whether a value can be entered at all: none, or why not. A desktop that types values
    // instead of pasting them types only some; the engine asks for every value before a run
    // types anything. Any thread.
    virtual Refusal textRefusal(const std::string& text) {
        (void)text;
        return Refusal::none;
    }

    // The plain-text type of ClipboardContents as the text-only default gives it.
    static constexpr const char* textOnlyClipboardType = "text/plain;charset=utf-8";

    virtual void sleepMicroseconds(std::uint32_t microseconds) = 0;
    // The same sleep, ended early once `wake` is asked to stop (the engine going away). A
    // backend that cannot wake a sleeper sleeps the whole length.
    virtual void sleepMicrosecondsUntilWoken(std::uint32_t microseconds, std::stop_token wake) {
        if (!wake.stop_requested())
            sleepMicroseconds(microseconds);
    }
    // The clock sleepMicroseconds waits on, in microseconds from an arbitrary start; it never
    // goes back. A pause timed on it lets work done meanwhile count towards the pause.
    virtual std::uint64_t monotonicMicroseconds() {
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(now).count());
    }

protected:
    // A sleep on the steady clock that a stop request on `wake` ends at once.
    static void steadySleepUntilWoken(std::uint32_t microseconds, std::stop_token wake) {
        std::mutex mutex;
        std::condition_variable_any never;
        std::unique_lock held(mutex);
        never.wait_for(held, wake, std::chrono::microseconds(microseconds), [] { return false; });
    }
};

// The backend this build links: one source per platform defines it.
std::unique_ptr<Platform> makeNativePlatform();

} // namespace karvo
