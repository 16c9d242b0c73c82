/*
 * Answers the macOS accessibility calls from an in-memory desktop, so that tests can script
 * elements, failures, hangs and trust, then read back what was asked. The functions in
 * karvo::standin set up and inspect that desktop; the AX functions and frontmostProcessID act on
 * the same state for the code under test. Both sides share desktop() under lock(), which must be
 * recursive because setup functions that hold it call others that take it again. Elements made
 * during setup are models; the AX side hands out separate references whose target is the model, so
 * attributes are shared while messaging timeouts are not. Attribute reads and writes pass through
 * blockIfHung before they take the lock themselves.
 */
#include "StandInDesktop.h"

#include "StandInSystem.h"
#include "StandInWorld.h"

#include <chrono>
#include <mutex>
#include <string>

using namespace karvo::standin::detail;

namespace {

// One simulated second of a blocked call lasts this long.
constexpr auto blockedSecond = std::chrono::milliseconds(20);
// In simulated seconds, for calls where neither the reference nor the process has a timeout set.
// At 20 ms a second, such a blocked call really waits 6 × 20 = 120 ms.
constexpr float defaultMessagingTimeout = 6.0F;

// Counts each byte that starts a character and skips continuation bytes (10xxxxxx). "aé😀" is 1 + 2
// + 4 = 7 bytes of UTF-8 and gives 1 + 1 + 2 = 4 units. The input must be valid UTF-8, as nothing
// here checks it.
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

// A hung application's elements make a call wait out its messaging timeout, then fail. Waits
// without holding the stand-in's lock, so that other threads go on. Nothing when the call
// goes ahead.
std::optional<AXError> blockIfHung(AXUIElementRef ref) {
    // Carried out of the locked block, so the sleep below needs no access to shared state.
    float timeout = 0;
    {
        std::lock_guard guard(lock());
        auto& d = desktop();
        auto* element = elementOf(ref, "accessibility call");
        // These cases go ahead because the caller handles them: it turns a null element or missing
        // trust into its own error at once, and the system-wide element belongs to no application
        // that could hang.
        if (element == nullptr || !d.trusted || !d.hung || element->systemWide) {
            return std::nullopt;
        }
        // The reference's own timeout wins, then the global one, then the default; 0 means unset.
        // With 0.5 on the reference and 2 global, the call waits 0.5; with 0 on the reference, it
        // waits 2.
        timeout = element->timeout > 0  ? element->timeout
                  : d.globalTimeout > 0 ? d.globalTimeout
                                        : defaultMessagingTimeout;
    }
    // The product is a fractional count of milliseconds, so casting to microseconds keeps short
    // waits: a timeout of 0.01 gives 0.2 ms, or 200 µs, where whole milliseconds would give 0.
    std::this_thread::sleep_for(
        std::chrono::duration_cast<std::chrono::microseconds>(blockedSecond * timeout));
    std::lock_guard guard(lock());
    // Recorded after the wait, so a call that is still blocked is not yet in the list.
    desktop().blockedCalls.push_back(timeout);
    return kAXErrorCannotComplete;
}

} // namespace

namespace karvo::standin {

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
        // A scripted failure is looked up before the value, so one left in place would hide the
        // value just set.
        e->failures.erase(std::string(attribute));
    }
}

// A positive count is the number of reads that fail; with zero or less the failure stays until
// setAttribute or another failAttribute replaces it. A value set earlier is kept and shows again
// once the count runs out.
void failAttribute(AXUIElementRef ref, std::string_view attribute, AXError code, int times) {
    std::lock_guard guard(lock());
    if (auto* e = modelOf(ref, "failAttribute")) {
        e->failures.insert_or_assign(std::string(attribute), StandInAXElement::Failure{code, times});
    }
}

void setChildren(AXUIElementRef parent, const std::vector<AXUIElementRef>& children) {
    std::lock_guard guard(lock());
    // Takes the lock a second time on this thread, as setAttribute locks for itself.
    setAttribute(parent, "AXChildren", array(std::vector<CFTypeRef>(children.begin(), children.end())));
    for (AXUIElementRef child : children) {
        setAttribute(child, "AXParent", parent);
    }
}

// Having a text is what makes an element answer AXValue, AXSelectedTextRange and
// AXNumberOfCharacters. A value given through setAttribute for one of those names still comes
// first.
void makeTextField(AXUIElementRef ref, std::string text) {
    std::lock_guard guard(lock());
    if (auto* e = modelOf(ref, "makeTextField")) {
        e->text = std::move(text);
    }
}

// An element without a text and one with an empty text both give an empty string.
std::string text(AXUIElementRef ref) {
    std::lock_guard guard(lock());
    auto* e = modelOf(ref, "text");
    return e != nullptr && e->text ? *e->text : std::string();
}

