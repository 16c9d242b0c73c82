#include "TypedValueRoute.h"

#include "PortalKeyboard.h"
#include "PortalKeys.h"

namespace karvo::linux_desktop::portal {

void TypedValueRoute::press(Key key) {
    if (key != Key::paste)
        return keys_.press(key);
    std::string value;
    {
        std::lock_guard lock(mutex_);
        value = value_;
    }
    if (const auto keysyms = keysymsToType(value))
        keys_.typeKeysyms(*keysyms);
}

std::optional<std::string> TypedValueRoute::text() { return reader_ ? reader_->text() : std::nullopt; }

void TypedValueRoute::clear() {
    std::lock_guard lock(mutex_);
    value_.clear();
}

void TypedValueRoute::write(const std::string& text, PasteboardContent kind) {
    // A userText write is the teacher's own text coming back, which never left.
    if (kind != PasteboardContent::transientValue)
        return;
    std::lock_guard lock(mutex_);
    value_ = text;
}

std::optional<ClipboardContents> TypedValueRoute::contents(std::size_t) {
    // Nothing is replaced, so nothing needs keeping.
    return ClipboardContents{};
}

} // namespace karvo::linux_desktop::portal
