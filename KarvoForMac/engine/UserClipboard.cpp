/*
 * Keeps one snapshot of the clipboard across runs, steered by a debt flag and a note of the last
 * change made. save opens the debt, beforeChange fills the snapshot ahead of a change, and restore
 * settles the debt and resets all three fields.
 */
#include "UserClipboard.h"

namespace karvo {

UserClipboard::Snapshot UserClipboard::read(Clipboard& clipboard) {
    Snapshot snapshot;
    // Numbered before the contents are read: a copy landing during the read leaves an older number
    // here, which beforeChange then rejects.
    snapshot.generation = clipboard.clipboardGeneration();
    snapshot.contents = clipboard.clipboardContents(limitBytes);
    if (!snapshot.contents)
        snapshot.text = clipboard.pasteboardString();
    return snapshot;
}

void UserClipboard::save(Clipboard&) {
    if (owed_)
        return;
    kept_ = {};
    lastChange_ = Change::none;
    owed_ = true;
}

void UserClipboard::beforeChange(Clipboard& clipboard, std::optional<Snapshot> early) {
    if (owed_ && (lastChange_ == Change::none || teacherCopiedSince(clipboard))) {
        if (early && early->generation == clipboard.clipboardGeneration())
            kept_ = std::move(*early);
        else
            kept_ = read(clipboard);
    }
    // Until noteWritten follows the write, teacherCopiedSince would take the run's own value for a
    // new copy.
    lastChange_ = Change::cleared;
}

bool UserClipboard::teacherCopiedSince(Clipboard& clipboard) const {
    switch (lastChange_) {
    case Change::none:
        return false;
    case Change::written:
        return !clipboard.clipboardStillOurs();
    case Change::cleared:
        // Emptied by a run and not written since: whatever is there now was copied since.
        if (clipboard.pasteboardString())
            return true;
        const auto now = clipboard.clipboardContents(limitBytes);
        // Unreadable or oversized contents still mean something is there; only a readable, empty
        // set counts as untouched.
        return !now || !now->empty();
    }
    return false;
}

void UserClipboard::restore(Clipboard& clipboard) {
    if (!owed_)
        return;
    if (lastChange_ != Change::none && !teacherCopiedSince(clipboard)) {
        if (kept_.contents) {
            clipboard.restoreClipboardContents(*kept_.contents);
        } else {
            // Cleared even when no text was kept, so that the run's last value does not stay
            // behind.
            clipboard.clearPasteboard();
            if (kept_.text)
                clipboard.writePasteboardString(*kept_.text, PasteboardContent::userText);
        }
    }
    kept_ = {};
    lastChange_ = Change::none;
    owed_ = false;
}

} // namespace karvo
