#pragma once

#include "AppKitBridge.h"
#include "CFRef.h"
#include "Keyboard.h"
#include "ShortcutKeys.h"
#include "StopKeyTap.h"

#include <ApplicationServices/ApplicationServices.h>

namespace karvo {

class MacAccessibilityReads;

// CoreGraphics key events into the window in front, the trust to send them, the stop key
// and the activity that keeps App Nap away during a run.
class MacKeyboard final : public Keyboard {
public:
    explicit MacKeyboard(MacAccessibilityReads& accessibility);
    ~MacKeyboard() override;
    MacKeyboard(const MacKeyboard&) = delete;
    MacKeyboard& operator=(const MacKeyboard&) = delete;

    TrustAnswer checkTrust(bool prompt) override;
    std::optional<FrontWindow> frontWindow() override;
    bool sameWindow(const FrontWindow& a, const FrontWindow& b) override;
    void postKey(Key key) override;
    bool modifiersHeld() override;
    bool watchStopKey(std::function<void()> onStopKey) override;
    void unwatchStopKey() override;
    void holdRunActivity(bool held) override;

    // Before a run. The keyboard layout can be read on the main thread only (the calls assert
    // it); elsewhere the last reading stands.
    void prepareForRun();

private:
    MacAccessibilityReads& accessibility_;
    CFRef<AXUIElementRef> systemWide_;
    ShortcutKeys shortcutKeys_;
    StopKeyTap stopKeyTap_;
    bool refusedBefore_ = false;           // main thread
    appkit::Activity* activity_ = nullptr; // main thread
};

} // namespace karvo
