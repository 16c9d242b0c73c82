#include "MacPlatform.h"

#include "AppKitBridge.h"
#include "CFRef.h"
#include "ShortcutKeys.h"
#include "StopKeyTap.h"

#include <ApplicationServices/ApplicationServices.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace karvo {
namespace {

struct KeyCode {
    CGKeyCode code;
    CGEventFlags flags;
};

// Tab and Delete are the same key on every layout; the shortcut letters are not.
KeyCode keyCodeFor(Key key, const ShortcutKeys::Codes& shortcuts) {
    switch (key) {
    case Key::selectAll:
        return {shortcuts.selectAll, kCGEventFlagMaskCommand};
    case Key::paste:
        return {shortcuts.paste, kCGEventFlagMaskCommand};
    case Key::tab:
        return {48, 0};
    case Key::deleteBackward:
        break;
    }
    return {51, 0};
}

// The left Command key: pressed and released around a shortcut as a key of its own, so that
// the browser's idea of the held modifiers ends where ours does.
constexpr CGKeyCode commandKey = 55;

// What an application's "AXEnhancedUserInterface" was before a run switched it on.
enum class EnhancedBefore {
    off,        // false, or never set (the application's default)
    on,         // stays on
    unreadable, // the read failed: whatever it was is left alone
};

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

// A hung application costs at most this per accessibility call (the default is about 6 s),
// so that a run notices Stop within about a second.
constexpr float messagingTimeoutSeconds = 1.0F;

// Pasteboard types. The first is NSPasteboardTypeString; the markers are the nspasteboard.org
// conventions by which clipboard managers leave a value out of their history.
constexpr std::string_view plainTextType = "public.utf8-plain-text";
constexpr std::string_view transientType = "org.nspasteboard.TransientType";
constexpr std::string_view concealedType = "org.nspasteboard.ConcealedType";

// One save of the teacher's clipboard reads for at most this long, and at most this many types.
constexpr double clipboardSaveSeconds = 3.0;
constexpr std::size_t clipboardMostTypes = 64;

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

// An application element of ours, with our messaging timeout (each reference has its own).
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
        if (item == nullptr || CFGetTypeID(item) != AXUIElementGetTypeID()) {
            return std::nullopt;
        }
        result.push_back(CFRef<AXUIElementRef>::retain(static_cast<AXUIElementRef>(item)));
    }
    return result;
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

class MacPlatform final : public Platform {
public:
    MacPlatform() : systemWide_(CFRef<AXUIElementRef>::adopt(AXUIElementCreateSystemWide())) {}
    ~MacPlatform() override { holdRunActivity(false); }
    MacPlatform(const MacPlatform&) = delete;
    MacPlatform& operator=(const MacPlatform&) = delete;

    TrustAnswer checkTrust(bool prompt) override {
        const void* keys[] = {kAXTrustedCheckOptionPrompt};
        const void* values[] = {prompt ? kCFBooleanTrue : kCFBooleanFalse};
        auto options = CFRef<CFDictionaryRef>::adopt(CFDictionaryCreate(kCFAllocatorDefault, keys, values, 1,
                                                                        &kCFTypeDictionaryKeyCallBacks,
                                                                        &kCFTypeDictionaryValueCallBacks));
        // Without options the check still answers, only without the system's request.
        const bool trusted = AXIsProcessTrustedWithOptions(options.get()) != 0;
        if (!trusted) {
            // A second refusal in one process: the teacher has likely switched the permission
            // on already, for an earlier build that no longer matches this one.
            const Refusal refusal = refusedBefore_ ? Refusal::trustNotRecognised : Refusal::notTrusted;
            refusedBefore_ = true;
            return {false, refusal};
        }
        // Trusted to read is not yet allowed to post: without it every key is dropped silently.
        if (!CGPreflightPostEventAccess()) {
            if (prompt) {
                CGRequestPostEventAccess();
            }
            return {false, Refusal::noPostEventAccess};
        }
        // Called on the main thread before every run: the moment to read what may have changed
        // since the last one.
        prepareForRun();
        return {true, Refusal::none};
    }

