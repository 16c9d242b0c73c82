/*
 * Tells which character a virtual key code types, for the simulated browser and for code that asks
 * the system's layout calls. Both ways end in characterOf(): shortcutCharacter() uses the layouts
 * set on the Desktop, while UCKeyTranslate uses the one stored in the data it is handed. That data
 * comes from copying an input source and reading its layout property, and the source must stay
 * alive until the translation is done.
 */
#include "StandInDesktop.h"

#include "StandInWorld.h"

#include <mutex>

using namespace karvo::standin::detail;

namespace {

using karvo::standin::Layout;

// What each virtual key code types (codes 0 to 50), per layout.
const std::u16string& keyMap(Layout layout) {
    // The position in each string is the key code, so inserting or dropping one character shifts
    // every key after it. Code 9, for example, is "v" here and "k" in Dvorak.
    static const std::u16string us = u"asdfhgzxcv\u00a7bqweryt123465=97-80]ou[ip\rlj'k;\\,/nm.\t `";
    static const std::u16string azerty =
        u"qsdfhgwxcv@bazerty&\u00e9\"'\u00a7(-\u00e7\u00e8)!\u00e0$ou^ip\rlj\u00f9km`;=n,:\t <";
    static const std::u16string dvorak = u"aoeudi;qjk\u00a7x',.pfy123465]97[80=rg/cl\rnh-ts\\wzbmv\t `";
    static const std::u16string thai = u"\u0e1f\u0e2b\u0e01\u0e14\u0e49\u0e40\u0e1c\u0e1b\u0e41\u0e2d"
                                       u"_\u0e34\u0e46\u0e44\u0e33\u0e1e\u0e31\u0e30\u0e45/"
                                       u"-\u0e20\u0e38\u0e16\u0e0a\u0e15\u0e36\u0e02\u0e04\u0e08"
                                       u"\u0e25\u0e19\u0e35\u0e1a\u0e23\u0e22\r\u0e2a\u0e48\u0e07"
                                       u"\u0e32\u0e27\u0e03\u0e21\u0e1d\u0e37\u0e17\u0e43\t _";
    switch (layout) {
    case Layout::azerty:
        return azerty;
    case Layout::dvorak:
    case Layout::dvorakQwertyCommand:
        return dvorak;
    case Layout::thai:
        return thai;
    case Layout::us:
        break;
    }
    return us;
}

const char* layoutName(Layout layout) {
    switch (layout) {
    case Layout::azerty:
        return "French";
    case Layout::dvorak:
        return "Dvorak";
    case Layout::dvorakQwertyCommand:
        return "Dvorak - QWERTY Command";
    case Layout::thai:
        return "Thai";
    case Layout::us:
        break;
    }
    return "U.S.";
}

// Decides whether Command shortcuts follow the current layout or the ASCII-capable one.
bool typesLatinLetters(Layout layout) { return layout != Layout::thai; }

char16_t characterOf(Layout layout, CGKeyCode code, bool command) {
    // In the Dvorak variant with QWERTY shortcuts, code 9 types "k" alone and "v" with Command.
    const auto& map = keyMap(command && layout == Layout::dvorakQwertyCommand ? Layout::us : layout);
    if (code < map.size()) {
        return map[code];
    }
    // Codes past the end of the map: backspace and escape have control characters, and 0 stands
    // for no character.
    switch (code) {
    case 51:
        return 0x08;
    case 53:
        return 0x1B;
    default:
        return 0;
    }
}

// Where the world ends for a layout's data: UCKeyTranslate is given a pointer into it, valid
// only while its input source lives.
StandInData* layoutDataAt(const void* bytes) {
    for (auto [data, source] : desktop().layoutData) {
        // Matched by address alone, so an unknown pointer is never read. The data may still be
        // retained while its source is gone; that case is reported separately from a pointer that
        // matches nothing.
        if (data->retainCount > 0 && data->bytes.data() == bytes) {
            if (source->retainCount <= 0) {
                problem("UCKeyTranslate: layout data used after its input source was released");
                return nullptr;
            }
            return data;
        }
    }
    problem("UCKeyTranslate: not a keyboard layout's data");
    return nullptr;
}

TISInputSourceRef makeInputSource(Layout layout) {
    auto* source = create<StandInInputSource>(std::string("input source ") + layoutName(layout));
    auto* data = create<StandInData>(std::string("layout data ") + layoutName(layout));
    // Our own format: the layout's number, then what each code types, UTF-16.
    data->bytes.push_back(static_cast<UInt8>(layout));
    source->layoutData = data;
    // Pairs the data with its source, so that layoutDataAt() can tell from the bare pointer
    // whether the source still lives. Each copy makes a new pair.
    desktop().layoutData.emplace_back(data, source);
    return source;
}

} // namespace

