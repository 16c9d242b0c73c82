#pragma once

#include "MainThreadHandOff.h"
#include "Platform.h"
#include "RunGate.h"
#include "UserClipboard.h"

#include <cstdint>
#include <memory>
#include <stop_token>
#include <utility>

namespace karvo {

// The desktop as one fill run's worker sees it: every call goes through while the run is
// the engine's current one; once it is retired, reads give absent and keys, pasteboard
// writes and pauses do nothing. The pasteboard is used on the main thread, through the
// engine's hand-off, and only if the run is still current when the call runs there.
class CurrentRunDesktop final : public Platform {
public:
    // `wake` ends the run's pauses early: the engine is going and waits for the worker.
    CurrentRunDesktop(Desktop desktop, std::shared_ptr<RunGate> gate,
                      std::shared_ptr<UserClipboard> userClipboard,
                      std::shared_ptr<MainThreadHandOff> handOff, std::uint64_t run, std::stop_token wake)
        : inner_(desktop), gate_(std::move(gate)), userClipboard_(std::move(userClipboard)),
          handOff_(std::move(handOff)), run_(run), wake_(std::move(wake)) {}

    bool isCurrent() const { return gate_->isCurrent(run_); }

    // --- accessibility: every read while the run is current -------------------------------
    // Main thread, through a hop the worker makes.
    std::optional<AXElement> frontmostApplication() override {
        return whileCurrent(inner_.accessibility, &AccessibilityReads::frontmostApplication);
    }
    void enableEnhancedAccessibility(const AXElement& app) override;
    void restoreEnhancedAccessibility(const AXElement& app) override;
    // The engine puts back every application's accessibility at quit itself; a run never does.
    void restoreAllEnhancedAccessibility() override {}
    std::optional<AXElement> focusedElement(const AXElement& app) override {
        return whileCurrent(inner_.accessibility, &AccessibilityReads::focusedElement, app);
    }
    std::optional<std::string> focusedWindowTitle(const AXElement& app) override {
        return whileCurrent(inner_.accessibility, &AccessibilityReads::focusedWindowTitle, app);
    }
    std::optional<std::string> domIdentifier(const AXElement& element) override {
        return whileCurrent(inner_.accessibility, &AccessibilityReads::domIdentifier, element);
    }
    bool isPageRoot(const AXElement& element) override {
        return whileCurrent(inner_.accessibility, &AccessibilityReads::isPageRoot, element);
    }
    std::optional<AXElement> parent(const AXElement& element) override {
        return whileCurrent(inner_.accessibility, &AccessibilityReads::parent, element);
    }
    std::optional<std::vector<AXElement>> children(const AXElement& element) override {
        return whileCurrent(inner_.accessibility, &AccessibilityReads::children, element);
    }
    std::optional<std::int64_t> numberValue(const AXElement& element) override {
        return whileCurrent(inner_.accessibility, &AccessibilityReads::numberValue, element);
    }
    std::optional<std::string> textValue(const AXElement& element) override {
        return whileCurrent(inner_.accessibility, &AccessibilityReads::textValue, element);
    }
    std::optional<TextSelection> textSelection(const AXElement& element) override {
        return whileCurrent(inner_.accessibility, &AccessibilityReads::textSelection, element);
    }
    // Compares handles only: nothing reaches the page.
    std::optional<bool> sameElement(const AXElement& a, const AXElement& b) override {
        return inner_.accessibility.sameElement(a, b);
    }
    std::optional<ElementKind> elementKind(const AXElement& element) override {
        return whileCurrent(inner_.accessibility, &AccessibilityReads::elementKind, element);
    }
    bool pageLoading(const AXElement& element) override {
        return whileCurrent(inner_.accessibility, &AccessibilityReads::pageLoading, element);
    }
    std::optional<std::string> pageDialog(const AXElement& app) override {
        return whileCurrent(inner_.accessibility, &AccessibilityReads::pageDialog, app);
    }

    // --- keys and the window in front: while current; a key under the gate's lock -------------
    TrustAnswer checkTrust(bool prompt) override { return inner_.keyboard.checkTrust(prompt); }
    std::optional<FrontWindow> frontWindow() override {
        return whileCurrent(inner_.keyboard, &Keyboard::frontWindow);
    }
    bool sameWindow(const FrontWindow& a, const FrontWindow& b) override {
        return inner_.keyboard.sameWindow(a, b);
    }
    void postKey(Key key) override;
    bool modifiersHeld() override { return whileCurrent(inner_.keyboard, &Keyboard::modifiersHeld); }
    // The engine watches for the stop key and holds the run's activity itself, on the main
    // thread; a run never does.
    bool watchStopKey(std::function<void()>) override { return false; }
    void unwatchStopKey() override {}
    void holdRunActivity(bool) override {}
    Refusal textRefusal(const std::string& text) override { return inner_.keyboard.textRefusal(text); }

    // --- the pasteboard: on the main thread; the teacher's copy is the engine's ---------------
    std::optional<std::string> pasteboardString() override;
    void clearPasteboard() override;
    void writePasteboardString(const std::string& text, PasteboardContent kind) override;
    // A run keeps to its own values; the teacher's clipboard is the engine's to save and put back.
    std::optional<ClipboardContents> clipboardContents(std::size_t) override { return std::nullopt; }
    void restoreClipboardContents(const ClipboardContents&) override {}
    bool clipboardStillOurs() override { return false; }
    bool clipboardReadableAnyThread() override { return false; }
    std::optional<std::uint64_t> clipboardGeneration() override {
        return inner_.clipboard.clipboardGeneration();
    }
    bool clipboardConcealed() override { return inner_.clipboard.clipboardConcealed(); }
    void pasteAnswered() override {
        if (isCurrent())
            inner_.clipboard.pasteAnswered();
    }

    // --- pauses: while current, and woken when the engine goes ------------------------------
    void sleepMicroseconds(std::uint32_t microseconds) override;
    std::uint64_t monotonicMicroseconds() override { return inner_.clock.monotonicMicroseconds(); }

private:
    // The facet's call while the run is current; else every result's empty value: absent, false.
    template <typename Facet, typename Result, typename... Params, typename... Args>
    Result whileCurrent(Facet& facet, Result (Facet::*call)(Params...), Args&&... args) {
        if (!isCurrent())
            return Result{};
        return (facet.*call)(std::forward<Args>(args)...);
    }
    // Runs `call` on the main thread while the run is current there.
    void onMainThread(const std::function<void()>& call);

    Desktop inner_;
    std::shared_ptr<RunGate> gate_;
    std::shared_ptr<UserClipboard> userClipboard_; // main thread only
    std::shared_ptr<MainThreadHandOff> handOff_;
    std::uint64_t run_;
    std::stop_token wake_;
    bool wroteOnce_ = false; // the run's thread only
};

} // namespace karvo
