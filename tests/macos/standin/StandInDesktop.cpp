#include "StandInDesktop.h"

#include "AppKitBridge.h"
#include "StandInObjects.h"
#include "StandInSystem.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>

using namespace karvo::standin::detail;

namespace {

constexpr std::string_view plainTextType = "public.utf8-plain-text";
constexpr std::string_view transientType = "org.nspasteboard.TransientType";
constexpr std::string_view concealedType = "org.nspasteboard.ConcealedType";

// The thread that runs static initialisation is the process's main thread.
const std::thread::id mainThread = std::this_thread::get_id();

using karvo::standin::Layout;

// What each virtual key code types (codes 0 to 50), per layout.
const std::u16string& keyMap(Layout layout) {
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

bool typesLatinLetters(Layout layout) { return layout != Layout::thai; }

char16_t characterOf(Layout layout, CGKeyCode code, bool command) {
    const auto& map = keyMap(command && layout == Layout::dvorakQwertyCommand ? Layout::us : layout);
    if (code < map.size()) {
        return map[code];
    }
    switch (code) {
    case 51:
        return 0x08;
    case 53:
        return 0x1B;
    default:
        return 0;
    }
}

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

// One simulated second of a blocked call lasts this long.
constexpr auto blockedSecond = std::chrono::milliseconds(20);
constexpr float defaultMessagingTimeout = 6.0F;

// An item on the pasteboard, with whether its text has been on show without the value markers.
struct BoardItem {
    karvo::appkit::PasteboardItem types;
    bool textShownUnmarked = false;
    std::map<std::string, double, std::less<>> promised; // type: its owner's render time
};

struct Desktop {
    bool trusted = false;
    Layout layout = Layout::us;
    Layout asciiCapable = Layout::us;
    CGEventFlags held = 0;
    bool hung = false;
    float globalTimeout = 0; // 0: the default
    std::vector<float> blockedCalls;
    std::vector<karvo::standin::TimeoutSet> timeoutsSet;
    int dropped = 0;
    std::vector<std::string> shortcuts;
    bool keyboardEventMadeOnMainThread = false;
    std::vector<std::pair<StandInData*, StandInInputSource*>> layoutData;
    std::vector<StandInMachPort*> taps;
    std::vector<karvo::standin::TapCreated> tapsCreated;
    std::vector<karvo::standin::TrustQuery> trustQueries;
    std::optional<pid_t> frontmost;
    std::map<pid_t, StandInAXElement*> applications;
    std::vector<pid_t> applicationsCreated;
    std::vector<karvo::standin::AttributeRead> reads;
    std::vector<karvo::standin::AttributeWrite> writes;
    std::vector<karvo::standin::KeyEvent> events;
    bool failSources = false;
    int failEvents = 0;
    int failEventsAfter = 0;
    std::vector<BoardItem> pasteboard;
    long changeCount = 0;
    std::vector<std::string> pasteboardLog;
    std::vector<std::string> pasteboardDataReads;
    std::optional<std::vector<karvo::appkit::PasteboardItem>> copiedDuringRender;
    double uptime = 1000.0; // NSProcessInfo systemUptime, seconds
    std::vector<std::thread::id> frontmostThreads;
    bool commandDown = false; // as the frontmost application knows it from flagsChanged events
};

Desktop& desktop() {
    static Desktop instance;
    return instance;
}

StandInAXElement* elementOf(AXUIElementRef ref, const char* call) {
    return liveAs<StandInAXElement>(ref, call);
}

StandInAXElement* modelOf(AXUIElementRef ref, const char* call) {
    auto* element = elementOf(ref, call);
    return element == nullptr ? nullptr : element->model();
}

std::string stringOf(CFStringRef ref, const char* call) {
    auto* string = liveAs<StandInString>(ref, call);
    return string == nullptr ? std::string() : string->utf8;
}

void requireMainThread(const char* call) {
    if (std::this_thread::get_id() != mainThread) {
        problem(std::string(call) +
                " called off the main thread (the platform asserts the main queue there)");
    }
}

bool hasType(const BoardItem& item, std::string_view type) {
    return std::any_of(item.types.begin(), item.types.end(),
                       [&](auto& entry) { return entry.first == type; });
}

// A read of a promised type waits, as AppKit's does, until the owner has rendered it; then it is
// data like any other.
void renderIfPromised(BoardItem& item, std::string_view type) {
    const auto at = item.promised.find(type);
    if (at != item.promised.end()) {
        desktop().uptime += at->second;
        item.promised.erase(at);
    }
}

// The first item's data of a type, as a test reads it back.
std::optional<std::string> pasteboardEntry(std::string_view type) {
    for (const BoardItem& item : desktop().pasteboard) {
        for (auto& [name, data] : item.types) {
            if (name == type) {
                return data;
            }
        }
    }
    return std::nullopt;
}

// After every change: a value (text marked concealed) must carry the transient marker too, and
// must never have been on show without its markers, as a clipboard history polling then saw it.
void pasteboardChanged() {
    auto& d = desktop();
    ++d.changeCount;
    for (BoardItem& item : d.pasteboard) {
        if (!hasType(item, plainTextType)) {
            continue;
        }
        if (!hasType(item, concealedType)) {
            item.textShownUnmarked = true;
        } else if (item.textShownUnmarked || !hasType(item, transientType)) {
            problem("pasteboard: a value was on show without both of its markers");
        }
    }
}

// Someone else copied while the owner rendered: the pasteboard is theirs afterwards.
void copyIfDueAfterRender() {
    auto& d = desktop();
    if (d.copiedDuringRender) {
        d.pasteboard.clear();
        for (auto& item : *d.copiedDuringRender) {
            d.pasteboard.push_back({std::move(item), false, {}});
        }
        d.copiedDuringRender.reset();
        pasteboardChanged();
    }
}

std::string describe(const karvo::appkit::PasteboardItem& item) {
    std::string text = "[";
    for (auto& [type, data] : item) {
        text += (text.size() > 1 ? ", " : "") + type + "=" + data;
    }
    return text + "]";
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

CFIndex utf16Length(const std::string& utf8) {
    CFIndex units = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        if ((byte & 0xC0) != 0x80) {
            units += byte >= 0xF0 ? 2 : 1; // four-byte sequences need a surrogate pair
        }
    }
    return units;
}

// A new reference to a modelled element, owned by the caller.
StandInAXElement* newReference(StandInAXElement* model) {
    auto* reference = create<StandInAXElement>("reference to " + model->label);
    reference->target = model;
    return reference;
}

// The character a key types as the frontmost application reads a shortcut: with Command on
// a layout without Latin letters, the ASCII-capable layout's.
char16_t shortcutCharacter(CGKeyCode code, CGEventFlags flags) {
    const auto& d = desktop();
    const bool command = (flags & kCGEventFlagMaskCommand) != 0;
    return characterOf(command && !typesLatinLetters(d.layout) ? d.asciiCapable : d.layout, code, command);
}

// Tap events go to the run loop that holds the tap's source.
void queueForTaps(CGEventType type, CGKeyCode code) {
    // Secure keyboard entry keeps every key from every tap.
    if ((type == kCGEventKeyDown || type == kCGEventKeyUp) && secureInputOn()) {
        return;
    }
    for (StandInMachPort* port : desktop().taps) {
        if (port->retainCount <= 0 || !port->valid || !port->enabled ||
            (port->mask & CGEventMaskBit(type)) == 0) {
            continue;
        }
        queueOnLoopOf(port, {port, type, code});
    }
}

// What the frontmost browser does with a key press.
void applyKey(CGKeyCode code, bool keyDown, CGEventFlags flags) {
    auto& d = desktop();
    if (!keyDown || !d.frontmost) {
        return;
    }
    auto app = d.applications.find(*d.frontmost);
    if (app == d.applications.end()) {
        return;
    }
    StandInAXElement* application = app->second;
    StandInAXElement* field = application->focus;
    const bool command = (flags & kCGEventFlagMaskCommand) != 0;
    if (command) {
        const std::string character = utf8(shortcutCharacter(code, flags));
        d.shortcuts.push_back(
            "⌘" +
            (character.size() == 1
                 ? std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(character[0]))))
                 : character));
        if (field == nullptr || !field->text) {
            return;
        }
        if (character == "a") {
            field->selectedAll = true;
        } else if (character == "v") {
            const auto pasted = pasteboardEntry(plainTextType);
            if (field->selectedAll) {
                field->text->clear();
            }
            *field->text += pasted.value_or("");
            field->selectedAll = false;
        }
        return;
    }
    if (code == 48) {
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
    if (code == 51) {
        if (field->selectedAll) {
            field->text->clear();
        } else {
            popLastCharacter(*field->text);
        }
        field->selectedAll = false;
    }
}

