#pragma once

#include "AccessibilityReads.h"

#include <atomic>
#include <map>
#include <mutex>
#include <sys/types.h>

namespace karvo {

// What an application's "AXEnhancedUserInterface" was before a run switched it on.
enum class EnhancedBefore {
    off,        // false, or never set (the application's default)
    on,         // stays on
    unreadable, // the read failed: whatever it was is left alone
};

// The Accessibility API's reads of the browser in front, and the enhanced interface a run
// switches on in it. The run is prepared before the first read (MacKeyboard::prepareForRun).
class MacAccessibilityReads final : public AccessibilityReads {
public:
    std::optional<AXElement> frontmostApplication() override;
    void enableEnhancedAccessibility(const AXElement& app) override;
    void restoreEnhancedAccessibility(const AXElement& app) override;
    void restoreAllEnhancedAccessibility() override;
    std::optional<std::string> textValue(const AXElement& element) override;
    std::optional<TextSelection> textSelection(const AXElement& element) override;
    std::optional<bool> sameElement(const AXElement& a, const AXElement& b) override;
    std::optional<AXElement> focusedElement(const AXElement& app) override;
    std::optional<std::string> focusedWindowTitle(const AXElement& app) override;
    std::optional<std::string> domIdentifier(const AXElement& element) override;
    std::optional<ElementKind> elementKind(const AXElement& element) override;
    bool pageLoading(const AXElement& element) override;
    std::optional<std::string> pageDialog(const AXElement& app) override;
    bool isPageRoot(const AXElement& element) override;
    std::optional<AXElement> parent(const AXElement& element) override;
    std::optional<std::vector<AXElement>> children(const AXElement& element) override;
    std::optional<std::int64_t> numberValue(const AXElement& element) override;

    // VoiceOver is read on the main thread; a run's worker takes the reading made before it.
    bool voiceOverRunning();

private:
    std::mutex enhancedMutex_;
    std::map<pid_t, EnhancedBefore> enhancedBefore_; // per process while a run has it switched on
    std::atomic<bool> voiceOverAtRun_{false};
};

} // namespace karvo
