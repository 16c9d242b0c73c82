#pragma once

#include "Clock.h"
#include "Keyboard.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace karvo {

// Keys go only into the window that was in front when the run took the page, and never
// while the user holds a modifier that would change them (Shift turns Tab backwards).
class RunGuard {
public:
    enum class Verdict { send, otherWindow, modifiersHeld, stopped };

    static constexpr std::uint32_t modifierPollMicroseconds = 20000;
    static constexpr int modifierPolls = 100; // 2 s

    // `running` says whether the run may still go on (a stop ends a modifier wait).
    RunGuard(Keyboard& keyboard, Clock& clock, std::function<bool()> running)
        : keyboard_(keyboard), clock_(clock), running_(std::move(running)) {}

    // Takes the window in front as the run's target; a refusal message when keys must not
    // go there (none in front, our own window, a window our keys cannot reach).
    std::optional<QString> takeTarget();
    // Before every key: waits up to 2 s for held modifiers to be released, then checks that
    // the target is still in front.
    Verdict beforeKey();

    // What a run says when a key was refused, after `valuesEntered` values; none for a stop.
    static std::optional<QString> refusalMessage(Verdict verdict, int valuesEntered);

private:
    Keyboard& keyboard_;
    Clock& clock_;
    std::function<bool()> running_;
    std::optional<FrontWindow> target_;
};

} // namespace karvo
