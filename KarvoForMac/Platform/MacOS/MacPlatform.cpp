#include "MacPlatform.h"

#include "AppKitBridge.h"
#include "CFRef.h"

#include <ApplicationServices/ApplicationServices.h>

#include <string>
#include <unistd.h>
#include <vector>

namespace karvo {
namespace {

// Virtual key codes: the A and V keys of the US layout, Tab and Delete.
struct KeyCode {
    CGKeyCode code;
    CGEventFlags flags;
};

KeyCode keyCodeFor(Key key) {
    switch (key) {
    case Key::selectAll:
        return {0, kCGEventFlagMaskCommand};
    case Key::paste:
        return {9, kCGEventFlagMaskCommand};
    case Key::tab:
        return {48, 0};
    case Key::deleteBackward:
        break;
    }
    return {51, 0};
}

// Pasteboard types. The first is NSPasteboardTypeString; the markers are the nspasteboard.org
// conventions by which clipboard managers leave a value out of their history.
constexpr std::string_view plainTextType = "public.utf8-plain-text";
constexpr std::string_view transientType = "org.nspasteboard.TransientType";
constexpr std::string_view concealedType = "org.nspasteboard.ConcealedType";

struct MacElement final : AXElement::Impl {
    explicit MacElement(CFRef<AXUIElementRef> ref) : ref(std::move(ref)) {}
    CFRef<AXUIElementRef> ref;
};

AXElement wrap(CFRef<AXUIElementRef> ref) { return AXElement(std::make_shared<MacElement>(std::move(ref))); }

AXUIElementRef unwrap(const AXElement& element) {
    const auto* mac = element.as<MacElement>();
    return mac != nullptr ? mac->ref.get() : nullptr;
}

// One attribute read. A failed call, no value and a value of another type are all absent.
CFRef<CFTypeRef> copyAttribute(AXUIElementRef element, CFStringRef attribute, CFTypeID type) {
    if (element == nullptr) {
        return {};
    }
    CFRef<CFTypeRef> value;
    if (AXUIElementCopyAttributeValue(element, attribute, value.out()) != kAXErrorSuccess) {
        // WORKAROUND: the reference promises nothing about the slot on failure; whatever
        // was put there is ours and the CFRef releases it.
        return {};
    }
    if (!value || CFGetTypeID(value.get()) != type) {
        return {};
    }
    return value;
}

std::optional<AXElement> elementAttribute(AXUIElementRef element, CFStringRef attribute) {
    auto value = copyAttribute(element, attribute, AXUIElementGetTypeID());
    if (!value) {
        return std::nullopt;
    }
    return wrap(CFRef<AXUIElementRef>::retain(static_cast<AXUIElementRef>(value.get())));
}

std::optional<std::string> toUTF8(CFStringRef string) {
    const CFIndex length = CFStringGetLength(string);
    const CFIndex maxSize = CFStringGetMaximumSizeForEncoding(length, kCFStringEncodingUTF8);
    if (maxSize == kCFNotFound || maxSize < 0) {
        return std::nullopt;
    }
    std::string buffer(static_cast<std::size_t>(maxSize) + 1, '\0');
    if (!CFStringGetCString(string, buffer.data(), static_cast<CFIndex>(buffer.size()),
                            kCFStringEncodingUTF8)) {
        return std::nullopt;
    }
    buffer.resize(std::char_traits<char>::length(buffer.c_str()));
    return buffer;
}

std::optional<std::string> stringAttribute(AXUIElementRef element, CFStringRef attribute) {
    auto value = copyAttribute(element, attribute, CFStringGetTypeID());
    if (!value) {
        return std::nullopt;
    }
    return toUTF8(static_cast<CFStringRef>(value.get()));
}

class MacPlatform final : public Platform {
public:
    TrustAnswer checkTrust(bool prompt) override {
        const void* keys[] = {kAXTrustedCheckOptionPrompt};
        const void* values[] = {prompt ? kCFBooleanTrue : kCFBooleanFalse};
        auto options = CFRef<CFDictionaryRef>::adopt(CFDictionaryCreate(kCFAllocatorDefault, keys, values, 1,
                                                                        &kCFTypeDictionaryKeyCallBacks,
                                                                        &kCFTypeDictionaryValueCallBacks));
        // Without options the check still answers, only without the system's request.
        const bool trusted = AXIsProcessTrustedWithOptions(options.get()) != 0;
        return {trusted, trusted ? Refusal::none : Refusal::notTrusted};
    }

    std::optional<AXElement> frontmostApplication() override {
        const auto pid = appkit::frontmostProcessID();
        if (!pid) {
            return std::nullopt;
        }
        auto app = CFRef<AXUIElementRef>::adopt(AXUIElementCreateApplication(*pid));
        if (!app) {
            return std::nullopt;
        }
        return wrap(std::move(app));
    }

