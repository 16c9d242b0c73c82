/*
 * Keeps one in-memory record of the permissions, secure input, VoiceOver and App Nap state, and
 * answers platform calls from it. Tests change the record through the setters; the platform-named
 * calls read it and count access requests. The functions in the detail namespace take no lock
 * because their callers already hold it, while the others here lock for themselves. finishSystem
 * ends a test by reporting activities left open and restoring the defaults.
 */
#include "StandInSystem.h"

#include "AppKitBridge.h"
#include "StandInDesktop.h"
#include "StandInObjects.h"

#include <algorithm>
#include <optional>
#include <thread>

using namespace karvo::standin::detail;

namespace {

// The thread that runs static initialisation is the process's main thread.
const std::thread::id mainThread = std::this_thread::get_id();

struct System {
    bool listenAccess = true;
    std::optional<bool> postAccess; // none: as the accessibility trust
    bool listenAsked = false;       // the system asks once per process, then only answers
    bool postAsked = false;
    karvo::standin::AccessRequests requests;
    bool secureInput = false;
    bool tapsFail = false;
    bool voiceOver = false;
    bool hidden = false;
    // Owned here through raw pointers: endActivity or finishSystem deletes them, and clearing the
    // vector alone would leak them.
    std::vector<karvo::appkit::Activity*> activities;
};

// Built on the first call, so it is ready even when another unit's static initialisation asks for
// it.
System& system() {
    static System instance;
    return instance;
}

} // namespace

// An activity token, as NSProcessInfo hands one out.
struct karvo::appkit::Activity {
    std::string reason;
};

namespace karvo::standin {

void setListenEventAccess(bool granted) {
    std::lock_guard guard(lock());
    system().listenAccess = granted;
}

// Passing none drops an earlier override, and the answer follows the accessibility trust again.
void setPostEventAccess(std::optional<bool> granted) {
    std::lock_guard guard(lock());
    system().postAccess = granted;
}

AccessRequests accessRequests() {
    std::lock_guard guard(lock());
    return system().requests;
}

void setSecureEventInput(bool on) {
    std::lock_guard guard(lock());
    system().secureInput = on;
}

void failEventTaps(bool fail) {
    std::lock_guard guard(lock());
    system().tapsFail = fail;
}

void setVoiceOver(bool on) {
    std::lock_guard guard(lock());
    system().voiceOver = on;
}

void setApplicationHidden(bool hidden) {
    std::lock_guard guard(lock());
    system().hidden = hidden;
}

bool timersCoalesced() {
    std::lock_guard guard(lock());
    // App Nap takes a hidden (covered, minimised, in the background) application whose work is
    // not marked user-initiated: its timers are coalesced and its priority lowered.
    return system().hidden && system().activities.empty();
}

// Copies the reasons in the order the activities began, so the result stays valid after they end.
// Two activities with the same reason give two entries.
std::vector<std::string> activitiesHeld() {
    std::lock_guard guard(lock());
    std::vector<std::string> reasons;
    for (const auto* activity : system().activities) {
        reasons.push_back(activity->reason);
    }
    return reasons;
}

} // namespace karvo::standin

namespace karvo::standin::detail {

bool listenAccessGranted() { return system().listenAccess; }
// An override wins over the trust: set to false, it refuses even when trusted is true.
bool postAccessGranted(bool trusted) { return system().postAccess.value_or(trusted); }
bool secureInputOn() { return system().secureInput; }
bool eventTapsFail() { return system().tapsFail; }
bool voiceOverOn() { return system().voiceOver; }

void finishSystem() {
    for (auto* activity : system().activities) {
        problem("activity \"" + activity->reason + "\" still held at the end: App Nap stays off");
        delete activity;
    }
    // Also clears the asked flags and the request counts, so the next test can see a first prompt
    // again. The activities must be deleted before this, as it forgets their pointers.
    system() = System{};
}

} // namespace karvo::standin::detail

bool CGPreflightListenEventAccess(void) {
    std::lock_guard guard(lock());
    return system().listenAccess;
}

bool CGRequestListenEventAccess(void) {
    std::lock_guard guard(lock());
    auto& s = system();
    ++s.requests.listen;
    // Two requests while access is refused add 2 to listen but 1 to listenPrompts. A request while
    // access is granted leaves listenAsked unset, so a later refusal can still prompt.
    if (!s.listenAsked && !s.listenAccess) {
        s.listenAsked = true;
        ++s.requests.listenPrompts;
    }
    return s.listenAccess;
}

bool CGPreflightPostEventAccess(void) {
    std::lock_guard guard(lock());
    return postAccessGranted(accessibilityTrusted());
}

bool CGRequestPostEventAccess(void) {
    std::lock_guard guard(lock());
    auto& s = system();
    ++s.requests.post;
    const bool granted = postAccessGranted(accessibilityTrusted());
    if (!s.postAsked && !granted) {
        s.postAsked = true;
        ++s.requests.postPrompts;
    }
    return granted;
}

Boolean IsSecureEventInputEnabled(void) {
    std::lock_guard guard(lock());
    return system().secureInput ? 1 : 0;
}

namespace karvo::appkit {

bool voiceOverEnabled() {
    std::lock_guard guard(lock());
    if (std::this_thread::get_id() != mainThread) {
        problem("isVoiceOverEnabled called off the main thread");
    }
    return system().voiceOver;
}

Activity* beginUserInitiatedActivity(std::string_view reason) {
    std::lock_guard guard(lock());
    auto* activity = new Activity{std::string(reason)};
    system().activities.push_back(activity);
    return activity;
}

void endActivity(Activity* activity) {
    std::lock_guard guard(lock());
    auto& held = system().activities;
    // The pointer is looked up by address before it is used, so a null or already ended activity
    // is reported and not deleted.
    const auto at = std::find(held.begin(), held.end(), activity);
    if (at == held.end()) {
        problem("endActivity: not an activity this process holds");
        return;
    }
    held.erase(at);
    delete activity;
}

} // namespace karvo::appkit
