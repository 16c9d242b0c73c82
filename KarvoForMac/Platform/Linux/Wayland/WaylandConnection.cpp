/*
 * Owns one Wayland display connection and the thread that runs its event loop. The globals are
 * bound on the connecting thread; then the loop takes turns between queued work, display events
 * and watched descriptors. Other threads hand in work through a queue, and a wl_display_sync sent
 * after it tells when the compositor has handled its requests. wakeFd_ breaks the loop's poll when
 * work or a stop arrives, and queueMutex_ guards the queue with the looping_ and stopping_ flags.
 * Once the loop ends, waiting syncs are told false and later work runs on its caller's thread.
 */
#include "WaylandConnection.h"

#include "CallbackGuard.h"

#include "ext-data-control-v1-client-protocol.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wlr-data-control-unstable-v1-client-protocol.h"
#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace karvo::linux_desktop::wayland {

namespace {

// The newest data-control version whose messages we know.
constexpr std::uint32_t wlrDataControlMaxVersion = 2;

} // namespace

std::shared_ptr<WaylandConnection> WaylandConnection::connect() {
    const char* name = std::getenv("WAYLAND_DISPLAY");
    // With the variable unset, wl_display_connect would try the default name wayland-0.
    if (!name || !*name)
        return nullptr;
    wl_display* display = wl_display_connect(nullptr);
    if (!display)
        return nullptr;
    std::shared_ptr<WaylandConnection> connection(new WaylandConnection(display));
    if (connection->wakeFd_ < 0 || !connection->bindGlobals())
        return nullptr;
    // Set before the thread starts, so that post accepts work from the first moment.
    connection->looping_ = true;
    // The thread gets a raw pointer: a shared one would keep the connection alive, and the
    // destructor that stops the thread would never run.
    connection->thread_ = std::thread([raw = connection.get()] { raw->run(); });
    return connection;
}

WaylandConnection::WaylandConnection(wl_display* display)
    : display_(display), wakeFd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

WaylandConnection::~WaylandConnection() {
    // The thread goes first, as it uses the proxies destroyed below. The last reference must not
    // be dropped on the event thread, which cannot join itself.
    if (thread_.joinable()) {
        {
            std::lock_guard lock(queueMutex_);
            stopping_ = true;
        }
        // The loop polls without a timeout, so the flag alone would not be noticed.
        const std::uint64_t one = 1;
        [[maybe_unused]] auto written = write(wakeFd_, &one, sizeof one);
        thread_.join();
    }
    // The virtual keyboard manager has no destroy request: only our proxy goes.
    if (globals_.virtualKeyboardManager)
        wl_proxy_destroy(reinterpret_cast<wl_proxy*>(globals_.virtualKeyboardManager));
    if (globals_.wlrDataControlManager)
        zwlr_data_control_manager_v1_destroy(globals_.wlrDataControlManager);
    if (globals_.extDataControlManager)
        ext_data_control_manager_v1_destroy(globals_.extDataControlManager);
    if (globals_.seat)
        wl_seat_destroy(globals_.seat);
    if (registry_)
        wl_registry_destroy(registry_);
    // The destroy requests above are only buffered until this flush.
    wl_display_flush(display_);
    wl_display_disconnect(display_);
    if (wakeFd_ >= 0)
        close(wakeFd_);
}