AXUIElementRef application(pid_t pid, std::string label) {
    std::lock_guard guard(lock());
    AXUIElementRef app = element(std::move(label));
    // The handle points to const, but the object was created non-const by element(), so writing
    // through the cast is defined.
    auto* model = const_cast<StandInAXElement*>(app);
    model->pid = pid;
    // The map keeps the model itself, from which later lookups make references. Registering a pid
    // again replaces the earlier application.
    desktop().applications[pid] = model;
    return app;
}

void setFrontmost(std::optional<pid_t> pid) {
    std::lock_guard guard(lock());
    // The pid need not be registered: frontmostProcessID returns it regardless, while reading
    // AXFocusedApplication then gives kAXErrorNoValue.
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
    // The model itself, with no new reference made, so the caller has nothing to release.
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

// Empty when the application has no value for the flag as well as when it can't be resolved;
// enhancedUserInterface turns both into false.
std::optional<bool> enhancedUserInterfaceValue(AXUIElementRef application) {
    std::lock_guard guard(lock());
    auto* app = modelOf(application, "enhancedUserInterface");
    return app == nullptr ? std::nullopt : app->enhanced;
}

void setEnhancedUserInterface(AXUIElementRef application, std::optional<bool> value) {
    std::lock_guard guard(lock());
    if (auto* app = modelOf(application, "setEnhancedUserInterface")) {
        // Changes the state directly, so it adds nothing to attributeWrites() and skips the
        // VoiceOver check. An empty value makes a read of the attribute give kAXErrorNoValue,
        // unless one was set through setAttribute.
        app->enhanced = value;
    }
}

void hangApplications(bool hung) {
    std::lock_guard guard(lock());
    // Looked at once, when a call starts: clearing it does not shorten a wait already under way.
    // Only attribute reads and writes block; fetching a pid or setting a timeout does not.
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

std::vector<std::thread::id> frontmostQueryThreads() {
    std::lock_guard guard(lock());
    return desktop().frontmostThreads;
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
                // Keys are compared by text, so this literal must stay equal to that of
                // kAXTrustedCheckOptionPrompt. A value that is not a boolean leaves the prompt
                // flag as it was.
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
    // Noted before the lookup, so pids with no registered application are listed too.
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
    // Bad arguments are reported ahead of missing trust, and on failure the caller's pid is left
    // untouched.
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
        // Kept on the reference, not its model, so two references to one application can wait for
        // different times. Setting 0 sends blockIfHung back to the global timeout.
        element->timeout = timeoutInSeconds;
    }
    return kAXErrorSuccess;
}

// Sources are tried in order: scripted failure, value from setAttribute, then what the model's
// focus, flag or text implies. On success the caller owns what it receives, as the Copy in the
// name promises.
AXError AXUIElementCopyAttributeValue(AXUIElementRef ref, CFStringRef attributeRef, CFTypeRef* value) {
    // Must come before the lock: with a recursive lock already held here, the wait would keep
    // other threads out.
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
    // Logged before the answer is known, so reads that fail from here on are listed, but those
    // stopped by a hang, a bad argument or missing trust are not.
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
        // With a count of 2, the first read leaves 1, the second leaves 0 and drops the entry, and
        // the third reaches the value. The code was copied out first because erasing invalidates
        // the iterator.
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
            // Balances the caller's release; without it, that release would use up a reference the
            // caller never had. Elements get a new reference instead, so a timeout set on the
            // result stays off the model.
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
        // For "a😀" the length is 3, giving {0, 3} after a select all and {3, 0} otherwise.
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

// Only AXEnhancedUserInterface changes the model. Writes to other attributes are logged and
// reported as successful, yet a later read still gives the old value.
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
    // Logged ahead of the type check below, so a refused non-boolean value appears in
    // attributeWrites() as well.
    desktop().writes.push_back({element->label, attribute, describe(value)});
    if (attribute == "AXEnhancedUserInterface") {
        auto* flag = dynamic_cast<StandInBoolean*>(live(value, "AXUIElementSetAttributeValue value"));
        if (flag == nullptr) {
            return kAXErrorIllegalArgument;
        }
        // Chrome answers false by switching its accessibility off, VoiceOver's included.
        if (!flag->value && voiceOverOn()) {
            // Reports the problem but doesn't stop the write: the flag is still stored and the
            // call succeeds.
            problem("AXEnhancedUserInterface set false on " + element->label + " while VoiceOver is on");
        }
        element->enhanced = flag->value;
    }
    return kAXErrorSuccess;
}

namespace karvo::appkit {

std::optional<pid_t> frontmostProcessID() {
    std::lock_guard guard(lock());
    // Keeps the calling thread's id so a test can check where the query ran. Neither trust nor a
    // hang affects this query.
    desktop().frontmostThreads.push_back(std::this_thread::get_id());
    return desktop().frontmost;
}

} // namespace karvo::appkit
