#pragma once

#include "BrowserPage.h"
#include "CurrentRunDesktop.h"
#include "RunGate.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace karvo {

class AutofillManager;

// One fill run as its worker holds it: its number, the desktop it may touch while it is
// current, and its way back to the engine on the main thread.
class RunTicket {
public:
    RunTicket(std::shared_ptr<RunGate> gate, std::uint64_t run)
        : gate_(gate), run_(run), desktop_(gate, run) {}

    std::uint64_t run() const { return run_; }
    Platform& desktop() { return desktop_; }

    // Not stopped, and not replaced by a newer run.
    bool isRunning() const { return gate_->running.load() && desktop_.isCurrent(); }
    std::uint32_t delayPerField() const { return gate_->delayPerField.load(); }
    void pause(std::uint32_t microseconds) { desktop_.sleepMicroseconds(microseconds); }
    void pauseAfterStep() { pause(delayPerField()); }

    // The frontmost-application hop to the main thread, made holding the gate so the engine
    // cannot go away beneath it.
    BrowserPage::MainThreadCall mainThreadCall();

    // Queued to the engine; dropped there unless this run is still its current one.
    void setStatus(const QString& text);
    void setProgress(int done, int total);
    void finish(const std::optional<QString>& failure, bool clear);

    void restoreClipboard();

private:
    void toEngine(std::function<void(AutofillManager&)> call);

    std::shared_ptr<RunGate> gate_;
    std::uint64_t run_;
    CurrentRunDesktop desktop_;
};

} // namespace karvo
