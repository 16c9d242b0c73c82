#pragma once

#include "Platform.h"
#include "XClipboard.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>

typedef struct _AtspiAccessible AtspiAccessible;

namespace karvo::linux_desktop {

class AtspiLoop;
class FocusTracker;
class X11Desktop;

// Texts shown when a run is refused on this desktop.
namespace refusal {
// The switch was off: we turned it on, but a browser already running keeps its tree hidden.
inline constexpr const char* restartBrowser =
    "เปิด Accessibility ของระบบให้แล้ว กรุณาปิดเบราว์เซอร์แล้วเปิดใหม่ จากนั้นกดเริ่มใหม่";
inline constexpr const char* switchOff = "กรุณาเปิด Accessibility ในการตั้งค่าของระบบ แล้วปิดเบราว์เซอร์และเปิดใหม่";
inline constexpr const char* noAccessibilityBus =
    "ติดต่อ Accessibility ของระบบไม่ได้ กรุณาเปิด Accessibility ในการตั้งค่าของระบบ แล้วกดเริ่มใหม่";
inline constexpr const char* noKeyEvents = "ส่งการกดแป้นพิมพ์ไม่ได้ (ต้องใช้ X11 ที่มี XTest) จึงไม่กรอก";
} // namespace refusal

// The desktop of a Linux X11 session: AT-SPI2 for reading other applications, XTest for
// keys, the X clipboard through Qt.
class LinuxPlatform final : public Platform {
public:
    LinuxPlatform();
    ~LinuxPlatform() override;

    TrustAnswer checkTrust(bool prompt) override;
    std::optional<AXElement> frontmostApplication() override;
    void enableEnhancedAccessibility(const AXElement& app) override;
    std::optional<AXElement> focusedElement(const AXElement& app) override;
    std::optional<std::string> focusedWindowTitle(const AXElement& app) override;
    std::optional<std::string> domIdentifier(const AXElement& element) override;
    bool isPageRoot(const AXElement& element) override;
    std::optional<AXElement> parent(const AXElement& element) override;
    std::optional<std::vector<AXElement>> children(const AXElement& element) override;
    std::optional<std::int64_t> numberValue(const AXElement& element) override;
    void postKey(std::uint16_t code, std::uint64_t flags) override;
    std::optional<std::string> pasteboardString() override;
    void clearPasteboard() override;
    void writePasteboardString(const std::string& text, PasteboardContent kind) override;
    void sleepMicroseconds(std::uint32_t microseconds) override;

    // The thread all AT-SPI work of this process must run on (tools and tests use it too).
    const std::shared_ptr<AtspiLoop>& atspiLoop() const { return loop_; }

private:
    AXElement applicationForProcess(std::int64_t pid);
    AtspiAccessible* focusedObjectIn(AtspiAccessible* app);
    void awaitFocusAfterTabs();

    std::shared_ptr<AtspiLoop> loop_;
    std::unique_ptr<FocusTracker> focus_; // loop thread only
    std::unique_ptr<X11Desktop> x11_;
    XClipboard clipboard_;
    // Tabs posted whose focus change has not been seen yet. A busy browser answers a
    // focus read with where the focus was before the last Tab; a search trusting that
    // would press one Tab too many and pass its target.
    std::atomic<int> unansweredTabs_{0};
    // Browser processes whose page tree has had time to settle since we first read it.
    std::mutex settledMutex_;
    std::set<std::int64_t> settledProcesses_;
};

} // namespace karvo::linux_desktop
