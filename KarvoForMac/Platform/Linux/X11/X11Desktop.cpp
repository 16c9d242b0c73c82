#include "X11Desktop.h"

#include "SessionKind.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

namespace karvo::linux_desktop {
namespace {

// Windows vanish between two reads; Xlib's default handler would end the process.
int ignoreXError(Display*, XErrorEvent*) { return 0; }

// One property as raw items of the given format; empty on any failure.
template <typename Item>
std::vector<Item> readProperty(Display* display, Window window, Atom property, Atom type) {
    Atom actualType = None;
    int actualFormat = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    std::vector<Item> items;
    if (XGetWindowProperty(display, window, property, 0, 1 << 16, False, type, &actualType, &actualFormat,
                           &count, &remaining, &data) != Success)
        return items;
    if (data && actualType == type && count > 0) {
        if constexpr (sizeof(Item) == 1) {
            if (actualFormat == 8)
                items.assign(reinterpret_cast<Item*>(data), reinterpret_cast<Item*>(data) + count);
        } else if (actualFormat == 32) {
            // Format 32 items arrive as longs whatever the platform's word size.
            auto* longs = reinterpret_cast<unsigned long*>(data);
            for (unsigned long i = 0; i < count; ++i)
                items.push_back(static_cast<Item>(longs[i]));
        }
    }
    if (data)
        XFree(data);
    return items;
}

} // namespace

std::unique_ptr<X11Desktop> X11Desktop::open() {
    // Each of our connections is used by one thread at a time (this one under its mutex, the
    // stop-key watcher's on its own thread); Xlib's own state is made thread-safe too.
    XInitThreads();
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return nullptr;
    XSetErrorHandler(ignoreXError);
    return std::unique_ptr<X11Desktop>(new X11Desktop(display));
}

X11Desktop::X11Desktop(Display* display) : display_(display) {
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    hasXTest_ = XTestQueryExtension(display_, &eventBase, &errorBase, &major, &minor) == True;
    int opcode = 0, xkbMajor = XkbMajorVersion, xkbMinor = XkbMinorVersion;
    hasXkb_ = XkbQueryExtension(display_, &opcode, &eventBase, &errorBase, &xkbMajor, &xkbMinor) == True;
    waylandSession_ = isWaylandSession(std::getenv("WAYLAND_DISPLAY"), std::getenv("XDG_SESSION_TYPE"));
    // Interned once: the run guard asks for the window in front before every key.
    supportingCheckAtom_ = XInternAtom(display_, "_NET_SUPPORTING_WM_CHECK", False);
    activeWindowAtom_ = XInternAtom(display_, "_NET_ACTIVE_WINDOW", False);
    pidAtom_ = XInternAtom(display_, "_NET_WM_PID", False);
}

X11Desktop::~X11Desktop() {
    restoreKeyColumns();
    XCloseDisplay(display_);
}

std::optional<std::uint64_t> X11Desktop::activeWindowByManager() {
    const Window root = DefaultRootWindow(display_);
    if (readProperty<unsigned long>(display_, root, supportingCheckAtom_, XA_WINDOW).empty())
        return std::nullopt;
    auto windows = readProperty<unsigned long>(display_, root, activeWindowAtom_, XA_WINDOW);
    return windows.empty() ? std::uint64_t{None} : std::uint64_t{windows.front()};
}

std::optional<std::uint64_t> X11Desktop::focusWindow() {
    const Window root = DefaultRootWindow(display_);
    Window focus = None;
    int revert = 0;
    XGetInputFocus(display_, &focus, &revert);
    if (focus != None && focus != PointerRoot && focus != root)
        return focus;
    // The focus follows the pointer: the top-level window under it receives the keys.
    Window rootReturn = None, child = None;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned int mask = 0;
    if (!XQueryPointer(display_, root, &rootReturn, &child, &rootX, &rootY, &x, &y, &mask) || child == None)
        return std::nullopt;
    return child;
}

X11Desktop::Front X11Desktop::front() {
    std::lock_guard lock(mutex_);
    Front front;
    auto start = activeWindowByManager();
    if (start && *start == None) {
        // The manager names no window: a native Wayland window has the keyboard, or none has.
        front.waylandClient = waylandSession_;
        start.reset();
    }
    if (!start && !front.waylandClient)
        start = focusWindow();
    if (!start)
        return front;
    const Window root = DefaultRootWindow(display_);
    WindowTreeReads reads{
        [&](std::uint64_t window) -> std::optional<std::uint64_t> {
            Window rootReturn = None, parent = None;
            Window* children = nullptr;
            unsigned int count = 0;
            if (!XQueryTree(display_, window, &rootReturn, &parent, &children, &count))
                return std::nullopt;
            if (children)
                XFree(children);
            if (parent == None)
                return std::nullopt;
            return parent;
        },
        [&](std::uint64_t window) -> std::optional<std::int64_t> {
            auto pids = readProperty<unsigned long>(display_, window, pidAtom_, XA_CARDINAL);
            if (pids.empty())
                return std::nullopt;
            return static_cast<std::int64_t>(pids.front());
        },
    };
    front.window = findPidWindow(*start, root, reads);
    return front;
}

bool X11Desktop::modifiersHeld() {
    std::lock_guard lock(mutex_);
    XkbStateRec state{};
    if (!hasXkb_ || XkbGetState(display_, XkbUseCoreKbd, &state) != Success)
        return false;
    return holdsTypingModifier(state.mods);
}

std::optional<std::string> X11Desktop::windowName(std::uint64_t window) {
    std::lock_guard lock(mutex_);
    const Atom netName = XInternAtom(display_, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
    auto name = readProperty<char>(display_, window, netName, utf8);
    if (name.empty())
        name = readProperty<char>(display_, window, XA_WM_NAME, XA_STRING);
    if (name.empty())
        return std::nullopt;
    return std::string(name.begin(), name.end());
}

void X11Desktop::press(Key engineKey) {
    std::lock_guard lock(mutex_);
    if (!hasXTest_)
        return;
    const XKeyStroke stroke = xKeyStrokeFor(engineKey);
    const unsigned int key = keycodeFor(stroke.keysym, stroke.fallbackKeycode);
    const unsigned int control =
        chooseKeycode(XKeysymToKeycode(display_, controlKeysym), controlFallbackKeycode);
    if (stroke.control)
        XTestFakeKeyEvent(display_, control, True, CurrentTime);
    XTestFakeKeyEvent(display_, key, True, CurrentTime);
    XTestFakeKeyEvent(display_, key, False, CurrentTime);
    if (stroke.control)
        XTestFakeKeyEvent(display_, control, False, CurrentTime);
    // Sent, not waited for: the server takes requests in order, so every later read of ours
    // (the window in front, the modifiers) sees the keys done, and the browser's reading of a
    // paste is awaited through the clipboard. The pause after the key hides the server's work.
    XFlush(display_);
}

namespace {

constexpr std::chrono::milliseconds keymapNoticeTime{100};

// The keymap as the server holds it now; Xlib's own copy lags a layout the user has just
// switched to until it reads the server's notice.
std::optional<CoreKeymap> readCoreKeymap(Display* display, unsigned int first, int count) {
    int perKeycode = 0;
    KeySym* mapping = XGetKeyboardMapping(display, static_cast<KeyCode>(first), count, &perKeycode);
    if (!mapping)
        return std::nullopt;
    CoreKeymap keymap{std::vector<unsigned long>(mapping, mapping + static_cast<std::ptrdiff_t>(count) *
                                                                        std::max(perKeycode, 0)),
                      first, perKeycode};
    XFree(mapping);
    return keymap;
}

} // namespace

unsigned int X11Desktop::keycodeFor(unsigned long keysym, unsigned int usualKeycode) {
    // Every layout has these, where keyboards have them.
    if (keysym == XK_Tab || keysym == XK_BackSpace)
        return chooseKeycode(XKeysymToKeycode(display_, keysym), usualKeycode);
    int minKeycode = 0, maxKeycode = 0;
    XDisplayKeycodes(display_, &minKeycode, &maxKeycode);
    const auto keymap =
        readCoreKeymap(display_, static_cast<unsigned int>(minKeycode), maxKeycode - minKeycode + 1);
    if (!keymap)
        return usualKeycode;
    if (const auto own = keymap->keycodeGiving(keysym, usualKeycode))
        return *own;
    const auto before = keymap->columnsOf(usualKeycode);
    if (const auto changed = withLetterAsSecondGroup(before, keysym)) {
        changedKeys_[usualKeycode] = ChangedKey{before, *changed};
        setKeyColumns(usualKeycode, *changed);
        // Each client reloads its keymap when it reads the server's notice; a browser busy
        // with the page may read the press first, with the old key. Once per layout.
        std::this_thread::sleep_for(keymapNoticeTime);
    }
    return usualKeycode;
}

void X11Desktop::setKeyColumns(unsigned int keycode, const std::vector<unsigned long>& columns) {
    std::vector<KeySym> symbols(columns.begin(), columns.end());
    XChangeKeyboardMapping(display_, static_cast<int>(keycode), static_cast<int>(symbols.size()),
                           symbols.data(), 1);
    XSync(display_, False);
    // Xlib's own lookups (Control, Tab) see the change now, not when the server's notice is read.
    XMappingEvent changed{};
    changed.type = MappingNotify;
    changed.display = display_;
    changed.request = MappingKeyboard;
    changed.first_keycode = static_cast<int>(keycode);
    changed.count = 1;
    XRefreshKeyboardMapping(&changed);
}

void X11Desktop::restoreKeyColumns() {
    std::lock_guard lock(mutex_);
    for (const auto& [keycode, change] : changedKeys_) {
        const auto now = readCoreKeymap(display_, keycode, 1);
        if (now && sameColumns(now->columnsOf(keycode), change.after))
            setKeyColumns(keycode, change.before);
    }
    changedKeys_.clear();
}

} // namespace karvo::linux_desktop
