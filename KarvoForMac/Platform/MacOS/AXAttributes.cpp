/*
 * Turns raw accessibility calls into owned, typed C++ values. The attribute readers go through
 * copyAttribute, which checks the value's type, so the casts that follow it hold. Elements travel
 * in an AXElement handle that owns a reference, and unwrap lends the raw pointer back for the next
 * call.
 */
#include "AXAttributes.h"

#include <memory>
#include <utility>

namespace karvo::ax {
namespace {

struct MacElement final : AXElement::Impl {
    explicit MacElement(CFRef<AXUIElementRef> ref) : ref(std::move(ref)) {}
    CFRef<AXUIElementRef> ref;
};

} // namespace

AXElement wrap(CFRef<AXUIElementRef> ref) { return AXElement(std::make_shared<MacElement>(std::move(ref))); }

// The pointer is borrowed: it holds only while a handle keeps the MacElement alive. A handle of
// another kind gives null, which copyAttribute takes as absent.
AXUIElementRef unwrap(const AXElement& element) {
    const auto* mac = element.as<MacElement>();
    return mac != nullptr ? mac->ref.get() : nullptr;
}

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
    // Null is tested first because CFGetTypeID must not be given one.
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
    // The local value releases its own reference on return, so the handle retains another.
    return wrap(CFRef<AXUIElementRef>::retain(static_cast<AXUIElementRef>(value.get())));
}

std::optional<std::string> toUTF8(CFStringRef string) {
    const CFIndex length = CFStringGetLength(string);
    const CFIndex maxSize = CFStringGetMaximumSizeForEncoding(length, kCFStringEncodingUTF8);
    if (maxSize == kCFNotFound || maxSize < 0) {
        return std::nullopt;
    }
    // The maximum leaves out the terminating NUL, hence one byte more. For "hé", 2 UTF-16 units
    // allow up to 6 bytes, so the buffer has 7; 3 are written and the resize below leaves 3.
    std::string buffer(static_cast<std::size_t>(maxSize) + 1, '\0');
    if (!CFStringGetCString(string, buffer.data(), static_cast<CFIndex>(buffer.size()),
                            kCFStringEncodingUTF8)) {
        return std::nullopt;
    }
    buffer.resize(std::char_traits<char>::length(buffer.c_str()));
    return buffer;
}

CFRef<AXUIElementRef> applicationElement(CFRef<AXUIElementRef> app) {
    if (app) {
        AXUIElementSetMessagingTimeout(app.get(), messagingTimeoutSeconds);
    }
    return app;
}

std::optional<std::string> stringAttribute(AXUIElementRef element, CFStringRef attribute) {
    auto value = copyAttribute(element, attribute, CFStringGetTypeID());
    if (!value) {
        return std::nullopt;
    }
    return toUTF8(static_cast<CFStringRef>(value.get()));
}

std::optional<bool> booleanAttribute(AXUIElementRef element, CFStringRef attribute) {
    auto value = copyAttribute(element, attribute, CFBooleanGetTypeID());
    if (!value) {
        return std::nullopt;
    }
    return CFBooleanGetValue(static_cast<CFBooleanRef>(value.get())) != 0;
}

std::optional<std::vector<CFRef<AXUIElementRef>>> childElements(AXUIElementRef element) {
    auto value = copyAttribute(element, CFSTR("AXChildren"), CFArrayGetTypeID());
    if (!value) {
        return std::nullopt;
    }
    const auto array = static_cast<CFArrayRef>(value.get());
    std::vector<CFRef<AXUIElementRef>> result;
    for (CFIndex i = 0; i < CFArrayGetCount(array); ++i) {
        const CFTypeRef item = CFArrayGetValueAtIndex(array, i);
        // One item that is no element makes the whole list absent, so a caller never takes a
        // partial list for all the children. An empty array still gives an empty list.
        if (item == nullptr || CFGetTypeID(item) != AXUIElementGetTypeID()) {
            return std::nullopt;
        }
        // The array only lends its items and is released on return, so each one kept is retained.
        result.push_back(CFRef<AXUIElementRef>::retain(static_cast<AXUIElementRef>(item)));
    }
    return result;
}

} // namespace karvo::ax
