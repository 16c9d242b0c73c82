#pragma once

#include "AccessibilityReads.h"
#include "BrowserTiming.h"
#include "GRef.h"
#include "Keyboard.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

typedef struct _AtspiAccessible AtspiAccessible;

namespace karvo::linux_desktop {

class ActiveWindowTracker;
class AtspiLoop;
class FocusTracker;
class PageAncestry;
class DialogWindowWatch;

// Other applications as AT-SPI2 shows them, whatever the display server: every read runs on
// the AT-SPI loop, bounded in time. The window in front is the caller's to find (X names it;
// on Wayland activeWindow reads it from the tree).
class AtspiDesktop {
public:
    using Sleep = std::function<void(std::uint32_t microseconds)>;

    // Wayland sessions follow the active frame (their only read of the window in front).
    AtspiDesktop(bool followActiveWindow, Sleep sleep);
    ~AtspiDesktop();

    AtspiDesktop(const AtspiDesktop&) = delete;
    AtspiDesktop& operator=(const AtspiDesktop&) = delete;

    // The thread all AT-SPI work of this process must run on (tools and tests use it too).
    const std::shared_ptr<AtspiLoop>& loop() const { return loop_; }
    // Whether libatspi reached the accessibility bus.
    bool connected() const;
    // Why a run may not read other applications, or Refusal::none. prompt: the teacher asked
    // for a run; the first time the session's switch is off they are told what it means, the
    // next time it is switched on.
    Refusal refusal(bool prompt);

    // The application of the process owning an X window; an application whose tree cannot
    // be read is still one (its window title can tell a score-table page).
    AXElement applicationOfWindow(std::int64_t pid, std::uint64_t window);
    // The application of the frame that holds the keyboard (Wayland). Failure: absent.
    std::optional<AXElement> activeApplication();
    // The frame that holds the keyboard, for its process (Wayland). Failure: absent.
    struct ActiveWindow {
        std::uint64_t window = 0;
        std::int64_t pid = 0;
    };
    std::optional<ActiveWindow> activeWindow();

    // The first read of a browser process waits for its focus to settle (see FirstReadSettle).
    void settleFirstReads(const AXElement& app);
    // A key was sent. After a Tab the next focus read waits for its answer (see
    // UnansweredTabs).
    void keySent(Key key);

    // AccessibilityReads, each with its failure value there.
    std::optional<AXElement> focusedElement(const AXElement& app);
    // The active frame's name; absent also when the tree cannot be read.
    std::optional<std::string> focusedWindowTitle(const AXElement& app);
    std::optional<std::string> domIdentifier(const AXElement& element);
    bool isPageRoot(const AXElement& element);
    std::optional<AXElement> parent(const AXElement& element);
    std::optional<std::vector<AXElement>> children(const AXElement& element);
    std::optional<std::int64_t> numberValue(const AXElement& element);
    std::optional<std::string> textValue(const AXElement& element);
    std::optional<TextSelection> textSelection(const AXElement& element);
    // libatspi keeps one object per element of an application while it is referenced, so two
    // handles on one element hold the same object. Any thread: no call is made.
    std::optional<bool> sameElement(const AXElement& a, const AXElement& b);
    std::optional<ElementKind> elementKind(const AXElement& element);
    // Also true while the browser is leaving the page: it moved the focus on a Tab without
    // a word (see FocusTracker::markUnannounced).
    bool pageLoading(const AXElement& element);
    std::optional<std::string> pageDialog(const AXElement& app);

private:
    template <typename T>
    struct Optional {
        using type = std::optional<T>;
    };
    template <typename T>
    struct Optional<std::optional<T>> {
        using type = std::optional<T>;
    };
    // One read of an element's object on the loop thread, as read(object) gives it (a plain
    // value or an optional); absent when the element has no object, or the loop stopped or
    // did not answer in time.
    template <typename Read>
    typename Optional<std::invoke_result_t<Read&, AtspiAccessible*>>::type onLoop(const AXElement& element,
                                                                                  Read read);
    // An object as an element (absent for none). Loop thread only.
    std::optional<AXElement> elementOf(GRef<AtspiAccessible> object) const;
    GRef<AtspiAccessible> focusedObjectIn(AtspiAccessible* app);
    AXElement applicationForProcess(std::int64_t pid);

    std::shared_ptr<AtspiLoop> loop_;
    Sleep sleep_;
    std::unique_ptr<FocusTracker> focus_;               // loop thread only
    std::unique_ptr<ActiveWindowTracker> activeWindow_; // loop thread only; Wayland sessions
    std::unique_ptr<PageAncestry> ancestry_;            // loop thread only
    std::unique_ptr<DialogWindowWatch> dialogWindows_;  // loop thread only
    // The teacher has been told what switching the session's accessibility on means.
    bool switchExplained_ = false;
    UnansweredTabs unansweredTabs_;
    std::atomic<std::uint64_t> keysSent_{0};
    FirstReadSettle firstReads_;
};

} // namespace karvo::linux_desktop