namespace karvo::standin::detail {

// Encodes one UTF-16 unit in one to three bytes. "§" (A7) takes the middle branch and gives C2 A7;
// the Thai letter 0E1F takes the last and gives E0 B8 9F.
std::string utf8(char16_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

char16_t shortcutCharacter(CGKeyCode code, CGEventFlags flags) {
    const auto& d = desktop();
    const bool command = (flags & kCGEventFlagMaskCommand) != 0;
    // With Thai current and U.S. as the ASCII-capable layout, code 9 with Command gives "v";
    // without Command it gives the Thai letter.
    return characterOf(command && !typesLatinLetters(d.layout) ? d.asciiCapable : d.layout, code, command);
}

} // namespace karvo::standin::detail

namespace karvo::standin {

void setKeyboardLayout(Layout current, Layout asciiCapable) {
    std::lock_guard guard(lock());
    // Affects later events and copies only: an input source already copied keeps its layout, and
    // logged events keep their character.
    desktop().layout = current;
    desktop().asciiCapable = asciiCapable;
}

} // namespace karvo::standin

// The keyboard layout calls.

const CFStringRef kTISPropertyUnicodeKeyLayoutData = StandInConstantString("TISPropertyUnicodeKeyLayoutData");

TISInputSourceRef TISCopyCurrentKeyboardLayoutInputSource(void) {
    std::lock_guard guard(lock());
    requireMainThread("TISCopyCurrentKeyboardLayoutInputSource");
    // Returns a new reference, which the caller has to release.
    return makeInputSource(desktop().layout);
}

TISInputSourceRef TISCopyCurrentASCIICapableKeyboardLayoutInputSource(void) {
    std::lock_guard guard(lock());
    requireMainThread("TISCopyCurrentASCIICapableKeyboardLayoutInputSource");
    return makeInputSource(desktop().asciiCapable);
}

void* TISGetInputSourceProperty(TISInputSourceRef ref, CFStringRef propertyKey) {
    std::lock_guard guard(lock());
    requireMainThread("TISGetInputSourceProperty");
    auto* source = liveAs<StandInInputSource>(ref, "TISGetInputSourceProperty");
    if (source == nullptr ||
        stringOf(propertyKey, "TISGetInputSourceProperty key") != "TISPropertyUnicodeKeyLayoutData") {
        return nullptr;
    }
    // Hands out the source's data without retaining it, so the caller must not release it and must
    // keep the source.
    return const_cast<StandInData*>(source->layoutData);
}

// A constant is enough because UCKeyTranslate ignores the keyboard type.
UInt8 LMGetKbdType(void) { return 40; }

OSStatus UCKeyTranslate(const UCKeyboardLayout* keyLayoutPtr, std::uint16_t virtualKeyCode,
                        std::uint16_t keyAction, std::uint32_t modifierKeyState, std::uint32_t, OptionBits,
                        std::uint32_t* deadKeyState, UniCharCount maxStringLength,
                        UniCharCount* actualStringLength, UniChar unicodeString[]) {
    std::lock_guard guard(lock());
    // A null output buffer is accepted only with a maximum length of 0; the call then succeeds and
    // reports no characters.
    if (keyLayoutPtr == nullptr || deadKeyState == nullptr || actualStringLength == nullptr ||
        (maxStringLength > 0 && unicodeString == nullptr) || keyAction > kUCKeyActionDisplay) {
        return paramErr;
    }
    StandInData* data = layoutDataAt(keyLayoutPtr);
    if (data == nullptr || data->bytes.empty()) {
        return paramErr;
    }
    // The first byte is the enum value stored by makeInputSource(), such as 0 for U.S. or 4 for
    // Thai.
    const auto layout = static_cast<Layout>(data->bytes[0]);
    // The modifier state is the high byte of the classic modifier word, hence the shift: cmdKey
    // 0x100 becomes bit 0x01 and shiftKey 0x200 becomes 0x02.
    const bool command = (modifierKeyState & (cmdKey >> 8)) != 0;
    // Unlike shortcutCharacter(), this does not turn to the ASCII-capable layout: Thai data gives
    // Thai characters even with Command.
    char16_t c = virtualKeyCode < 128 ? characterOf(layout, virtualKeyCode, command) : 0;
    // Shift changes only a to z: "v" becomes "V", while "1" and "é" stay as they are.
    if ((modifierKeyState & (shiftKey >> 8)) != 0 && c >= u'a' && c <= u'z') {
        c = static_cast<char16_t>(c - u'a' + u'A');
    }
    *deadKeyState = 0;
    *actualStringLength = 0;
    // Dead keys are not modelled: code 33 in the French layout gives "^" at once. A code that
    // types nothing returns noErr with length 0.
    if (c != 0 && maxStringLength > 0) {
        unicodeString[0] = c;
        *actualStringLength = 1;
    }
    return noErr;
}
