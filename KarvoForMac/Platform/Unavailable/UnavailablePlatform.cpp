/*
 * Provides makeNativePlatform with a backend that reads and types nothing: optional answers are
 * empty, yes-or-no answers are false, and key and clipboard writes do nothing. The engine asks
 * checkTrust before it touches the clipboard or starts a worker, so a start ends there. Interface
 * methods not overridden here use the bodies they inherit; a new pure virtual method needs an
 * override here too, or this build fails.
 */
#include "Platform.h"

#include <chrono>
#include <thread>

namespace karvo {
namespace {

// A desktop this build cannot drive: every start is refused as not trusted.
class UnavailablePlatform final : public Platform {
public:
    TrustAnswer checkTrust(bool) override { return {}; }
    std::optional<AXElement> frontmostApplication() override { return std::nullopt; }
    std::optional<FrontWindow> frontWindow() override { return std::nullopt; }
    void enableEnhancedAccessibility(const AXElement&) override {}
    void restoreEnhancedAccessibility(const AXElement&) override {}
    std::optional<AXElement> focusedElement(const AXElement&) override { return std::nullopt; }
    std::optional<std::string> focusedWindowTitle(const AXElement&) override { return std::nullopt; }
    std::optional<std::string> domIdentifier(const AXElement&) override { return std::nullopt; }
    bool isPageRoot(const AXElement&) override { return false; }
    std::optional<AXElement> parent(const AXElement&) override { return std::nullopt; }
    std::optional<std::vector<AXElement>> children(const AXElement&) override { return std::nullopt; }
    std::optional<std::int64_t> numberValue(const AXElement&) override { return std::nullopt; }
    std::optional<std::string> textValue(const AXElement&) override { return std::nullopt; }
    std::optional<TextSelection> textSelection(const AXElement&) override { return std::nullopt; }
    // Empty rather than false: the elements could not be compared, which is not the same as their
    // being different.
    std::optional<bool> sameElement(const AXElement&, const AXElement&) override { return std::nullopt; }
    std::optional<ElementKind> elementKind(const AXElement&) override { return std::nullopt; }
    bool pageLoading(const AXElement&) override { return false; }
    std::optional<std::string> pageDialog(const AXElement&) override { return std::nullopt; }
    void postKey(Key) override {}
    bool modifiersHeld() override { return false; }
    bool watchStopKey(std::function<void()>) override { return false; }
    void unwatchStopKey() override {}
    std::optional<std::string> pasteboardString() override { return std::nullopt; }
    void clearPasteboard() override {}
    void writePasteboardString(const std::string&, PasteboardContent) override {}
    // A real pause even here, so that code waiting in a loop does not spin. The whole 32-bit range
    // fits one sleep_for, so it needs no splitting.
    void sleepMicroseconds(std::uint32_t us) override {
        std::this_thread::sleep_for(std::chrono::microseconds(us));
    }
};

} // namespace

std::unique_ptr<Platform> makeNativePlatform() { return std::make_unique<UnavailablePlatform>(); }

} // namespace karvo
