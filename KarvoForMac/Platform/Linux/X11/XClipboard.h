#pragma once

#include "ClipboardRoute.h"
#include "PasteHandshake.h"

#include <QObject>

#include <atomic>
#include <chrono>
#include <cstdint>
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

    // Every format of the clipboard as bytes, read on a connection of our own and bounded in
    // time (see readClipboardSelection); absent past limitBytes or without a display.
    std::optional<ClipboardContents> contents(std::size_t limitBytes) override;
    // Offers contents as the clipboard, every format as it was, as the teacher's own (clipboard
    // managers may keep it).
    void restore(const ClipboardContents& contents) override;
    // Whether the X CLIPBOARD selection is still ours (nobody copied since our last write).
    bool stillOurs() override;
    // Counted from Qt's news of a new owner (XFixes), our own offers included.
    std::optional<std::uint64_t> generation() override;
    bool concealed() override;

    // At quit: when the clipboard is still ours and holds the teacher's copy (not a value we
    // typed), and no clipboard manager will take it over, hands it to the keeper at keeperPath,
    // which serves it until someone else copies. The keeper's process id once it owns the
    // clipboard. GUI thread only.
    std::optional<long> handOverAtQuit(const std::string& keeperPath);

    // The paste key: forget earlier reads of what we offer; the value is owed to the
    // browser until it reads it. The pause after the key runs meanwhile.
    void armPaste() override;
    // Before the next key or clipboard change: wait until an owed value has been read, or
    // `timeout` passes. Returns at once when nothing is owed or it was read already.
    void settlePaste(std::chrono::milliseconds timeout) override;
    void pasteAnswered() override;

private:
    // Our own offer's formats, read on the GUI thread.
    std::optional<ClipboardContents> ownContents(std::size_t limitBytes);
    // Waits until the browser is done with what we offer, then offers what fill puts in a new
    // offer, or empties the clipboard when fill is empty.
    void replaceOffer(const std::function<void(QMimeData&)>& fill);

    PasteHandshake<OfferReads> handshake_;
    // The window Qt last claimed the selection with, as the server saw it (0: never).
    std::atomic<unsigned long> ownerWindow_{0};
    std::shared_ptr<std::atomic<std::uint64_t>> changes_ = std::make_shared<std::atomic<std::uint64_t>>(0);
    std::unique_ptr<QObject> watching_; // the GUI thread's; none without a GUI
};

} // namespace karvo::linux_desktop