// A hung application's elements make a call wait out its messaging timeout, then fail. Waits
// without holding the stand-in's lock, so that other threads go on. Nothing when the call
// goes ahead.
std::optional<AXError> blockIfHung(AXUIElementRef ref) {
    float timeout = 0;
    {
        std::lock_guard guard(lock());
        auto& d = desktop();
        auto* element = elementOf(ref, "accessibility call");
        if (element == nullptr || !d.trusted || !d.hung || element->systemWide) {
            return std::nullopt;
        }
        timeout = element->timeout > 0  ? element->timeout
                  : d.globalTimeout > 0 ? d.globalTimeout
                                        : defaultMessagingTimeout;
    }
    std::this_thread::sleep_for(
        std::chrono::duration_cast<std::chrono::microseconds>(blockedSecond * timeout));
    std::lock_guard guard(lock());
    desktop().blockedCalls.push_back(timeout);
    return kAXErrorCannotComplete;
}

// Where the world ends for a layout's data: UCKeyTranslate is given a pointer into it, valid
// only while its input source lives.
StandInData* layoutDataAt(const void* bytes) {
    for (auto [data, source] : desktop().layoutData) {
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
    desktop().layoutData.emplace_back(data, source);
    return source;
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
    if (auto* e = modelOf(ref, "setAttribute")) {
        e->attributes.insert_or_assign(std::string(attribute), value);
        e->failures.erase(std::string(attribute));
    }
}

void failAttribute(AXUIElementRef ref, std::string_view attribute, AXError code, int times) {
    std::lock_guard guard(lock());
    if (auto* e = modelOf(ref, "failAttribute")) {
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
    if (auto* e = modelOf(ref, "makeTextField")) {
        e->text = std::move(text);
    }
}

std::string text(AXUIElementRef ref) {
    std::lock_guard guard(lock());
    auto* e = modelOf(ref, "text");
    return e != nullptr && e->text ? *e->text : std::string();
}

AXUIElementRef application(pid_t pid, std::string label) {
    std::lock_guard guard(lock());
    AXUIElementRef app = element(std::move(label));
    auto* model = const_cast<StandInAXElement*>(app);
    model->pid = pid;
    desktop().applications[pid] = model;
    return app;
}

void setFrontmost(std::optional<pid_t> pid) {
    std::lock_guard guard(lock());
    desktop().frontmost = pid;
}

void setFocus(AXUIElementRef application, AXUIElementRef focused) {
    std::lock_guard guard(lock());
    if (auto* app = modelOf(application, "setFocus")) {
        app->focus = focused == nullptr ? nullptr : modelOf(focused, "setFocus");
    }
}

AXUIElementRef focus(AXUIElementRef application) {
    std::lock_guard guard(lock());
    auto* app = modelOf(application, "focus");
    return app == nullptr ? nullptr : app->focus;
}

void setTabOrder(AXUIElementRef application, const std::vector<AXUIElementRef>& order) {
    std::lock_guard guard(lock());
    if (auto* app = modelOf(application, "setTabOrder")) {
        app->tabOrder.clear();
        for (AXUIElementRef e : order) {
            app->tabOrder.push_back(modelOf(e, "setTabOrder"));
        }
    }
}

bool enhancedUserInterface(AXUIElementRef application) {
    return enhancedUserInterfaceValue(application).value_or(false);
}

std::optional<bool> enhancedUserInterfaceValue(AXUIElementRef application) {
    std::lock_guard guard(lock());
    auto* app = modelOf(application, "enhancedUserInterface");
    return app == nullptr ? std::nullopt : app->enhanced;
}

void setEnhancedUserInterface(AXUIElementRef application, std::optional<bool> value) {
    std::lock_guard guard(lock());
    if (auto* app = modelOf(application, "setEnhancedUserInterface")) {
        app->enhanced = value;
    }
}

void hangApplications(bool hung) {
    std::lock_guard guard(lock());
    desktop().hung = hung;
}

std::vector<float> blockedCalls() {
    std::lock_guard guard(lock());
    return desktop().blockedCalls;
}

std::vector<TimeoutSet> messagingTimeoutsSet() {
    std::lock_guard guard(lock());
    return desktop().timeoutsSet;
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

void setKeyboardLayout(Layout current, Layout asciiCapable) {
    std::lock_guard guard(lock());
    desktop().layout = current;
    desktop().asciiCapable = asciiCapable;
}

void holdModifiers(CGEventFlags flags) {
    std::lock_guard guard(lock());
    desktop().held = flags;
}

std::vector<KeyEvent> postedEvents() {
    std::lock_guard guard(lock());
    return desktop().events;
}

int droppedEvents() {
    std::lock_guard guard(lock());
    return desktop().dropped;
}

std::vector<std::string> shortcutsTaken() {
    std::lock_guard guard(lock());
    return desktop().shortcuts;
}

void failEventSources(bool fail) {
    std::lock_guard guard(lock());
    desktop().failSources = fail;
}

void failKeyboardEvents(int count, int after) {
    std::lock_guard guard(lock());
    desktop().failEvents = count;
    desktop().failEventsAfter = after;
}

void setPasteboardText(std::string text) {
    setPasteboardItems({{{std::string(plainTextType), std::move(text)}}});
}

void setPasteboardItems(std::vector<PasteboardItem> items) {
    std::lock_guard guard(lock());
    auto& board = desktop().pasteboard;
    board.clear();
    for (auto& item : items) {
        board.push_back({std::move(item), false, {}});
    }
    pasteboardChanged();
}

void setStringOnFirstItem(std::string_view text, std::string_view type) {
    std::lock_guard guard(lock());
    requireMainThread("setString:forType:");
    auto& board = desktop().pasteboard;
    if (board.empty()) {
        board.emplace_back();
    }
    auto& types = board.front().types;
    auto at = std::find_if(types.begin(), types.end(), [&](auto& entry) { return entry.first == type; });
    if (at != types.end()) {
        at->second = std::string(text);
    } else {
        types.emplace_back(std::string(type), std::string(text));
    }
    pasteboardChanged();
}

std::optional<std::string> pasteboardValue(std::string_view type) {
    std::lock_guard guard(lock());
    return pasteboardEntry(type);
}

std::vector<PasteboardItem> pasteboardItems() {
    std::lock_guard guard(lock());
    std::vector<PasteboardItem> items;
    for (const BoardItem& item : desktop().pasteboard) {
        items.push_back(item.types);
    }
    return items;
}

std::vector<std::string> pasteboardTypes() {
    std::lock_guard guard(lock());
    std::vector<std::string> types;
    for (const BoardItem& item : desktop().pasteboard) {
        for (auto& [type, data] : item.types) {
            if (std::find(types.begin(), types.end(), type) == types.end()) {
                types.push_back(type);
            }
        }
    }
    return types;
}

std::vector<std::string> pasteboardLog() {
    std::lock_guard guard(lock());
    return desktop().pasteboardLog;
}

void promisePasteboardType(std::size_t item, std::string_view type, double renderSeconds) {
    std::lock_guard guard(lock());
    auto& board = desktop().pasteboard;
    if (item >= board.size() || !hasType(board[item], type)) {
        problem("promisePasteboardType: no such item or type");
        return;
    }
    board[item].promised[std::string(type)] = renderSeconds;
}

void copyDuringNextRender(std::vector<PasteboardItem> items) {
    std::lock_guard guard(lock());
    desktop().copiedDuringRender = std::move(items);
}

std::vector<std::string> pasteboardDataReads() {
    std::lock_guard guard(lock());
    return desktop().pasteboardDataReads;
}

double systemUptimeNow() {
    std::lock_guard guard(lock());
    return desktop().uptime;
}

std::vector<std::thread::id> frontmostQueryThreads() {
    std::lock_guard guard(lock());
    return desktop().frontmostThreads;
}

std::vector<TapCreated> tapsCreated() {
    std::lock_guard guard(lock());
    return desktop().tapsCreated;
}

int tapsListening() {
    std::lock_guard guard(lock());
    int count = 0;
    for (StandInMachPort* port : desktop().taps) {
        count += port->retainCount > 0 && port->valid && port->enabled ? 1 : 0;
    }
    return count;
}

void pressKey(CGKeyCode code) {
    std::lock_guard guard(lock());
    queueForTaps(kCGEventKeyDown, code);
    queueForTaps(kCGEventKeyUp, code);
}

void timeOutTaps() {
    std::lock_guard guard(lock());
    for (StandInMachPort* port : desktop().taps) {
        if (port->retainCount > 0 && port->valid && port->enabled) {
            port->enabled = false;
            queueOnLoopOf(port, {port, kCGEventTapDisabledByTimeout, 0});
        }
    }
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
    if (desktop().commandDown) {
        problem("Command pressed by a flagsChanged event was never released: the browser takes it as held");
    }
    finishSystem();
    desktop() = Desktop{};
    return finishObjects();
}

} // namespace karvo::standin

namespace karvo::standin::detail {
bool accessibilityTrusted() { return desktop().trusted; }
} // namespace karvo::standin::detail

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

AXUIElementRef AXUIElementCreateSystemWide(void) {
    std::lock_guard guard(lock());
    auto* element = create<StandInAXElement>("system-wide element");
    element->systemWide = true;
    return element;
}

AXUIElementRef AXUIElementCreateApplication(pid_t pid) {
    std::lock_guard guard(lock());
    desktop().applicationsCreated.push_back(pid);
    if (auto it = desktop().applications.find(pid); it != desktop().applications.end()) {
        return newReference(it->second);
    }
    // Like the platform, an element for any pid; it answers no attribute.
    auto* element = create<StandInAXElement>("application element of unknown pid " + std::to_string(pid));
    element->pid = pid;
    return element;
}

AXError AXUIElementGetPid(AXUIElementRef ref, pid_t* pid) {
    std::lock_guard guard(lock());
    auto* element = elementOf(ref, "AXUIElementGetPid");
    if (element == nullptr || pid == nullptr) {
        return kAXErrorIllegalArgument;
    }
    if (!desktop().trusted) {
        return kAXErrorAPIDisabled;
    }
    if (element->systemWide || element->model()->pid == 0) {
        return kAXErrorIllegalArgument;
    }
    *pid = element->model()->pid;
    return kAXErrorSuccess;
}

AXError AXUIElementSetMessagingTimeout(AXUIElementRef ref, float timeoutInSeconds) {
    std::lock_guard guard(lock());
    auto* element = elementOf(ref, "AXUIElementSetMessagingTimeout");
    if (element == nullptr || timeoutInSeconds < 0) {
        return kAXErrorIllegalArgument;
    }
    if (!desktop().trusted) {
        return kAXErrorAPIDisabled;
    }
    desktop().timeoutsSet.push_back({element->model()->label, timeoutInSeconds});
    // The system-wide element's is the process's global timeout (0 puts the default back);
    // any other reference's is its own, not shared with equal references.
    if (element->systemWide) {
        desktop().globalTimeout = timeoutInSeconds;
    } else {
        element->timeout = timeoutInSeconds;
    }
    return kAXErrorSuccess;
}

AXError AXUIElementCopyAttributeValue(AXUIElementRef ref, CFStringRef attributeRef, CFTypeRef* value) {
    if (auto blocked = blockIfHung(ref)) {
        return *blocked;
    }
    std::lock_guard guard(lock());
    auto& d = desktop();
    auto* reference = elementOf(ref, "AXUIElementCopyAttributeValue");
    const std::string attribute = stringOf(attributeRef, "AXUIElementCopyAttributeValue attribute");
    if (reference == nullptr || value == nullptr) {
        return kAXErrorIllegalArgument;
    }
    if (!d.trusted) {
        return kAXErrorAPIDisabled;
    }
    StandInAXElement* element = reference->model();
    d.reads.push_back({element->label, attribute});
    if (element->systemWide) {
        if (attribute != "AXFocusedApplication" || !d.frontmost) {
            return kAXErrorNoValue;
        }
        auto app = d.applications.find(*d.frontmost);
        if (app == d.applications.end()) {
            return kAXErrorNoValue;
        }
        *value = newReference(app->second);
        return kAXErrorSuccess;
    }
    if (auto failure = element->failures.find(attribute); failure != element->failures.end()) {
        const AXError code = failure->second.code;
        if (failure->second.remaining > 0 && --failure->second.remaining == 0) {
            element->failures.erase(failure);
        }
        return code;
    }
    if (auto it = element->attributes.find(attribute); it != element->attributes.end()) {
        if (it->second == nullptr) {
            *value = nullptr;
        } else if (auto* target = dynamic_cast<StandInAXElement*>(live(it->second, "attribute value"))) {
            *value = newReference(target->model());
        } else {
            retain(it->second, "AXUIElementCopyAttributeValue");
            *value = it->second;
        }
        return kAXErrorSuccess;
    }
    if (attribute == "AXFocusedUIElement" && element->focus != nullptr) {
        *value = newReference(element->focus);
        return kAXErrorSuccess;
    }
    if (attribute == "AXEnhancedUserInterface" && element->enhanced) {
        *value = *element->enhanced ? kCFBooleanTrue : kCFBooleanFalse;
        return kAXErrorSuccess;
    }
    if (attribute == "AXValue" && element->text) {
        auto* s = create<StandInString>("CFString value of " + element->label);
        s->utf8 = *element->text;
        *value = s;
        return kAXErrorSuccess;
    }
    // A text field's selection and length count UTF-16 units, as NSString does; after a
    // select all the whole text is selected, else the caret stands at its end.
    if (attribute == "AXSelectedTextRange" && element->text) {
        const CFIndex length = utf16Length(*element->text);
        auto* range = create<StandInAXValue>("AXValue selected range of " + element->label);
        range->type = kAXValueTypeCFRange;
        range->range = element->selectedAll ? CFRange{0, length} : CFRange{length, 0};
        *value = range;
        return kAXErrorSuccess;
    }
    if (attribute == "AXNumberOfCharacters" && element->text) {
        auto* count = create<StandInNumber>("CFNumber character count of " + element->label);
        count->integer = utf16Length(*element->text);
        *value = count;
        return kAXErrorSuccess;
    }
    return kAXErrorNoValue;
}

AXError AXUIElementSetAttributeValue(AXUIElementRef ref, CFStringRef attributeRef, CFTypeRef value) {
    if (auto blocked = blockIfHung(ref)) {
        return *blocked;
    }
    std::lock_guard guard(lock());
    auto* reference = elementOf(ref, "AXUIElementSetAttributeValue");
    const std::string attribute = stringOf(attributeRef, "AXUIElementSetAttributeValue attribute");
    if (reference == nullptr || live(value, "AXUIElementSetAttributeValue value") == nullptr) {
        return kAXErrorIllegalArgument;
    }
    if (!desktop().trusted) {
        return kAXErrorAPIDisabled;
    }
    StandInAXElement* element = reference->model();
    desktop().writes.push_back({element->label, attribute, describe(value)});
    if (attribute == "AXEnhancedUserInterface") {
        auto* flag = dynamic_cast<StandInBoolean*>(live(value, "AXUIElementSetAttributeValue value"));
        if (flag == nullptr) {
            return kAXErrorIllegalArgument;
        }
        // Chrome answers false by switching its accessibility off, VoiceOver's included.
        if (!flag->value && voiceOverOn()) {
            problem("AXEnhancedUserInterface set false on " + element->label + " while VoiceOver is on");
        }
        element->enhanced = flag->value;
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
    // Making a keyboard event reads the keyboard layout once per process, which the platform
    // asserts on the main thread.
    if (std::this_thread::get_id() == mainThread) {
        desktop().keyboardEventMadeOnMainThread = true;
    } else if (!desktop().keyboardEventMadeOnMainThread) {
        problem("CGEventCreateKeyboardEvent: the first keyboard event was made off the main thread");
    }
    if (desktop().failEventsAfter > 0) {
        --desktop().failEventsAfter;
    } else if (desktop().failEvents > 0) {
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

void CGEventSetType(CGEventRef ref, CGEventType type) {
    std::lock_guard guard(lock());
    if (auto* event = liveAs<StandInEvent>(ref, "CGEventSetType")) {
        event->flagsChanged = type == kCGEventFlagsChanged;
        if (type == kCGEventKeyDown || type == kCGEventKeyUp) {
            event->keyDown = type == kCGEventKeyDown;
        }
    }
}

void CGEventSetFlags(CGEventRef ref, CGEventFlags flags) {
    std::lock_guard guard(lock());
    if (auto* event = liveAs<StandInEvent>(ref, "CGEventSetFlags")) {
        event->flags = flags;
    }
}

std::int64_t CGEventGetIntegerValueField(CGEventRef ref, CGEventField field) {
    std::lock_guard guard(lock());
    auto* event = liveAs<StandInEvent>(ref, "CGEventGetIntegerValueField");
    return event != nullptr && field == kCGKeyboardEventKeycode ? event->code : 0;
}

void CGEventPost(CGEventTapLocation tap, CGEventRef ref) {
    std::lock_guard guard(lock());
    auto& d = desktop();
    auto* event = liveAs<StandInEvent>(ref, "CGEventPost");
    if (event == nullptr) {
        return;
    }
    // Without post access the system drops synthetic events without a word.
    if (!postAccessGranted(d.trusted)) {
        ++d.dropped;
        return;
    }
    CGEventSourceStateID state = kCGEventSourceStateCombinedSessionState;
    if (event->source != nullptr) {
        if (auto* source = liveAs<StandInEventSource>(event->source, "CGEventPost source")) {
            state = source->state;
        }
    }
    // Only a private source's state table leaves out the keys the user holds.
    const CGEventFlags arrived = event->flags | (state == kCGEventSourceStatePrivate ? 0 : d.held);
    if (event->flagsChanged) {
        d.events.push_back({event->code, event->keyDown, event->flags, tap, state, arrived, {}, true});
        // The Command keys (left 55, right 54): the application's idea of whether it is held.
        if (event->code == 55 || event->code == 54) {
            d.commandDown = (arrived & kCGEventFlagMaskCommand) != 0;
        }
        return;
    }
    d.events.push_back({event->code, event->keyDown, event->flags, tap, state, arrived,
                        utf8(shortcutCharacter(event->code, arrived))});
    if (tap == kCGHIDEventTap || tap == kCGSessionEventTap) {
        queueForTaps(event->keyDown ? kCGEventKeyDown : kCGEventKeyUp, event->code);
        applyKey(event->code, event->keyDown, arrived);
    }
}

CFMachPortRef CGEventTapCreate(CGEventTapLocation location, CGEventTapPlacement placement,
                               CGEventTapOptions options, CGEventMask eventsOfInterest,
                               CGEventTapCallBack callback, void* userInfo) {
    std::lock_guard guard(lock());
    auto& d = desktop();
    d.tapsCreated.push_back({location, placement, options, eventsOfInterest});
    // A listen-only tap on keys needs Input Monitoring; a tap that may change events needs the
    // permission to post them. The HID location is root's.
    const CGEventMask keys = CGEventMaskBit(kCGEventKeyDown) | CGEventMaskBit(kCGEventKeyUp);
    const bool allowed = options == kCGEventTapOptionListenOnly
                             ? (eventsOfInterest & keys) == 0 || listenAccessGranted()
                             : postAccessGranted(d.trusted);
    if (!allowed || eventTapsFail() || callback == nullptr || location == kCGHIDEventTap) {
        return nullptr;
    }
    auto* port = create<StandInMachPort>("event tap");
    port->callback = callback;
    port->userInfo = userInfo;
    port->mask = eventsOfInterest;
    port->location = location;
    port->options = options;
    port->enabled = true;
    d.taps.push_back(port);
    return port;
}

void CGEventTapEnable(CFMachPortRef ref, bool enable) {
    std::lock_guard guard(lock());
    if (auto* port = liveAs<StandInMachPort>(ref, "CGEventTapEnable"); port != nullptr && port->valid) {
        port->enabled = enable;
    }
}

CFRunLoopRunResult CFRunLoopRunInMode(CFStringRef mode, CFTimeInterval seconds,
                                      Boolean returnAfterSourceHandled) {
    CFRunLoopRef loop = CFRunLoopGetCurrent();
    std::unique_lock held(lock());
    if (live(mode, "CFRunLoopRunInMode mode") == nullptr) {
        return kCFRunLoopRunFinished;
    }
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                               std::chrono::duration<double>(seconds < 0 ? 0 : seconds));
    loop->running = true;
    auto result = kCFRunLoopRunTimedOut;
    while (true) {
        if (loop->stopRequested) {
            result = kCFRunLoopRunStopped;
            break;
        }
        if (loop->sources.empty()) {
            result = kCFRunLoopRunFinished;
            break;
        }
        if (!loop->pending.empty()) {
            const auto pending = loop->pending.front();
            loop->pending.erase(loop->pending.begin());
            auto* port = pending.port;
            if (port->retainCount <= 0 || !port->valid) {
                continue;
            }
            CGEventRef event = nullptr;
            if (pending.type == kCGEventKeyDown || pending.type == kCGEventKeyUp) {
                event = create<StandInEvent>("tapped key " + std::to_string(pending.code));
                event->code = pending.code;
                event->keyDown = pending.type == kCGEventKeyDown;
            } else {
                event = create<StandInEvent>("tap notice");
            }
            const auto callback = port->callback;
            void* userInfo = port->userInfo;
            // The callback runs without the stand-in's lock, as the platform calls it.
            held.unlock();
            callback(nullptr, pending.type, event, userInfo);
            held.lock();
            release(event, "tap event after its callback");
            if (returnAfterSourceHandled) {
                result = kCFRunLoopRunHandledSource;
                break;
            }
            continue;
        }
        if (runLoopWake().wait_until(held, deadline) == std::cv_status::timeout) {
            result = kCFRunLoopRunTimedOut;
            break;
        }
    }
    loop->running = false;
    loop->stopRequested = false;
    return result;
}

// The keyboard layout calls.

const CFStringRef kTISPropertyUnicodeKeyLayoutData = StandInConstantString("TISPropertyUnicodeKeyLayoutData");

TISInputSourceRef TISCopyCurrentKeyboardLayoutInputSource(void) {
    std::lock_guard guard(lock());
    requireMainThread("TISCopyCurrentKeyboardLayoutInputSource");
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
    return const_cast<StandInData*>(source->layoutData);
}

UInt8 LMGetKbdType(void) { return 40; }

OSStatus UCKeyTranslate(const UCKeyboardLayout* keyLayoutPtr, std::uint16_t virtualKeyCode,
                        std::uint16_t keyAction, std::uint32_t modifierKeyState, std::uint32_t, OptionBits,
                        std::uint32_t* deadKeyState, UniCharCount maxStringLength,
                        UniCharCount* actualStringLength, UniChar unicodeString[]) {
    std::lock_guard guard(lock());
    if (keyLayoutPtr == nullptr || deadKeyState == nullptr || actualStringLength == nullptr ||
        (maxStringLength > 0 && unicodeString == nullptr) || keyAction > kUCKeyActionDisplay) {
        return paramErr;
    }
    StandInData* data = layoutDataAt(keyLayoutPtr);
    if (data == nullptr || data->bytes.empty()) {
        return paramErr;
    }
    const auto layout = static_cast<Layout>(data->bytes[0]);
    const bool command = (modifierKeyState & (cmdKey >> 8)) != 0;
    char16_t c = virtualKeyCode < 128 ? characterOf(layout, virtualKeyCode, command) : 0;
    if ((modifierKeyState & (shiftKey >> 8)) != 0 && c >= u'a' && c <= u'z') {
        c = static_cast<char16_t>(c - u'a' + u'A');
    }
    *deadKeyState = 0;
    *actualStringLength = 0;
    if (c != 0 && maxStringLength > 0) {
        unicodeString[0] = c;
        *actualStringLength = 1;
    }
    return noErr;
}

// The AppKit bridge's C++ face over the same world.

namespace karvo::appkit {

bool onMainThread() { return std::this_thread::get_id() == mainThread; }

std::optional<pid_t> frontmostProcessID() {
    std::lock_guard guard(lock());
    desktop().frontmostThreads.push_back(std::this_thread::get_id());
    return desktop().frontmost;
}

std::optional<std::string> pasteboardString(std::string_view type) {
    std::lock_guard guard(lock());
    requireMainThread("stringForType:");
    for (BoardItem& item : desktop().pasteboard) {
        if (hasType(item, type)) {
            renderIfPromised(item, type);
            return pasteboardEntry(type);
        }
    }
    return std::nullopt;
}

std::optional<std::vector<std::vector<PasteboardOffer>>> pasteboardOffers() {
    std::lock_guard guard(lock());
    requireMainThread("pasteboardItems");
    std::vector<std::vector<PasteboardOffer>> offers;
    for (const BoardItem& item : desktop().pasteboard) {
        auto& offered = offers.emplace_back();
        for (const auto& entry : item.types) {
            offered.push_back({entry.first, item.promised.contains(entry.first)});
        }
    }
    return offers;
}

std::optional<std::string> pasteboardData(std::size_t item, std::string_view type) {
    std::lock_guard guard(lock());
    requireMainThread("dataForType:");
    auto& d = desktop();
    if (item >= d.pasteboard.size() || !hasType(d.pasteboard[item], type)) {
        return std::nullopt;
    }
    d.pasteboardDataReads.emplace_back(type);
    const long before = d.changeCount;
    if (d.pasteboard[item].promised.contains(type)) {
        renderIfPromised(d.pasteboard[item], type);
        copyIfDueAfterRender();
    }
    // An item is not valid across a change: the read finds nothing.
    if (d.changeCount != before) {
        return std::nullopt;
    }
    for (const auto& [name, data] : d.pasteboard[item].types) {
        if (name == type) {
            return data;
        }
    }
    return std::nullopt;
}

double systemUptime() {
    std::lock_guard guard(lock());
    return desktop().uptime;
}

void clearPasteboard() {
    std::lock_guard guard(lock());
    requireMainThread("clearContents");
    desktop().pasteboard.clear();
    desktop().pasteboardLog.emplace_back("clear");
    pasteboardChanged();
}

std::optional<long> replacePasteboard(const std::vector<PasteboardItem>& items) {
    std::lock_guard guard(lock());
    requireMainThread("writeObjects:");
    auto& d = desktop();
    // As NSString would, invalid UTF-8 makes no text and the write fails before it starts.
    for (const PasteboardItem& item : items) {
        for (auto& [type, data] : item) {
            if (!isValidUTF8(type) || (type == plainTextType && !isValidUTF8(data))) {
                return std::nullopt;
            }
        }
    }
    d.pasteboard.clear();
    d.pasteboardLog.emplace_back("clear");
    pasteboardChanged();
    std::string entry = "write";
    for (const PasteboardItem& item : items) {
        d.pasteboard.push_back({item, false, {}});
        entry += " " + describe(item);
    }
    d.pasteboardLog.push_back(entry);
    pasteboardChanged();
    return d.changeCount;
}

long pasteboardChangeCount() {
    std::lock_guard guard(lock());
    requireMainThread("changeCount");
    return desktop().changeCount;
}

bool pasteboardHasType(std::string_view type) {
    std::lock_guard guard(lock());
    requireMainThread("types");
    for (const BoardItem& item : desktop().pasteboard) {
        for (const auto& entry : item.types) {
            if (entry.first == type) {
                return true;
            }
        }
    }
    return false;
}

} // namespace karvo::appkit
