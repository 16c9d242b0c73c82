/*
 * Implements a Platform by passing calls on to another one held by reference, with arguments and
 * results left as they are. A wrapper derives from it and overrides some methods; a caller holding
 * the wrapper reaches those first, while the forwards here go straight to the inner platform.
 * Calls the inner platform makes on itself stay inside it and do not come back through the
 * wrapper.
 */
#pragma once

#include "Platform.h"

namespace karvo {

// Hands every call to another platform. Wrappers derive from it and override only what
// they change (counting, gating).
class ForwardingPlatform : public Platform {
public:
    // Takes no ownership, so the inner platform must outlive this object.
    explicit ForwardingPlatform(Platform& inner) : inner_(inner) {}

    TrustAnswer checkTrust(bool prompt) override { return inner_.checkTrust(prompt); }
    // Handles pass through unwrapped, so the inner backend can still cast an AXElement to its own
    // Impl when it comes back as an argument.
    std::optional<AXElement> frontmostApplication() override { return inner_.frontmostApplication(); }
    std::optional<FrontWindow> frontWindow() override { return inner_.frontWindow(); }
    bool sameWindow(const FrontWindow& a, const FrontWindow& b) override { return inner_.sameWindow(a, b); }
    void enableEnhancedAccessibility(const AXElement& app) override {
        inner_.enableEnhancedAccessibility(app);
    }
    void restoreEnhancedAccessibility(const AXElement& app) override {
        inner_.restoreEnhancedAccessibility(app);
    }
    // The base body does nothing, so without this forward the inner platform would not be asked to
    // put anything back.
    void restoreAllEnhancedAccessibility() override { inner_.restoreAllEnhancedAccessibility(); }
    std::optional<AXElement> focusedElement(const AXElement& app) override {
        return inner_.focusedElement(app);
    }
    std::optional<std::string> focusedWindowTitle(const AXElement& app) override {
        return inner_.focusedWindowTitle(app);
    }
    std::optional<std::string> domIdentifier(const AXElement& element) override {
        return inner_.domIdentifier(element);
    }
    bool isPageRoot(const AXElement& element) override { return inner_.isPageRoot(element); }
    std::optional<AXElement> parent(const AXElement& element) override { return inner_.parent(element); }
    std::optional<std::vector<AXElement>> children(const AXElement& element) override {
        return inner_.children(element);
    }
    std::optional<std::int64_t> numberValue(const AXElement& element) override {
        return inner_.numberValue(element);
    }
    std::optional<std::string> textValue(const AXElement& element) override {
        return inner_.textValue(element);
    }
    std::optional<ElementKind> elementKind(const AXElement& element) override {
        return inner_.elementKind(element);
    }
    bool pageLoading(const AXElement& element) override { return inner_.pageLoading(element); }
    std::optional<std::string> pageDialog(const AXElement& app) override { return inner_.pageDialog(app); }
    void postKey(Key key) override { inner_.postKey(key); }
    bool modifiersHeld() override { return inner_.modifiersHeld(); }
    bool watchStopKey(std::function<void()> onStopKey) override {
        return inner_.watchStopKey(std::move(onStopKey));
    }
    void unwatchStopKey() override { inner_.unwatchStopKey(); }
    void holdRunActivity(bool held) override { inner_.holdRunActivity(held); }
    std::optional<std::string> pasteboardString() override { return inner_.pasteboardString(); }
    void clearPasteboard() override { inner_.clearPasteboard(); }
    void writePasteboardString(const std::string& text, PasteboardContent kind) override {
        inner_.writePasteboardString(text, kind);
    }
    // The inner platform may build this from its own pasteboardString, so a wrapper that changes
    // pasteboardString must override this too.
    std::optional<ClipboardContents> clipboardContents(std::size_t limitBytes) override {
        return inner_.clipboardContents(limitBytes);
    }
    // Any clear or write this leads to runs on the inner object, so a wrapper counting writes does
    // not see it here.
    void restoreClipboardContents(const ClipboardContents& contents) override {
        inner_.restoreClipboardContents(contents);
    }
    bool clipboardStillOurs() override { return inner_.clipboardStillOurs(); }
    // Repeats the inner platform's promise about threads: when it is true, a wrapper's own
    // overrides of the clipboard reads must be callable from any thread as well.
    bool clipboardReadableAnyThread() override { return inner_.clipboardReadableAnyThread(); }
    std::optional<std::uint64_t> clipboardGeneration() override { return inner_.clipboardGeneration(); }
    bool clipboardConcealed() override { return inner_.clipboardConcealed(); }
    Refusal textRefusal(const std::string& text) override { return inner_.textRefusal(text); }
    void sleepMicroseconds(std::uint32_t microseconds) override { inner_.sleepMicroseconds(microseconds); }
    // sleepMicrosecondsUntilWoken is left to the base, so a wrapper's own pauses are kept.
    std::uint64_t monotonicMicroseconds() override { return inner_.monotonicMicroseconds(); }

protected:
    // For overrides that still need the wrapped call; calling the same method on the wrapper
    // itself would recurse.
    Platform& inner() { return inner_; }

private:
    Platform& inner_;
};

} // namespace karvo
