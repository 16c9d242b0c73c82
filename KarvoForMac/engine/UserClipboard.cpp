#include "UserClipboard.h"

namespace karvo {

UserClipboard::Snapshot UserClipboard::read(Platform& platform) {
    Snapshot snapshot;
    snapshot.generation = platform.clipboardGeneration();
    snapshot.contents = platform.clipboardContents(limitBytes);
    if (!snapshot.contents)
        snapshot.text = platform.pasteboardString();
    return snapshot;
}

void UserClipboard::save(Platform&) {
    if (owed_)
        return;
    kept_ = {};
    lastChange_ = Change::none;
    owed_ = true;
}

void UserClipboard::beforeChange(Platform& platform, std::optional<Snapshot> early) {
    if (owed_ && (lastChange_ == Change::none || teacherCopiedSince(platform))) {
        if (early && early->generation == platform.clipboardGeneration())
            kept_ = std::move(*early);
        else
            kept_ = read(platform);
    }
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
        if (kept_.contents) {
            platform.restoreClipboardContents(*kept_.contents);
        } else {
            platform.clearPasteboard();
            if (kept_.text)
                platform.writePasteboardString(*kept_.text, PasteboardContent::userText);
        }
    }
    kept_ = {};
    lastChange_ = Change::none;
    owed_ = false;
}

} // namespace karvo
