#pragma once

#include "CrossThreadCall.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

struct wl_callback;
struct wl_display;
struct wl_interface;
struct wl_registry;
struct wl_seat;
struct zwp_virtual_keyboard_manager_v1;
struct zwlr_data_control_manager_v1;
struct ext_data_control_manager_v1;

namespace karvo::linux_desktop::wayland {

// This process's own connection to the Wayland compositor, apart from the one Qt's platform
// plugin keeps: the globals our keyboard and clipboard use, and one thread that reads and
// dispatches its events. Protocol objects are touched only on that thread (call runs work
// there), so their listeners need no locks; any thread may call.
class WaylandConnection {
public:
    // None without WAYLAND_DISPLAY, or when no compositor answers there.
    static std::shared_ptr<WaylandConnection> connect();
    ~WaylandConnection();

    WaylandConnection(const WaylandConnection&) = delete;
    WaylandConnection& operator=(const WaylandConnection&) = delete;

    // Bound once at connect and never changed after; used on the event thread.
    struct Globals {
        wl_seat* seat = nullptr;
        zwp_virtual_keyboard_manager_v1* virtualKeyboardManager = nullptr;
        zwlr_data_control_manager_v1* wlrDataControlManager = nullptr;
        std::uint32_t wlrDataControlVersion = 0;
        ext_data_control_manager_v1* extDataControlManager = nullptr;
        // Listed, not bound: the window list starts sending as soon as it is bound, so its
        // user binds it (bind) once it listens.
        std::uint32_t toplevelManagerName = 0;
        std::uint32_t toplevelManagerVersion = 0;
    };
    const Globals& globals() const { return globals_; }

    // Runs work on the event thread and waits for it; once the connection has broken, runs it
    // on the calling thread (still one at a time), so work that releases objects always runs.
    // Returns whether the connection still works.
    bool call(const std::function<void()>& work);
    // call, then waits until the compositor has handled every request sent so far. False when
    // it broke or timeout passed first.
    bool callAndSync(const std::function<void()>& work, std::chrono::milliseconds timeout);
    // Queues work for the event thread and returns at once; false (and work dropped) once
    // the connection has broken.
    bool post(std::function<void()> work);

    // Event thread only. onReady(revents) runs whenever fd has one of events, until it
    // returns false; when the connection ends first, onReady(0) runs once to release fd.
    void watch(int fd, short events, std::function<bool(short revents)> onReady);
    // Event thread only: the display, for creating objects.
    wl_display* display() const { return display_; }
    // Event thread only: binds a global listed in globals(), at most `version`.
    void* bind(std::uint32_t name, const wl_interface& interface, std::uint32_t version);

    bool working() const { return working_; }
    bool onEventThread() const { return std::this_thread::get_id() == thread_.get_id(); }

private:
    using Sync = PendingCall<bool>;

    explicit WaylandConnection(wl_display* display);
    bool bindGlobals();
    void run();
    void runQueued();
    void startSync(const std::shared_ptr<Sync>& sync);
    static void syncDone(void* data, wl_callback* callback, std::uint32_t);
    void finishSyncs();
    static void registryGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                               std::uint32_t version);
    static void registryGlobalRemove(void*, wl_registry*, std::uint32_t) {}

    wl_display* display_;
    wl_registry* registry_ = nullptr;
    Globals globals_;
    int wakeFd_ = -1;
    std::atomic<bool> working_{true};

    std::mutex queueMutex_; // guards queue_, looping_; held while work runs off the thread
    std::deque<std::function<void()>> queue_;
    bool looping_ = false;
    bool stopping_ = false;
    // Never closed: queued work always runs (on its caller's thread once the connection has
    // broken), as it may release objects.
    std::shared_ptr<CallGate> calls_ = std::make_shared<CallGate>();

    // Event thread only.
    struct Watch {
        int fd;
        short events;
        std::function<bool(short)> onReady;
    };
    std::vector<Watch> watches_;
    std::map<wl_callback*, std::shared_ptr<Sync>> syncs_;

    std::thread thread_;
};

} // namespace karvo::linux_desktop::wayland
