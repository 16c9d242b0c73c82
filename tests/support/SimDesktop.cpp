/*
 * A desktop in memory for driving the typing engine without a browser: keys posted to it act on a
 * SimPage, and the accessibility calls answer from that page. Time is a counter that moves when a
 * sleep is asked for, and keys given a delay are handled as it passes their due time. Clipboard
 * writes, pauses and key presses go into one log, so a test can check their order. The test thread
 * and a worker share all state under mutex_, and a test can stop the worker inside a sleep, a
 * front window read or a clipboard read, change things and release it.
 */
#include "SimDesktop.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <utility>

namespace karvo::test {

// An element carries just a node number, so the page can change or lose the node while the engine
// still holds the element. nodeOf looks the number up afresh on each use.
struct SimDesktop::Handle : AXElement::Impl {
    explicit Handle(int node) : node(node) {}
    int node;
};

namespace {

// Without a QCoreApplication there is no main thread to speak of and the answer is false. That
// test has to come first, as the second half dereferences the instance.
bool onMainThread() {
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

// Counts a call as inside the desktop until it returns.
class Inside {
public:
    // Must be built after the lock is taken: it is then destroyed before the lock is let go, so
    // the count changes under mutex_ at both ends. The wake-up in the destructor is for
    // waitUntilIdle.
    Inside(int& count, std::condition_variable_any& changed) : count_(count), changed_(changed) { ++count_; }
    ~Inside() {
        --count_;
        changed_.notify_all();
    }

private:
    int& count_;
    std::condition_variable_any& changed_;
};

std::string keyName(Key key) {
    switch (key) {
    case Key::selectAll:
        return "⌘A";
    case Key::paste:
        return "⌘V";
    case Key::tab:
        return "Tab";
    case Key::deleteBackward:
        return "Delete";
    }
    // Reached by a key outside the cases above. keys() knows such an entry by its "key " prefix.
    return "key " + std::to_string(static_cast<int>(key));
}

} // namespace

SimDesktop::SimDesktop(SimPage page) : page_(std::move(page)) {}

void SimDesktop::setTrusted(bool trusted, Refusal refusal) {
    std::lock_guard held(mutex_);
    trusted_ = trusted;
    refusal_ = refusal;
}

void SimDesktop::setEnterable(std::function<bool(const std::string&)> enterable) {
    std::lock_guard held(mutex_);
    enterable_ = std::move(enterable);
}

// With no check set, any text can be entered. The check runs with mutex_ held.
Refusal SimDesktop::textRefusal(const std::string& text) {
    std::lock_guard held(mutex_);
    return !enterable_ || enterable_(text) ? Refusal::none : Refusal::noClipboardForText;
}

void SimDesktop::setFrontmost(bool present) {
    std::lock_guard held(mutex_);
    frontmost_ = present;
}

void SimDesktop::setFrontWindow(std::optional<FrontWindow> window) {
    std::lock_guard held(mutex_);
    frontWindow_ = std::move(window);
}

FrontWindow SimDesktop::browserWindow(std::uint64_t id) {
    FrontWindow window;
    window.pid = 4242;
    window.windowId = id;
    return window;
}

void SimDesktop::afterKey(int count, std::function<void()> hook) {
    std::lock_guard held(mutex_);
    // Counted from now: with 5 keys pressed, a count of 3 sets 8, and the hook runs after the
    // third key from here.
    hookAtKey_ = keysPressed_ + count;
    afterKey_ = std::move(hook);
}

void SimDesktop::setValuesReadable(bool readable) {
    std::lock_guard held(mutex_);
    valuesReadable_ = readable;
}

void SimDesktop::lagValueReads(int count) {
    std::lock_guard held(mutex_);
    laggingValueReads_ = count;
}

void SimDesktop::holdModifiers(int checks) {
    std::lock_guard held(mutex_);
    modifierChecksHeld_ = checks;
}

// The handler is copied under the lock and called outside it, so it can call back into the
// desktop, for instance to unwatch the key.
void SimDesktop::pressStopKey() {
    std::function<void()> heard;
    {
        std::lock_guard held(mutex_);
        log_.push_back("Esc");
        heard = onStopKey_;
    }
    if (heard)
        heard();
}

void SimDesktop::setStopKeyHeard(bool heard) {
    std::lock_guard held(mutex_);
    stopKeyHeard_ = heard;
}

bool SimDesktop::watchingStopKey() const {
    std::lock_guard held(mutex_);
    return static_cast<bool>(onStopKey_);
}

int SimDesktop::valueReads() const {
    std::lock_guard held(mutex_);
    return valueReads_;
}

void SimDesktop::failFocusReads(int count) {
    std::lock_guard held(mutex_);
    focusFailures_ = count;
}

// No text means an empty clipboard. Either way it goes through setClipboard and so counts as a
// change made by the user.
void SimDesktop::setPasteboard(std::optional<std::string> text) {
    setClipboard(text ? ClipboardContents{{{{Platform::textOnlyClipboardType, std::move(*text)}}}}
                      : ClipboardContents{});
}

// The change count moves on but ourChange_ does not, which is how clipboardStillOurs comes to say
// no. After our write at count 5 both are 5; a copy by the user makes it 6 against 5.
void SimDesktop::setClipboard(ClipboardContents contents) {
    std::lock_guard held(mutex_);
    board_ = std::move(contents);
    pasteboardKind_ = PasteboardContent::userText;
    ++changeCount_;
}

// Gives the first plain text in item order, or nothing if there are just other formats. The caller
// holds mutex_.
std::optional<std::string> SimDesktop::textOf() const {
    for (const ClipboardItem& item : board_)
        for (const ClipboardFormat& format : item.formats)
            if (format.type == Platform::textOnlyClipboardType)
                return format.data;
    return std::nullopt;
}

ClipboardContents SimDesktop::clipboard() const {
    std::lock_guard held(mutex_);
    return board_;
}

// The pause to stop at is picked by its exact length and its turn: with 50'000 and 2, the first
// pause of that length passes and the second holds. released_ has to be cleared, or a release from
// an earlier hold would let this one straight through.
void SimDesktop::holdSleep(std::uint32_t microseconds, int occurrence) {
    std::lock_guard held(mutex_);
    holdLength_ = microseconds;
    holdCountdown_ = occurrence;
    holding_ = false;
    released_ = false;
}

bool SimDesktop::waitUntilHeld(int timeoutMs) {
    return waitUntil(timeoutMs, true, [&] { return holding_; });
}

// done is called with mutex_ held, so it can read the fields directly. It is asked before the
// deadline is looked at, so a state already reached counts even with a timeout of 0.
bool SimDesktop::waitUntil(int timeoutMs, bool serveEvents, const std::function<bool()>& done) {
    // A worker may be waiting on the main thread (the frontmost application, a pasteboard
    // write), so the main thread normally keeps serving events while it waits.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::unique_lock held(mutex_);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        if (serveEvents && onMainThread()) {
            // The lock is let go while events run, since their handlers may call the desktop and
            // need it.
            held.unlock();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            held.lock();
        }
        // Gives the lock up for at most a millisecond, so other threads can change the state and
        // the main thread soon gets back to its events.
        changed_.wait_for(held, std::chrono::milliseconds(1));
    }
    return true;
}

