#pragma once

#include "ForwardingPlatform.h"
#include "MainThreadHandOff.h"
#include "RunGate.h"
#include "UserClipboard.h"

#include <cstdint>
#include <memory>
#include <stop_token>

namespace karvo {

// The desktop as one fill run's worker sees it: every call goes through while the run is
// the engine's current one; once it is retired, reads give absent and keys, pasteboard
// writes and pauses do nothing. The pasteboard is used on the main thread, through the
// engine's hand-off, and only if the run is still current when the call runs there.
class CurrentRunDesktop final : public ForwardingPlatform {
public:
    // `wake` ends the run's pauses early: the engine is going and waits for the worker.
    CurrentRunDesktop(Platform& desktop, std::shared_ptr<RunGate> gate,
                      std::shared_ptr<UserClipboard> userClipboard,
                      std::shared_ptr<MainThreadHandOff> handOff, std::uint64_t run, std::stop_token wake)
        : ForwardingPlatform(desktop), gate_(std::move(gate)), userClipboard_(std::move(userClipboard)),
          handOff_(std::move(handOff)), run_(run), wake_(std::move(wake)) {}

    bool isCurrent() const { return gate_->isCurrent(run_); }

    // Main thread, through a hop the worker makes.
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
    std::optional<ElementKind> elementKind(const AXElement& element) override;
    bool pageLoading(const AXElement& element) override;
    std::optional<std::string> pageDialog(const AXElement& app) override;
    void postKey(Key key) override;
    bool modifiersHeld() override;
    // The engine watches for the stop key, holds the run's activity and puts back every
    // application's accessibility at quit itself, on the main thread; a run never does.
    bool watchStopKey(std::function<void()>) override { return false; }
    void unwatchStopKey() override {}
    void holdRunActivity(bool) override {}
    void restoreAllEnhancedAccessibility() override {}
    std::optional<std::string> pasteboardString() override;
    void clearPasteboard() override;
    void writePasteboardString(const std::string& text, PasteboardContent kind) override;
    std::optional<ClipboardContents> clipboardContents(std::size_t limitBytes) override;
    void restoreClipboardContents(const ClipboardContents& contents) override;
    bool clipboardStillOurs() override;
    bool clipboardReadableAnyThread() override { return false; }
    void sleepMicroseconds(std::uint32_t microseconds) override;

private:
    template <typename Result, typename Call>
    Result whileCurrent(Call call);
    // Runs `call` on the main thread while the run is current there.
    void onMainThread(const std::function<void()>& call);

    std::shared_ptr<RunGate> gate_;
    std::shared_ptr<UserClipboard> userClipboard_; // main thread only
    std::shared_ptr<MainThreadHandOff> handOff_;
    std::uint64_t run_;
    std::stop_token wake_;
    bool wroteOnce_ = false; // the run's thread only
};

} // namespace karvo
