#include "UserClipboard.h"

namespace karvo {

void UserClipboard::keep(Platform& platform) {
    contents_ = platform.clipboardContents(limitBytes);
    text_ = contents_ ? std::nullopt : platform.pasteboardString();
}

void UserClipboard::save(Platform& platform) {
    if (owed_)
        return;
    keep(platform);
    lastChange_ = Change::none;
    owed_ = true;
}

void UserClipboard::beforeChange(Platform& platform) {
    if (owed_ && teacherCopiedSince(platform))
        keep(platform);
    lastChange_ = Change::cleared;
}

bool UserClipboard::teacherCopiedSince(Platform& platform) const {
    switch (lastChange_) {
    case Change::none:
        return false;
    case Change::written:
        return !platform.clipboardStillOurs();
    case Change::cleared:
        // Emptied by a run and not written since: whatever is there now was copied since.
        if (platform.pasteboardString())
            return true;
        const auto now = platform.clipboardContents(limitBytes);
        return !now || !now->empty();
    }
    return false;
}

void UserClipboard::restore(Platform& platform) {
    if (!owed_)
        return;
    if (lastChange_ != Change::none && !teacherCopiedSince(platform)) {
        if (contents_) {
            platform.restoreClipboardContents(*contents_);
        } else {
            platform.clearPasteboard();
            if (text_)
                platform.writePasteboardString(*text_, PasteboardContent::userText);
        }
    }
    contents_.reset();
    text_.reset();
    lastChange_ = Change::none;
    owed_ = false;
}

} // namespace karvo
