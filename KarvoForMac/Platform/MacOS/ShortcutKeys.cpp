#include "ShortcutKeys.h"

#include "CFRef.h"

#include <Carbon/Carbon.h>

#include <cstdint>
#include <optional>

namespace karvo {
namespace {

// Virtual key codes run 0 to 127; the letters sit well below that on every layout.
constexpr CGKeyCode keyCodeCount = 128;

std::optional<UniChar> typedWithCommand(const UCKeyboardLayout* layout, CGKeyCode code) {
    std::uint32_t deadKeyState = 0;
    UniChar text[4] = {};
    UniCharCount length = 0;
    // The modifier state is the Command bit as UCKeyTranslate takes it (shifted right by 8), so
    // that a layout with its own Command map (Dvorak – QWERTY ⌘) answers as the browser reads
    // the shortcut.
    const OSStatus status =
        UCKeyTranslate(layout, code, kUCKeyActionDown, (cmdKey >> 8) & 0xFF, LMGetKbdType(),
                       kUCKeyTranslateNoDeadKeysMask, &deadKeyState, 4, &length, text);
    if (status != noErr || length != 1) {
        return std::nullopt;
    }
    return text[0];
}

// Both codes from one input source, or none when it has no layout data or types no "a" or "v".
std::optional<ShortcutKeys::Codes> codesIn(TISInputSourceRef source) {
    if (source == nullptr) {
        return std::nullopt;
    }
    // Owned by the source (the Get rule): valid while `source` is held.
    const auto data =
        static_cast<CFDataRef>(TISGetInputSourceProperty(source, kTISPropertyUnicodeKeyLayoutData));
    if (data == nullptr || CFGetTypeID(data) != CFDataGetTypeID()) {
        return std::nullopt;
    }
    const auto* layout = reinterpret_cast<const UCKeyboardLayout*>(CFDataGetBytePtr(data));
    if (layout == nullptr) {
        return std::nullopt;
    }
    std::optional<CGKeyCode> a;
    std::optional<CGKeyCode> v;
    for (CGKeyCode code = 0; code < keyCodeCount && (!a || !v); ++code) {
        const auto typed = typedWithCommand(layout, code);
        if (typed == u'a' && !a) {
            a = code;
        } else if (typed == u'v' && !v) {
            v = code;
        }
    }
    if (!a || !v) {
        return std::nullopt;
    }
    return ShortcutKeys::Codes{*a, *v};
}

} // namespace

void ShortcutKeys::refresh() {
    auto current = CFRef<TISInputSourceRef>::adopt(TISCopyCurrentKeyboardLayoutInputSource());
    auto found = codesIn(current.get());
    if (!found) {
        auto ascii = CFRef<TISInputSourceRef>::adopt(TISCopyCurrentASCIICapableKeyboardLayoutInputSource());
        found = codesIn(ascii.get());
    }
    std::lock_guard guard(mutex_);
    codes_ = found.value_or(Codes{});
}

ShortcutKeys::Codes ShortcutKeys::codes() const {
    std::lock_guard guard(mutex_);
    return codes_;
}

} // namespace karvo
