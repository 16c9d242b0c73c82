#include "XSelectionReader.h"

#include "ClipboardFormats.h"

// Qt before Xlib, whose macros (Status, Bool) Qt's headers refuse.
#include <QLoggingCategory>
#include <QString>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <mutex>
#include <poll.h>
#include <string>
#include <vector>

namespace karvo::linux_desktop {

namespace {

Q_LOGGING_CATEGORY(clipboardLog, "karvo.clipboard")

using Clock = std::chrono::steady_clock;

constexpr const char* utf8Text = "text/plain;charset=utf-8";
constexpr std::chrono::milliseconds::rep pollSliceMs = 10;

struct DisplayClose {
    void operator()(Display* display) const { XCloseDisplay(display); }
};

struct XFreeData {
    void operator()(unsigned char* data) const { XFree(data); }
};

class SelectionSession {
public:
    SelectionSession(Display* display, Clock::time_point deadline, std::size_t limitBytes)
        : display_(display), deadline_(deadline), limitBytes_(limitBytes) {
        window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
        XSelectInput(display_, window_, PropertyChangeMask);
        clipboard_ = atom("CLIPBOARD");
        property_ = atom("KARVO_SELECTION");
        incr_ = atom("INCR");
    }
    ~SelectionSession() { XDestroyWindow(display_, window_); }

    Atom atom(const char* name) { return XInternAtom(display_, name, False); }
    std::string name(Atom atom) {
        std::unique_ptr<char, int (*)(void*)> text(XGetAtomName(display_, atom), XFree);
        return text ? std::string(text.get()) : std::string();
    }
    bool owned() { return XGetSelectionOwner(display_, clipboard_) != None; }
    // The owner kept us waiting past the deadline (a refusal is an answer).
    bool unanswered() const { return unanswered_; }

    // The targets the owner lists; absent when it answers none in time.
    std::optional<std::vector<Atom>> targets() {
        auto bytes = convert(atom("TARGETS"), limitBytes_);
        if (!bytes || bytes->size() % sizeof(long) != 0)
            return std::nullopt;
        // Format 32 data comes as longs, whatever the width of Atom.
        std::vector<Atom> atoms;
        for (std::size_t at = 0; at < bytes->size(); at += sizeof(long)) {
            long value = 0;
            std::copy_n(bytes->data() + at, sizeof(long), reinterpret_cast<char*>(&value));
            atoms.push_back(static_cast<Atom>(value));
        }
        return atoms;
    }

    // One target's data, at most `limit` bytes; absent when refused, late or too large
    // (`tooLarge` then says so).
    std::optional<std::string> convert(Atom target, std::size_t limit, bool* tooLarge = nullptr) {
        XDeleteProperty(display_, window_, property_);
        XConvertSelection(display_, clipboard_, target, property_, window_, CurrentTime);
        XEvent event;
        if (!waitFor(event, [&](const XEvent& e) {
                return e.type == SelectionNotify && e.xselection.requestor == window_ &&
                       e.xselection.selection == clipboard_ && e.xselection.target == target;
            }))
            return std::nullopt;
        if (event.xselection.property == None)
            return std::nullopt;
        // The size first: nothing past the cap is taken from the server.
        Atom type = None;
        int format = 0;
        unsigned long items = 0;
        unsigned long after = 0;
        unsigned char* raw = nullptr;
        if (XGetWindowProperty(display_, window_, property_, 0, 0, False, AnyPropertyType, &type, &format,
                               &items, &after, &raw) != Success)
            return std::nullopt;
        XFree(raw);
        if (type == incr_) {
            // The owner's announced size, a lower bound, already tells of a transfer past the cap.
            auto announced = take(nullptr, sizeof(long), 0);
            long size = 0;
            if (announced && announced->size() == sizeof(long))
                std::copy_n(announced->data(), sizeof(long), reinterpret_cast<char*>(&size));
            if (size > 0 && static_cast<unsigned long>(size) > limit) {
                if (tooLarge)
                    *tooLarge = true;
                return std::nullopt;
            }
            return incremental(limit, tooLarge);
        }
        if (after > limit) {
            if (tooLarge)
                *tooLarge = true;
            XDeleteProperty(display_, window_, property_);
            return std::nullopt;
        }
        return take(tooLarge, limit, 0);
    }

private:
    // The property's whole value, deleted as it is read; absent past `limit` bytes in all.
    std::optional<std::string> take(bool* tooLarge, std::size_t limit, std::size_t already) {
        Atom type = None;
        int format = 0;
        unsigned long items = 0;
        unsigned long after = 0;
        unsigned char* raw = nullptr;
        if (XGetWindowProperty(display_, window_, property_, 0, static_cast<long>(limit / 4 + 1), True,
                               AnyPropertyType, &type, &format, &items, &after, &raw) != Success)
            return std::nullopt;
        std::unique_ptr<unsigned char, XFreeData> data(raw);
        if (after > 0 || format == 0) {
            if (after > 0 && tooLarge)
                *tooLarge = true;
            return std::nullopt;
        }
        const std::size_t unit = format == 32 ? sizeof(long) : static_cast<std::size_t>(format / 8);
        const std::size_t size = items * unit;
        if (already + size > limit) {
            if (tooLarge)
                *tooLarge = true;
            return std::nullopt;
        }
        return std::string(reinterpret_cast<const char*>(data.get()), size);
    }

