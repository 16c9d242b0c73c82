#pragma once

#include "Platform.h"
#include "SimPage.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace karvo::test {

// The platform interface on a simulated desktop: one browser application showing a
// SimPage, a pasteboard, and a virtual clock that sleeps advance without waiting. Every key,
// pause and pasteboard change is recorded in order. Safe to use from several threads.
class SimDesktop final : public Platform {
public:
    explicit SimDesktop(SimPage page = SimPage());

    // --- settings -------------------------------------------------------------------
    void setTrusted(bool trusted, Refusal refusal = Refusal::notTrusted);
    // Values the desktop cannot enter (a desktop that types instead of pasting): every one
    // `enterable` rejects is refused with noClipboardForText. By default all are entered.
    void setEnterable(std::function<bool(const std::string&)> enterable);
    // The frontmost application as accessibility finds it (absent: none readable).
    void setFrontmost(bool present);
    // The window keys go to (the run guard's view); by default a browser window, pid 4242.
    void setFrontWindow(std::optional<FrontWindow> window);
    static FrontWindow browserWindow(std::uint64_t id = 1);
    // Runs `hook` (outside the desktop's lock) right after the `count`-th key press from now.
    void afterKey(int count, std::function<void()> hook);
    // Values of inputs cannot be read (no text interface).
    void setValuesReadable(bool readable);
    // The next `count` value reads find the input still empty (a paste not yet inserted).
    void lagValueReads(int count);
    // A busy page: each key of this kind is handled this long (virtual time) after it is
    // pressed, and keys are handled in the order pressed, so one behind a late key waits for
    // it. A paste takes what the pasteboard holds when it is handled. neverHandled: the page
    // never handles it (nor anything after it).
    static constexpr std::uint64_t neverHandled = UINT64_MAX;
    void delayKeys(Key key, std::uint64_t microseconds);
    // The next `checks` asks say that the user holds a modifier.
    void holdModifiers(int checks);
    // The user presses Esc: the watcher, if any, hears it on the calling thread.
    void pressStopKey();
    bool watchingStopKey() const;
    // Whether watching says Esc can be heard (false: as on Wayland or a Mac without the
    // permission to listen).
    void setStopKeyHeard(bool heard);
    // The next `count` reads of the focus fail (a browser whose page content shows only a
    // while after enhanced accessibility is on).
    void failFocusReads(int count);
    // The teacher copies: text alone (none empties the pasteboard), or several items and
    // formats at once. Either makes the pasteboard no longer ours.
    void setPasteboard(std::optional<std::string> text);
    void setClipboard(ClipboardContents contents);
    // Whether the clipboard's reads may come from any thread (on by default, as on Linux); off,
    // every pasteboard call off the main thread is counted (as macOS requires).
    void setClipboardReadsAnyThread(bool anyThread);
    // An owner slow to give its data: reads of every format wait until released (at most 10 s).
    void holdClipboardReads();
    bool waitUntilClipboardReadHeld(int timeoutMs = 10000);
    void releaseClipboardReads();
    void setClipboardConcealed(bool concealed);

    // Holds the `occurrence`-th coming pause of exactly this length until released, so a
    // test can act while a worker sleeps there.
    void holdSleep(std::uint32_t microseconds, int occurrence = 1);
    // Holds the next read of the window in front until released: a platform call that blocks
    // and that no stop can end.
    void holdFrontWindowRead();
    // Waits until the held pause or read is reached; false after the timeout.
    bool waitUntilHeld(int timeoutMs = 10000);
    void releaseHeld();
    // Waits until no call is inside the desktop (a released sleeper has left it). Without
    // serving events, a worker that next needs the main thread stays waiting for it.
    bool waitUntilIdle(int timeoutMs = 10000, bool serveEvents = true);

