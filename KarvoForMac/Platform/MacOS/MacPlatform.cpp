/*
 * Joins the macOS backend behind the Platform interface. Each call is handed on by subject: reads
 * of applications, elements and pages go to accessibility_, trust, windows, keys and the stop key
 * to keyboard_, and clipboard work to pasteboard_. frontmostApplication is the exception that uses
 * two of them, and the pauses are made here or by steadySleepUntilWoken. The three members live as
 * long as the platform object, so whatever state they keep carries over from one run to the next.
 */
#include "MacPlatform.h"

#include "MacAccessibilityReads.h"
#include "MacKeyboard.h"
#include "MacPasteboard.h"

#include <unistd.h>
#include <utility>

namespace karvo {
namespace {

// The backend as one object: the accessibility reads, the keys and the pasteboard each in a
// unit of its own, and the clock here.
class MacPlatform final : public Platform {
public:
    TrustAnswer checkTrust(bool prompt) override { return keyboard_.checkTrust(prompt); }

    // Not a plain read: each call also prepares the keyboard, and does so before the application
    // is looked up. A caller that asks for the front application again prepares the keyboard
    // again.
    std::optional<AXElement> frontmostApplication() override {
        keyboard_.prepareForRun();
        return accessibility_.frontmostApplication();
    }

    std::optional<FrontWindow> frontWindow() override { return keyboard_.frontWindow(); }
    bool sameWindow(const FrontWindow& a, const FrontWindow& b) override {
        return keyboard_.sameWindow(a, b);
    }

    void enableEnhancedAccessibility(const AXElement& app) override {
        accessibility_.enableEnhancedAccessibility(app);
    }
    void restoreEnhancedAccessibility(const AXElement& app) override {
        accessibility_.restoreEnhancedAccessibility(app);
    }
    // Takes no application because the engine's shutdown, which calls it, does not know which ones
    // a run changed. Shutdown calls it when idle too, so it must cope with nothing to restore.
    void restoreAllEnhancedAccessibility() override { accessibility_.restoreAllEnhancedAccessibility(); }

    std::optional<std::string> textValue(const AXElement& element) override {
        return accessibility_.textValue(element);
    }

    std::optional<TextSelection> textSelection(const AXElement& element) override {
        return accessibility_.textSelection(element);
    }
    std::optional<bool> sameElement(const AXElement& a, const AXElement& b) override {
        return accessibility_.sameElement(a, b);
    }

    bool modifiersHeld() override { return keyboard_.modifiersHeld(); }
    bool watchStopKey(std::function<void()> onStopKey) override {
        return keyboard_.watchStopKey(std::move(onStopKey));
    }
    void unwatchStopKey() override { keyboard_.unwatchStopKey(); }
    void holdRunActivity(bool held) override { keyboard_.holdRunActivity(held); }

    std::optional<AXElement> focusedElement(const AXElement& app) override {
        return accessibility_.focusedElement(app);
    }
    std::optional<std::string> focusedWindowTitle(const AXElement& app) override {
        return accessibility_.focusedWindowTitle(app);
    }
    std::optional<std::string> domIdentifier(const AXElement& element) override {
        return accessibility_.domIdentifier(element);
    }
    std::optional<ElementKind> elementKind(const AXElement& element) override {
        return accessibility_.elementKind(element);
    }
    bool pageLoading(const AXElement& element) override { return accessibility_.pageLoading(element); }
    std::optional<std::string> pageDialog(const AXElement& app) override {
        return accessibility_.pageDialog(app);
    }
    bool isPageRoot(const AXElement& element) override { return accessibility_.isPageRoot(element); }
    std::optional<AXElement> parent(const AXElement& element) override {
        return accessibility_.parent(element);
    }
    std::optional<std::vector<AXElement>> children(const AXElement& element) override {
        return accessibility_.children(element);
    }
    std::optional<std::int64_t> numberValue(const AXElement& element) override {
        return accessibility_.numberValue(element);
    }

    void postKey(Key key) override { keyboard_.postKey(key); }

    std::optional<std::string> pasteboardString() override { return pasteboard_.pasteboardString(); }
    void clearPasteboard() override { pasteboard_.clearPasteboard(); }
    void writePasteboardString(const std::string& text, PasteboardContent kind) override {
        pasteboard_.writePasteboardString(text, kind);
    }
    std::optional<ClipboardContents> clipboardContents(std::size_t limitBytes) override {
        return pasteboard_.clipboardContents(limitBytes);
    }
    void restoreClipboardContents(const ClipboardContents& contents) override {
        pasteboard_.restoreClipboardContents(contents);
    }
    std::optional<std::uint64_t> clipboardGeneration() override { return pasteboard_.clipboardGeneration(); }
    bool clipboardConcealed() override { return pasteboard_.clipboardConcealed(); }
    bool clipboardStillOurs() override { return pasteboard_.clipboardStillOurs(); }

    void sleepMicroseconds(std::uint32_t microseconds) override {
        // POSIX lets usleep refuse a second or more (EINVAL), so long pauses go in pieces.
        constexpr std::uint32_t piece = 500'000;
        // A pause of 1,200,000 goes as 500,000, 500,000 and 200,000; a pause of 0 returns at once.
        // The piece is never larger than what is left, so the unsigned subtraction reaches exactly
        // 0 and cannot wrap round.
        while (microseconds > 0) {
            const std::uint32_t now = microseconds < piece ? microseconds : piece;
            ::usleep(now);
            microseconds -= now;
        }
    }
    // Unlike the sleep above, this one takes a stop token, so a long pause can end early when the
    // engine wakes its workers.
    void sleepMicrosecondsUntilWoken(std::uint32_t microseconds, std::stop_token wake) override {
        steadySleepUntilWoken(microseconds, std::move(wake));
    }

private:
    // Must stay declared before keyboard_: members are built in the order of declaration, and
    // keyboard_ is built from this one. Destruction runs the other way, so keyboard_ goes first.
    MacAccessibilityReads accessibility_;
    MacKeyboard keyboard_{accessibility_};
    // One object for all clipboard calls, because it remembers the change count of its own last
    // write. A write through a second MacPasteboard would be unknown to this one.
    MacPasteboard pasteboard_;
};

} // namespace

// The class is local to this source, so other code gets the backend through this function. Each
// call builds a separate one with its own state.
std::unique_ptr<Platform> makeMacPlatform() { return std::make_unique<MacPlatform>(); }

} // namespace karvo