void WaylandConnection::registryGlobal(void* data, wl_registry* registry, std::uint32_t name,
                                       const char* interface, std::uint32_t version) {
    auto& globals = static_cast<WaylandConnection*>(data)->globals_;
    auto is = [&](const wl_interface& known) { return std::strcmp(interface, known.name) == 0; };
    // The first global of each kind is taken; a second seat, for instance, is ignored.
    if (is(wl_seat_interface) && !globals.seat) {
        globals.seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    } else if (is(zwp_virtual_keyboard_manager_v1_interface) && !globals.virtualKeyboardManager) {
        globals.virtualKeyboardManager = static_cast<zwp_virtual_keyboard_manager_v1*>(
            wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
    } else if (is(zwlr_data_control_manager_v1_interface) && !globals.wlrDataControlManager) {
        // Asking for more than the compositor announced is a protocol error: announced 1 gives 1,
        // announced 3 gives 2.
        globals.wlrDataControlVersion = std::min(version, wlrDataControlMaxVersion);
        globals.wlrDataControlManager = static_cast<zwlr_data_control_manager_v1*>(wl_registry_bind(
            registry, name, &zwlr_data_control_manager_v1_interface, globals.wlrDataControlVersion));
    } else if (is(ext_data_control_manager_v1_interface) && !globals.extDataControlManager) {
        globals.extDataControlManager = static_cast<ext_data_control_manager_v1*>(
            wl_registry_bind(registry, name, &ext_data_control_manager_v1_interface, 1));
    } else if (is(zwlr_foreign_toplevel_manager_v1_interface) && globals.toplevelManagerName == 0) {
        // Only noted here. Binding starts the stream of window events, so it is left to
        // ToplevelFocus, which adds its listener in the same step.
        globals.toplevelManagerName = name;
        globals.toplevelManagerVersion = version;
    }
}

void* WaylandConnection::bind(std::uint32_t name, const wl_interface& interface, std::uint32_t version) {
    return wl_registry_bind(registry_, name, &interface, version);
}

bool WaylandConnection::bindGlobals() {
    static constexpr wl_registry_listener listener{.global = guarded<registryGlobal>,
                                                   .global_remove = registryGlobalRemove};
    registry_ = wl_display_get_registry(display_);
    if (!registry_ || wl_registry_add_listener(registry_, &listener, this) != 0)
        return false;
    // The registry announces the existing globals before this returns, so globals_ is filled
    // before the event thread starts.
    return wl_display_roundtrip(display_) >= 0;
}

void WaylandConnection::runQueued() {
    for (;;) {
        std::function<void()> work;
        {
            std::lock_guard lock(queueMutex_);
            if (queue_.empty())
                return;
            work = std::move(queue_.front());
            queue_.pop_front();
        }
        // Runs without the lock, so the work may itself post more; the loop picks that up too.
        work();
    }
}

void WaylandConnection::run() {
    // A reader that closes its pipe early must not end the process: writes get EPIPE.
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);

    const int displayFd = wl_display_get_fd(display_);
    for (;;) {
        runQueued();
        {
            std::lock_guard lock(queueMutex_);
            if (stopping_)
                break;
        }
        // wl_display_prepare_read refuses while events wait undispatched. Dispatching them first
        // keeps poll from sleeping over events already read into memory.
        while (wl_display_prepare_read(display_) != 0) {
            if (wl_display_dispatch_pending(display_) < 0)
                break;
        }
        if (wl_display_get_error(display_) != 0)
            break;
        short displayEvents = POLLIN;
        if (wl_display_flush(display_) < 0) {
            if (errno != EAGAIN) {
                wl_display_cancel_read(display_);
                break;
            }
            // The socket is full and requests remain buffered; POLLOUT wakes the loop to flush
            // again on its next turn.
            displayEvents |= POLLOUT;
        }
        // Taken out of the member because callbacks may add watches meanwhile. current must keep
        // matching fds, where entry i + 2 belongs to watch i. If A and B are polled and A finishes
        // while adding C, B and C remain.
        std::vector<Watch> current = std::move(watches_);
        watches_.clear();
        std::vector<pollfd> fds{{displayFd, displayEvents, 0}, {wakeFd_, POLLIN, 0}};
        for (const Watch& watch : current)
            fds.push_back({watch.fd, watch.events, 0});
        if (poll(fds.data(), fds.size(), -1) < 0) {
            wl_display_cancel_read(display_);
            // No watch has been called yet, so they all go back before the next try.
            watches_ = std::move(current);
            if (errno == EINTR)
                continue;
            break;
        }
        if (fds[0].revents & POLLIN) {
            if (wl_display_read_events(display_) < 0)
                break;
        } else {
            // Something other than display input ended the poll, so the announced read is given
            // up.
            wl_display_cancel_read(display_);
            if (fds[0].revents & (POLLERR | POLLHUP))
                break;
        }
        if (wl_display_dispatch_pending(display_) < 0)
            break;
        // One read resets the counter, however many posts raised it. post queues its work before
        // it writes, so the work behind this wake is already there for the next runQueued.
        if (fds[1].revents & POLLIN) {
            std::uint64_t count = 0;
            [[maybe_unused]] auto got = read(wakeFd_, &count, sizeof count);
        }
        std::vector<Watch> kept;
        for (std::size_t i = 0; i < current.size(); ++i) {
            const short revents = fds[i + 2].revents;
            // A watch with nothing to report stays without being called; one that returns false is
            // dropped.
            if (!revents || current[i].onReady(revents))
                kept.push_back(std::move(current[i]));
        }
        // Watches added meanwhile follow the ones kept.
        std::move(watches_.begin(), watches_.end(), std::back_inserter(kept));
        watches_ = std::move(kept);
    }

    // Cleared before the callbacks below: a watch they ask for is then answered with 0 at once
    // instead of growing the list being walked, and callAndSync starts no new sync.
    working_ = false;
    finishSyncs();
    for (Watch& watch : watches_)
        watch.onReady(0);
    watches_.clear();
    // From now on work runs on its caller's thread, one at a time under queueMutex_; what
    // was queued before runs here first.
    std::lock_guard lock(queueMutex_);
    // post tests this flag under the same lock, so work is either in the queue drained here or
    // refused; none is left behind.
    looping_ = false;
    while (!queue_.empty()) {
        auto work = std::move(queue_.front());
        queue_.pop_front();
        work();
    }
}

