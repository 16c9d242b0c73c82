#include "MacAccessibilityReads.h"

#include "AXAttributes.h"
#include "AppKitBridge.h"
#include "CFRef.h"

#include <ApplicationServices/ApplicationServices.h>

#include <string>
#include <utility>
#include <vector>

namespace karvo {

using namespace ax;

namespace {

EnhancedBefore readEnhancedBefore(AXUIElementRef app) {
    CFRef<CFTypeRef> value;
    const AXError error = AXUIElementCopyAttributeValue(app, CFSTR("AXEnhancedUserInterface"), value.out());
    if (error == kAXErrorNoValue || error == kAXErrorAttributeUnsupported ||
        (error == kAXErrorSuccess && !value)) {
        return EnhancedBefore::off;
    }
    if (error != kAXErrorSuccess || CFGetTypeID(value.get()) != CFBooleanGetTypeID()) {
        return EnhancedBefore::unreadable;
    }
    return CFBooleanGetValue(static_cast<CFBooleanRef>(value.get())) ? EnhancedBefore::on
                                                                     : EnhancedBefore::off;
}

// Writes false only where false was there before, and never under VoiceOver: a browser told
// false switches its accessibility off, and VoiceOver with it.
void putEnhancedBack(AXUIElementRef app, EnhancedBefore before, bool voiceOver) {
    if (before == EnhancedBefore::off && !voiceOver) {
        AXUIElementSetAttributeValue(app, CFSTR("AXEnhancedUserInterface"), kCFBooleanFalse);
    }
}

// Deeper than any page nests its inputs; a loop in a broken tree ends here.
constexpr int maxClimb = 256;
// More elements than any alert box holds.
constexpr int maxDialogElements = 200;

// A window (or sheet) that is the browser's alert, confirm or prompt box.
bool isDialogWindow(AXUIElementRef window) {
    const auto role = stringAttribute(window, CFSTR("AXRole"));
    const auto subrole = stringAttribute(window, CFSTR("AXSubrole"));
    return role == "AXSheet" || subrole == "AXDialog" || subrole == "AXSystemDialog";
}

// What a box says: the texts inside it, else its description, else its title.
std::string dialogText(AXUIElementRef dialog) {
    std::string texts;
    std::vector<CFRef<AXUIElementRef>> stack;
    stack.push_back(CFRef<AXUIElementRef>::retain(dialog));
    for (int seen = 0; !stack.empty() && seen < maxDialogElements; ++seen) {
        CFRef<AXUIElementRef> element = std::move(stack.back());
        stack.pop_back();
        if (stringAttribute(element.get(), CFSTR("AXRole")) == "AXStaticText") {
            if (auto text = stringAttribute(element.get(), CFSTR("AXValue")); text && !text->empty()) {
                texts += (texts.empty() ? "" : " ") + *text;
            }
        }
        auto children = childElements(element.get()).value_or(std::vector<CFRef<AXUIElementRef>>{});
        for (auto child = children.rbegin(); child != children.rend(); ++child) {
            stack.push_back(std::move(*child));
        }
    }
    if (!texts.empty()) {
        return texts;
    }
    if (auto description = stringAttribute(dialog, CFSTR("AXDescription"));
        description && !description->empty()) {
        return *description;
    }
    return stringAttribute(dialog, CFSTR("AXTitle")).value_or(std::string());
}

} // namespace

std::optional<AXElement> MacAccessibilityReads::frontmostApplication() {
    const auto pid = appkit::frontmostProcessID();
    if (!pid) {
        return std::nullopt;
    }
    auto app = applicationElement(CFRef<AXUIElementRef>::adopt(AXUIElementCreateApplication(*pid)));
    if (!app) {
        return std::nullopt;
    }
    return wrap(std::move(app));
}

void MacAccessibilityReads::enableEnhancedAccessibility(const AXElement& app) {
    auto* element = unwrap(app);
    pid_t pid = 0;
    if (element == nullptr || AXUIElementGetPid(element, &pid) != kAXErrorSuccess) {
        return;
    }
    {
        // The first value seen is the application's own; a later call in the same run
        // would read back ours.
        std::lock_guard guard(enhancedMutex_);
        if (!enhancedBefore_.contains(pid)) {
            enhancedBefore_[pid] = readEnhancedBefore(element);
        }
    }
    AXUIElementSetAttributeValue(element, CFSTR("AXEnhancedUserInterface"), kCFBooleanTrue);
}

// Left on, the attribute breaks window moving and resizing by window managers and slows
// the browser. An application that had it on keeps it; one that had it off (or never set)
// gets it off again; one whose value could not be read is left as it is.
void MacAccessibilityReads::restoreEnhancedAccessibility(const AXElement& app) {
    auto* element = unwrap(app);
    pid_t pid = 0;
    if (element == nullptr || AXUIElementGetPid(element, &pid) != kAXErrorSuccess) {
        return;
    }
    EnhancedBefore before = EnhancedBefore::unreadable;
    {
        std::lock_guard guard(enhancedMutex_);
        const auto it = enhancedBefore_.find(pid);
        if (it == enhancedBefore_.end()) {
            return;
        }
        before = it->second;
        enhancedBefore_.erase(it);
    }
    putEnhancedBack(element, before, voiceOverRunning());
}

void MacAccessibilityReads::restoreAllEnhancedAccessibility() {
    std::map<pid_t, EnhancedBefore> changed;
    {
        std::lock_guard guard(enhancedMutex_);
        changed.swap(enhancedBefore_);
    }
    const bool voiceOver = voiceOverRunning();
    for (const auto& [pid, before] : changed) {
        auto app = applicationElement(CFRef<AXUIElementRef>::adopt(AXUIElementCreateApplication(pid)));
        if (app) {
            putEnhancedBack(app.get(), before, voiceOver);
        }
    }
}

std::optional<std::string> MacAccessibilityReads::textValue(const AXElement& element) {
    return stringAttribute(unwrap(element), CFSTR("AXValue"));
}

// Both reads count UTF-16 units, so they compare without the text itself.
std::optional<TextSelection> MacAccessibilityReads::textSelection(const AXElement& element) {
    auto* ref = unwrap(element);
    auto range = copyAttribute(ref, CFSTR("AXSelectedTextRange"), AXValueGetTypeID());
    CFRange selected{0, 0};
    if (!range || !AXValueGetValue(static_cast<AXValueRef>(range.get()), kAXValueTypeCFRange, &selected)) {
        return std::nullopt;
    }
    auto count = copyAttribute(ref, CFSTR("AXNumberOfCharacters"), CFNumberGetTypeID());
    std::int64_t length = 0;
    if (!count || !CFNumberGetValue(static_cast<CFNumberRef>(count.get()), kCFNumberSInt64Type, &length)) {
        return std::nullopt;
    }
    return TextSelection{selected.location, selected.location + selected.length, length};
}

std::optional<bool> MacAccessibilityReads::sameElement(const AXElement& a, const AXElement& b) {
    auto* first = unwrap(a);
    auto* second = unwrap(b);
    if (first == nullptr || second == nullptr) {
        return std::nullopt;
    }
    return CFEqual(first, second) != 0;
}

std::optional<AXElement> MacAccessibilityReads::focusedElement(const AXElement& app) {
    return elementAttribute(unwrap(app), CFSTR("AXFocusedUIElement"));
}

std::optional<std::string> MacAccessibilityReads::focusedWindowTitle(const AXElement& app) {
    const auto window = elementAttribute(unwrap(app), CFSTR("AXFocusedWindow"));
    if (!window) {
        return std::nullopt;
    }
    return stringAttribute(unwrap(*window), CFSTR("AXTitle"));
}

std::optional<std::string> MacAccessibilityReads::domIdentifier(const AXElement& element) {
    return stringAttribute(unwrap(element), CFSTR("AXDOMIdentifier"));
}

std::optional<ElementKind> MacAccessibilityReads::elementKind(const AXElement& element) {
    const auto role = stringAttribute(unwrap(element), CFSTR("AXRole"));
    if (!role) {
        return std::nullopt;
    }
    if (*role == "AXWebArea") {
        return ElementKind::page;
    }
    if (*role == "AXTextField" || *role == "AXTextArea" || *role == "AXComboBox") {
        return ElementKind::editableText;
    }
    return ElementKind::other;
}

// The web area above the element: "AXElementBusy" while its page works, "AXLoaded" false
// until a new page has loaded.
bool MacAccessibilityReads::pageLoading(const AXElement& element) {
    CFRef<AXUIElementRef> node = CFRef<AXUIElementRef>::retain(unwrap(element));
    for (int level = 0; node && level < maxClimb; ++level) {
        if (stringAttribute(node.get(), CFSTR("AXRole")) == "AXWebArea") {
            return booleanAttribute(node.get(), CFSTR("AXElementBusy")) == true ||
                   booleanAttribute(node.get(), CFSTR("AXLoaded")) == false;
        }
        auto up = copyAttribute(node.get(), CFSTR("AXParent"), AXUIElementGetTypeID());
        if (!up) {
            return false;
        }
        node = CFRef<AXUIElementRef>::retain(static_cast<AXUIElementRef>(up.get()));
    }
    return false;
}

// The focused window when it is the box, or a sheet on it.
std::optional<std::string> MacAccessibilityReads::pageDialog(const AXElement& app) {
    const auto window = elementAttribute(unwrap(app), CFSTR("AXFocusedWindow"));
    if (!window) {
        return std::nullopt;
    }
    if (isDialogWindow(unwrap(*window))) {
        return dialogText(unwrap(*window));
    }
    for (const auto& child : childElements(unwrap(*window)).value_or(std::vector<CFRef<AXUIElementRef>>{})) {
        if (stringAttribute(child.get(), CFSTR("AXRole")) == "AXSheet") {
            return dialogText(child.get());
        }
    }
    return std::nullopt;
}

bool MacAccessibilityReads::isPageRoot(const AXElement& element) {
    return stringAttribute(unwrap(element), CFSTR("AXRole")) == "AXWebArea";
}

std::optional<AXElement> MacAccessibilityReads::parent(const AXElement& element) {
    return elementAttribute(unwrap(element), CFSTR("AXParent"));
}

std::optional<std::vector<AXElement>> MacAccessibilityReads::children(const AXElement& element) {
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

std::optional<std::int64_t> MacAccessibilityReads::numberValue(const AXElement& element) {
    // AppKit-style checkboxes answer with a CFBoolean, web ones with a CFNumber.
    auto* ref = unwrap(element);
    if (auto flag = copyAttribute(ref, CFSTR("AXValue"), CFBooleanGetTypeID())) {
        return CFBooleanGetValue(static_cast<CFBooleanRef>(flag.get())) ? 1 : 0;
    }
    auto value = copyAttribute(ref, CFSTR("AXValue"), CFNumberGetTypeID());
    if (!value) {
        return std::nullopt;
    }
    std::int64_t number = 0;
    // A false result means a lossy conversion (1.5 gives 1), and the truncated integer value
    // is what we want; the value is stored either way.
    CFNumberGetValue(static_cast<CFNumberRef>(value.get()), kCFNumberSInt64Type, &number);
    return number;
}

bool MacAccessibilityReads::voiceOverRunning() {
    if (appkit::onMainThread()) {
        voiceOverAtRun_ = appkit::voiceOverEnabled();
    }
    return voiceOverAtRun_;
}

} // namespace karvo
