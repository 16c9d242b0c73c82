// A clipboard owner on Wayland that keeps a reader waiting: takes the selection through
// data-control, lists two pictures before the text, and serves them until another client
// takes the selection.
//   karvo-slow-source picture SECONDS  each picture is sent SECONDS after it is asked for
//   karvo-slow-source text SECONDS     the text is, instead
// A late answer holds up no other request. Prints "owned" once the compositor holds the
// selection.
#include "wlr-data-control-unstable-v1-client-protocol.h"

#include <wayland-client.h>

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const std::string text = "90\t85";
// The length of 17 takes in the literal's closing zero byte, after 8 bytes of signature and 8 of "
// picture".
const std::string picture("\x89PNG\r\n\x1a\n picture", 17);

// An answer held back until due. It keeps the reader's pipe open, so the reader goes on waiting
// until sendAll writes and closes it.
struct Late {
    int fd;
    std::string data;
    Clock::time_point due;
};

// Shared by the registry and source listeners, which get it as their data pointer, and by the loop
// in main. All of them run on one thread, so it needs no lock.
struct Owner {
    wl_seat* seat = nullptr;
    zwlr_data_control_manager_v1* manager = nullptr;
    bool lateText = false;
    std::chrono::seconds lateBy{0};
    std::vector<Late> late;
    bool cancelled = false;
};

// Takes over fd. A write may accept only part of the data, so it goes on from where the last one
// stopped; the close tells the reader that the data is complete.
void sendAll(int fd, const std::string& data) {
    for (std::size_t at = 0; at < data.size();) {
        const ssize_t n = write(fd, data.data() + at, data.size() - at);
        if (n <= 0)
            break;
        at += static_cast<std::size_t>(n);
    }
    close(fd);
}

void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t) {
    auto* owner = static_cast<Owner*>(data);
    // The first seat announced is kept; later ones are passed over.
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && !owner->seat)
        owner->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    else if (std::strcmp(interface, zwlr_data_control_manager_v1_interface.name) == 0)
        owner->manager = static_cast<zwlr_data_control_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_data_control_manager_v1_interface, 1));
}

void globalRemoved(void*, wl_registry*, std::uint32_t) {}

void send(void* data, zwlr_data_control_source_v1*, const char* type, std::int32_t fd) {
    auto* owner = static_cast<Owner*>(data);
    const bool isText = std::strncmp(type, "text/", 5) == 0;
    const std::string& bytes = isText ? text : picture;
    // Both sides being equal picks the kind to delay. In text mode "text/plain" gives true == true
    // and is held, while "image/png" gives false == true and goes out at once; in picture mode it
    // is the other way round.
    if (isText == owner->lateText)
        owner->late.push_back({fd, bytes, Clock::now() + owner->lateBy});
    else
        sendAll(fd, bytes);
}

void cancelled(void* data, zwlr_data_control_source_v1*) { static_cast<Owner*>(data)->cancelled = true; }

} // namespace

// Exit codes tell the failures apart: 2 for wrong arguments, 3 for no display, 4 for a missing
// seat or manager, 5 for a connection that failed while serving.
int main(int argc, char** argv) {
    if (argc != 3)
        return 2;
    Owner owner;
    owner.lateText = std::strcmp(argv[1], "text") == 0;
    owner.lateBy = std::chrono::seconds(std::atoi(argv[2]));
    wl_display* display = wl_display_connect(nullptr);
    if (!display)
        return 3;
    wl_registry* registry = wl_display_get_registry(display);
    const wl_registry_listener registryListener{global, globalRemoved};
    wl_registry_add_listener(registry, &registryListener, &owner);
    // The globals are announced during this round trip, so owner's seat and manager can't be
    // checked before it.
    wl_display_roundtrip(display);
    if (!owner.seat || !owner.manager)
        return 4;
    zwlr_data_control_device_v1* device =
        zwlr_data_control_manager_v1_get_data_device(owner.manager, owner.seat);
    zwlr_data_control_source_v1* source = zwlr_data_control_manager_v1_create_data_source(owner.manager);
    const zwlr_data_control_source_v1_listener sourceListener{send, cancelled};
    zwlr_data_control_source_v1_add_listener(source, &sourceListener, &owner);
    // The protocol takes offers only before set_selection. The pictures come first, so a reader
    // that simply follows the list would meet the slow one before the text.
    zwlr_data_control_source_v1_offer(source, "image/png");
    zwlr_data_control_source_v1_offer(source, "image/bmp");
    zwlr_data_control_source_v1_offer(source, "text/plain;charset=utf-8");
    zwlr_data_control_device_v1_set_selection(device, source);
    wl_display_roundtrip(display);
    std::printf("owned\n");
    // On a pipe, standard output is buffered in full, and a test waiting for "owned" would not see
    // it without the flush.
    std::fflush(stdout);

    while (!owner.cancelled) {
        const auto now = Clock::now();
        // Each pass sends what has fallen due and keeps the rest. With SECONDS at 6, a request is
        // answered on the first pass at least 6 s after it came.
        std::erase_if(owner.late, [&](const Late& held) {
            if (held.due > now)
                return false;
            sendAll(held.fd, held.data);
            return true;
        });
        // prepare_read fails while events are still queued, so these are dispatched first. Once it
        // succeeds, it must be matched by either read_events or cancel_read, as both branches
        // below do.
        while (wl_display_prepare_read(display) != 0)
            wl_display_dispatch_pending(display);
        wl_display_flush(display);
        pollfd readable{wl_display_get_fd(display), POLLIN, 0};
        // The 10 ms limit brings the loop back to the held answers even when the compositor sends
        // nothing.
        if (poll(&readable, 1, 10) > 0)
            wl_display_read_events(display);
        else
            wl_display_cancel_read(display);
        // The send and cancelled listeners run from here, or from the dispatch above, so late
        // never changes while erase_if walks it.
        if (wl_display_dispatch_pending(display) < 0)
            return 5;
    }
    return 0;
}
