#pragma once

#include "ClipboardRoute.h"
#include "KeyRoute.h"

#include <mutex>
#include <optional>
#include <string>

namespace karvo::linux_desktop::portal {

class PortalKeyboard;

// For a desktop where this process cannot hold the clipboard (GNOME before 45: no
// data-control, no portal Clipboard): the value written is typed where the paste key would
// paste it. The teacher's clipboard is never touched, so there is nothing to keep or put
// back; it is only read (through `reader`, when there is one) for the window's preview.
//
// Only values canTypeInsteadOfPaste accepts are typed; the platform refuses a run with any
// other value before it types anything (textRefusal), so a value refused here is never sent.
// Any thread.
class TypedValueRoute final : public KeyRoute, public ClipboardRoute {
public:
    TypedValueRoute(PortalKeyboard& keys, ClipboardRoute* reader) : keys_(keys), reader_(reader) {}

    // Keys: the paste key types the value written last; the others go as they are.
    void press(Key key) override;
    bool modifiersHeld() override { return false; }

    // Clipboard: reads are the teacher's clipboard; writes only choose what the paste types.
    std::optional<std::string> text() override;
    void clear() override;
    void write(const std::string& text, PasteboardContent kind) override;
    std::optional<ClipboardContents> contents(std::size_t limitBytes) override;
    void restore(const ClipboardContents&) override {}
    bool stillOurs() override { return true; }
    void armPaste() override {}
    void settlePaste(std::chrono::milliseconds) override {}

private:
    PortalKeyboard& keys_;
    ClipboardRoute* reader_;
    std::mutex mutex_;
    std::string value_; // typed by the next paste key
};

} // namespace karvo::linux_desktop::portal