void SimDesktop::holdFrontWindowRead() {
    std::lock_guard held(mutex_);
    holdFrontWindow_ = true;
    holding_ = false;
    released_ = false;
}

// Ends whichever hold is on, a clipboard read included. Clearing holdLength_ keeps later pauses of
// the same length from stopping.
void SimDesktop::releaseHeld() {
    std::lock_guard held(mutex_);
    released_ = true;
    holdLength_.reset();
    clipboardReadsHeld_ = false;
    changed_.notify_all();
}

// Calls counted as inside are the sleeps and front window reads, so a worker busy with something
// else does not show here.
bool SimDesktop::waitUntilIdle(int timeoutMs, bool serveEvents) {
    return waitUntil(timeoutMs, serveEvents, [&] { return callsInside_ == 0; });
}

std::vector<std::string> SimDesktop::log() const {
    std::lock_guard held(mutex_);
    return log_;
}

// Picks the key presses out of the log by the names keyName gives, so the two must be kept in
// step. A delayed key appears from its press on, before the page has handled it.
std::vector<std::string> SimDesktop::keys() const {
    std::lock_guard held(mutex_);
    std::vector<std::string> pressed;
    for (const auto& entry : log_) {
        if (entry == "⌘A" || entry == "⌘V" || entry == "Tab" || entry == "Delete" ||
            entry.rfind("key ", 0) == 0)
            pressed.push_back(entry);
    }
    return pressed;
}

