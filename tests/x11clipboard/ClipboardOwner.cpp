// A clipboard owner for the X11 clipboard tests: takes the CLIPBOARD and serves it as a
// difficult application would, until another client takes it.
//   karvo-clipboard-owner late SECONDS  the picture is sent SECONDS after it is asked for
//   karvo-clipboard-owner latetext SECONDS  the text is, instead
//   karvo-clipboard-owner drip          the picture comes in small increments, slowly
//   karvo-clipboard-owner large         the picture comes in increments, fast, 4 MiB in all
//   karvo-clipboard-owner manager       holds CLIPBOARD_MANAGER instead, as a clipboard manager
// A late answer holds up no other request, as an owner rendering on a thread of its own: a
// browser asking for the picture must not delay the text the tests read. Every other mode
// offers the text at once, lists the protocol's own targets, and refuses one
// format it lists. Prints "owned" once it holds the selection.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string>
#include <thread>
#include <vector>

namespace {

const char* const text = "90\t85";

// The picture's bytes: a PNG signature, then a counting pattern.
std::string picture(std::size_t size) {
    std::string bytes("\x89PNG\r\n\x1a\n", 8);
    for (std::size_t i = bytes.size(); i < size; ++i)
        bytes += static_cast<char>(i % 251);
    return bytes;
}

struct Incremental {
    Window requestor;
    Atom property;
    Atom target;
    std::string data;
    std::size_t sent = 0;
    std::size_t chunk;
    std::chrono::milliseconds gap;
};

using Clock = std::chrono::steady_clock;

// An answer held back until `due`.
struct LateAnswer {
    XSelectionEvent reply;
    Atom type;
    std::string data;
    Clock::time_point due;
};

void answer(Display* display, XSelectionEvent reply, Atom type, const std::string& data) {
    XChangeProperty(display, reply.requestor, reply.property, type, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
    XSendEvent(display, reply.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
    XFlush(display);
}

// Sends the answers that are due, until an event comes. The waits are short: Xlib may hold
// an event XPending does not count yet (see the reader's wait).
void waitServingLate(Display* display, std::vector<LateAnswer>& late) {
    for (;;) {
        const auto now = Clock::now();
        for (auto it = late.begin(); it != late.end();) {
            if (it->due > now) {
                ++it;
                continue;
            }
            answer(display, it->reply, it->type, it->data);
            it = late.erase(it);
        }
        if (XPending(display) > 0)
            return;
        pollfd readable{ConnectionNumber(display), POLLIN, 0};
        poll(&readable, 1, 10);
    }
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "late";
    const int lateSeconds = argc > 2 ? std::atoi(argv[2]) : 6;
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return 2;
    // A requestor that gave up may have destroyed its window: as a real owner, carry on.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    const auto atom = [&](const char* name) { return XInternAtom(display, name, False); };
    const Atom clipboard = atom(mode == "manager" ? "CLIPBOARD_MANAGER" : "CLIPBOARD");
    const Atom targets = atom("TARGETS");
    const Atom incr = atom("INCR");
    const Atom png = atom("image/png");
    const Atom refused = atom("application/x-karvo-refused");
    const std::vector<Atom> offered{targets,
                                    atom("TIMESTAMP"),
                                    atom("MULTIPLE"),
                                    atom("SAVE_TARGETS"),
                                    atom("UTF8_STRING"),
                                    atom("text/plain;charset=utf-8"),
                                    png,
                                    refused};
    const std::string image = picture(mode == "large" ? 4u << 20 : 4096);

    XSetSelectionOwner(display, clipboard, window, CurrentTime);
    if (XGetSelectionOwner(display, clipboard) != window)
        return 3;
    std::printf("owned\n");
    std::fflush(stdout);

    const bool lateText = mode == "latetext";
    const auto lateBy = std::chrono::seconds(lateSeconds);
    std::vector<Incremental> transfers;
    std::vector<LateAnswer> late;
    for (;;) {
        waitServingLate(display, late);
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == SelectionClear)
            return 0;
        // Increments go out as the requestor deletes each one; a dripping owner waits between.
        if (event.type == PropertyNotify && event.xproperty.state == PropertyDelete) {
            for (auto it = transfers.begin(); it != transfers.end(); ++it) {
                if (it->requestor != event.xproperty.window || it->property != event.xproperty.atom)
                    continue;
                std::this_thread::sleep_for(it->gap);
                const std::size_t size = std::min(it->chunk, it->data.size() - it->sent);
                XChangeProperty(display, it->requestor, it->property, it->target, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(it->data.data() + it->sent),
                                static_cast<int>(size));
                it->sent += size;
                if (size == 0)
                    transfers.erase(it);
                XFlush(display);
                break;
            }
            continue;
        }
        if (event.type != SelectionRequest)
            continue;
        const XSelectionRequestEvent& request = event.xselectionrequest;
        XSelectionEvent reply{};
        reply.type = SelectionNotify;
        reply.requestor = request.requestor;
        reply.selection = request.selection;
        reply.target = request.target;
        reply.time = request.time;
        reply.property = request.property;
        if (request.target == targets) {
            XChangeProperty(display, request.requestor, request.property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(offered.data()),
                            static_cast<int>(offered.size()));
        } else if (request.target == png && mode == "late") {
            late.push_back({reply, png, image, Clock::now() + lateBy});
            continue;
        } else if (request.target == png) {
            // A window id may come again from a requestor that gave up on an earlier transfer.
            std::erase_if(transfers, [&](const Incremental& old) {
                return old.requestor == request.requestor && old.property == request.property;
            });
            XSelectInput(display, request.requestor, PropertyChangeMask);
            const long size = static_cast<long>(image.size());
            XChangeProperty(display, request.requestor, request.property, incr, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&size), 1);
            transfers.push_back({request.requestor, request.property, png, image, 0,
                                 mode == "drip" ? std::size_t{16} : std::size_t{65536},
                                 std::chrono::milliseconds(mode == "drip" ? 300 : 0)});
        } else if (request.target == refused || request.target == None) {
            reply.property = None;
        } else if (std::find(offered.begin(), offered.end(), request.target) != offered.end() &&
                   request.target != atom("TIMESTAMP") && request.target != atom("MULTIPLE") &&
                   request.target != atom("SAVE_TARGETS")) {
            if (lateText) {
                late.push_back({reply, request.target, text, Clock::now() + lateBy});
                continue;
            }
            XChangeProperty(display, request.requestor, request.property, request.target, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(text),
                            static_cast<int>(std::strlen(text)));
        } else {
            reply.property = None;
        }
        XSendEvent(display, request.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
        XFlush(display);
    }
}
