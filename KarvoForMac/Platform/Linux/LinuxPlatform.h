#pragma once

#include "AtspiDesktop.h"
#include "Platform.h"
#include "SessionRoutes.h"

#include <cstdint>
#include <memory>

namespace karvo::linux_desktop {

class AtspiLoop;
class StopKeyWatcher;

// The desktop of a Linux session: AT-SPI2 for reading other applications (whatever the
// display server), and per run a route for keys and the clipboard (SessionRoutes).
//
// On Wayland the window in front is read from the accessibility tree (the active frame,
// for its process), and where the compositor lists its windows (wlroots) from that list too.
// Esc is heard only on X: Wayland lets no client listen to keys meant for others.
class LinuxPlatform final : public Platform {
public:
    LinuxPlatform();
    ~LinuxPlatform() override;

    TrustAnswer checkTrust(bool prompt) override;
    std::optional<AXElement> frontmostApplication() override;
    std::optional<FrontWindow> frontWindow() override;
    // A window our keys cannot reach is never the same as any other.
    bool sameWindow(const FrontWindow& a, const FrontWindow& b) override;
    void enableEnhancedAccessibility(const AXElement& app) override;
    void restoreEnhancedAccessibility(const AXElement& app) override;
    std::optional<AXElement> focusedElement(const AXElement& app) override {
        return atspi_.focusedElement(app);
    }
    std::optional<std::string> focusedWindowTitle(const AXElement& app) override;
    std::optional<std::string> domIdentifier(const AXElement& element) override {
        return atspi_.domIdentifier(element);
    }
    bool isPageRoot(const AXElement& element) override { return atspi_.isPageRoot(element); }
    std::optional<AXElement> parent(const AXElement& element) override { return atspi_.parent(element); }
    std::optional<std::vector<AXElement>> children(const AXElement& element) override {
        return atspi_.children(element);
    }
    std::optional<std::int64_t> numberValue(const AXElement& element) override {
        return atspi_.numberValue(element);
    }
    std::optional<std::string> textValue(const AXElement& element) override {
        return atspi_.textValue(element);
    }
    std::optional<TextSelection> textSelection(const AXElement& element) override {
        return atspi_.textSelection(element);
    }
    std::optional<bool> sameElement(const AXElement& a, const AXElement& b) override {
        return atspi_.sameElement(a, b);
    }
    std::optional<ElementKind> elementKind(const AXElement& element) override {
        return atspi_.elementKind(element);
    }
    bool pageLoading(const AXElement& element) override { return atspi_.pageLoading(element); }
    std::optional<std::string> pageDialog(const AXElement& app) override { return atspi_.pageDialog(app); }
    void postKey(Key key) override;
    bool modifiersHeld() override;
    bool watchStopKey(std::function<void()> onStopKey) override;
    void unwatchStopKey() override;
    std::optional<std::string> pasteboardString() override { return routes_.clipboard().text(); }
    void clearPasteboard() override { routes_.clipboard().clear(); }
    void writePasteboardString(const std::string& text, PasteboardContent kind) override {
        routes_.clipboard().write(text, kind);
    }
    std::optional<ClipboardContents> clipboardContents(std::size_t limitBytes) override {
        return routes_.clipboard().contents(limitBytes);
    }
    void restoreClipboardContents(const ClipboardContents& contents) override {
        routes_.clipboard().restore(contents);
    }
    bool clipboardStillOurs() override { return routes_.clipboard().stillOurs(); }
    // Every route reads from any thread, bounded in time.
    bool clipboardReadableAnyThread() override { return true; }
    std::optional<std::uint64_t> clipboardGeneration() override { return routes_.clipboard().generation(); }
    bool clipboardConcealed() override { return routes_.clipboard().concealed(); }
    void pasteAnswered() override { routes_.clipboard().pasteAnswered(); }
    // Where values are typed instead of pasted, only those the typing rule lets through.
    Refusal textRefusal(const std::string& text) override { return routes_.textRefusal(text); }
    void sleepMicroseconds(std::uint32_t microseconds) override;
    void sleepMicrosecondsUntilWoken(std::uint32_t microseconds, std::stop_token wake) override;

    // The thread all AT-SPI work of this process must run on (tools and tests use it too).
    const std::shared_ptr<AtspiLoop>& atspiLoop() const { return atspi_.loop(); }

private:
    // The routes come first and go last: the AT-SPI loop stops before them.
    SessionRoutes routes_;
    AtspiDesktop atspi_;
    std::unique_ptr<StopKeyWatcher> stopKey_;
};

} // namespace karvo::linux_desktop
