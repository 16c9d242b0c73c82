/*
 * Remembers the window in front as the run's target and compares it with the one in front before a
 * key goes out. `takeTarget()` has to come first, since no check gives `send` without a target. A
 * refusal travels as a verdict, which `refusalMessage()` turns into text.
 */
#include "RunGuard.h"

#include "FillMessages.h"

#include <QCoreApplication>

namespace karvo {

std::optional<QString> RunGuard::takeTarget() {
    target_ = keyboard_.frontWindow();
    if (!target_)
        return messages::noWindowInFront();
    if (target_->pid == QCoreApplication::applicationPid())
        return messages::ownWindowInFront();
    if (!target_->keysReach)
        return messages::keysCannotReachWindow();
    return std::nullopt;
}

RunGuard::Verdict RunGuard::beforeKey() {
    for (int poll = 0; keyboard_.modifiersHeld(); ++poll) {
        if (!running_())
            return Verdict::stopped;
        // Checked before the sleep: modifiers are read up to 101 times around 100 sleeps of 20 ms.
        if (poll == modifierPolls)
            return Verdict::modifiersHeld;
        clock_.sleepMicroseconds(modifierPollMicroseconds);
    }
    // Read after the modifier wait, during which the user may have switched windows.
    const auto now = keyboard_.frontWindow();
    if (!target_ || !now || !keyboard_.sameWindow(*target_, *now))
        // A read that failed because the user stopped a run held up by a hung browser is a stop.
        return running_() ? Verdict::otherWindow : Verdict::stopped;
    return Verdict::send;
}

std::optional<QString> RunGuard::refusalMessage(Verdict verdict, int valuesEntered) {
    switch (verdict) {
    case Verdict::otherWindow:
        return messages::otherWindowInFront(valuesEntered);
    case Verdict::modifiersHeld:
        return messages::modifiersStillHeld(valuesEntered);
    case Verdict::send:
    case Verdict::stopped:
        break;
    }
    return std::nullopt;
}

} // namespace karvo
