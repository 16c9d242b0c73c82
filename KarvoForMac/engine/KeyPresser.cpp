#include "KeyPresser.h"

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
    desktop_.sleepMicroseconds(afterSelectAllMicroseconds);
    if (value.empty())
        return press(Key::deleteBackward);
    desktop_.clearPasteboard();
    desktop_.writePasteboardString(value, PasteboardContent::transientValue);
    desktop_.sleepMicroseconds(beforePasteMicroseconds);
    return press(Key::paste);
}

} // namespace karvo
