#include "KeyPresser.h"

namespace karvo {

bool KeyPresser::press(Key key) {
    const bool checked = ahead_ && clock_.monotonicMicroseconds() - aheadAt_ <= checkAheadMicroseconds;
    refusal_ = checked ? *ahead_ : guard_.beforeKey();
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

} // namespace karvo