    std::optional<FrontWindow> frontWindow() override {
        const auto pid = appkit::frontmostProcessID();
        if (!pid) {
            return std::nullopt;
        }
        FrontWindow window;
        window.pid = *pid;
        return window;
    }

    void restoreEnhancedAccessibility(const AXElement&) override {}

    std::optional<std::string> textValue(const AXElement&) override { return std::nullopt; }

    bool modifiersHeld() override { return false; }

    void watchStopKey(std::function<void()>) override {}

    void unwatchStopKey() override {}

    void enableEnhancedAccessibility(const AXElement& app) override {
        if (auto* element = unwrap(app)) {
            AXUIElementSetAttributeValue(element, CFSTR("AXEnhancedUserInterface"), kCFBooleanTrue);
        }
    }

    std::optional<AXElement> focusedElement(const AXElement& app) override {
        return elementAttribute(unwrap(app), CFSTR("AXFocusedUIElement"));
    }

    std::optional<std::string> focusedWindowTitle(const AXElement& app) override {
        const auto window = elementAttribute(unwrap(app), CFSTR("AXFocusedWindow"));
        if (!window) {
            return std::nullopt;
        }
        return stringAttribute(unwrap(*window), CFSTR("AXTitle"));
    }

    std::optional<std::string> domIdentifier(const AXElement& element) override {
        return stringAttribute(unwrap(element), CFSTR("AXDOMIdentifier"));
    }

    bool isPageRoot(const AXElement& element) override {
        return stringAttribute(unwrap(element), CFSTR("AXRole")) == "AXWebArea";
    }

    std::optional<AXElement> parent(const AXElement& element) override {
        return elementAttribute(unwrap(element), CFSTR("AXParent"));
    }

    std::optional<std::vector<AXElement>> children(const AXElement& element) override {
        auto value = copyAttribute(unwrap(element), CFSTR("AXChildren"), CFArrayGetTypeID());
        if (!value) {
            return std::nullopt;
        }
        const auto array = static_cast<CFArrayRef>(value.get());
        const CFIndex count = CFArrayGetCount(array);
        std::vector<AXElement> result;
        result.reserve(count > 0 ? static_cast<std::size_t>(count) : 0);
        for (CFIndex i = 0; i < count; ++i) {
            const CFTypeRef item = CFArrayGetValueAtIndex(array, i);
            // The value must be a list of elements: one entry of another type makes it a value
            // of the wrong type, which is absent like any other.
            if (item == nullptr || CFGetTypeID(item) != AXUIElementGetTypeID()) {
                return std::nullopt;
            }
            result.push_back(wrap(CFRef<AXUIElementRef>::retain(static_cast<AXUIElementRef>(item))));
        }
        return result;
    }

    std::optional<std::int64_t> numberValue(const AXElement& element) override {
        auto value = copyAttribute(unwrap(element), CFSTR("AXValue"), CFNumberGetTypeID());
        if (!value) {
            return std::nullopt;
        }
        std::int64_t number = 0;
        // A false result means a lossy conversion (1.5 gives 1), and the truncated integer value
        // is what we want; the value is stored either way.
        CFNumberGetValue(static_cast<CFNumberRef>(value.get()), kCFNumberSInt64Type, &number);
        return number;
    }

    void postKey(Key key) override {
        const auto [code, flags] = keyCodeFor(key);
        auto source =
            CFRef<CGEventSourceRef>::adopt(CGEventSourceCreate(kCGEventSourceStateCombinedSessionState));
        if (!source) {
            return;
        }
        for (const bool keyDown : {true, false}) {
            auto event = CFRef<CGEventRef>::adopt(CGEventCreateKeyboardEvent(source.get(), code, keyDown));
            if (!event) {
                continue;
            }
            // Set on the up event too, or a Command shortcut can read as a bare key on release.
            CGEventSetFlags(event.get(), flags);
            CGEventPost(kCGHIDEventTap, event.get());
        }
    }

    std::optional<std::string> pasteboardString() override { return appkit::pasteboardString(plainTextType); }

    void clearPasteboard() override { appkit::clearPasteboard(); }

    void writePasteboardString(const std::string& text, PasteboardContent kind) override {
        if (!appkit::setPasteboardString(text, plainTextType)) {
            return;
        }
        if (kind == PasteboardContent::transientValue) {
            appkit::setPasteboardString({}, transientType);
            appkit::setPasteboardString({}, concealedType);
        }
    }

    void sleepMicroseconds(std::uint32_t microseconds) override {
        // POSIX lets usleep refuse a second or more (EINVAL), so long pauses go in pieces.
        constexpr std::uint32_t piece = 500'000;
        while (microseconds > 0) {
            const std::uint32_t now = microseconds < piece ? microseconds : piece;
            ::usleep(now);
            microseconds -= now;
        }
    }
};

} // namespace

std::unique_ptr<Platform> makeMacPlatform() { return std::make_unique<MacPlatform>(); }

} // namespace karvo
