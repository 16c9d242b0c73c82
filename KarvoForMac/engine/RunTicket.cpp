/*
 * Carries a worker's calls to the main thread, where the run number is checked right before the
 * call, as the run may be retired while it waits.
 */
#include "RunTicket.h"

#include "AutofillManager.h"

namespace karvo {

BrowserPage::MainThreadCall RunTicket::mainThreadCall() {
    // Holds `this`, so the returned function must not outlive the ticket.
    return [this](const std::function<void()>& call) {
        bool current = false;
        const bool ran = handOff_->runAndWait([&] {
            current = gate_->isCurrent(run_);
            if (current)
                call();
        });
        return ran && current;
    };
}

void RunTicket::toEngine(std::function<void(AutofillManager&)> call) {
    // Captures copies instead of `this`, so a queued call does not depend on the ticket still
    // existing.
    handOff_->post([gate = gate_, engine = engine_, run = run_, call = std::move(call)] {
        if (gate->isCurrent(run))
            call(*engine);
    });
}

void RunTicket::setStatus(const QString& text) {
    toEngine([text](AutofillManager& engine) { engine.applyStatus(text); });
}

void RunTicket::setProgress(int done, int total) {
    toEngine([done, total](AutofillManager& engine) { engine.applyProgress(done, total); });
}

void RunTicket::finish(const std::optional<QString>& failure, bool clear, int unreadableValues) {
    toEngine([failure, clear, unreadableValues](AutofillManager& engine) {
        engine.finishRun(failure, clear, unreadableValues);
    });
}

} // namespace karvo