bool WaylandConnection::call(const std::function<void()>& work) {
    // Queueing from the event thread would mean waiting for itself.
    if (onEventThread()) {
        work();
        return working_;
    }
    const auto ran = callOnThread([this](std::function<void()> job) { return post(std::move(job)); }, calls_,
                                  [&work] { work(); }, {std::nullopt, CallCaptures::borrowed});
    if (!ran) {
        // The work still runs, so that owners can release their proxies, but false tells that the
        // connection has ended.
        std::lock_guard lock(queueMutex_);
        work();
        return false;
    }
    return working_;
}

bool WaylandConnection::post(std::function<void()> work) {
    {
        std::lock_guard lock(queueMutex_);
        if (!looping_)
            return false;
        queue_.push_back(std::move(work));
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] auto written = write(wakeFd_, &one, sizeof one);
    return true;
}

bool WaylandConnection::callAndSync(const std::function<void()>& work, std::chrono::milliseconds timeout) {
    // Shared with syncs_, so an answer that comes after the caller gave up still finds a live
    // object.
    auto sync = std::make_shared<Sync>(calls_);
    // Work and sync go in one piece, so the sync request follows the work's own requests on the
    // wire.
    const bool working = call([&] {
        work();
        if (working_)
            startSync(sync);
        else
            sync->deliver(false);
    });
    // The timeout counts from here, not from the call: work that waited 300 ms in the queue with a
    // timeout of 1000 ms can hold its caller for 1300 ms. Running out of time and a delivered
    // false look the same.
    return working && sync->wait(Sync::Clock::now() + timeout, CallCaptures::owned).value_or(false);
}

void WaylandConnection::startSync(const std::shared_ptr<Sync>& sync) {
    static constexpr wl_callback_listener listener{.done = guarded<syncDone>};
    wl_callback* callback = wl_display_sync(display_);
    if (!callback) {
        sync->deliver(false);
        return;
    }
    syncs_.emplace(callback, sync);
    wl_callback_add_listener(callback, &listener, this);
}

void WaylandConnection::syncDone(void* data, wl_callback* callback, std::uint32_t) {
    auto* self = static_cast<WaylandConnection*>(data);
    if (auto found = self->syncs_.find(callback); found != self->syncs_.end()) {
        found->second->deliver(true);
        self->syncs_.erase(found);
    }
    wl_callback_destroy(callback);
}

// Wakes callers still waiting for an answer that can no longer come, so they need not sit out
// their timeout.
void WaylandConnection::finishSyncs() {
    for (auto& [callback, sync] : syncs_) {
        sync->deliver(false);
        wl_callback_destroy(callback);
    }
    syncs_.clear();
}

// Event thread only, as watches_ has no lock. onReady returns true to stay watched; it must cope
// with 0, which means the connection has ended and is its chance to close fd.
void WaylandConnection::watch(int fd, short events, std::function<bool(short)> onReady) {
    if (!working_) {
        onReady(0);
        return;
    }
    watches_.push_back({fd, events, std::move(onReady)});
}

} // namespace karvo::linux_desktop::wayland