void SimDesktop::clearLog() {
    std::lock_guard held(mutex_);
    log_.clear();
}

std::uint64_t SimDesktop::clock() const {
    std::lock_guard held(mutex_);
    return clock_;
}

std::optional<std::string> SimDesktop::pasteboard() const {
    std::lock_guard held(mutex_);
    return textOf();
}

std::optional<PasteboardContent> SimDesktop::pasteboardKind() const {
    std::lock_guard held(mutex_);
    // The kind describes a text, so a clipboard without one has none, whatever was written last.
    return textOf() ? std::optional(pasteboardKind_) : std::nullopt;
}

int SimDesktop::accessibilityReads() const {
    std::lock_guard held(mutex_);
    return accessibilityReads_;
}

int SimDesktop::enhancedSwitches() const {
    std::lock_guard held(mutex_);
    return enhancedSwitches_;
}

int SimDesktop::frontmostReadsOffMainThread() const {
    std::lock_guard held(mutex_);
    return frontmostOffMainThread_;
}

int SimDesktop::pasteboardTextReads() const {
    std::lock_guard held(mutex_);
    return textReads_;
}

int SimDesktop::pastesAnswered() const {
    std::lock_guard held(mutex_);
    return pastesAnswered_;
}

int SimDesktop::pastesAnsweredUnhandled() const {
    std::lock_guard held(mutex_);
    return pastesAnsweredUnhandled_;
}

int SimDesktop::pasteboardCallsOffMainThread() const {
    std::lock_guard held(mutex_);
    return pasteboardOffMainThread_;
}

// Called with mutex_ held. It counts and does not refuse, so a test can check afterwards that the
// number is what it expects.
void SimDesktop::countPasteboardCall() {
    if (!onMainThread())
        ++pasteboardOffMainThread_;
}

AXElement SimDesktop::handle(int node) const { return AXElement(std::make_shared<Handle>(node)); }

// Gives nothing for an element of another kind or a node the page no longer has. The application
// is let through although it is not part of the page, so callers must sort out appNode before they
// ask page_.node. Needs mutex_ held.
std::optional<int> SimDesktop::nodeOf(const AXElement& element) const {
    const auto* h = element.as<Handle>();
    if (!h || (h->node != appNode && !page_.contains(h->node)))
        return std::nullopt;
    return h->node;
}

TrustAnswer SimDesktop::checkTrust(bool) {
    std::lock_guard held(mutex_);
    return {trusted_, trusted_ ? Refusal::none : refusal_};
}

std::optional<AXElement> SimDesktop::frontmostApplication() {
    std::lock_guard held(mutex_);
    if (!onMainThread())
        ++frontmostOffMainThread_;
    if (!frontmost_)
        return std::nullopt;
    return handle(appNode);
}

void SimDesktop::enableEnhancedAccessibility(const AXElement&) {
    std::lock_guard held(mutex_);
    ++enhancedSwitches_;
}

