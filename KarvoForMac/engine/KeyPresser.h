#pragma once

#include "Clipboard.h"
#include "Clock.h"
#include "Keyboard.h"
#include "PagePacer.h"
#include "Pause.h"
#include "RunGuard.h"

#include <cstdint>
#include <optional>
#include <string>

namespace karvo {

// Keys typed into the focused field of the window the run guards; a key the guard refuses
// is not sent, and nothing after it.
class KeyPresser {
public:
    static constexpr std::uint32_t afterSelectAllMicroseconds = 80000;
    static constexpr std::uint32_t beforePasteMicroseconds = 40000;
    // How long a check made ahead stands for the next key.
    static constexpr std::uint32_t checkAheadMicroseconds = 1000;

    KeyPresser(Keyboard& keyboard, Clipboard& clipboard, Clock& clock, RunGuard& guard)
        : keyboard_(keyboard), clipboard_(clipboard), clock_(clock), guard_(guard), beforeKey_(clock) {}

    // False when the guard refused the key; refusal() says why.
    bool press(Key key);
    // The guard's check for the next key, made as the last read at the end of the pause that
    // key follows (see PauseTail): that key goes without a second check if it comes within
    // checkAheadMicroseconds, and is checked again otherwise.
    void checkAhead();
    bool pressTab() { return press(Key::tab); }

    // Replaces what the focused field holds with value: select all, then paste the value
    // (written to the pasteboard right after select all, which replaces what it held), or
    // delete when it is empty. False when the guard refused one of its keys.
    bool replace(const std::string& value);

    // The same paced by the page: the paste (or delete) goes once the page shows the field's
    // whole text selected (`input` when known, else the focused field), after the key floor.
    enum class Paced { sent, keyRefused, selectionUnconfirmed };
    Paced replacePaced(const std::string& value, PagePacer& pacer, const std::optional<AXElement>& input);

    // Paced: after a Tab, until the focus has left `from` (see PagePacer::awaitFocusLeft). A Tab
    // the page answered was taken after every key before it, a paste's reads of the clipboard
    // included, so the next value is written without waiting for those reads to go quiet.
    PagePacer::Wait awaitTabTaken(PagePacer& pacer, const std::optional<AXElement>& from);

    RunGuard::Verdict refusal() const { return refusal_; }

private:
    // Waits out the pause, checking the guard for the key that follows at its end.
    void pauseBeforeKey(Pause& pause);

    Keyboard& keyboard_;
    Clipboard& clipboard_;
    Clock& clock_;
    RunGuard& guard_;
    RunGuard::Verdict refusal_ = RunGuard::Verdict::send;
    std::optional<RunGuard::Verdict> ahead_;
    std::uint64_t aheadAt_ = 0;
    PauseTail beforeKey_;
};

} // namespace karvo
