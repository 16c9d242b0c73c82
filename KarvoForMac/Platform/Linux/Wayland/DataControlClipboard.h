#pragma once

#include "ClipboardRoute.h"
#include "DataControlDevice.h"
#include "PasteHandshake.h"

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace karvo::linux_desktop::wayland {

class WaylandConnection;

// The clipboard through the compositor's data-control protocol, which needs no window and
// no input serial (sway, KWin; not mutter). Any thread.
//
// What we put on the clipboard lives in this process: the compositor asks us for it each
// time someone pastes (a send event with a pipe to fill), and tells us when another copy
// replaced it (cancelled). Each offer records when it is read, and goes through the paste
// handshake, as on X11.
class DataControlClipboard final : public ClipboardRoute {
public:
    // None when the compositor offers no data-control protocol or no seat.
    static std::unique_ptr<DataControlClipboard> create(std::shared_ptr<WaylandConnection> connection);
    ~DataControlClipboard() override;

    DataControlClipboard(const DataControlClipboard&) = delete;
    DataControlClipboard& operator=(const DataControlClipboard&) = delete;

    std::optional<std::string> text() override;
    void clear() override;
    void write(const std::string& text, PasteboardContent kind) override;
    std::optional<ClipboardContents> contents(std::size_t limitBytes) override;
    void restore(const ClipboardContents& contents) override;
    bool stillOurs() override;
    // The compositor's number of the current selection.
    std::optional<std::uint64_t> generation() override;
    bool concealed() override;
    void armPaste() override;
    void settlePaste(std::chrono::milliseconds timeout) override;
    void pasteAnswered() override;

    struct Offer;

private:
    class DeviceEvents;

    explicit DataControlClipboard(std::shared_ptr<WaylandConnection> connection);
    // Our offer while it still holds the clipboard, as of every event so far; none else.
    std::shared_ptr<Offer> ownSelection();
    // Reads the selection another client holds, in the given types (all when empty).
    std::optional<ClipboardItem> readSelection(const std::vector<std::string>& wanted, bool firstOnly,
                                               std::size_t limitBytes);
    // Waits until the browser is done with what we offer, then offers formats (or empties
    // the clipboard when there are none).
    void replaceOffer(std::vector<ClipboardFormat> formats);

    std::shared_ptr<WaylandConnection> connection_;
    std::unique_ptr<DeviceEvents> events_;
    std::unique_ptr<DataControlDevice> device_; // event thread

    PasteHandshake<Offer> handshake_;
};

} // namespace karvo::linux_desktop::wayland
