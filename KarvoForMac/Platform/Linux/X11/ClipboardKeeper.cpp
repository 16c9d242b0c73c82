// karvo-clipboard-keeper: keeps the teacher's clipboard after the application has quit, where
// no clipboard manager would. Reads the formats from stdin (see ClipboardKeeperStream.h),
// takes the X CLIPBOARD, says "owned" on stdout and serves every format as it was, until
// another client takes the clipboard or the X connection ends.
#include "ClipboardKeeperStream.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using karvo::linux_desktop::KeptFormat;

struct Offer {
    Atom target;
    const std::string* data;
};

// One format going out in increments, as the requestor deletes each one.
struct Transfer {
    Window requestor;
    Atom property;
    Atom type;
    const std::string* data;
    std::size_t sent = 0;
};

// The server's time now, from a change to our own window (a selection claimed at CurrentTime
// cannot answer TIMESTAMP).
Time serverTime(Display* display, Window window) {
    const Atom property = XInternAtom(display, "KARVO_KEEPER_TIME", False);
    XChangeProperty(display, window, property, XA_STRING, 8, PropModeAppend, nullptr, 0);
    XEvent event;
    XWindowEvent(display, window, PropertyChangeMask, &event);
    return event.xproperty.time;
}

// After the handover, nothing of the application's stays open here: whoever reads its
// output to the end (a terminal's pipe, a test runner) must not wait for us.
void releaseStandardStreams() {
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null < 0)
        return;
    ::dup2(null, STDIN_FILENO);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    ::close(null);
}

} // namespace

int main() {
    // Whatever else the application had open and let us inherit is not ours to hold.
    ::close_range(3, ~0u, 0);
    std::signal(SIGPIPE, SIG_IGN);
    const auto formats = karvo::linux_desktop::readKeptFormats(STDIN_FILENO);
    if (!formats || formats->empty())
        return 2;
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return 3;
    // A requestor may vanish mid-transfer: that is its affair. The connection closing (the
    // session ends) is the end of our work.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    XSetIOErrorHandler([](Display*) -> int { std::_Exit(0); });

    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(display, window, PropertyChangeMask);
    const auto atom = [&](const char* name) { return XInternAtom(display, name, False); };
    const Atom clipboard = atom("CLIPBOARD");
    const Atom targets = atom("TARGETS");
    const Atom timestamp = atom("TIMESTAMP");
    const Atom incr = atom("INCR");

    std::vector<Offer> offers;
    const std::string* utf8Text = nullptr;
    for (const KeptFormat& format : *formats) {
        offers.push_back({atom(format.type.c_str()), &format.data});
        if (format.type == "text/plain;charset=utf-8")
            utf8Text = &format.data;
    }
    // Older clients ask for the text by its X name.
    const Atom utf8String = atom("UTF8_STRING");
    if (utf8Text &&
        std::none_of(offers.begin(), offers.end(), [&](const Offer& o) { return o.target == utf8String; }))
        offers.push_back({utf8String, utf8Text});
    std::vector<Atom> listed{targets, timestamp};
    for (const Offer& offer : offers)
        listed.push_back(offer.target);

    const Time claimed = serverTime(display, window);
    XSetSelectionOwner(display, clipboard, window, claimed);
    if (XGetSelectionOwner(display, clipboard) != window)
        return 4;
    if (::write(STDOUT_FILENO, "owned\n", 6) != 6)
        return 5;
    releaseStandardStreams();

    // Larger formats go in increments, well inside the server's request size.
    const std::size_t chunk = std::min<std::size_t>(
        static_cast<std::size_t>(XMaxRequestSize(display)) * 4 - 1024, std::size_t{1} << 18);
    std::vector<Transfer> transfers;
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == SelectionClear && event.xselectionclear.selection == clipboard)
            return 0;
        if (event.type == PropertyNotify && event.xproperty.state == PropertyDelete) {
            const auto it = std::find_if(transfers.begin(), transfers.end(), [&](const Transfer& t) {
                return t.requestor == event.xproperty.window && t.property == event.xproperty.atom;
            });
            if (it == transfers.end())
                continue;
            const std::size_t size = std::min(chunk, it->data->size() - it->sent);
            XChangeProperty(display, it->requestor, it->property, it->type, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(it->data->data() + it->sent),
                            static_cast<int>(size));
            it->sent += size;
            if (size == 0) {
                const Window requestor = it->requestor;
                transfers.erase(it);
                if (std::none_of(transfers.begin(), transfers.end(),
                                 [&](const Transfer& t) { return t.requestor == requestor; }))
                    XSelectInput(display, requestor, NoEventMask);
            }
            XFlush(display);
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
        // Obsolete clients name no property: the target is the property then.
        reply.property = request.property == None ? request.target : request.property;
        const auto offer = std::find_if(offers.begin(), offers.end(),
                                        [&](const Offer& o) { return o.target == request.target; });
        if (request.selection != clipboard || (request.time != CurrentTime && request.time < claimed)) {
            reply.property = None;
        } else if (request.target == targets) {
            XChangeProperty(display, request.requestor, reply.property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(listed.data()),
                            static_cast<int>(listed.size()));
        } else if (request.target == timestamp) {
            const long time = static_cast<long>(claimed);
            XChangeProperty(display, request.requestor, reply.property, XA_INTEGER, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&time), 1);
        } else if (offer == offers.end()) {
            reply.property = None;
        } else if (offer->data->size() <= chunk) {
            XChangeProperty(display, request.requestor, reply.property, request.target, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(offer->data->data()),
                            static_cast<int>(offer->data->size()));
        } else {
            // A requestor that gave up may ask again with the same window and property.
            std::erase_if(transfers, [&](const Transfer& old) {
                return old.requestor == request.requestor && old.property == reply.property;
            });
            XSelectInput(display, request.requestor, PropertyChangeMask);
            const long size = static_cast<long>(offer->data->size());
            XChangeProperty(display, request.requestor, reply.property, incr, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&size), 1);
            transfers.push_back({request.requestor, reply.property, request.target, offer->data});
        }
        XSendEvent(display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
        XFlush(display);
    }
}