    std::optional<AXElement> frontmostApplication() override {
        prepareForRun();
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

    // The system-wide focused application rather than NSWorkspace: callable from the worker,
    // and it names the application that receives keys.
    std::optional<FrontWindow> frontWindow() override {
        const auto focused =
            copyAttribute(systemWide_.get(), CFSTR("AXFocusedApplication"), AXUIElementGetTypeID());
        if (!focused) {
            return std::nullopt;
        }
        auto app =
            applicationElement(CFRef<AXUIElementRef>::retain(static_cast<AXUIElementRef>(focused.get())));
        pid_t pid = 0;
        if (AXUIElementGetPid(app.get(), &pid) != kAXErrorSuccess || pid <= 0) {
            return std::nullopt;
        }
        auto window = elementAttribute(app.get(), CFSTR("AXFocusedWindow"));
        if (!window) {
            return std::nullopt;
        }
        FrontWindow front;
        front.pid = pid;
        front.window = std::move(*window);
        return front;
    }

    // Each read gives a new reference; CFEqual tells whether two name one window.
    bool sameWindow(const FrontWindow& a, const FrontWindow& b) override {
        AXUIElementRef first = unwrap(a.window);
        AXUIElementRef second = unwrap(b.window);
        return a.pid == b.pid && first != nullptr && second != nullptr && CFEqual(first, second);
    }

    void enableEnhancedAccessibility(const AXElement& app) override {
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
    void restoreEnhancedAccessibility(const AXElement& app) override {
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

    void restoreAllEnhancedAccessibility() override {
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

    std::optional<std::string> textValue(const AXElement& element) override {
        return stringAttribute(unwrap(element), CFSTR("AXValue"));
    }

    // Both reads count UTF-16 units, so they compare without the text itself.
    std::optional<TextSelection> textSelection(const AXElement& element) override {
        auto* ref = unwrap(element);
        auto range = copyAttribute(ref, CFSTR("AXSelectedTextRange"), AXValueGetTypeID());
        CFRange selected{0, 0};
        if (!range ||
            !AXValueGetValue(static_cast<AXValueRef>(range.get()), kAXValueTypeCFRange, &selected)) {
            return std::nullopt;
        }
        auto count = copyAttribute(ref, CFSTR("AXNumberOfCharacters"), CFNumberGetTypeID());
        std::int64_t length = 0;
        if (!count ||
            !CFNumberGetValue(static_cast<CFNumberRef>(count.get()), kCFNumberSInt64Type, &length)) {
            return std::nullopt;
        }
        return TextSelection{selected.location, selected.location + selected.length, length};
    }

    std::optional<bool> sameElement(const AXElement& a, const AXElement& b) override {
        auto* first = unwrap(a);
        auto* second = unwrap(b);
        if (first == nullptr || second == nullptr) {
            return std::nullopt;
        }
        return CFEqual(first, second) != 0;
    }

    // Our keys come from a private event source, whose state table holds no key the user
    // presses: a held Command or Shift does not reach them, so nothing needs waiting for.
    bool modifiersHeld() override { return false; }

    bool watchStopKey(std::function<void()> onStopKey) override {
        return stopKeyTap_.start(std::move(onStopKey)) == StopKeyTap::Hearing::keys;
    }

    void unwatchStopKey() override { stopKeyTap_.stop(); }

    // A run drives another application while ours is covered: App Nap would slow its pauses
    // and its hops to the main thread.
    void holdRunActivity(bool held) override {
        if (held && activity_ == nullptr) {
            activity_ = appkit::beginUserInitiatedActivity("กำลังกรอกคะแนน");
        } else if (!held && activity_ != nullptr) {
            appkit::endActivity(std::exchange(activity_, nullptr));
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

    std::optional<ElementKind> elementKind(const AXElement& element) override {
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
    bool pageLoading(const AXElement& element) override {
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
    std::optional<std::string> pageDialog(const AXElement& app) override {
        const auto window = elementAttribute(unwrap(app), CFSTR("AXFocusedWindow"));
        if (!window) {
            return std::nullopt;
        }
        if (isDialogWindow(unwrap(*window))) {
            return dialogText(unwrap(*window));
        }
        for (const auto& child :
             childElements(unwrap(*window)).value_or(std::vector<CFRef<AXUIElementRef>>{})) {
            if (stringAttribute(child.get(), CFSTR("AXRole")) == "AXSheet") {
                return dialogText(child.get());
            }
        }
        return std::nullopt;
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

    void postKey(Key key) override {
        const auto [code, flags] = keyCodeFor(key, shortcutKeys_.codes());
        // A private state table: the combined session state would add the modifiers the user
        // holds, and a held Command turns Tab into Command-Tab.
        auto source = CFRef<CGEventSourceRef>::adopt(CGEventSourceCreate(kCGEventSourceStatePrivate));
        if (!source) {
            return;
        }
        if (flags == 0) {
            for (const bool keyDown : {true, false}) {
                if (auto event = keyEvent(source.get(), code, keyDown, 0)) {
                    CGEventPost(kCGHIDEventTap, event.get());
                }
            }
            return;
        }
        // Command down, the letter down and up, Command up. Made before any is posted: a
        // shortcut missing its Command release would leave the browser taking Command as held.
        CFRef<CGEventRef> events[] = {
            modifierEvent(source.get(), commandKey, true, flags), keyEvent(source.get(), code, true, flags),
            keyEvent(source.get(), code, false, flags), modifierEvent(source.get(), commandKey, false, 0)};
        for (const auto& event : events) {
            if (!event) {
                return;
            }
        }
        for (const auto& event : events) {
            CGEventPost(kCGHIDEventTap, event.get());
        }
    }

    std::optional<std::string> pasteboardString() override { return appkit::pasteboardString(plainTextType); }

    void clearPasteboard() override { appkit::clearPasteboard(); }

    // The value and its markers go in one item of one write: a clipboard history that reads
    // the pasteboard in between would otherwise record a student's score.
    void writePasteboardString(const std::string& text, PasteboardContent kind) override {
        appkit::PasteboardItem item{{std::string(plainTextType), text}};
        if (kind == PasteboardContent::transientValue) {
            item.emplace_back(transientType, std::string());
            item.emplace_back(concealedType, std::string());
        }
        noteOwnWrite(appkit::replacePasteboard({std::move(item)}));
    }

    // The teacher's copy within one deadline: the types are listed first and read one by one,
    // the plain text first. Every read is on the main thread and cannot be cut short, so a type
    // its owner has only promised (Numbers' and Excel's images) is not asked for: rendering
    // takes as long as the owner likes. The text is asked for even so, as it is what the
    // teacher copied. Types not read are left out, never kept empty.
    std::optional<ClipboardContents> clipboardContents(std::size_t limitBytes) override {
        const double deadline = appkit::systemUptime() + clipboardSaveSeconds;
        const long changeCount = appkit::pasteboardChangeCount();
        const auto offers = appkit::pasteboardOffers();
        if (!offers) {
            return std::nullopt;
        }
        std::vector<SavedType> wanted = typesToSave(*offers);
        std::size_t total = 0;
        for (SavedType& saved : wanted) {
            if (appkit::systemUptime() >= deadline) {
                break;
            }
            if (saved.promised && saved.type != plainTextType) {
                continue;
            }
            // AppKit gives no size before the data, so the cap is checked after each read.
            saved.data = appkit::pasteboardData(saved.item, saved.type);
            total += saved.data ? saved.data->size() : 0;
            if (total > limitBytes) {
                return std::nullopt;
            }
        }
        // Read across a copy: the types no longer belong together.
        if (appkit::pasteboardChangeCount() != changeCount) {
            return std::nullopt;
        }
        return assembleContents(std::move(wanted), offers->size());
    }

    // Marked transient, so that a clipboard history does not record the teacher's data twice.
    void restoreClipboardContents(const ClipboardContents& contents) override {
        std::vector<appkit::PasteboardItem> items;
        for (const ClipboardItem& saved : contents) {
            appkit::PasteboardItem& item = items.emplace_back();
            bool marked = false;
            for (const ClipboardFormat& format : saved.formats) {
                item.emplace_back(format.type, format.data);
                marked = marked || format.type == transientType;
            }
            if (!marked) {
                item.emplace_back(transientType, std::string());
            }
        }
        if (items.empty()) {
            appkit::clearPasteboard();
            noteOwnWrite(std::nullopt);
            return;
        }
        // A write that fails leaves the run's value on show. What cannot be rebuilt (text that
        // is not UTF-8, a type AppKit refuses) costs that part only: the other types, else the
        // text alone, else an empty pasteboard; never a score.
        std::optional<long> written = appkit::replacePasteboard(items);
        if (!written) {
            written = replaceWithout(items, [](const auto& format) { return format.first == plainTextType; });
        }
        if (!written) {
            written = replaceWithout(items, [](const auto& format) {
                return format.first != plainTextType && format.first != transientType;
            });
        }
        if (!written) {
            appkit::clearPasteboard();
        }
        noteOwnWrite(written);
    }

    // The pasteboard's change count, read on the main thread only (as AppKit requires).
    std::optional<std::uint64_t> clipboardGeneration() override {
        if (!appkit::onMainThread()) {
            return std::nullopt;
        }
        return static_cast<std::uint64_t>(appkit::pasteboardChangeCount());
    }

    // A password manager's copy (nspasteboard.org's concealed marker), ours while a value is
    // on the pasteboard. A transient copy alone is shown: it is only to stay out of histories.
    bool clipboardConcealed() override {
        return appkit::onMainThread() && appkit::pasteboardHasType(concealedType);
    }

    // Any other writer, the teacher copying included, changes the count.
    bool clipboardStillOurs() override {
        return ownChangeCount_ && appkit::pasteboardChangeCount() == *ownChangeCount_;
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
    void sleepMicrosecondsUntilWoken(std::uint32_t microseconds, std::stop_token wake) override {
        steadySleepUntilWoken(microseconds, std::move(wake));
    }

private:
    // Set on the up event too, or a Command shortcut can read as a bare key on release.
    static CFRef<CGEventRef> keyEvent(CGEventSourceRef source, CGKeyCode code, bool keyDown,
                                      CGEventFlags flags) {
        auto event = CFRef<CGEventRef>::adopt(CGEventCreateKeyboardEvent(source, code, keyDown));
        if (event) {
            CGEventSetFlags(event.get(), flags);
        }
        return event;
    }

    // A modifier key goes as a flags-changed event carrying the flags after it.
    static CFRef<CGEventRef> modifierEvent(CGEventSourceRef source, CGKeyCode code, bool keyDown,
                                           CGEventFlags flags) {
        auto event = keyEvent(source, code, keyDown, flags);
        if (event) {
            CGEventSetType(event.get(), kCGEventFlagsChanged);
        }
        return event;
    }

    // VoiceOver is read on the main thread; a run's worker takes the reading made before it.
    bool voiceOverRunning() {
        if (appkit::onMainThread()) {
            voiceOverAtRun_ = appkit::voiceOverEnabled();
        }
        return voiceOverAtRun_;
    }

    struct SavedType {
        std::size_t offered = 0; // place among all items' types as offered
        std::size_t item = 0;
        std::string type;
        bool promised = false;
        std::optional<std::string> data;
    };

    // In reading order: the plain text of every item first, then the rest as offered; at most
    // clipboardMostTypes, the rest left out.
    static std::vector<SavedType>
    typesToSave(const std::vector<std::vector<appkit::PasteboardOffer>>& offers) {
        std::vector<SavedType> wanted;
        for (std::size_t item = 0; item < offers.size(); ++item) {
            for (const appkit::PasteboardOffer& offer : offers[item]) {
                wanted.push_back({wanted.size(), item, offer.type, offer.promised, std::nullopt});
            }
        }
        std::stable_sort(wanted.begin(), wanted.end(), [](const SavedType& a, const SavedType& b) {
            return (a.type == plainTextType) > (b.type == plainTextType);
        });
        if (wanted.size() > clipboardMostTypes) {
            wanted.resize(clipboardMostTypes);
        }
        return wanted;
    }

    // Back in the order offered; an item none of whose types was read is left out.
    static ClipboardContents assembleContents(std::vector<SavedType> saved, std::size_t itemCount) {
        std::sort(saved.begin(), saved.end(),
                  [](const SavedType& a, const SavedType& b) { return a.offered < b.offered; });
        std::vector<ClipboardItem> items(itemCount);
        for (SavedType& type : saved) {
            if (type.data) {
                items[type.item].formats.push_back({std::move(type.type), std::move(*type.data)});
            }
        }
        std::erase_if(items, [](const ClipboardItem& item) { return item.formats.empty(); });
        return items;
    }

    // Replaces the pasteboard with the items less the formats `drop` picks; none when nothing
    // is left to write or the write fails.
    template <typename Drop>
    static std::optional<long> replaceWithout(std::vector<appkit::PasteboardItem> items, Drop drop) {
        bool any = false;
        for (appkit::PasteboardItem& item : items) {
            std::erase_if(item, drop);
            any = any || std::any_of(item.begin(), item.end(),
                                     [](const auto& format) { return format.first != transientType; });
        }
        std::erase_if(items, [](const appkit::PasteboardItem& item) { return item.empty(); });
        if (!any) {
            return std::nullopt;
        }
        return appkit::replacePasteboard(items);
    }

    // A write that fails is refused before it clears anything, so the caller clears; either
    // way what is on the pasteboard now is ours.
    void noteOwnWrite(std::optional<long> changeCount) {
        ownChangeCount_ = changeCount ? *changeCount : appkit::pasteboardChangeCount();
    }

    // Before a run. The keyboard layout can be read on the main thread only (the calls assert
    // it); elsewhere the last reading stands.
    void prepareForRun() {
        // Set again each time: it fails while the process is not trusted, and the system-wide
        // element's timeout is the one every element without its own uses.
        AXUIElementSetMessagingTimeout(systemWide_.get(), messagingTimeoutSeconds);
        if (!appkit::onMainThread()) {
            return;
        }
        shortcutKeys_.refresh();
        voiceOverRunning();
        // WORKAROUND: the first keyboard event of a process reads the keyboard layout, which
        // recent macOS asserts on the main thread; the run's keys are made on its worker.
        auto warmUp = CFRef<CGEventRef>::adopt(CGEventCreateKeyboardEvent(nullptr, 0, true));
    }

    CFRef<AXUIElementRef> systemWide_;
    ShortcutKeys shortcutKeys_;
    StopKeyTap stopKeyTap_;
    bool refusedBefore_ = false; // main thread
    std::mutex enhancedMutex_;
    std::map<pid_t, EnhancedBefore> enhancedBefore_; // per process while a run has it switched on
    std::atomic<bool> voiceOverAtRun_{false};
    appkit::Activity* activity_ = nullptr; // main thread
    std::optional<long> ownChangeCount_;   // main thread; after this process's last write
};

} // namespace

std::unique_ptr<Platform> makeMacPlatform() { return std::make_unique<MacPlatform>(); }

} // namespace karvo
