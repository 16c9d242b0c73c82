#include "StandInDesktop.h"

#include "AppKitBridge.h"
#include "StandInObjects.h"

#include <algorithm>
#include <chrono>
#include <map>

using namespace karvo::standin::detail;

namespace {

constexpr std::string_view plainTextType = "public.utf8-plain-text";

struct Desktop {
    bool trusted = false;
    std::vector<karvo::standin::TrustQuery> trustQueries;
    std::optional<pid_t> frontmost;
    std::map<pid_t, StandInAXElement*> applications;
    std::vector<pid_t> applicationsCreated;
    std::vector<karvo::standin::AttributeRead> reads;
    std::vector<karvo::standin::AttributeWrite> writes;
    std::vector<karvo::standin::KeyEvent> events;
    bool failSources = false;
    int failEvents = 0;
    std::vector<std::pair<std::string, std::string>> pasteboard;
    std::vector<std::string> pasteboardLog;
    std::vector<std::thread::id> frontmostThreads;
};

Desktop& desktop() {
    static Desktop instance;
    return instance;
}

StandInAXElement* elementOf(AXUIElementRef ref, const char* call) {
    return liveAs<StandInAXElement>(ref, call);
}

std::string stringOf(CFStringRef ref, const char* call) {
    auto* string = liveAs<StandInString>(ref, call);
    return string == nullptr ? std::string() : string->utf8;
}

std::optional<std::string> pasteboardEntry(std::string_view type) {
    for (auto& [name, text] : desktop().pasteboard) {
        if (name == type) {
            return text;
        }
    }
    return std::nullopt;
}

void popLastCharacter(std::string& text) {
    while (!text.empty()) {
        const auto c = static_cast<unsigned char>(text.back());
        text.pop_back();
        if ((c & 0xC0) != 0x80) {
            break;
        }
    }
}

// What the frontmost browser does with a key press.
void applyKey(const StandInEvent& event) {
    auto& d = desktop();
    if (!event.keyDown || !d.frontmost) {
        return;
    }
    auto app = d.applications.find(*d.frontmost);
    if (app == d.applications.end()) {
        return;
    }
    StandInAXElement* application = app->second;
    StandInAXElement* field = application->focus;
    const bool command = (event.flags & kCGEventFlagMaskCommand) != 0;
    if (event.code == 48 && !command) {
        auto& order = application->tabOrder;
        auto at = std::find(order.begin(), order.end(), field);
        if (field == nullptr || at == order.end()) {
            application->focus = order.empty() ? nullptr : order.front();
        } else {
            ++at;
            application->focus = at == order.end() ? nullptr : *at;
        }
        return;
    }
    if (field == nullptr || !field->text) {
        return;
    }
    if (event.code == 0 && command) {
        field->selectedAll = true;
    } else if (event.code == 9 && command) {
        const auto pasted = pasteboardEntry(plainTextType);
        if (field->selectedAll) {
            field->text->clear();
        }
        *field->text += pasted.value_or("");
        field->selectedAll = false;
    } else if (event.code == 51 && !command) {
        if (field->selectedAll) {
            field->text->clear();
        } else {
            popLastCharacter(*field->text);
        }
        field->selectedAll = false;
    }
}

} // namespace