    // --- what happened -----------------------------------------------------------------
    // "⌘A", "⌘V", "Tab", "Delete", "pause N", "clear", "write TEXT", "write TEXT (user)".
    std::vector<std::string> log() const;
    std::vector<std::string> keys() const; // only the key presses
    void clearLog();
    std::uint64_t clock() const;                   // virtual microseconds slept
    std::optional<std::string> pasteboard() const; // what a reader would get
    ClipboardContents clipboard() const;           // every item and format
    std::optional<PasteboardContent> pasteboardKind() const;
    int accessibilityReads() const;
    int enhancedSwitches() const;
    int frontmostReadsOffMainThread() const;
    int valueReads() const;
    int pasteboardCallsOffMainThread() const;
    int pasteboardTextReads() const;
    // Times the run said the page had read its paste; of those, times a paste was still
    // waiting to be handled (it would then take whatever is written next).
    int pastesAnswered() const;
    int pastesAnsweredUnhandled() const;

    // The page, under the desktop's lock.
    template <typename Call>
    auto withPage(Call call) {
        std::lock_guard held(mutex_);
        return call(page_);
    }
    template <typename Call>
    auto withPage(Call call) const {
        std::lock_guard held(mutex_);
        return call(page_);
    }

    // --- Platform --------------------------------------------------------------------
    TrustAnswer checkTrust(bool prompt) override;
    std::optional<AXElement> frontmostApplication() override;
    std::optional<FrontWindow> frontWindow() override;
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
    // Counted in characters, as AT-SPI counts them.
    std::optional<TextSelection> textSelection(const AXElement& element) override;
    std::optional<bool> sameElement(const AXElement& a, const AXElement& b) override;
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
    bool clipboardReadableAnyThread() override;
    std::optional<std::uint64_t> clipboardGeneration() override;
    bool clipboardConcealed() override;
    void pasteAnswered() override;
    Refusal textRefusal(const std::string& text) override;
    void sleepMicroseconds(std::uint32_t microseconds) override;
    // A held pause ends early when woken.
    void sleepMicrosecondsUntilWoken(std::uint32_t microseconds, std::stop_token wake) override;
    std::uint64_t monotonicMicroseconds() override { return clock(); } // the virtual clock

private:
    struct Handle;
    static constexpr int appNode = -2;
    AXElement handle(int node) const;
    void pressLocked(Key key);
    void handleKeyLocked(Key key);
    void handleDueKeysLocked();
    std::optional<int> nodeOf(const AXElement& element) const; // locked
    bool waitUntil(int timeoutMs, bool serveEvents, const std::function<bool()>& done);
    void countPasteboardCall(); // locked

    mutable std::mutex mutex_;
    std::condition_variable_any changed_;
    SimPage page_;
    bool trusted_ = true;
    Refusal refusal_ = Refusal::notTrusted;
    std::function<bool(const std::string&)> enterable_;
    bool frontmost_ = true;
    std::optional<FrontWindow> frontWindow_ = browserWindow();
    int keysPressed_ = 0;
    std::map<Key, std::uint64_t> keyDelays_;
    struct PendingKey {
        std::uint64_t due;
        Key key;
    };
    std::deque<PendingKey> pendingKeys_; // pressed, not yet handled, in order
    int hookAtKey_ = 0;
    std::function<void()> afterKey_;
    bool valuesReadable_ = true;
    int laggingValueReads_ = 0;
    int valueReads_ = 0;
    int modifierChecksHeld_ = 0;
    std::function<void()> onStopKey_;
    bool stopKeyHeard_ = true;
    int focusFailures_ = 0;
    std::optional<std::string> textOf() const; // locked
    ClipboardContents board_;
    std::uint64_t changeCount_ = 0;
    std::uint64_t ourChange_ = UINT64_MAX; // the change count after our last write
    PasteboardContent pasteboardKind_ = PasteboardContent::userText;
    bool clipboardReadsAnyThread_ = true;
    bool clipboardReadsHeld_ = false;
    bool clipboardReadWaiting_ = false;
    bool clipboardConcealed_ = false;
    int textReads_ = 0;
    int pastesAnswered_ = 0;
    int pastesAnsweredUnhandled_ = 0;
    std::vector<std::string> log_;
    std::uint64_t clock_ = 0;
    int accessibilityReads_ = 0;
    int enhancedSwitches_ = 0;
    int frontmostOffMainThread_ = 0;
    int pasteboardOffMainThread_ = 0;
    int callsInside_ = 0;

    std::optional<std::uint32_t> holdLength_;
    int holdCountdown_ = 0;
    bool holding_ = false;
    bool holdFrontWindow_ = false;
    bool released_ = false;
};

} // namespace karvo::test