    // The INCR protocol: the owner writes a chunk each time we delete the last one, and an
    // empty one at the end.
    std::optional<std::string> incremental(std::size_t limit, bool* tooLarge) {
        std::string whole;
        for (;;) {
            XEvent event;
            if (!waitFor(event, [&](const XEvent& e) {
                    return e.type == PropertyNotify && e.xproperty.window == window_ &&
                           e.xproperty.atom == property_ && e.xproperty.state == PropertyNewValue;
                }))
                return std::nullopt;
            auto chunk = take(tooLarge, limit, whole.size());
            if (!chunk)
                return std::nullopt;
            if (chunk->empty())
                return whole;
            whole += *chunk;
        }
    }

    template <typename Match>
    bool waitFor(XEvent& event, Match match) {
        for (;;) {
            while (XPending(display_) > 0) {
                XNextEvent(display_, &event);
                if (match(event))
                    return true;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now());
            if (left.count() <= 0) {
                unanswered_ = true;
                return false;
            }
            XFlush(display_);
            // Xlib may already hold the awaited event, read off the socket with an earlier
            // reply yet not counted by XPending, so the socket alone could stay quiet until
            // the deadline: it is asked again every few milliseconds.
            pollfd readable{ConnectionNumber(display_), POLLIN, 0};
            const auto slice = std::min<std::chrono::milliseconds::rep>(left.count(), pollSliceMs);
            if (poll(&readable, 1, static_cast<int>(slice)) < 0 && errno != EINTR)
                return false;
        }
    }

    Display* display_;
    Clock::time_point deadline_;
    std::size_t limitBytes_;
    Window window_ = None;
    Atom clipboard_ = None;
    Atom property_ = None;
    Atom incr_ = None;
    bool unanswered_ = false;
};

} // namespace

namespace {

// One connection kept for these quick questions, asked under a lock.
unsigned long selectionOwner(const char* selection) {
    static std::mutex lock;
    static std::unique_ptr<Display, DisplayClose> display;
    std::lock_guard held(lock);
    if (!display)
        display.reset(XOpenDisplay(nullptr));
    if (!display)
        return 0;
    return XGetSelectionOwner(display.get(), XInternAtom(display.get(), selection, False));
}

} // namespace

unsigned long clipboardOwnerWindow() { return selectionOwner("CLIPBOARD"); }

bool clipboardManagerRunning() { return selectionOwner("CLIPBOARD_MANAGER") != None; }

void announceServerTime() {
    std::unique_ptr<Display, DisplayClose> display(XOpenDisplay(nullptr));
    if (!display)
        return;
    const Atom property = XInternAtom(display.get(), "KARVO_SERVER_TIME", False);
    XChangeProperty(display.get(), DefaultRootWindow(display.get()), property, XA_STRING, 8, PropModeAppend,
                    nullptr, 0);
    XSync(display.get(), False);
}

std::optional<ClipboardContents> readClipboardSelection(const SelectionRead& bounds) {
    const auto deadline = Clock::now() + bounds.deadline;
    std::unique_ptr<Display, DisplayClose> display(XOpenDisplay(nullptr));
    if (!display)
        return std::nullopt;
    SelectionSession session(display.get(), deadline, bounds.limitBytes);
    if (!session.owned())
        return ClipboardContents{};
    const auto targets = session.targets();
    if (!targets)
        return std::nullopt;

    // Each kept format once, under the name it is offered again by.
    std::vector<std::pair<std::string, Atom>> wanted;
    const auto listed = [&](const std::string& type) {
        return std::any_of(wanted.begin(), wanted.end(), [&](const auto& w) { return w.first == type; });
    };
    for (Atom target : *targets) {
        std::string type = session.name(target);
        if (type == "UTF8_STRING")
            type = utf8Text;
        if (!isKeptClipboardFormat(type) || listed(type))
            continue;
        if (wanted.size() == bounds.mostFormats) {
            qCWarning(clipboardLog) << "clipboard: more than" << bounds.mostFormats
                                    << "formats; the rest left out";
            break;
        }
        wanted.emplace_back(std::move(type), target);
    }
    std::stable_sort(wanted.begin(), wanted.end(), [](const auto& a, const auto& b) {
        return clipboardReadRank(a.first) < clipboardReadRank(b.first);
    });

    ClipboardItem item;
    std::size_t total = 0;
    bool haveText = false;
    for (const auto& [type, target] : wanted) {
        bool tooLarge = false;
        auto data = session.convert(target, bounds.limitBytes - total, &tooLarge);
        if (tooLarge)
            return std::nullopt;
        // Without the text its owner did not send in time, what a run gives back would lack
        // it: the read fails, and the caller falls back to the text alone.
        if (!data && isClipboardText(type) && !haveText && session.unanswered()) {
            qCWarning(clipboardLog) << "clipboard: the owner did not send" << QString::fromStdString(type)
                                    << "in time";
            return std::nullopt;
        }
        // Any other format its owner refused, sent late or sent empty was never had: it is
        // left out, not kept empty.
        if (!data || data->empty()) {
            qCInfo(clipboardLog) << "clipboard: format" << QString::fromStdString(type)
                                 << "not read; left out";
            continue;
        }
        haveText = haveText || isClipboardText(type);
        total += data->size();
        item.formats.push_back({type, std::move(*data)});
    }
    ClipboardContents contents;
    if (!item.formats.empty())
        contents.push_back(std::move(item));
    return contents;
}

} // namespace karvo::linux_desktop
