#pragma once

#include "BrowserTiming.h"
#include "GRef.h"
#include "Platform.h"
#include "XClipboard.h"

#include <cstdint>
#include <memory>

typedef struct _AtspiAccessible AtspiAccessible;

namespace karvo::linux_desktop {

class AtspiLoop;
class FocusTracker;
class StopKeyWatcher;
class X11Desktop;

// The desktop of a Linux X11 session: AT-SPI2 for reading other applications, XTest for
// keys, the X clipboard through Qt.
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
    void watchStopKey(std::function<void()> onStopKey) override;
    void unwatchStopKey() override;
    std::optional<std::string> pasteboardString() override;
    void clearPasteboard() override;
    void writePasteboardString(const std::string& text, PasteboardContent kind) override;
    std::optional<ClipboardContents> clipboardContents(std::size_t limitBytes) override;
    void restoreClipboardContents(const ClipboardContents& contents) override;
    bool clipboardStillOurs() override;
    void sleepMicroseconds(std::uint32_t microseconds) override;

    // The thread all AT-SPI work of this process must run on (tools and tests use it too).
    const std::shared_ptr<AtspiLoop>& atspiLoop() const { return loop_; }

private:
    AXElement applicationForProcess(std::int64_t pid);
    GRef<AtspiAccessible> focusedObjectIn(AtspiAccessible* app);

    std::shared_ptr<AtspiLoop> loop_;
    std::unique_ptr<FocusTracker> focus_; // loop thread only
    std::unique_ptr<X11Desktop> x11_;
    std::unique_ptr<StopKeyWatcher> stopKey_;
    XClipboard clipboard_;
    UnansweredTabs unansweredTabs_;
    FirstReadSettle firstReads_;
};

} // namespace karvo::linux_desktop
