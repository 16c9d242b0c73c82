#include "KeyPresser.h"

namespace karvo {

void KeyPresser::replace(const std::string& value) {
    press(Key::selectAll);
    desktop_.sleepMicroseconds(afterSelectAllMicroseconds);
    if (value.empty()) {
        press(Key::deleteBackward);
        return;
    }
    desktop_.clearPasteboard();
    desktop_.writePasteboardString(value, PasteboardContent::transientValue);
    desktop_.sleepMicroseconds(beforePasteMicroseconds);
    press(Key::paste);
}

} // namespace karvo