std::optional<AXElement> SimDesktop::focusedElement(const AXElement& app) {
    std::lock_guard held(mutex_);
    ++accessibilityReads_;
    if (nodeOf(app) != appNode)
        return std::nullopt;
    // A read for another element has returned by now, so it does not use up one of the failures
    // the test asked for.
    if (focusFailures_ > 0) {
        --focusFailures_;
        return std::nullopt;
    }
    if (page_.focus() == SimPage::none)
        return std::nullopt;
    return handle(page_.focus());
}

std::optional<std::string> SimDesktop::focusedWindowTitle(const AXElement& app) {
    std::lock_guard held(mutex_);
    ++accessibilityReads_;
    if (nodeOf(app) != appNode)
        return std::nullopt;
    return page_.windowTitle();
}

std::optional<std::string> SimDesktop::domIdentifier(const AXElement& element) {
    std::lock_guard held(mutex_);
    ++accessibilityReads_;
    const auto node = nodeOf(element);
    // An empty id is reported as no id at all. The checks stand in this order because page_.node
    // may be asked just for a node that belongs to the page.
    if (!node || *node == appNode || page_.node(*node).domId.empty() || page_.node(*node).gone)
        return std::nullopt;
    return page_.node(*node).domId;
}

bool SimDesktop::isPageRoot(const AXElement& element) {
    std::lock_guard held(mutex_);
    ++accessibilityReads_;
    const auto node = nodeOf(element);
    return node && *node != appNode && page_.node(*node).role == SimPage::Role::webArea;
}

std::optional<AXElement> SimDesktop::parent(const AXElement& element) {
    std::lock_guard held(mutex_);
    ++accessibilityReads_;
    const auto node = nodeOf(element);
    if (!node || *node == appNode)
        return std::nullopt;
    const int up = page_.node(*node).parent;
    // The topmost node has the application as its parent, matching children, which gives the
    // window as the application's one child.
    return handle(up == SimPage::none ? appNode : up);
}

std::optional<std::vector<AXElement>> SimDesktop::children(const AXElement& element) {
    std::lock_guard held(mutex_);
    ++accessibilityReads_;
    const auto node = nodeOf(element);
    if (!node)
        return std::nullopt;
    std::vector<AXElement> result;
    if (*node == appNode) {
        result.push_back(handle(page_.window()));
    } else {
        for (int child : page_.node(*node).children)
            result.push_back(handle(child));
    }
    return result;
}

std::optional<std::int64_t> SimDesktop::numberValue(const AXElement& element) {
    std::lock_guard held(mutex_);
    ++accessibilityReads_;
    const auto node = nodeOf(element);
    if (!node || *node == appNode)
        return std::nullopt;
    return page_.node(*node).number;
}

// The hook runs once, after the key has been pressed and with the lock released, so it can change
// the page or the settings before the engine's next call.
void SimDesktop::postKey(Key key) {
    std::function<void()> hook;
    {
        std::lock_guard held(mutex_);
        pressLocked(key);
        if (++keysPressed_ == hookAtKey_)
            hook = std::exchange(afterKey_, nullptr);
    }
    if (hook)
        hook();
}

// Holds for later presses of this key; one already waiting keeps the due time it was given.
void SimDesktop::delayKeys(Key key, std::uint64_t microseconds) {
    std::lock_guard held(mutex_);
    keyDelays_[key] = microseconds;
}

void SimDesktop::pressLocked(Key key) {
    log_.push_back(keyName(key));
    const auto delay = keyDelays_.find(key);
    const std::uint64_t wait = delay == keyDelays_.end() ? 0 : delay->second;
    // A key without a delay is handled at once just when nothing waits before it. Otherwise it
    // queues too, so the page gets the keys in the order they were pressed.
    if (wait == 0 && pendingKeys_.empty())
        return handleKeyLocked(key);
    // The due time stops at UINT64_MAX instead of wrapping round to an early one. At clock 100 a
    // delay of 50 is due at 150.
    pendingKeys_.push_back({wait > UINT64_MAX - clock_ ? UINT64_MAX : clock_ + wait, key});
    handleDueKeysLocked();
}

