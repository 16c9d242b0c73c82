/*
 * Sends keys to the focused field, each one behind a guard verdict that is either fresh or made
 * moments ahead. Replacing a value is select all followed by paste or delete, timed by fixed
 * pauses or by what the pacer reads from the page. A refused key ends the sequence at once, and
 * its verdict stays in refusal_.
 */
#include "KeyPresser.h"

namespace karvo {

bool KeyPresser::press(Key key) {
    // A check that ended at 5000 still serves a key at 5900, but one at 6100 is checked again.
    const bool checked = ahead_ && clock_.monotonicMicroseconds() - aheadAt_ <= checkAheadMicroseconds;
    refusal_ = checked ? *ahead_ : guard_.beforeKey();
    // Spent by this key even when too old, so one check never covers two keys.
    ahead_.reset();
    if (refusal_ != RunGuard::Verdict::send)
        return false;
    keyboard_.postKey(key);
    return true;
}

void KeyPresser::checkAhead() {
    ahead_ = guard_.beforeKey();
    aheadAt_ = clock_.monotonicMicroseconds();
}

void KeyPresser::pauseBeforeKey(Pause& pause) {
    beforeKey_.run(pause, [this] { checkAhead(); });
}

bool KeyPresser::replace(const std::string& value) {
    if (!press(Key::selectAll))
        return false;
    if (value.empty()) {
        Pause selecting(clock_, afterSelectAllMicroseconds);
        pauseBeforeKey(selecting);
        return press(Key::deleteBackward);
    }
    // The value goes on the pasteboard while the browser selects: the write takes nothing
    // from select all's wait, nor from the wait before the paste.
    Pause selecting(clock_, afterSelectAllMicroseconds);
    clipboard_.writePasteboardString(value, PasteboardContent::transientValue);
    selecting.waitOut();
    Pause beforePaste(clock_, beforePasteMicroseconds);
    pauseBeforeKey(beforePaste);
    return press(Key::paste);
}

KeyPresser::Paced KeyPresser::replacePaced(const std::string& value, PagePacer& pacer,
                                           const std::optional<AXElement>& input) {
    if (!press(Key::selectAll))
        return Paced::keyRefused;
    pacer.keyPressed();
    // Written while the browser selects, as in the fixed pauses.
    if (!value.empty())
        clipboard_.writePasteboardString(value, PasteboardContent::transientValue);
    switch (pacer.awaitSelected(input)) {
    case PagePacer::Wait::confirmed:
        break;
    // Without a selection a paste would add to the old text instead of replacing it, so no further
    // key goes.
    case PagePacer::Wait::timedOut:
        return Paced::selectionUnconfirmed;
    case PagePacer::Wait::unreadable: {
        // Nothing can be read, so both fixed waits stand in: 80 + 40 = 120 ms.
        Pause selecting(clock_, afterSelectAllMicroseconds + beforePasteMicroseconds);
        selecting.waitOut();
        break;
    }
    }
    pacer.waitKeyFloor();
    if (!press(value.empty() ? Key::deleteBackward : Key::paste))
        return Paced::keyRefused;
    pacer.keyPressed();
    return Paced::sent;
}

PagePacer::Wait KeyPresser::awaitTabTaken(PagePacer& pacer, const std::optional<AXElement>& from) {
    pacer.keyPressed();
    const PagePacer::Wait moved = pacer.awaitFocusLeft(from);
    if (moved == PagePacer::Wait::confirmed)
        clipboard_.pasteAnswered();
    return moved;
}

} // namespace karvo
