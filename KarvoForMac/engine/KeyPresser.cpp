#include "KeyPresser.h"

#include "Pause.h"

namespace karvo {

bool KeyPresser::press(Key key) {
    refusal_ = guard_.beforeKey();
    if (refusal_ != RunGuard::Verdict::send)
        return false;
    desktop_.postKey(key);
    return true;
}

bool KeyPresser::replace(const std::string& value) {
    if (!press(Key::selectAll))
        return false;
    if (value.empty()) {
        desktop_.sleepMicroseconds(afterSelectAllMicroseconds);
        return press(Key::deleteBackward);
    }
    // The value goes on the pasteboard while the browser selects: the write takes nothing
    // from select all's wait, nor from the wait before the paste.
    Pause selecting(desktop_, afterSelectAllMicroseconds);
    desktop_.writePasteboardString(value, PasteboardContent::transientValue);
    selecting.waitOut();
    desktop_.sleepMicroseconds(beforePasteMicroseconds);
    return press(Key::paste);
}

} // namespace karvo