// Looks at the front of the queue alone: a key due at 100 behind one due at 150 waits until 150,
// and then both are handled. A front key whose due time is neverHandled blocks those behind it for
// good.
void SimDesktop::handleDueKeysLocked() {
    while (!pendingKeys_.empty() && pendingKeys_.front().due <= clock_ &&
           pendingKeys_.front().due != neverHandled) {
        const Key key = pendingKeys_.front().key;
        pendingKeys_.pop_front();
        handleKeyLocked(key);
    }
}

void SimDesktop::handleKeyLocked(Key key) {
    switch (key) {
    case Key::selectAll:
        page_.selectAll();
        break;
    case Key::paste:
        // The text is read when the key is handled and not when it was pressed, so a delayed paste
        // takes whatever the clipboard holds by then.
        if (const auto text = textOf())
            page_.paste(*text);
        break;
    case Key::tab:
        page_.tab();
        break;
    case Key::deleteBackward:
        page_.deleteBackward();
        break;
    }
}

std::optional<FrontWindow> SimDesktop::frontWindow() {
    std::unique_lock held(mutex_);
    Inside inside(callsInside_, changed_);
    // The request is taken back as it is read, so one call stops and the next goes through. The
    // wait lets go of mutex_, and since frontWindow_ is read afterwards, a window set during the
    // hold is the one returned.
    if (std::exchange(holdFrontWindow_, false)) {
        holding_ = true;
        changed_.notify_all();
        changed_.wait(held, [&] { return released_; });
        holding_ = false;
    }
    return frontWindow_;
}

void SimDesktop::restoreEnhancedAccessibility(const AXElement&) {}

std::optional<std::string> SimDesktop::textValue(const AXElement& element) {
    std::lock_guard held(mutex_);
    // Counted before any check, so failed reads count too, and apart from accessibilityReads_.
    ++valueReads_;
    const auto node = nodeOf(element);
    if (!valuesReadable_ || !node || *node == appNode || page_.node(*node).gone)
        return std::nullopt;
    // Other elements read only when given a text (a button's label, a document's "￼" for
    // each element it holds, as a browser gives them).
    if (page_.node(*node).role != SimPage::Role::input) {
        if (page_.node(*node).value.empty())
            return std::nullopt;
        return page_.node(*node).value;
    }
    // A lagging read answers with an empty text and not with nothing, as if the field had not
    // taken its new value yet. Reads of other roles have returned above and do not use up the
    // count.
    if (laggingValueReads_ > 0) {
        --laggingValueReads_;
        return std::string();
    }
    return page_.node(*node).value;
}

