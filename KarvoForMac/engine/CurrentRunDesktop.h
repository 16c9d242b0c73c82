#pragma once

#include "Platform.h"
#include "RunGate.h"

#include <cstdint>
#include <memory>

namespace karvo {

// The desktop as one fill run's worker sees it: every call goes through while the run is
// the engine's current one and is made holding the gate; once the run is retired, reads
// give absent and keys, pasteboard writes and pauses do nothing.
class CurrentRunDesktop final : public Platform {
public:
    CurrentRunDesktop(std::shared_ptr<RunGate> gate, std::uint64_t run) : gate_(std::move(gate)), run_(run) {}

    bool isCurrent() const { return gate_->currentRun.load() == run_; }

    TrustAnswer checkTrust(bool prompt) override;
    // Made on the main thread through a hop that the worker makes holding the gate, so
    // this one does not take it.
    std::optional<AXElement> frontmostApplication() override;
    std::optional<FrontWindow> frontWindow() override;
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
    void postKey(Key key) override;
    bool modifiersHeld() override;
    // The engine watches for the stop key itself, on the main thread; a run never does.
    void watchStopKey(std::function<void()>) override {}
    void unwatchStopKey() override {}
    std::optional<std::string> pasteboardString() override;
    void clearPasteboard() override;
    void writePasteboardString(const std::string& text, PasteboardContent kind) override;
    // Not under the gate: retiring a run must not wait out its pause.
    void sleepMicroseconds(std::uint32_t microseconds) override;

private:
    template <typename Result, typename Call>
    Result whileCurrent(Call call);
    template <typename Call>
    void whileCurrent(Call call);

    std::shared_ptr<RunGate> gate_;
    std::uint64_t run_;
};

} // namespace karvo
