#include "VirtualKeyboard.h"

#include "VirtualKeymap.h"
#include "WaylandConnection.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"

#include <wayland-client.h>

#include <chrono>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace karvo::linux_desktop::wayland {

namespace {

// A compositor answers within milliseconds; past this it is taken as hung.
constexpr std::chrono::milliseconds compositorTimeout{2000};

constexpr std::uint32_t released = WL_KEYBOARD_KEY_STATE_RELEASED;
constexpr std::uint32_t pressed = WL_KEYBOARD_KEY_STATE_PRESSED;

std::uint32_t milliseconds() {
    using namespace std::chrono;
    return static_cast<std::uint32_t>(
        duration_cast<std::chrono::milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// The keymap in a sealed memory file the compositor maps; -1 when it cannot be made.
int keymapFile(std::size_t& size) {
    const std::string_view text = virtualKeymapText();
    size = text.size() + 1; // the compositor reads a NUL-terminated string
    const int fd = memfd_create("karvo-keymap", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0)
        return -1;
    std::size_t written = 0;
    while (written < size) {
        const char* from = written < text.size() ? text.data() + written : "";
        const std::size_t length = written < text.size() ? text.size() - written : 1;
        const ssize_t n = write(fd, from, length);
        if (n <= 0) {
            close(fd);
            return -1;
        }
        written += static_cast<std::size_t>(n);
    }
    fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
    return fd;
}

} // namespace

std::unique_ptr<VirtualKeyboard> VirtualKeyboard::create(std::shared_ptr<WaylandConnection> connection) {
    if (!connection)
        return nullptr;
    const auto& globals = connection->globals();
    if (!globals.virtualKeyboardManager || !globals.seat)
        return nullptr;
    std::size_t size = 0;
    const int keymap = keymapFile(size);
    if (keymap < 0)
        return nullptr;
    zwp_virtual_keyboard_v1* keyboard = nullptr;
    const bool ready = connection->callAndSync(
        [&] {
            keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(globals.virtualKeyboardManager,
                                                                               globals.seat);
            zwp_virtual_keyboard_v1_keymap(keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, keymap,
                                           static_cast<std::uint32_t>(size));
            // WORKAROUND: until a keyboard has sent a key, the seat has no keymap to give a
            // window and the first key is lost; a modifier alone types nothing.
            const std::uint32_t time = milliseconds();
            zwp_virtual_keyboard_v1_key(keyboard, time, evdev::leftShift, pressed);
            zwp_virtual_keyboard_v1_modifiers(keyboard, shiftMask, 0, 0, 0);
            zwp_virtual_keyboard_v1_key(keyboard, time, evdev::leftShift, released);
            zwp_virtual_keyboard_v1_modifiers(keyboard, 0, 0, 0, 0);
        },
        compositorTimeout);
    close(keymap);
    std::unique_ptr<VirtualKeyboard> result(new VirtualKeyboard(std::move(connection), keyboard));
    if (!ready)
        return nullptr; // a refusal is a protocol error, which ends the connection
    return result;
}

VirtualKeyboard::VirtualKeyboard(std::shared_ptr<WaylandConnection> connection,
                                 zwp_virtual_keyboard_v1* keyboard)
    : connection_(std::move(connection)), keyboard_(keyboard) {}

VirtualKeyboard::~VirtualKeyboard() {
    connection_->callAndSync(
        [this] {
            if (keyboard_)
                zwp_virtual_keyboard_v1_destroy(keyboard_);
        },
        compositorTimeout);
}

void VirtualKeyboard::press(Key key) {
    const EvdevStroke stroke = evdevStrokeFor(key);
    // One piece of work on the event thread: presses from several threads never interleave.
    connection_->callAndSync(
        [&] {
            if (!connection_->working())
                return;
            const std::uint32_t time = milliseconds();
            // The compositor does not derive modifiers from this keyboard's keys: we state them.
            if (stroke.control) {
                zwp_virtual_keyboard_v1_key(keyboard_, time, evdev::leftControl, pressed);
                zwp_virtual_keyboard_v1_modifiers(keyboard_, controlMask, 0, 0, 0);
            }
            zwp_virtual_keyboard_v1_key(keyboard_, time, stroke.keycode, pressed);
            zwp_virtual_keyboard_v1_key(keyboard_, time, stroke.keycode, released);
            if (stroke.control) {
                zwp_virtual_keyboard_v1_key(keyboard_, time, evdev::leftControl, released);
                zwp_virtual_keyboard_v1_modifiers(keyboard_, 0, 0, 0, 0);
            }
        },
        compositorTimeout);
}

} // namespace karvo::linux_desktop::wayland
