#include "RunTicket.h"

#include "AutofillManager.h"

namespace karvo {

BrowserPage::MainThreadCall RunTicket::mainThreadCall() {
    return [this](const std::function<void()>& call) {
        const auto held = gate_->lock();
        if (!desktop_.isCurrent() || !gate_->engine)
            return false;
        return gate_->engine->mainThreadQueue().runAndWait(call);
    };
}

void RunTicket::toEngine(std::function<void(AutofillManager&)> call) {
    const auto held = gate_->lock();
    AutofillManager* engine = gate_->engine;
    if (!engine)
        return;
    engine->mainThreadQueue().post([engine, run = run_, call = std::move(call)] {
        if (engine->isCurrentRun(run))
            call(*engine);
    });
}

void RunTicket::setStatus(const QString& text) {
    toEngine([text](AutofillManager& engine) { engine.applyStatus(text); });
}

void RunTicket::setProgress(int done, int total) {
    toEngine([done, total](AutofillManager& engine) { engine.applyProgress(done, total); });
}

void RunTicket::finish(const std::optional<QString>& failure, bool clear) {
    toEngine([failure, clear](AutofillManager& engine) { engine.finishRun(failure, clear); });
}

void RunTicket::restoreClipboard() {
    const auto held = gate_->lock();
    if (desktop_.isCurrent())
        gate_->restoreClipboard();
}

} // namespace karvo
