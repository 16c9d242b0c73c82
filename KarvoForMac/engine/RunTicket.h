#pragma once

#include "BrowserPage.h"
#include "CurrentRunDesktop.h"
#include "MainThreadHandOff.h"
#include "RunGate.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace karvo {

class AutofillManager;

// One fill run as its worker holds it: its number, the desktop it may touch while it is
// current, and its way back to the engine on the main thread.
class RunTicket {
public:
    RunTicket(Desktop desktop, std::shared_ptr<RunGate> gate, std::shared_ptr<UserClipboard> userClipboard,
              std::shared_ptr<MainThreadHandOff> handOff, AutofillManager* engine, std::uint64_t run,
              std::stop_token wake)
        : gate_(gate), handOff_(handOff), engine_(engine), run_(run),
          desktop_(desktop, std::move(gate), std::move(userClipboard), std::move(handOff), run,
                   std::move(wake)) {}

    std::uint64_t run() const { return run_; }
    Platform& desktop() { return desktop_; }

    // Not stopped, and not replaced by a newer run.
    bool isRunning() const { return gate_->isRunning(run_); }
    std::uint32_t delayPerField() const { return gate_->delayPerField(); }
    void pause(std::uint32_t microseconds) { desktop_.sleepMicroseconds(microseconds); }
    void pauseAfterStep() { pause(delayPerField()); }

    // Runs a call on the main thread and waits for it; false once the run is retired or the
    // engine gone.
    BrowserPage::MainThreadCall mainThreadCall();

    // Queued to the engine; dropped there unless this run is still its current one.
    void setStatus(const QString& text);
    void setProgress(int done, int total);
    void finish(const std::optional<QString>& failure, bool clear, int unreadableValues);

private:
    void toEngine(std::function<void(AutofillManager&)> call);

    std::shared_ptr<RunGate> gate_;
    std::shared_ptr<MainThreadHandOff> handOff_;
    AutofillManager* engine_; // used on the main thread only, while the hand-off is open
    std::uint64_t run_;
    CurrentRunDesktop desktop_;
};

} // namespace karvo
