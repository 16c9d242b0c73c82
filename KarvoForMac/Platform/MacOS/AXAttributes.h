#pragma once

#include "AXElement.h"
#include "CFRef.h"

#include <ApplicationServices/ApplicationServices.h>

#include <optional>
#include <string>
#include <vector>

// The accessibility calls every facet of the macOS backend makes: an element in and out of
// the engine's handle, and one attribute read of each type.
namespace karvo::ax {

// A hung application costs at most this per accessibility call (the default is about 6 s),
// so that a run notices Stop within about a second.
constexpr float messagingTimeoutSeconds = 1.0F;

AXElement wrap(CFRef<AXUIElementRef> ref);
AXUIElementRef unwrap(const AXElement& element);

// One attribute read. A failed call, no value and a value of another type are all absent.
CFRef<CFTypeRef> copyAttribute(AXUIElementRef element, CFStringRef attribute, CFTypeID type);
std::optional<AXElement> elementAttribute(AXUIElementRef element, CFStringRef attribute);
std::optional<std::string> toUTF8(CFStringRef string);
// An application element of ours, with our messaging timeout (each reference has its own).
CFRef<AXUIElementRef> applicationElement(CFRef<AXUIElementRef> app);
std::optional<std::string> stringAttribute(AXUIElementRef element, CFStringRef attribute);
std::optional<bool> booleanAttribute(AXUIElementRef element, CFStringRef attribute);
std::optional<std::vector<CFRef<AXUIElementRef>>> childElements(AXUIElementRef element);

} // namespace karvo::ax
