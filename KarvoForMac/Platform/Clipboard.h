#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace karvo {

// What a pasteboard write carries. Values the engine types are plain text too, but
// clipboard managers are told not to keep them (students' scores stay out of the
// teacher's clipboard history).
enum class PasteboardContent { userText, transientValue };

// What the clipboard holds, kept to be put back after a run: every item, and each item's
// formats as a type (a MIME type on Linux, a type identifier on macOS) and its bytes.
struct ClipboardFormat {
    std::string type;
    std::string data;
    friend bool operator==(const ClipboardFormat&, const ClipboardFormat&) = default;
};
struct ClipboardItem {
    std::vector<ClipboardFormat> formats;
    friend bool operator==(const ClipboardItem&, const ClipboardItem&) = default;
};
using ClipboardContents = std::vector<ClipboardItem>;

// The system clipboard (the general pasteboard on macOS): the text a run pastes goes
// through it, and the teacher's copy is kept and put back around the run. Main thread only,
// unless clipboardReadableAnyThread says the reads may come from anywhere.
class Clipboard {
public:
    virtual ~Clipboard() = default;

    // The plain text on the pasteboard. Failure: absent (so is a pasteboard without text).
    virtual std::optional<std::string> pasteboardString() = 0;
    // Failure: silent.
    virtual void clearPasteboard() = 0;
    // Replaces whatever the pasteboard held with text alone; no clear is needed first.
    // Failure: silent (clipboardStillOurs then tells).
    virtual void writePasteboardString(const std::string& text, PasteboardContent kind) = 0;

    // Everything on the pasteboard. A backend that knows only plain text gives that text as
    // one item. Failure: absent, also when it holds more than limitBytes.
    virtual std::optional<ClipboardContents> clipboardContents(std::size_t limitBytes) {
        auto text = pasteboardString();
        if (!text)
            return ClipboardContents{};
        if (text->size() > limitBytes)
            return std::nullopt;
        return ClipboardContents{ClipboardItem{{ClipboardFormat{textOnlyClipboardType, std::move(*text)}}}};
    }
    // Empties the pasteboard and puts contents back, every item and format as it was.
    // Failure: silent (what could be written is).
    virtual void restoreClipboardContents(const ClipboardContents& contents) {
        clearPasteboard();
        for (const ClipboardItem& item : contents)
            for (const ClipboardFormat& format : item.formats)
                if (format.type == textOnlyClipboardType)
                    return writePasteboardString(format.data, PasteboardContent::userText);
    }
    // Whether the pasteboard still holds what this process wrote last: false once someone
    // else (the teacher) has copied since. Failure: true (a backend that cannot tell says so).
    virtual bool clipboardStillOurs() { return true; }
    // Whether pasteboardString, clipboardContents, clipboardStillOurs and clipboardGeneration
    // may be called from any thread, each bounded in time by the backend. The engine then reads
    // the teacher's clipboard on a run's own thread, and an owner slow to give its data holds up
    // no window. Failure: false (main thread only).
    virtual bool clipboardReadableAnyThread() { return false; }
    // A number that changes whenever what the clipboard holds changes (our own writes
    // included). Cheap: no data is read. Failure: absent, as where the backend cannot tell.
    virtual std::optional<std::uint64_t> clipboardGeneration() { return std::nullopt; }
    // The application pasted into has answered a key sent after the last paste (a Tab took
    // its focus on), so it has read what it pasted: the next write need not wait for its reads
    // to go quiet. Any thread. Failure: silent.
    virtual void pasteAnswered() {}
    // Whether what the clipboard holds is marked as not to be shown (a password manager's
    // copy). Failure: false.
    virtual bool clipboardConcealed() { return false; }

    // The plain-text type of ClipboardContents as the text-only default gives it.
    static constexpr const char* textOnlyClipboardType = "text/plain;charset=utf-8";
};

} // namespace karvo
