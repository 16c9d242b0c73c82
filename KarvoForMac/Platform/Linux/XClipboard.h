#pragma once

#include "ClipboardRoute.h"
#include "PasteHandshake.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QMimeData;

namespace karvo::linux_desktop {

// The X CLIPBOARD through Qt's clipboard, which lives on the GUI thread: calls from
// other threads hop there and wait. Without a QGuiApplication there is no clipboard
// (reads are absent, writes do nothing).
//
// Every offer we make records when its data is asked for, and goes through the paste
// handshake; on the GUI thread the reads are served by this very thread's event loop.
class XClipboard final : public ClipboardRoute {
public:
    XClipboard();
    ~XClipboard() override;

    std::optional<std::string> text() override;
    void clear() override;
    void write(const std::string& text, PasteboardContent kind) override;

    // Every format of the clipboard as bytes; absent past limitBytes or without a GUI.
    std::optional<ClipboardContents> contents(std::size_t limitBytes) override;
    // Offers contents as the clipboard, every format as it was.
    void restore(const ClipboardContents& contents) override;
    // Whether the X CLIPBOARD selection is still ours (nobody copied since our last write).
    bool stillOurs() override;

    // The paste key: forget earlier reads of what we offer; the value is owed to the
    // browser until it reads it. The pause after the key runs meanwhile.
    void armPaste() override;
    // Before the next key or clipboard change: wait until an owed value has been read, or
    // `timeout` passes. Returns at once when nothing is owed or it was read already.
    void settlePaste(std::chrono::milliseconds timeout) override;

private:
    // Waits until the browser is done with what we offer, then offers what fill puts in a new
    // offer, or empties the clipboard when fill is empty.
    void replaceOffer(const std::function<void(QMimeData&)>& fill);

    PasteHandshake<OfferReads> handshake_;
};

} // namespace karvo::linux_desktop