std::optional<TextSelection> SimDesktop::textSelection(const AXElement& element) {
    std::lock_guard held(mutex_);
    ++accessibilityReads_;
    const auto node = nodeOf(element);
    if (!valuesReadable_ || !node || *node == appNode || page_.node(*node).gone ||
        page_.node(*node).role != SimPage::Role::input)
        return std::nullopt;
    const std::string& value = page_.node(*node).value;
    // Counts characters and not bytes by leaving out UTF-8 continuation bytes, whose top two bits
    // are 10. A Thai letter takes three bytes, and just its first one is counted, so it has length
    // 1.
    const auto length = static_cast<std::int64_t>(std::count_if(
        value.begin(), value.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
    // A selection belongs to the focused input. Any other input, or one with nothing selected,
    // reports a caret behind its last character.
    if (page_.allSelected() && page_.focus() == *node)
        return TextSelection{0, length, length};
    return TextSelection{length, length, length};
}

std::optional<bool> SimDesktop::sameElement(const AXElement& a, const AXElement& b) {
    std::lock_guard held(mutex_);
    const auto first = nodeOf(a);
    const auto second = nodeOf(b);
    if (!first || !second)
        return std::nullopt;
    // Node numbers are compared because handle makes a new object on each call, so two reads of
    // one field share no pointer.
    return *first == *second;
}

std::optional<ElementKind> SimDesktop::elementKind(const AXElement& element) {
    std::lock_guard held(mutex_);
    ++accessibilityReads_;
    const auto node = nodeOf(element);
    if (!node || *node == appNode || page_.node(*node).gone)
        return std::nullopt;
    switch (page_.node(*node).role) {
    case SimPage::Role::input:
        return ElementKind::editableText;
    case SimPage::Role::webArea:
        return ElementKind::page;
    default:
        return ElementKind::other;
    }
}

bool SimDesktop::pageLoading(const AXElement& element) {
    std::lock_guard held(mutex_);
    ++accessibilityReads_;
    // The state belongs to the whole page, so any element it knows gives the same answer, the
    // application included.
    return nodeOf(element).has_value() && page_.loading();
}

std::optional<std::string> SimDesktop::pageDialog(const AXElement& app) {
    std::lock_guard held(mutex_);
    ++accessibilityReads_;
    if (nodeOf(app) != appNode || page_.dialog() == SimPage::none)
        return std::nullopt;
    return page_.node(page_.dialog()).value;
}

// Each check uses up one of the held ones: after holdModifiers(2) the answers are true, true,
// false.
bool SimDesktop::modifiersHeld() {
    std::lock_guard held(mutex_);
    if (modifierChecksHeld_ == 0)
        return false;
    --modifierChecksHeld_;
    return true;
}

bool SimDesktop::watchStopKey(std::function<void()> onStopKey) {
    std::lock_guard held(mutex_);
    onStopKey_ = std::move(onStopKey);
    return stopKeyHeard_;
}

void SimDesktop::unwatchStopKey() {
    std::lock_guard held(mutex_);
    onStopKey_ = nullptr;
}

std::optional<std::string> SimDesktop::pasteboardString() {
    std::lock_guard held(mutex_);
    countPasteboardCall();
    ++textReads_;
    return textOf();
}

void SimDesktop::clearPasteboard() {
    std::lock_guard held(mutex_);
    countPasteboardCall();
    log_.push_back("clear");
    board_.clear();
    // ourChange_ stays behind, so a cleared clipboard does not count as ours until something is
    // written.
    ++changeCount_;
}

void SimDesktop::writePasteboardString(const std::string& text, PasteboardContent kind) {
    std::lock_guard held(mutex_);
    countPasteboardCall();
    log_.push_back("write " + text + (kind == PasteboardContent::userText ? " (user)" : ""));
    board_ = {{{{Platform::textOnlyClipboardType, text}}}};
    pasteboardKind_ = kind;
    // Taking the new count as our own is what makes clipboardStillOurs true until the next change.
    ourChange_ = ++changeCount_;
}

std::optional<ClipboardContents> SimDesktop::clipboardContents(std::size_t limitBytes) {
    std::unique_lock held(mutex_);
    // Where reads are allowed from any thread, one made off the main thread is nothing to count.
    if (!clipboardReadsAnyThread_)
        countPasteboardCall();
    if (clipboardReadsHeld_) {
        clipboardReadWaiting_ = true;
        changed_.notify_all();
        // Bounded, so a test that forgets the release gets its answer after ten seconds instead of
        // hanging. The board is read afterwards and shows changes made during the wait.
        changed_.wait_for(held, std::chrono::seconds(10), [&] { return !clipboardReadsHeld_; });
        clipboardReadWaiting_ = false;
    }
    std::size_t total = 0;
    for (const ClipboardItem& item : board_)
        for (const ClipboardFormat& format : item.formats)
            total += format.data.size();
    // The limit is for all formats together and may be reached exactly: 3 and 4 bytes pass a limit
    // of 7 but not one of 6.
    if (total > limitBytes)
        return std::nullopt;
    return board_;
}

// The log gets one write for each format, with the type's name where it is not plain text, but the
// whole restore is a single change of the clipboard.
void SimDesktop::restoreClipboardContents(const ClipboardContents& contents) {
    std::lock_guard held(mutex_);
    countPasteboardCall();
    log_.push_back("clear");
    for (const ClipboardItem& item : contents)
        for (const ClipboardFormat& format : item.formats)
            log_.push_back("write " +
                           (format.type == Platform::textOnlyClipboardType ? format.data : format.type) +
                           " (user)");
    board_ = contents;
    pasteboardKind_ = PasteboardContent::userText;
    ourChange_ = ++changeCount_;
}

bool SimDesktop::clipboardStillOurs() {
    std::lock_guard held(mutex_);
    if (!clipboardReadsAnyThread_)
        countPasteboardCall();
    return changeCount_ == ourChange_;
}

bool SimDesktop::clipboardReadableAnyThread() {
    std::lock_guard held(mutex_);
    return clipboardReadsAnyThread_;
}

std::optional<std::uint64_t> SimDesktop::clipboardGeneration() {
    std::lock_guard held(mutex_);
    return changeCount_;
}

void SimDesktop::pasteAnswered() {
    std::lock_guard held(mutex_);
    ++pastesAnswered_;
    // A paste still in the queue has not reached the page, so this answer came too early. It
    // counts once per call, however many pastes are waiting.
    if (std::any_of(pendingKeys_.begin(), pendingKeys_.end(),
                    [](const PendingKey& pending) { return pending.key == Key::paste; }))
        ++pastesAnsweredUnhandled_;
}

bool SimDesktop::clipboardConcealed() {
    std::lock_guard held(mutex_);
    return clipboardConcealed_;
}

void SimDesktop::setClipboardReadsAnyThread(bool anyThread) {
    std::lock_guard held(mutex_);
    clipboardReadsAnyThread_ = anyThread;
}

void SimDesktop::holdClipboardReads() {
    std::lock_guard held(mutex_);
    clipboardReadsHeld_ = true;
}

bool SimDesktop::waitUntilClipboardReadHeld(int timeoutMs) {
    return waitUntil(timeoutMs, true, [&] { return clipboardReadWaiting_; });
}

// Lets go of clipboard reads alone; a held sleep or front window read stays held until
// releaseHeld.
void SimDesktop::releaseClipboardReads() {
    {
        std::lock_guard held(mutex_);
        clipboardReadsHeld_ = false;
    }
    changed_.notify_all();
}

void SimDesktop::setClipboardConcealed(bool concealed) {
    std::lock_guard held(mutex_);
    clipboardConcealed_ = concealed;
}

void SimDesktop::sleepMicroseconds(std::uint32_t microseconds) {
    // A token made this way can never be asked to stop, so a held plain sleep ends just through
    // releaseHeld.
    sleepMicrosecondsUntilWoken(microseconds, std::stop_token());
}

void SimDesktop::sleepMicrosecondsUntilWoken(std::uint32_t microseconds, std::stop_token wake) {
    std::unique_lock held(mutex_);
    Inside inside(callsInside_, changed_);
    log_.push_back("pause " + std::to_string(microseconds));
    // The clock moves and due keys are handled before any hold, so a test that stops the worker
    // here sees the page as it is at the end of the pause. The call takes no real time unless it
    // is held.
    clock_ += microseconds;
    handleDueKeysLocked();
    // The countdown runs just for pauses of the chosen length, since the comparison comes first.
    if (holdLength_ && *holdLength_ == microseconds && --holdCountdown_ == 0) {
        holding_ = true;
        changed_.notify_all();
        // Ends on a release or when a stop is requested through the token, whichever comes first.
        changed_.wait(held, wake, [&] { return released_; });
        holding_ = false;
    }
}

} // namespace karvo::test