namespace karvo::standin {

CFStringRef string(std::string_view utf8) {
    std::lock_guard guard(lock());
    auto* s = create<StandInString>("CFString \"" + std::string(utf8) + "\"");
    s->utf8 = std::string(utf8);
    holdForWorld(s);
    return s;
}

CFNumberRef integer(std::int64_t value) {
    std::lock_guard guard(lock());
    auto* n = create<StandInNumber>("CFNumber " + std::to_string(value));
    n->integer = value;
    holdForWorld(n);
    return n;
}

CFNumberRef real(double value) {
    std::lock_guard guard(lock());
    auto* n = create<StandInNumber>("CFNumber " + std::to_string(value));
    n->isReal = true;
    n->real = value;
    holdForWorld(n);
    return n;
}

CFArrayRef array(const std::vector<CFTypeRef>& items) {
    std::lock_guard guard(lock());
    auto* a = create<StandInArray>("CFArray of " + std::to_string(items.size()));
    for (CFTypeRef item : items) {
        retain(item, "array");
        a->items.push_back(item);
    }
    holdForWorld(a);
    return a;
}

CFBooleanRef boolean(bool value) { return value ? kCFBooleanTrue : kCFBooleanFalse; }

AXUIElementRef element(std::string label) {
    std::lock_guard guard(lock());
    auto* e = create<StandInAXElement>(std::move(label));
    holdForWorld(e);
    return e;
}

void setAttribute(AXUIElementRef ref, std::string_view attribute, CFTypeRef value) {
    std::lock_guard guard(lock());
    if (auto* e = elementOf(ref, "setAttribute")) {
        e->attributes.insert_or_assign(std::string(attribute), value);
        e->failures.erase(std::string(attribute));
    }
}

void failAttribute(AXUIElementRef ref, std::string_view attribute, AXError code, int times) {
    std::lock_guard guard(lock());
    if (auto* e = elementOf(ref, "failAttribute")) {
        e->failures.insert_or_assign(std::string(attribute), StandInAXElement::Failure{code, times});
    }
}

void setChildren(AXUIElementRef parent, const std::vector<AXUIElementRef>& children) {
    std::lock_guard guard(lock());
    setAttribute(parent, "AXChildren", array(std::vector<CFTypeRef>(children.begin(), children.end())));
    for (AXUIElementRef child : children) {
        setAttribute(child, "AXParent", parent);
    }
}

void makeTextField(AXUIElementRef ref, std::string text) {
    std::lock_guard guard(lock());
    if (auto* e = elementOf(ref, "makeTextField")) {
        e->text = std::move(text);
    }
}

std::string text(AXUIElementRef ref) {
    std::lock_guard guard(lock());
    auto* e = elementOf(ref, "text");
    return e != nullptr && e->text ? *e->text : std::string();
}

AXUIElementRef application(pid_t pid, std::string label) {
    std::lock_guard guard(lock());
    AXUIElementRef app = element(std::move(label));
    desktop().applications[pid] = const_cast<StandInAXElement*>(app);
    return app;
}

void setFrontmost(std::optional<pid_t> pid) {
    std::lock_guard guard(lock());
    desktop().frontmost = pid;
}

void setFocus(AXUIElementRef application, AXUIElementRef focused) {
    std::lock_guard guard(lock());
    if (auto* app = elementOf(application, "setFocus")) {
        app->focus = focused == nullptr ? nullptr : elementOf(focused, "setFocus");
    }
}

AXUIElementRef focus(AXUIElementRef application) {
    std::lock_guard guard(lock());
    auto* app = elementOf(application, "focus");
    return app == nullptr ? nullptr : app->focus;
}

void setTabOrder(AXUIElementRef application, const std::vector<AXUIElementRef>& order) {
    std::lock_guard guard(lock());
    if (auto* app = elementOf(application, "setTabOrder")) {
        app->tabOrder.clear();
        for (AXUIElementRef e : order) {
            app->tabOrder.push_back(elementOf(e, "setTabOrder"));
        }
    }
}

bool enhancedUserInterface(AXUIElementRef application) {
    std::lock_guard guard(lock());
    auto* app = elementOf(application, "enhancedUserInterface");
    return app != nullptr && app->enhanced;
}

void setTrusted(bool trusted) {
    std::lock_guard guard(lock());
    desktop().trusted = trusted;
}

std::vector<TrustQuery> trustQueries() {
    std::lock_guard guard(lock());
    return desktop().trustQueries;
}

std::vector<AttributeRead> attributeReads() {
    std::lock_guard guard(lock());
    return desktop().reads;
}

std::vector<AttributeWrite> attributeWrites() {
    std::lock_guard guard(lock());
    return desktop().writes;
}

std::vector<pid_t> applicationsCreated() {
    std::lock_guard guard(lock());
    return desktop().applicationsCreated;
}

std::vector<KeyEvent> postedEvents() {
    std::lock_guard guard(lock());
    return desktop().events;
}

void failEventSources(bool fail) {
    std::lock_guard guard(lock());
    desktop().failSources = fail;
}

void failKeyboardEvents(int count) {
    std::lock_guard guard(lock());
    desktop().failEvents = count;
}

void setPasteboardText(std::string text) {
    std::lock_guard guard(lock());
    desktop().pasteboard = {{std::string(plainTextType), std::move(text)}};
}

std::optional<std::string> pasteboardValue(std::string_view type) {
    std::lock_guard guard(lock());
    return pasteboardEntry(type);
}

std::vector<std::string> pasteboardTypes() {
    std::lock_guard guard(lock());
    std::vector<std::string> types;
    for (auto& [type, text] : desktop().pasteboard) {
        types.push_back(type);
    }
    return types;
}

std::vector<std::string> pasteboardLog() {
    std::lock_guard guard(lock());
    return desktop().pasteboardLog;
}

std::vector<std::thread::id> frontmostQueryThreads() {
    std::lock_guard guard(lock());
    return desktop().frontmostThreads;
}

bool settle(int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!onlyWorldHolds()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

std::vector<std::string> finish() {
    std::lock_guard guard(lock());
    desktop() = Desktop{};
    return finishObjects();
}

} // namespace karvo::standin

// The accessibility calls.

const CFStringRef kAXTrustedCheckOptionPrompt = StandInConstantString("AXTrustedCheckOptionPrompt");

Boolean AXIsProcessTrustedWithOptions(CFDictionaryRef options) {
    std::lock_guard guard(lock());
    karvo::standin::TrustQuery query;
    if (options != nullptr) {
        if (auto* dictionary = liveAs<StandInDictionary>(options, "AXIsProcessTrustedWithOptions")) {
            query.hadOptions = true;
            for (auto& [key, value] : dictionary->entries) {
                auto* name = liveAs<StandInString>(key, "AXIsProcessTrustedWithOptions key");
                auto* flag =
                    dynamic_cast<StandInBoolean*>(live(value, "AXIsProcessTrustedWithOptions value"));
                if (name != nullptr && name->utf8 == "AXTrustedCheckOptionPrompt" && flag != nullptr) {
                    query.prompt = flag->value;
                }
            }
        }
    }
    desktop().trustQueries.push_back(query);
    return desktop().trusted;
}

AXUIElementRef AXUIElementCreateApplication(pid_t pid) {
    std::lock_guard guard(lock());
    desktop().applicationsCreated.push_back(pid);
    if (auto it = desktop().applications.find(pid); it != desktop().applications.end()) {
        retain(it->second, "AXUIElementCreateApplication");
        return it->second;
    }
    // Like the platform, an element for any pid; it answers no attribute.
    return create<StandInAXElement>("application element of unknown pid " + std::to_string(pid));
}

AXError AXUIElementCopyAttributeValue(AXUIElementRef ref, CFStringRef attributeRef, CFTypeRef* value) {
    std::lock_guard guard(lock());
    auto* element = elementOf(ref, "AXUIElementCopyAttributeValue");
    const std::string attribute = stringOf(attributeRef, "AXUIElementCopyAttributeValue attribute");
    if (element == nullptr || value == nullptr) {
        return kAXErrorFailure;
    }
    desktop().reads.push_back({element->label, attribute});
    if (auto failure = element->failures.find(attribute); failure != element->failures.end()) {
        const AXError code = failure->second.code;
        if (failure->second.remaining > 0 && --failure->second.remaining == 0) {
            element->failures.erase(failure);
        }
        return code;
    }
    if (auto it = element->attributes.find(attribute); it != element->attributes.end()) {
        if (it->second != nullptr) {
            retain(it->second, "AXUIElementCopyAttributeValue");
        }
        *value = it->second;
        return kAXErrorSuccess;
    }
    if (attribute == "AXFocusedUIElement" && element->focus != nullptr) {
        retain(element->focus, "AXUIElementCopyAttributeValue");
        *value = element->focus;
        return kAXErrorSuccess;
    }
    if (attribute == "AXValue" && element->text) {
        auto* s = create<StandInString>("CFString value of " + element->label);
        s->utf8 = *element->text;
        *value = s;
        return kAXErrorSuccess;
    }
    return attribute == "AXFocusedUIElement" ? kAXErrorNoValue : kAXErrorAttributeUnsupported;
}

AXError AXUIElementSetAttributeValue(AXUIElementRef ref, CFStringRef attributeRef, CFTypeRef value) {
    std::lock_guard guard(lock());
    auto* element = elementOf(ref, "AXUIElementSetAttributeValue");
    const std::string attribute = stringOf(attributeRef, "AXUIElementSetAttributeValue attribute");
    if (element == nullptr || live(value, "AXUIElementSetAttributeValue value") == nullptr) {
        return kAXErrorFailure;
    }
    desktop().writes.push_back({element->label, attribute, describe(value)});
    if (attribute == "AXEnhancedUserInterface") {
        auto* flag = dynamic_cast<StandInBoolean*>(live(value, "AXUIElementSetAttributeValue value"));
        element->enhanced = flag != nullptr && flag->value;
    }
    return kAXErrorSuccess;
}

// The keyboard-event calls.

CGEventSourceRef CGEventSourceCreate(CGEventSourceStateID state) {
    std::lock_guard guard(lock());
    if (desktop().failSources) {
        return nullptr;
    }
    auto* source = create<StandInEventSource>("CGEventSource");
    source->state = state;
    return source;
}

CGEventRef CGEventCreateKeyboardEvent(CGEventSourceRef source, CGKeyCode key, bool keyDown) {
    std::lock_guard guard(lock());
    if (desktop().failEvents > 0) {
        --desktop().failEvents;
        return nullptr;
    }
    if (source != nullptr && live(source, "CGEventCreateKeyboardEvent source") == nullptr) {
        return nullptr;
    }
    auto* event = create<StandInEvent>("CGEvent key " + std::to_string(key) + (keyDown ? " down" : " up"));
    if (source != nullptr) {
        retain(source, "CGEventCreateKeyboardEvent");
    }
    event->source = source;
    event->code = key;
    event->keyDown = keyDown;
    return event;
}

void CGEventSetFlags(CGEventRef ref, CGEventFlags flags) {
    std::lock_guard guard(lock());
    if (auto* event = liveAs<StandInEvent>(ref, "CGEventSetFlags")) {
        event->flags = flags;
    }
}

void CGEventPost(CGEventTapLocation tap, CGEventRef ref) {
    std::lock_guard guard(lock());
    auto* event = liveAs<StandInEvent>(ref, "CGEventPost");
    if (event == nullptr) {
        return;
    }
    CGEventSourceStateID state = -1;
    if (event->source != nullptr) {
        if (auto* source = liveAs<StandInEventSource>(event->source, "CGEventPost source")) {
            state = source->state;
        }
    }
    desktop().events.push_back({event->code, event->keyDown, event->flags, tap, state});
    if (tap == kCGHIDEventTap) {
        applyKey(*event);
    }
}

// The AppKit bridge's C++ face over the same world.

namespace karvo::appkit {

std::optional<pid_t> frontmostProcessID() {
    std::lock_guard guard(lock());
    desktop().frontmostThreads.push_back(std::this_thread::get_id());
    return desktop().frontmost;
}

std::optional<std::string> pasteboardString(std::string_view type) {
    std::lock_guard guard(lock());
    return pasteboardEntry(type);
}

void clearPasteboard() {
    std::lock_guard guard(lock());
    desktop().pasteboard.clear();
    desktop().pasteboardLog.emplace_back("clear");
}

bool setPasteboardString(std::string_view text, std::string_view type) {
    std::lock_guard guard(lock());
    // As NSString would, invalid UTF-8 makes no string and nothing is written.
    if (!isValidUTF8(text) || !isValidUTF8(type)) {
        return false;
    }
    auto& board = desktop().pasteboard;
    auto at = std::find_if(board.begin(), board.end(), [&](auto& entry) { return entry.first == type; });
    if (at != board.end()) {
        at->second = std::string(text);
    } else {
        board.emplace_back(std::string(type), std::string(text));
    }
    desktop().pasteboardLog.push_back("set " + std::string(type) + "=" + std::string(text));
    return true;
}

} // namespace karvo::appkit
