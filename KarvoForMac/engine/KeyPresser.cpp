#include "KeyPresser.h"

namespace karvo {

void KeyPresser::replace(const std::string& value) {
    postKey(keys::selectAll, keys::commandMask);
    desktop_.sleepMicroseconds(afterSelectAllMicroseconds);
    if (value.empty()) {
        postKey(keys::deleteBackward, 0);
        return;
    }
    desktop_.clearPasteboard();
    desktop_.writePasteboardString(value, PasteboardContent::transientValue);
    desktop_.sleepMicroseconds(beforePasteMicroseconds);
    postKey(keys::paste, keys::commandMask);
}

} // namespace karvo
